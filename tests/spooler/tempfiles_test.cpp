// Temporary files of the spooler side: names and their directories, the temporary-file
// object with its retry box, the machine-wide registry list and its purge (files that a
// killed job left behind, only the library's own), the printer writes in pieces, and
// the paths of the driver directory and of form files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ddd/ddd_access.h"
#include "qdlib/qdlib_memory.h"
#include "support/machine.h"
#include "support/printers.h"
#include "support/waiting_child.h"
#include "tempfiles/temp_files.h"
#include "winapi/windows.h"

namespace {

using kavtest::utf16;
using kavtest::utf8;

// Gives each test a fresh machine with the default registry root and no write failures pending,
// plus helpers that look at the results from outside the temporary-file code: the registry key,
// the file on the host and the log of message boxes.
class TempFiles : public kavtest::MachineTest {
protected:
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        // The registry root and the write failures are settings of the process, not of the
        // machine, so a value left by an earlier test would carry over into this one.
        TFReg_SetRegRoot(TFREG_DEFAULT_ROOT);
        KavPlat_FailFileWrites(0, 0, 0);
    }
    void TearDown() override {
        KavPlat_FailFileWrites(0, 0, 0);
        // One test deletes the whole Windows directory and makes another directory current. The
        // directory is made again before it becomes current, and both happen while the machine is
        // still there.
        std::filesystem::create_directories(host(u"C:\\Windows\\System32"));
        SetCurrentDirectoryW(u"C:\\Windows\\System32");
        kavtest::MachineTest::TearDown();
    }

    // A backslash separates registry keys, so the path goes in with slashes and forms one key
    // name: C:\Windows\Temp\QDP7.TMP is looked up as the single key C:/Windows/Temp/QDP7.TMP below
    // the list.
    static std::u16string entryKey(const std::u16string& path) {
        std::u16string key = std::u16string(TFREG_DEFAULT_ROOT) + TFREG_SUBKEY;
        for (char16_t c : path)
            key += c == u'\\' ? u'/' : c;
        return key;
    }
    static bool listed(const std::u16string& path) {
        HKEY k = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, entryKey(path).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
        return true;
    }
    static void list(const std::u16string& path) { ASSERT_EQ(TFReg_Entry(path.c_str()), 0); }

    // Making a name also creates its empty file, so each call leaves a file behind for the test to
    // use or remove.
    std::u16string makeName() {
        WCHAR name[DRVIO_PATH_CHARS];
        EXPECT_TRUE(drvio_tmpFileName_make(name));
        return name;
    }

    // A new temporary file, open and registered.
    static void openFile(TempFile& f) {
        // FALSE here, against TRUE in the test of the next job, where the init itself runs the
        // purge. A failed ASSERT leaves just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(tempFile_init(&f, FALSE, nullptr), 0);
        ASSERT_EQ(tempFile_open(&f), 0);
    }

    // Each box is one line of the log, since a line break within its text is logged as a backslash
    // and an n. Without a log file no line is read and the count is 0.
    size_t boxes() const {
        std::ifstream in(KavPlat_MessageBoxLogPath());
        size_t n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }
};

// The trailing backslash is kept. For a name without any backslash rfind gives npos, npos + 1
// wraps to 0, and the result is empty.
std::u16string directoryOf(const std::u16string& path) {
    return path.substr(0, path.rfind(u'\\') + 1);
}

// Takes the usable directories away one after another and looks at where the next name lands. The
// order of the steps matters, since each builds on the directories that the ones before it
// removed.
TEST_F(TempFiles, NamesComeFromTheFirstUsableDirectoryElseTheFixedName) {
    std::u16string name = makeName();
    EXPECT_EQ(utf8(directoryOf(name)), "C:\\Windows\\Temp\\");
    EXPECT_EQ(utf8(name.substr(name.rfind(u'\\') + 1, 3)), "QDP");
    EXPECT_TRUE(hostFileExists(host(name))) << "the name's empty file is made";
    EXPECT_TRUE(drvio_tmpFileName_isOwn(name.c_str()));

    // No temporary-files folder (a file stands in its place): the Windows directory.
    std::filesystem::remove_all(host(u"C:\\Windows\\Temp"));
    writeHostFile(host(u"C:\\Windows\\Temp"), "x");
    name = makeName();
    EXPECT_EQ(utf8(directoryOf(name)), "C:\\Windows\\");
    EXPECT_TRUE(drvio_tmpFileName_isOwn(name.c_str()));

    // No Windows directory at all: the current directory.
    std::filesystem::create_directories(host(u"C:\\Work"));
    // The new current directory has to be in place before the Windows directory goes, so that one
    // usable place is left for the name.
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work"));
    std::filesystem::remove_all(host(u"C:\\Windows"));
    name = makeName();
    EXPECT_EQ(utf8(directoryOf(name)), "C:\\Work\\");
    EXPECT_TRUE(drvio_tmpFileName_isOwn(name.c_str()));

    // Now the current directory is gone too, and what remains is the fixed name in the root of the
    // drive, which has no unique number.
    std::filesystem::remove_all(host(u"C:\\Work"));
    EXPECT_EQ(utf8(makeName()), "c:\\qdtvk.tmp");
    EXPECT_FALSE(drvio_tmpFileName_make(nullptr));
}

// A purge deletes files by name, so this check decides what it may touch. The directory has to
// match as well as the name, and letter case does not count. The number that Windows puts into a
// unique name has 16 bits, hence at most four hex digits: qdpffff passes, QDP12345 does not.
TEST_F(TempFiles, OwnNamesAreTheLibrarysNamesInItsDirectoriesOnly) {
    const struct {
        const char16_t* path;
        bool own;
    } cases[] = {
        {u"C:\\Windows\\Temp\\QDP1A.TMP", true},
        {u"c:\\windows\\temp\\qdpffff.tmp", true},
        {u"C:\\Windows\\QDP2.TMP", true},
        {u"C:\\Windows\\System32\\QDP3.TMP", true},
        {u"C:\\QDTVK.TMP", true},
        {u"C:\\Windows\\Temp\\QDF1.TMP", false},     // the user side's prefix
        {u"C:\\Windows\\Temp\\QDP12345.TMP", false}, // five digits
        {u"C:\\Windows\\Temp\\QDP1.TMP.lnk", false},
        {u"C:\\Windows\\Temp\\..\\..\\QDP1.TMP", false},
        {u"C:\\Users\\kavuser\\QDP1.TMP", false},
        {u"C:\\Users\\kavuser\\report.doc", false},
        {u"QDP1.TMP", false},
    };
    // The comparison with FALSE turns the BOOL into a bool, so any non-zero answer counts as yes.
    for (const auto& c : cases)
        EXPECT_EQ(drvio_tmpFileName_isOwn(c.path) != FALSE, c.own) << utf8(c.path);
}

// Follows one object through its life: unopened, in use, opened a second time, released. Position
// and size are kept apart: a write moves the position, and the size grows only when the position
// passes it.
TEST_F(TempFiles, ObjectWritesReadsAndSeeksWithinWhatWasWritten) {
    TempFile f;
    ASSERT_EQ(tempFile_init(&f, FALSE, nullptr), 0);
    EXPECT_EQ(tempFile_status(&f), -1);
    EXPECT_EQ(tempFile_write(&f, "abc", 3), -1);
    ASSERT_EQ(tempFile_open(&f), 0);
    const std::u16string path = f.path;
    EXPECT_TRUE(listed(path));
    // Held without sharing while in use.
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);

    EXPECT_EQ(tempFile_write(&f, "0123456789", 10), 10);
    EXPECT_EQ(tempFile_getWritten(&f), 10);
    EXPECT_EQ(tempFile_seekSet(&f, 4), 4);
    // The write covers bytes 4 and 5 and leaves the position at 6, below the size of 10, so the
    // size stays.
    EXPECT_EQ(tempFile_write(&f, "xy", 2), 2);
    EXPECT_EQ(tempFile_getWritten(&f), 10) << "the size is the highest position written";
    // The size itself is a valid position, as the place where the next write appends; one beyond
    // it is refused, so no gap can arise in the file.
    EXPECT_EQ(tempFile_seekSet(&f, 11), -1);
    EXPECT_EQ(tempFile_seekLast(&f), 10);
    EXPECT_EQ(tempFile_seekSet(&f, 2), 2);
    char buffer[16] = {};
    // A read that would pass the end is refused as a whole, not shortened, and the position stays
    // at 2 for the read that follows.
    EXPECT_EQ(tempFile_read(&f, buffer, 9), -1) << "2 + 9 passes the size";
    EXPECT_EQ(tempFile_read(&f, buffer, 8), 8);
    // The file now holds 0123xy6789, and the eight bytes from position 2 on are 23xy6789.
    EXPECT_EQ(std::string(buffer, 8), "23xy6789");
    EXPECT_EQ(tempFile_read(&f, buffer, 1), -1);
    EXPECT_EQ(tempFile_read(&f, buffer, 0), 0);
    EXPECT_EQ(tempFile_flush(&f), 0);

    // A second open starts a new file and deletes the first.
    ASSERT_EQ(tempFile_open(&f), 0);
    // The path in the object is overwritten by the second open, so the first path had to be copied
    // before it.
    EXPECT_NE(utf8(f.path), utf8(path));
    EXPECT_FALSE(hostFileExists(host(path)));
    EXPECT_FALSE(listed(path));
    const std::u16string second = f.path;
    EXPECT_EQ(tempFile_getWritten(&f), 0);

    EXPECT_EQ(tempFile_closeAndDelete(&f), 0);
    EXPECT_FALSE(hostFileExists(host(second)));
    EXPECT_FALSE(listed(second));
    EXPECT_EQ(f.hFile, INVALID_HANDLE_VALUE);
    // A second release does nothing.
    EXPECT_EQ(tempFile_closeAndDelete(&f), 0);
    EXPECT_EQ(tempFile_status(&f), -1);
}

// Pieces read in order, a seek to where the object already stands, a write at the end
// and a read back from the middle: each lands where the object's position says, the
// file's pointer moved only when it stands elsewhere.
TEST_F(TempFiles, PiecesReadAndWrittenInOrderLandWhereThePositionSays) {
    TempFile f;
    ASSERT_EQ(tempFile_init(&f, FALSE, nullptr), 0);
    ASSERT_EQ(tempFile_open(&f), 0);
    EXPECT_EQ(tempFile_write(&f, "abcd", 4), 4);
    EXPECT_EQ(tempFile_write(&f, "efgh", 4), 4);
    EXPECT_EQ(tempFile_seekSet(&f, 0), 0);
    char piece[4] = {};
    std::string read;
    // The reads start at 0, 2, 4 and 6, and each seek names the position that the read has just
    // reached. The last one goes to 8, which equals the size and is still allowed.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(tempFile_read(&f, piece, 2), 2);
        read.append(piece, 2);
        EXPECT_EQ(tempFile_seekSet(&f, DWORD(2 * (i + 1))), 2 * (i + 1));
    }
    EXPECT_EQ(read, "abcdefgh");
    EXPECT_EQ(tempFile_read(&f, piece, 1), -1) << "at the end";
    // The refused read before this left the position at 8, so the two bytes are appended and the
    // file is abcdefghij.
    EXPECT_EQ(tempFile_write(&f, "ij", 2), 2);
    EXPECT_EQ(tempFile_seekSet(&f, 3), 3);
    ASSERT_EQ(tempFile_read(&f, piece, 4), 4);
    EXPECT_EQ(std::string(piece, 4), "defg");
    EXPECT_EQ(tempFile_seekLast(&f), 10);
    EXPECT_EQ(tempFile_write(&f, "k", 1), 1);
    // The write of k moved the position from 10 to 11; going back one byte must move the file's
    // pointer too, or the read would start behind the k.
    EXPECT_EQ(tempFile_seekSet(&f, 10), 10) << "back to where the write began";
    ASSERT_EQ(tempFile_read(&f, piece, 1), 1);
    EXPECT_EQ(piece[0], 'k');
    EXPECT_EQ(tempFile_seekSet(&f, 8), 8);
    // Positions 8 to 10 hold i, j and k, bytes from two separate writes.
    ASSERT_EQ(tempFile_read(&f, piece, 3), 3);
    EXPECT_EQ(std::string(piece, 3), "ijk");
    EXPECT_EQ(tempFile_closeAndDelete(&f), 0);
}

// Small reads come out of the bytes read ahead with an earlier one: what the object
// writes meanwhile over those bytes is what a later read gives, and a read that runs
// past them, or one larger than they can be, gives the file's bytes.
TEST_F(TempFiles, ReadsAfterWritesOverBytesReadAheadGiveWhatWasWritten) {
    TempFile f;
    ASSERT_EQ(tempFile_init(&f, FALSE, nullptr), 0);
    ASSERT_EQ(tempFile_open(&f), 0);
    // The string mirrors the file: each write below is repeated on it, and reads are compared with
    // it. Its letters repeat every 23 bytes, so a read from a wrong offset shows unless it is out
    // by a multiple of 23.
    std::string bytes(3 * TEMPFILE_READ_AHEAD, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 23);
    ASSERT_EQ(tempFile_write(&f, bytes.data(), DWORD(bytes.size())), int(bytes.size()));
    std::string piece(2 * TEMPFILE_READ_AHEAD, '\0');
    // Returns a copy, because the next call writes into the same buffer. The buffer holds two
    // read-ahead lengths, the largest read of the cases below.
    const auto readAt = [&](DWORD at, DWORD count) {
        EXPECT_EQ(tempFile_seekSet(&f, at), int(at));
        EXPECT_EQ(tempFile_read(&f, piece.data(), count), int(count));
        return piece.substr(0, count);
    };
    // This small read at the start fills the read-ahead, which the two writes below then partly
    // overwrite.
    EXPECT_EQ(readAt(0, 100), bytes.substr(0, 100));
    EXPECT_EQ(tempFile_seekSet(&f, 50), 50);
    EXPECT_EQ(tempFile_write(&f, "XY", 2), 2);
    bytes.replace(50, 2, "XY");
    // Ten of the 20 bytes fall within the first read-ahead length and ten behind it, so only half
    // of the write can touch bytes already held in memory.
    const DWORD edge = TEMPFILE_READ_AHEAD - 10;
    ASSERT_EQ(tempFile_seekSet(&f, edge), int(edge));
    ASSERT_EQ(tempFile_write(&f, "0123456789abcdefghij", 20), 20) << "across the end of the bytes read ahead";
    bytes.replace(edge, 20, "0123456789abcdefghij");
    struct Case {
        DWORD at, count;
    };
    // In order: a read over the XY at 50; one that takes in the whole write at the edge with five
    // bytes on either side; one larger than the read-ahead; a small one after that; and the last
    // seven bytes, ending exactly at the size.
    for (const Case& c : {Case{40, 20}, Case{edge - 5, 30}, Case{0, 2 * TEMPFILE_READ_AHEAD}, Case{60, 10},
                          Case{3 * TEMPFILE_READ_AHEAD - 7, 7}}) {
        SCOPED_TRACE(std::to_string(c.at) + " + " + std::to_string(c.count));
        EXPECT_EQ(readAt(c.at, c.count), bytes.substr(c.at, c.count));
    }
    EXPECT_EQ(tempFile_closeAndDelete(&f), 0);
}

// A store opened and closed again and again keeps one file, listed and held, that each
// open hands out empty; the end of the reuse deletes it.
TEST_F(TempFiles, AReusedObjectKeepsOneFileThatEachOpenHandsOutEmpty) {
    TempFile f;
    openFile(f);
    // From here on the close keeps the file and its entry, and a later open takes the same file
    // again instead of making a new name.
    tempFile_keepForReuse(&f);
    const std::u16string path = f.path;
    // The second text is shorter than the first, and each round ends with a fresh open, so a size
    // carried over from the round before would show in the checks of that open.
    for (const char* bytes : {"0123456789", "abc"}) {
        SCOPED_TRACE(bytes);
        const DWORD n = DWORD(std::char_traits<char>::length(bytes));
        EXPECT_EQ(tempFile_write(&f, bytes, n), int(n));
        EXPECT_EQ(tempFile_closeAndDelete(&f), 0);
        // Kept: closed for its user, the file still there, listed and held.
        EXPECT_EQ(tempFile_status(&f), -1);
        EXPECT_EQ(tempFile_write(&f, "x", 1), -1);
        EXPECT_TRUE(hostFileExists(host(path)));
        EXPECT_TRUE(listed(path));
        EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        // The reopened file counts as empty whatever it held: the size is 0 again, so even a read
        // of one byte lies beyond the end.
        ASSERT_EQ(tempFile_open(&f), 0);
        EXPECT_EQ(utf8(f.path), utf8(path));
        EXPECT_EQ(tempFile_getWritten(&f), 0);
        char buffer[4];
        EXPECT_EQ(tempFile_read(&f, buffer, 1), -1) << "nothing of the earlier use is read";
    }
    EXPECT_EQ(tempFile_write(&f, "ab", 2), 2);
    EXPECT_EQ(tempFile_seekSet(&f, 0), 0);
    char buffer[2];
    EXPECT_EQ(tempFile_read(&f, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");

    // Ended while in use: the close deletes the file as without reuse.
    EXPECT_EQ(tempFile_endReuse(&f), 0);
    EXPECT_TRUE(hostFileExists(host(path)));
    EXPECT_EQ(tempFile_closeAndDelete(&f), 0);
    EXPECT_FALSE(hostFileExists(host(path)));
    EXPECT_FALSE(listed(path));

    // Ended while kept: the file goes at once.
    openFile(f);
    tempFile_keepForReuse(&f);
    const std::u16string second = f.path;
    EXPECT_EQ(tempFile_closeAndDelete(&f), 0);
    EXPECT_TRUE(hostFileExists(host(second)));
    // Here no close will follow, so the end of the reuse has to delete the file and drop its entry
    // itself.
    EXPECT_EQ(tempFile_endReuse(&f), 0);
    EXPECT_FALSE(hostFileExists(host(second)));
    EXPECT_FALSE(listed(second));
    EXPECT_EQ(f.hFile, INVALID_HANDLE_VALUE);
    // A repeated call finds nothing to release and still answers 0, as closeAndDelete does.
    EXPECT_EQ(tempFile_endReuse(&f), 0);
}

TEST_F(TempFiles, FailedWriteIsRetriedWhenTheBoxSaysOk) {
    // The value is the answer that the machine gives to a message box in place of a user.
    setDword(u"MessageBoxAnswer", IDOK);
    TempFile f;
    ASSERT_NO_FATAL_FAILURE(openFile(f));
    ASSERT_EQ(tempFile_write(&f, "ab", 2), 2);
    // Two failed writes, the first having placed part of the bytes.
    KavPlat_FailFileWrites(0, 2, 3);
    // A retry has to start again where the failed write began. Were it to go on behind the bytes
    // already placed, those would stand in the file twice and the content checked below would be
    // wrong.
    EXPECT_EQ(tempFile_write(&f, "23456789", 8), 8);
    EXPECT_EQ(boxes(), 2u);
    EXPECT_EQ(tempFile_getWritten(&f), 10);
    std::string log = readHostFile(KavPlat_MessageBoxLogPath());
    // The log separates the box's flags, title and text by tabs. The text ends with the drive of
    // the file, which is C here.
    EXPECT_NE(log.find("0x00010041\t警告\t印刷作業ファイルに書き込めませんでした。\\nCドライブ"),
              std::string::npos)
        << log;
    const std::u16string path = f.path;
    // Closed by its handle and not through the object, whose release would delete the file before
    // its content can be read. The handle in the object is then cleared, since it no longer refers
    // to an open file.
    drvio_file_close(f.hFile);
    f.hFile = INVALID_HANDLE_VALUE;
    EXPECT_EQ(readHostFile(host(path)), "ab23456789");
}

// After a cancel the object stays in its failed state: part of the output is missing, so going on
// would give a job with a hole in it. Only the release still works.
TEST_F(TempFiles, CancelInTheBoxRefusesEveryLaterOperation) {
    setDword(u"MessageBoxAnswer", IDCANCEL);
    TempFile f;
    ASSERT_NO_FATAL_FAILURE(openFile(f));
    ASSERT_EQ(tempFile_write(&f, "abcd", 4), 4);
    KavPlat_FailFileWrites(0, 1, 0);
    EXPECT_EQ(tempFile_write(&f, "efgh", 4), -1);
    EXPECT_EQ(boxes(), 1u);
    char buffer[4];
    // The result is not checked here; the call is made so that the status after it shows that a
    // seek does not bring the object back to life.
    tempFile_seekSet(&f, 0);
    EXPECT_EQ(tempFile_status(&f), -1);
    EXPECT_EQ(tempFile_read(&f, buffer, 1), -1);
    EXPECT_EQ(tempFile_seekSet(&f, 0), -1);
    EXPECT_EQ(tempFile_seekLast(&f), -1);
    EXPECT_EQ(tempFile_getWritten(&f), -1);
    EXPECT_EQ(tempFile_flush(&f), -1);
    EXPECT_EQ(tempFile_write(&f, "x", 1), -1);
    // The file is still deleted at the end.
    const std::u16string path = f.path;
    EXPECT_EQ(tempFile_closeAndDelete(&f), 0);
    EXPECT_FALSE(hostFileExists(host(path)));
}

// A box that always answers OK (the machine's rule without a user) must not retry a
// full disk for ever.
TEST_F(TempFiles, FullDiskWithABoxThatAlwaysSaysOkEndsTheWrite) {
    TempFile f;
    ASSERT_NO_FATAL_FAILURE(openFile(f));
    // So many failures are queued that the disk does not recover during the test, and just the
    // limit on retries can end the write.
    KavPlat_FailFileWrites(0, 1000, 0);
    EXPECT_EQ(tempFile_write(&f, "abcd", 4), -1);
    // One box is shown for each retry allowed, so the limit is also the number of times a user can
    // be asked.
    EXPECT_EQ(boxes(), size_t(TEMPFILE_MAX_RETRIES));
    EXPECT_EQ(tempFile_status(&f), -1);
    KavPlat_FailFileWrites(0, 0, 0);
    tempFile_closeAndDelete(&f);
}

TEST_F(TempFiles, PurgeDeletesOnlyOwnFilesThatNoJobHolds) {
    // Five listed paths, one for each outcome: a file to delete, an entry without a file, a file
    // that cannot be opened, a file that opens but cannot be deleted, and a file that is not the
    // library's.
    const std::u16string deletable = makeName(), missing = makeName(), heldExclusive = makeName(),
                         heldShared = makeName(), foreign = u"C:\\Users\\kavuser\\report.doc";
    writeHostFile(host(foreign), "keep me");
    std::filesystem::remove(host(missing));
    for (const auto& p : {deletable, missing, heldExclusive, heldShared, foreign})
        list(p);
    // Share mode 0 is how a job holds its own file. No other open succeeds, and the purge takes
    // that as a sign of a running job.
    HANDLE exclusive = CreateFileW(heldExclusive.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    // Sharing for reading lets the purge open the file, but without FILE_SHARE_DELETE Windows
    // refuses the deletion.
    HANDLE shared =
        CreateFileW(heldShared.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);

    EXPECT_EQ(TFReg_TryAllDelete(), 0);
    EXPECT_FALSE(hostFileExists(host(deletable)));
    EXPECT_FALSE(listed(deletable));
    EXPECT_FALSE(listed(missing));
    EXPECT_TRUE(hostFileExists(host(heldExclusive))) << "a running job's file stays";
    EXPECT_FALSE(listed(heldExclusive));
    EXPECT_TRUE(hostFileExists(host(heldShared)));
    EXPECT_TRUE(listed(heldShared)) << "opened but not deletable: the entry waits";
    // The list can name any path, so being listed is not enough to be deleted: the name is checked
    // first, and an entry with a foreign name is dropped without touching its file.
    EXPECT_EQ(readHostFile(host(foreign)), "keep me");
    EXPECT_FALSE(listed(foreign));

    CloseHandle(exclusive);
    CloseHandle(shared);
    // Both handles are closed now, so what differs between the two files is the list: the one
    // whose entry waited is deleted. The other has no entry, and the process that made its name,
    // this one, is still running.
    EXPECT_EQ(TFReg_TryAllDelete(), 0);
    EXPECT_FALSE(hostFileExists(host(heldShared)));
    EXPECT_FALSE(listed(heldShared));
    EXPECT_TRUE(hostFileExists(host(heldExclusive))) << "its entry went with the first purge";
}

TEST_F(TempFiles, EntryIsTheFullPathWithSlashesAndATimeStamp) {
    // With the clock fixed, the stamp written by the entry call and the GetLocalTime below cannot
    // fall into different seconds.
    setQword(u"FixedTime", 133500000000000000ull); // 2024-01-20 05:20:00 UTC
    // A root other than the default shows that the setting is used; SetUp puts the default back
    // for the next test.
    TFReg_SetRegRoot(u"SOFTWARE\\Solvi Dalmor\\KAV Printer Driver\\");
    ASSERT_EQ(TFReg_Entry(u"C:\\Windows\\Temp\\QDP7.TMP"), 0);
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            u"SOFTWARE\\Solvi Dalmor\\KAV Printer Driver\\TempFile\\C:/Windows/Temp/QDP7.TMP",
                            0, KEY_READ, &k),
              ERROR_SUCCESS);
    WCHAR stamp[64] = {};
    DWORD bytes = sizeof stamp, type = 0;
    // The stamp is the key's unnamed default value, hence the null value name.
    ASSERT_EQ(RegQueryValueExW(k, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(stamp), &bytes),
              ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(type, DWORD(REG_SZ));
    SYSTEMTIME now{};
    GetLocalTime(&now);
    WCHAR expected[64];
    wsprintfW(expected, u"[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth, now.wDay, now.wHour,
              now.wMinute, now.wSecond);
    EXPECT_EQ(utf8(stamp), utf8(expected));
    EXPECT_EQ(TFReg_Delete(u"C:\\Windows\\Temp\\QDP7.TMP"), 0);
    // Deleting an entry that is already gone is reported as -1, unlike the release of a temporary
    // file, which may be repeated.
    EXPECT_EQ(TFReg_Delete(u"C:\\Windows\\Temp\\QDP7.TMP"), -1);
    EXPECT_EQ(TFReg_SetRegRoot(nullptr), -1);
    // A root of 128 characters is too long and refused, as is a null one.
    EXPECT_EQ(TFReg_SetRegRoot(std::u16string(128, u'k').c_str()), -1);
}

// A job killed while it wrote leaves its file and entry; the next job's start deletes
// them, while a running job's file survives.
TEST_F(TempFiles, NextJobDeletesWhatAKilledJobLeftBehind) {
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str())); // no database connection crosses fork()
    int names[2];
    ASSERT_EQ(pipe(names), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports trouble by its exit code and not by assertions. It leaves with _exit,
    // which skips the exit handlers and buffers it shares with the parent; the parent then sees an
    // exit where it expects a signal.
    if (child == 0) {
        TempFile f;
        tempFile_init(&f, FALSE, nullptr);
        if (tempFile_open(&f) != 0 || tempFile_write(&f, "page", 4) != 4)
            _exit(2);
        // The whole path array crosses the pipe, terminator included, so the parent can read a
        // fixed size and needs no length in front.
        const ssize_t size = ssize_t(sizeof f.path);
        if (::write(names[1], f.path, sizeof f.path) != size)
            _exit(3);
        ::kill(::getpid(), SIGKILL);
    }
    // The parent's copy of the write end has to go before the read: if the child died early, the
    // read would otherwise wait for ever instead of seeing the end of the pipe.
    close(names[1]);
    WCHAR leftPath[MAX_PATH] = {};
    ASSERT_EQ(::read(names[0], leftPath, sizeof leftPath), ssize_t(sizeof leftPath));
    close(names[0]);
    int status = 0;
    // Waits until the child is really gone, because its handles hold the file until then and the
    // purge would take it for a running job's.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    const std::u16string left = leftPath;
    ASSERT_TRUE(hostFileExists(host(left)));
    ASSERT_TRUE(listed(left));

    TempFile running;
    ASSERT_NO_FATAL_FAILURE(openFile(running));

    TempFile next;
    // TRUE makes the init run the purge. The object is never opened, so it has no file to release.
    ASSERT_EQ(tempFile_init(&next, TRUE, nullptr), 0);
    EXPECT_FALSE(hostFileExists(host(left)));
    EXPECT_FALSE(listed(left));
    EXPECT_TRUE(hostFileExists(host(running.path)));
    EXPECT_EQ(tempFile_write(&running, "ok", 2), 2);
    tempFile_closeAndDelete(&running);
}

// Between a file's close and its deletion, the purge of a job in another process may
// find it unheld and delete it: the file is gone as it was to be, and that purge
// removes the entry.
TEST_F(TempFiles, AFileThatAnotherJobsPurgeTookCountsAsDeleted) {
    TempFile f;
    ASSERT_NO_FATAL_FAILURE(openFile(f));
    ASSERT_EQ(tempFile_write(&f, "page", 4), 4);
    const std::u16string path = f.path;
    // Removed directly on the host, so the object still believes that it has a file and its
    // registry entry is left in place.
    std::filesystem::remove(host(path)); // what that purge's deletion leaves
    // A file that is missing at the deletion is the wanted result, so the release succeeds, but it
    // leaves the entry alone.
    EXPECT_EQ(tempFile_closeAndDelete(&f), 0);
    EXPECT_EQ(tempFile_status(&f), -1);
    EXPECT_TRUE(listed(path)) << "the entry is the purge's to remove";
    EXPECT_EQ(TFReg_TryAllDelete(), 0);
    EXPECT_FALSE(listed(path));
}

// A job in a process of its own: `work` runs in the child, which hands back the paths
// it names, one a line, and then waits to be ended (killed, as a job that dies).
class ChildJob {
public:
    // The work runs in the child while child_ is being constructed, so what it changes in memory
    // stays there; the report text is the way back for results. The paths go as UTF-8, one to a
    // line.
    explicit ChildJob(const std::function<std::vector<std::u16string>()>& work)
        : child_([&] {
              std::string text;
              for (const std::u16string& path : work())
                  text += utf8(path) + "\n";
              return text;
          }) {
        const std::string& text = child_.report();
        // Each path ends with a line break, so the loop stops when no further one is found, and an
        // empty report gives no paths.
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            paths_.push_back(utf16(text.substr(start, end - start)));
    }
    const std::vector<std::u16string>& paths() const { return paths_; }
    void kill() { child_.end(true); }

private:
    kavtest::WaitingChild child_;
    std::vector<std::u16string> paths_;
};

// Sorted, since a directory iterator promises no order and the result is compared with a fixed
// list.
std::vector<std::string> filesIn(const std::string& hostDir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(hostDir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A job killed after the unique-name call made its file, before the file was listed,
// or after another job's purge dropped the entry of the file it held: nothing names
// such a file, and the next purge deletes it all the same. Names of running jobs stay,
// held or not.
TEST_F(TempFiles, APurgeDeletesUnlistedFilesOfKilledJobs) {
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str())); // no database connection crosses fork()
    const std::string temp = host(u"C:\\Windows\\Temp");
    // Two files that have to survive each purge: one with a foreign name, and one that differs
    // from the library's names only by a fifth digit.
    writeHostFile(temp + "/report.doc", "keep me");
    writeHostFile(temp + "/QDP12345.TMP", "not a name of the library");

    ChildJob killed([] {
        // The object is a local, but its handle stays open after the function returns, so the
        // child goes on holding the file while it waits to be killed.
        TempFile held;
        tempFile_init(&held, FALSE, nullptr);
        WCHAR unlisted[DRVIO_PATH_CHARS];
        if (tempFile_open(&held) != 0 || tempFile_write(&held, "page", 4) != 4 ||
            !drvio_tmpFileName_make(unlisted))
            _exit(2);
        return std::vector<std::u16string>{held.path, unlisted};
    });
    ChildJob running([] {
        WCHAR between[DRVIO_PATH_CHARS];
        if (!drvio_tmpFileName_make(between))
            _exit(2);
        return std::vector<std::u16string>{between};
    });
    ASSERT_EQ(killed.paths().size(), 2u);
    ASSERT_EQ(running.paths().size(), 1u);
    const std::u16string held = killed.paths()[0], unlisted = killed.paths()[1], between = running.paths()[0];
    // Made by the test's own process, which runs to the end, so no purge in this test may take it.
    const std::u16string mine = makeName();

    // While the job runs, a purge drops the entry of the file it holds.
    ASSERT_TRUE(listed(held));
    EXPECT_EQ(TFReg_TryAllDelete(), 0);
    EXPECT_FALSE(listed(held));
    EXPECT_TRUE(hostFileExists(host(held)));
    EXPECT_TRUE(hostFileExists(host(unlisted)));

    // From here on nothing names the two files of the killed job: one lost its entry to the purge
    // above, the other never had one. They can be found only by looking through the directory.
    killed.kill();
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_EQ(TFReg_TryAllDelete(), 0);
    EXPECT_FALSE(hostFileExists(host(held)));
    EXPECT_FALSE(hostFileExists(host(unlisted))) << "the empty file of a name never listed";
    EXPECT_TRUE(hostFileExists(host(between))) << "a running job's name, though nothing holds it";
    EXPECT_TRUE(hostFileExists(host(mine)));

    running.kill();
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_EQ(TFReg_TryAllDelete(), 0);
    EXPECT_FALSE(hostFileExists(host(between)));
    EXPECT_TRUE(hostFileExists(host(mine)));
    // Deleted by hand, because no purge removes a name whose process is still running.
    EXPECT_TRUE(drvio_file_delete(mine.c_str()));
    // What is left is not the library's: the records went with their processes' names.
    EXPECT_EQ(filesIn(temp), (std::vector<std::string>{"QDP12345.TMP", "report.doc"}));
}

// A process between the unique-name call and the line of its record: the file it makes
// is not listed anywhere yet, so no unlisted file is deleted until the line is there.
TEST_F(TempFiles, APurgeWaitsForAJobThatIsMakingAName) {
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    const std::string temp = host(u"C:\\Windows\\Temp");
    struct Case {
        const char16_t* record;
        bool kept;
    };
    // QDP7.TMP is kept when the record names it, or when the last line is a star or is cut short,
    // since that line may yet become its name. A star followed by a complete name is settled:
    // after a star and QDP1.TMP nothing points to QDP7.TMP, and it goes.
    const Case cases[] = {
        {u"*\n", true},                  // making a name
        {u"QDP1.TMP\n*\n", true},        //
        {u"QDP1.TMP\nQDP7.TMP\n", true}, // made it
        {u"QDP1.TMP\nQDP7.T", true},     // writing the line
        {u"*\nQDP1.TMP\n", false},       // made another one
        {u"", false},                    //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.record));
        writeHostFile(temp + "/QDP7.TMP", "");
        ChildJob job([&] {
            // The child keeps this handle open. Sharing for reading lets the purge read the
            // record, while the open handle shows that its process still runs.
            HANDLE record = CreateFileW(u"C:\\Windows\\Temp\\QDL3.TMP", GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
            const std::u16string text = c.record;
            DWORD done = 0;
            // The record is UTF-16 without a length or terminator, so the count is in bytes: a
            // star and its line break are 4.
            if (record == INVALID_HANDLE_VALUE ||
                !WriteFile(record, text.data(), DWORD(text.size() * sizeof(WCHAR)), &done, nullptr))
                _exit(2);
            return std::vector<std::u16string>{};
        });
        TFReg_TryAllDelete();
        EXPECT_EQ(hostFileExists(temp + "/QDP7.TMP"), c.kept);
        EXPECT_TRUE(hostFileExists(temp + "/QDL3.TMP")) << "a running process's record";
        job.kill();
        ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
        // The record's handle closed with its process, so its text no longer protects anything,
        // and both files go in every one of the cases.
        TFReg_TryAllDelete();
        EXPECT_FALSE(hostFileExists(temp + "/QDP7.TMP"));
        EXPECT_FALSE(hostFileExists(temp + "/QDL3.TMP")) << "an ended process's record";
    }
}

// ---- drvio_* on files and printers -------------------------------------------------

TEST_F(TempFiles, FileCallsRefuseClosedHandlesAndMissingBuffers) {
    // Starts at a value other than 0, so that the check below shows that a refused write sets the
    // count itself.
    DWORD done = 7;
    EXPECT_EQ(drvio_file_open(nullptr, 0), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(drvio_file_close(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(drvio_file_write(INVALID_HANDLE_VALUE, "a", 1, &done));
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(drvio_file_seekSet(INVALID_HANDLE_VALUE, 0), DRVIO_SEEK_FAILED);
    const std::u16string path = u"C:\\Windows\\Temp\\plain.bin";
    HANDLE h = drvio_file_open(path.c_str(), DRVIO_MODE_CREATE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(drvio_file_write(h, nullptr, 1, &done));
    // A missing buffer is accepted for a count of 0 only, where nothing is read from it.
    EXPECT_TRUE(drvio_file_write(h, nullptr, 0, &done));
    EXPECT_TRUE(drvio_file_write(h, "abcdef", 6, &done));
    EXPECT_EQ(done, 6u);
    // The offset counts from the end: 6 - 2 = 4, and the two bytes read from there are ef.
    EXPECT_EQ(drvio_file_seekLast(h, -2), 4u);
    char two[2];
    EXPECT_TRUE(drvio_file_read(h, two, 2, &done));
    EXPECT_EQ(std::string(two, 2), "ef");
    EXPECT_EQ(drvio_file_open(path.c_str(), 0), INVALID_HANDLE_VALUE) << "not shared";
    EXPECT_FALSE(drvio_file_delete(path.c_str())) << "held open";
    EXPECT_TRUE(drvio_file_close(h));
    h = drvio_file_open(path.c_str(), 0);
    EXPECT_EQ(drvio_file_seekLast(h, 0), 6u) << "opened, not created anew";
    drvio_file_close(h);
    EXPECT_TRUE(drvio_file_delete(path.c_str()));
    EXPECT_FALSE(drvio_file_delete(nullptr));
}

// Adds an installed printer to the fixture. The driver files hold dummy text, since they need to
// exist for the installation but are not loaded as libraries here.
class PrinterWrites : public TempFiles {
protected:
    void SetUp() override {
        TempFiles::SetUp();
        for (const char16_t* file : {u"kavrodhk.dll", u"kavrodhu.dll", u"KAVC3520.DDD"})
            writeHostFile(host(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + file), "driver file");
        kavtest::addPrinter(u"KAV C3520", u"KAVC3520.DDD", nullptr, u"KAVPORT1:");
        ASSERT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ACCESS_USE, printer));
    }
    // What the spooler delivered to the printer's port, read from the file that stands for it on
    // the host.
    std::string port() const { return readHostFile(root() + "/ports/KAVPORT1"); }
    kavtest::Printer printer;
};

TEST_F(PrinterWrites, LargeWritesGoInPiecesOfAMillionBytes) {
    HANDLE job = drvio_printer_force_open(printer.get(), std::u16string(300, u'd').c_str());
    ASSERT_NE(job, nullptr);
    // Pieces of a million bytes make this two full ones and a rest of 500000. The pattern repeats
    // every 256 bytes, and a million leaves a remainder of 64, so pieces that were swapped or sent
    // twice would not match.
    std::string bytes(2500000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    DWORD written = 0;
    ASSERT_TRUE(drvio_printer_write(job, bytes.data(), DWORD(bytes.size()), &written));
    EXPECT_EQ(written, 2500000u);
    EXPECT_TRUE(drvio_printer_force_close(job));
    EXPECT_EQ(port(), bytes);
    // The separate job's document name is cut to 257 characters.
    BYTE buffer[4096];
    DWORD needed = 0, count = 0;
    ASSERT_TRUE(EnumJobsW(printer.get(), 0, 10, 1, buffer, sizeof buffer, &needed, &count));
    ASSERT_EQ(count, 1u);
    const auto* info = reinterpret_cast<JOB_INFO_1W*>(buffer);
    // The strings lie in the same buffer behind the structure, so it has to live as long as the
    // pointers are used. The title of 300 characters was longer than the limit, which is why it
    // was cut.
    EXPECT_EQ(std::u16string(info->pDocument).size(), size_t(DRVIO_DOC_NAME_CHARS));
    EXPECT_EQ(utf8(info->pDatatype), "RAW");

    EXPECT_FALSE(drvio_printer_force_close(nullptr));
    // Opening for the job itself gives back the very handle passed in and makes no second one.
    EXPECT_EQ(drvio_printer_open(printer.get()), printer.get());
    EXPECT_TRUE(drvio_printer_close(printer.get()));
    EXPECT_FALSE(drvio_printer_close(nullptr));
}

TEST_F(PrinterWrites, AFailedOrShortPieceFailsTheWholeWrite) {
    DWORD written = 9;
    // No document started on the handle: the first piece fails.
    EXPECT_FALSE(drvio_printer_write(printer.get(), "abc", 3, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(drvio_printer_write(nullptr, "abc", 3, &written));

    const std::string bytes(2500000, 'k');
    for (const KAVPLAT_SPOOLER_FAULTS faults :
         {KAVPLAT_SPOOLER_FAULTS{0, 0, 2, 0, 0}, KAVPLAT_SPOOLER_FAULTS{0, 0, 0, 2, 0}}) {
        HANDLE job = drvio_printer_force_open(printer.get(), u"doc");
        ASSERT_NE(job, nullptr);
        // Set after the job is opened, so that the failure hits a write and not the opening, and
        // cleared before the close for the same reason.
        KavPlat_SetSpoolerFaults(&faults);
        written = 9;
        EXPECT_FALSE(drvio_printer_write(job, bytes.data(), DWORD(bytes.size()), &written));
        // The count is 0 even if an earlier piece went through, so a caller cannot tell from it
        // how much reached the spooler and must treat the whole write as lost.
        EXPECT_EQ(written, 0u);
        KavPlat_SetSpoolerFaults(nullptr);
        drvio_printer_force_close(job);
    }
}

// Without the printer's name a further job cannot be opened: no output goes into the
// job's own handle instead.
TEST_F(PrinterWrites, SeparateJobFailsWhenThePrintersNameCannotBeHad) {
    // One failed allocation is enough to keep the name from being read. The setting is cleared
    // before the loop, so that there the spooler's refusals alone cause the failures.
    KavPlat_FailAllocations(0, 1);
    EXPECT_EQ(drvio_printer_force_open(printer.get(), u"doc"), nullptr);
    KavPlat_FailAllocations(0, 0);
    const KAVPLAT_SPOOLER_FAULTS openFails{1, 0, 0, 0, 0}, startFails{0, 1, 0, 0, 0};
    for (const KAVPLAT_SPOOLER_FAULTS& faults : {openFails, startFails}) {
        KavPlat_SetSpoolerFaults(&faults);
        EXPECT_EQ(drvio_printer_force_open(printer.get(), u"doc"), nullptr);
        KavPlat_SetSpoolerFaults(nullptr);
    }
    DWORD needed = 0, count = 9;
    // No buffer is needed when there is nothing to list. The count starts at 9, so the 0 comes
    // from the call and shows that no half-opened job stayed in the queue.
    EnumJobsW(printer.get(), 0, 10, 1, nullptr, 0, &needed, &count);
    EXPECT_EQ(count, 0u);
}

TEST_F(PrinterWrites, DriverDirectoryIsTheTextBeforeTheDllName) {
    LPWSTR directory = MyGetDriverDirectory(printer.get());
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(utf8(directory), utf8(KAVPLAT_DRIVER_DIRECTORY));
    // The directory is allocated for the caller, who frees it with the matching function of the
    // library.
    qdlib_MemFree(directory);
    EXPECT_EQ(MyGetDriverDirectory(nullptr), nullptr);

    // A driver file without ".DLL" in its path names no directory.
    writeHostFile(host(std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"kavrodhk.drv"), "driver file");
    // The driver structures take pointers to writable text, so the names are kept in variables
    // that outlive both calls below.
    std::u16string name = u"Odd", driver = u"kavrodhk.drv", data = u"KAVC3520.DDD", config = u"kavrodhu.dll",
                   port = u"KAVPORT1:";
    DRIVER_INFO_2W info{3, name.data(), nullptr, driver.data(), data.data(), config.data()};
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)));
    PRINTER_INFO_2W printerInfo{};
    printerInfo.pPrinterName = name.data();
    printerInfo.pPortName = port.data();
    printerInfo.pDriverName = name.data();
    kavtest::Printer odd(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printerInfo)));
    ASSERT_NE(odd.get(), nullptr);
    EXPECT_EQ(MyGetDriverDirectory(odd.get()), nullptr);
}

TEST_F(TempFiles, LibraryPathIsTheDriverDirectoryAndTheDescriptionsName) {
    installDriverFiles();
    kavtest::addPrinter(u"KAV C3520", u"KAVC3520.DDD", nullptr, u"KAVPORT1:");
    kavtest::Printer printer;
    ASSERT_TRUE(kavtest::openPrinter(u"KAV C3520", PRINTER_ACCESS_USE, printer));
    // The name of the library comes from the printer's description file, chosen by kind, and is
    // joined to the driver directory. The result is the caller's to free.
    LPWSTR path = MakeDllFullPath(printer.get(), DDD_DLL_SPOOLER);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(utf8(path), utf8(KAVPLAT_DRIVER_DIRECTORY) + "kavrodhm.dll");
    qdlib_MemFree(path);
    EXPECT_EQ(MakeDllFullPath(printer.get(), 12), nullptr) << "no library of that kind";
    EXPECT_EQ(MakeDllFullPath(nullptr, DDD_DLL_SPOOLER), nullptr);
}

// These checks work on the text alone, so no machine is needed. A yen sign counts as a separator
// just like a backslash and a slash, and two dots are refused as a component wherever they stand.
TEST(FormPaths, DirectoriesAndNamesFromTheSettingsRecordStayWhereTheySay) {
    // A network path needs both a server and a share, neither of them empty, and the device
    // prefixes with a dot or a question mark in the server's place are refused. A colon is
    // accepted only after the drive letter at the start.
    const struct {
        const char16_t* directory;
        bool safe;
    } directories[] = {
        {u"C:\\Forms\\Kav", true},
        {u"C:/Forms/Kav/", true},
        {u"\\\\server\\share\\forms", true},
        {u"//server/share", true},
        {u"\\\\server\\share\\..\\other", false},
        {u"\\\\server\\..\\forms", false},
        {u"\\\\server\\share\\C:\\x", false},
        {u"\\\\server\\", false},
        {u"\\\\server\\\\forms", false},
        {u"\\\\.\\pipe\\forms", false},
        {u"\\\\?\\C:\\forms", false},
        {u"Forms\xA5Kav", true},
        {u"C:\\Forms\\..\\Windows", false},
        {u"..\\Windows", false},
        {u"C:\\Forms\\D:\\x", false},
        {u"\\\\server", false},
        {u"\\\\\\share", false},
        {u"C:\\Forms\xA5..\xA5x", false},
    };
    for (const auto& d : directories)
        EXPECT_EQ(path_isSafeFormDirectory(d.directory) != FALSE, d.safe) << utf8(d.directory);
    // A name has to be a single component, without separators or a colon. Dots are refused only
    // when they are the whole name, so form..v2 passes. One literal is split in two because the
    // letter b would otherwise be read as part of the hex escape before it.
    const struct {
        const char16_t* name;
        bool safe;
    } names[] = {
        {u"Invoice", true},
        {u"form..v2", true},
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"a\\b", false},
        {u"a/b", false},
        {u"a\xA5"
         u"b",
         false},
        {u"C:evil", false},
        {u"\\\\srv\\s", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(path_isSafeFormName(n.name) != FALSE, n.safe) << utf8(n.name);
    EXPECT_FALSE(path_isSafeFormDirectory(nullptr));
    EXPECT_FALSE(path_isSafeFormName(nullptr));
}

} // namespace
