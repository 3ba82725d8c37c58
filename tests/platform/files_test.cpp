// Files, sharing, find, mapping, folders and temporary names.
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "support/machine.h"
#include "support/waiting_child.h"

namespace fs = std::filesystem;

namespace {

using kavtest::utf16;
using kavtest::utf8;

// Runs the Win32 file calls (open, read, write, seek, map, find, move, delete) with Windows paths
// and checks the outcome a second way, through host() paths and POSIX or std::filesystem calls on
// the host folder tree. A typical test prepares a file with writeHostFile, acts through a handle,
// then compares the result, GetLastError and the host file. Handles must be closed before a step
// that needs the file free, because open handles decide what later opens, moves and deletes may
// do. The sharing rules are tried inside one process, between forked processes and between
// threads.
class FilesTest : public kavtest::MachineTest {
protected:
    // Fixes the security and template arguments to null so that a test row needs to give just the
    // access, share and disposition. Failure comes back as INVALID_HANDLE_VALUE, not null, and the
    // caller owns the handle it gets.
    HANDLE open(const char16_t* path, DWORD access, DWORD share, DWORD disposition, DWORD flags = 0) {
        return CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    }
    // Reads from the current file pointer, so callers rewind first. A count of zero ends the loop:
    // 24 bytes arrive as 7, 7, 7 and 3, and the fifth read returns 0. A failed read ends it too,
    // with the bytes gathered so far.
    std::string read_all(HANDLE h) {
        std::string out;
        char buffer[7]; // small on purpose: several reads, the last one short
        DWORD n = 0;
        while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0)
            out.append(buffer, n);
        return out;
    }
    // A short write counts as failure here. Taking a string_view lets callers pass bytes with
    // embedded NULs, as long as they give the length themselves.
    bool write(HANDLE h, std::string_view bytes) {
        DWORD n = 0;
        return WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr) && n == bytes.size();
    }
};

// Closes a handle at the end of a scope.
struct Handle {
    HANDLE h;
    // Both "no handle" values are skipped: CreateFileW fails with INVALID_HANDLE_VALUE, and tests
    // set h to nullptr after closing it early so that it is not closed a second time.
    ~Handle() {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    // Lets a Handle go straight into the API calls; comparisons with INVALID_HANDLE_VALUE use the
    // h field instead.
    operator HANDLE() const { return h; }
};

// Each block closes its handle before the next one opens the file. That order matters, because
// these opens use share mode 0 or ask for access that an earlier handle would block.
TEST_F(FilesTest, CreateWriteReadAppendRoundTrip) {
    const char16_t* path = u"C:\\Windows\\Temp\\round.bin";
    {
        Handle h{open(path, GENERIC_WRITE, 0, CREATE_NEW)};
        ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
        ASSERT_TRUE(write(h, "hello, "));
        // The length is explicit because the literal starts with a NUL and would otherwise convert
        // to an empty string. One NUL, six letters and 0xFF make 8 bytes, which with the 7 of
        // "hello, " give the 15 expected below.
        ASSERT_TRUE(write(h, std::string_view("\0binary\xff", 8)));
    }
    EXPECT_EQ(readHostFile(host(path)), std::string("hello, \0binary\xff", 15));
    {
        Handle h{open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)};
        ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
        char buffer[64];
        // A value that no read here can produce, so the check on n proves that ReadFile stored the
        // count.
        DWORD n = 99;
        ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
        EXPECT_EQ(n, 15u); // short read at the end is success
        EXPECT_EQ(std::string(buffer, n), std::string("hello, \0binary\xff", 15));
        n = 99;
        // At the end of the file a read still succeeds and reports zero bytes; read_all depends on
        // this to stop.
        ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
        EXPECT_EQ(n, 0u);
    }
    {
        Handle h{open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS)};
        ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
        // OPEN_ALWAYS succeeds either way, and the last error tells the caller whether the file
        // was there before.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
        // Seeking to the end returns the size, 15. The 9 bytes of " appended" then bring the file
        // to the 24 compared below.
        EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 15u);
        ASSERT_TRUE(write(h, " appended"));
        EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
        EXPECT_EQ(read_all(h), std::string("hello, \0binary\xff appended", 24));
    }
    // Append-only access writes at the end whatever the file pointer says.
    {
        Handle h{open(path, 0x0004 /* FILE_APPEND_DATA */, 0, OPEN_EXISTING)};
        ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
        // With ordinary write access the next byte would replace the "h" at offset 0. The final
        // host content of 25 bytes shows that it went to the end instead.
        SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        ASSERT_TRUE(write(h, "!"));
    }
    EXPECT_EQ(readHostFile(host(path)), std::string("hello, \0binary\xff appended!", 25));
}

// Runs each disposition against a missing and an existing file, plus two values outside the valid
// range 1 to 5, and checks the handle, the last error and what is left on disk.
TEST_F(FilesTest, DispositionsGiveWindowsResults) {
    struct Case {
        DWORD disposition;
        bool existsBefore;
        bool opens;
        DWORD error;
        // An empty string means that the file exists with no content, which is how creation and
        // truncation show up; "old" means that the open left the bytes alone.
        const char* contentAfter; // nullptr: no file
    };
    const Case cases[] = {
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {0, true, false, ERROR_INVALID_PARAMETER, "old"},
        {6, false, false, ERROR_INVALID_PARAMETER, nullptr},
    };
    const char16_t* path = u"C:\\Windows\\Temp\\disp.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "disposition " << c.disposition << " exists " << c.existsBefore);
        // Clears what the previous row left, since most rows end with a file in place. Removing a
        // missing file is no error for fs::remove.
        fs::remove(host(path));
        if (c.existsBefore)
            writeHostFile(host(path), "old");
        // A stale value that no row expects. Rows with ERROR_SUCCESS pass only if a successful
        // open really resets the last error instead of leaving it alone.
        SetLastError(12345);
        HANDLE h = open(path, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        // Read before CloseHandle and the host checks, which could change the last error.
        EXPECT_EQ(GetLastError(), c.error);
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        EXPECT_EQ(hostFileExists(host(path)), c.contentAfter != nullptr);
        if (c.contentAfter) {
            EXPECT_EQ(readHostFile(host(path)), c.contentAfter);
        }
    }
}

// Separates three kinds of refusal: a missing parent folder, a path that names a folder, and a
// name that cannot be a file name. The disposition does not soften them, so CREATE_ALWAYS does not
// create missing folders.
TEST_F(FilesTest, CreateFileRefusesMissingFoldersAndDirectories) {
    struct Case {
        const char16_t* path;
        DWORD disposition;
        DWORD error;
    };
    // A trailing backslash asks for a folder. On the existing Temp folder that is access denied,
    // but on new.txt, which does not exist, it makes the name invalid.
    const Case cases[] = {
        {u"C:\\Windows\\NoSuchFolder\\x.txt", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows\\NoSuchFolder\\x.txt", OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows\\Temp", OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"C:\\Windows\\Temp", CREATE_ALWAYS, ERROR_ACCESS_DENIED},
        {u"C:\\Windows\\Temp\\", OPEN_ALWAYS, ERROR_ACCESS_DENIED},
        {u"C:\\", OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {u"C:\\Windows\\Temp\\new.txt\\", CREATE_ALWAYS, ERROR_INVALID_NAME},
        {u"C:\\Windows\\Temp\\x*.txt", CREATE_ALWAYS, ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(open(c.path, GENERIC_READ, 0, c.disposition), INVALID_HANDLE_VALUE) << utf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.path);
    }
    writeHostFile(host(u"C:\\Windows\\Temp\\file.txt"), "x");
    SetLastError(0);
    // A file used as if it were a folder counts as a missing path, so OPEN_ALWAYS gets
    // ERROR_PATH_NOT_FOUND and creates nothing.
    EXPECT_EQ(open(u"C:\\Windows\\Temp\\file.txt\\x", GENERIC_READ, 0, OPEN_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

// The access asked for at open time decides what a handle may do later. Refused calls must set the
// last error, zero the byte count and leave the file as it was.
TEST_F(FilesTest, HandlesWithoutTheRightAccessAreRefused) {
    writeHostFile(host(u"C:\\Windows\\Temp\\a.txt"), "abc");
    char buffer[4];
    DWORD n = 77;
    {
        Handle h{open(u"C:\\Windows\\Temp\\a.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      OPEN_EXISTING)};
        EXPECT_FALSE(ReadFile(h, buffer, 3, &n, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        // The count started at 77, so a zero here shows that a refused read clears it.
        EXPECT_EQ(n, 0u);
    }
    {
        Handle h{open(u"C:\\Windows\\Temp\\a.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      OPEN_EXISTING)};
        n = 77;
        EXPECT_FALSE(WriteFile(h, "xyz", 3, &n, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(SetEndOfFile(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(FlushFileBuffers(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        // A nonzero time is needed: a zero FILETIME means "leave as it is", which would not ask
        // for any change.
        FILETIME ft{1, 1};
        EXPECT_FALSE(SetFileTime(h, nullptr, nullptr, &ft));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(readHostFile(host(u"C:\\Windows\\Temp\\a.txt")), "abc");
    // A handle that is not a file.
    EXPECT_FALSE(ReadFile(reinterpret_cast<HANDLE>(uintptr_t(0x7777)), buffer, 3, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    // The same unused value as above: a handle that was not given out is refused by CloseHandle
    // with the same error as by ReadFile.
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(uintptr_t(0x7777))));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

// Two opens of one file, the first held while the second is tried: whether the second
// opens under the sharing rules.
constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE,
                SD = FILE_SHARE_DELETE;
// One row is the access and share mode of the first open, then those of the second. The second
// open passes when share1 covers access2 and share2 covers access1, so the test goes both ways.
struct SharingCase {
    DWORD access1, share1, access2, share2;
    // Whether the second open succeeds; where it is false, ERROR_SHARING_VIOLATION is expected.
    bool second;
};
// Used for opens within one process and for opens in two processes, so that both follow the same
// rules. In the fifth row the second open wants to read, which the first shares, but the first
// also writes and the second shares just reading, so it is refused.
constexpr SharingCase kSharingCases[] = {
    {R, 0, R, SR | SW | SD, false},          // share mode 0: no second open
    {R | W, 0, R, SR | SW, false},           //
    {R, SR, R, SR, true},                    // readers sharing read
    {R, SR, W, SR | SW, false},              // first does not share write
    {R | W, SR | SW, R, SR, false},          // second does not share the first's write
    {R, SR | SW, W, SR | SW, true},          //
    {W, SR, R, SR | SW, true},               //
    {R, SR, 0, 0, true},                     // an open without data access takes no part
    {0, 0, R, 0, true},                      //
    {R, SR | SW, R | W, SR | SW | SD, true}, //
};

// Holds the first open while the second is tried. Both are scoped to the loop body, so a row
// starts with the file free again.
TEST_F(FilesTest, SharingRulesHoldInsideTheProcess) {
    const auto& cases = kSharingCases;
    const char16_t* path = u"C:\\Windows\\Temp\\shared.txt";
    writeHostFile(host(path), "data");
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
        Handle first{open(path, c.access1, c.share1, OPEN_EXISTING)};
        ASSERT_NE(first.h, INVALID_HANDLE_VALUE);
        // Clears the error of the first open, so a violation seen below comes from the second.
        SetLastError(0);
        Handle second{open(path, c.access2, c.share2, OPEN_EXISTING)};
        EXPECT_EQ(second.h != INVALID_HANDLE_VALUE, c.second);
        if (!c.second) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        }
    }
    // The same file under another spelling is the same file.
    Handle first{open(path, R, 0, OPEN_EXISTING)};
    // Slashes and letter case differ from the first open. The refusal shows that holds are kept
    // per file and not per spelling of its path.
    EXPECT_EQ(open(u"c:/WINDOWS/temp/SHARED.TXT", R, SR | SW, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // A held file is not truncated by a refused CREATE_ALWAYS.
    EXPECT_EQ(open(path, W, SR | SW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    // The sharing check has to come before the truncation; in the other order the refused open
    // would already have emptied the file.
    EXPECT_EQ(readHostFile(host(path)), "data");
    CloseHandle(first.h);
    // Closed by hand to free the file for the next open, so the field is cleared to keep the
    // destructor from closing it again.
    first.h = nullptr;
    Handle again{open(path, R, 0, OPEN_EXISTING)};
    EXPECT_NE(again.h, INVALID_HANDLE_VALUE);
}

// A child process that holds a file as `hold` opens it, until it is ended.
class HoldingChild {
public:
    // Runs hold in the child process and brings its result back as a word in the child's report.
    // The callbacks drop the handles they open without closing them, because the hold has to last
    // as long as the process does.
    explicit HoldingChild(const std::function<bool()>& hold)
        : child_([&] { return std::string(hold() ? "held" : "free"); }) {}
    // False means that the child's open was refused. Tests use both answers: one to confirm that a
    // hold is in place, the other to show that the parent blocks the child.
    bool held() const { return child_.report() == "held"; }
    // Lets the child exit, or kills it.
    void end(bool kill) { child_.end(kill); }

private:
    kavtest::WaitingChild child_;
};

// Several jobs of one machine run in processes of their own: a file one of them holds
// is held for all of them.
TEST_F(FilesTest, SharingRulesHoldAcrossTheProcessesOfOneMachine) {
    const auto& cases = kSharingCases;
    const char16_t* path = u"C:\\Windows\\Temp\\shared.txt";
    writeHostFile(host(path), "data");
    // Set before the first child is made, and with the same root, so that parent and children work
    // on the same machine folder.
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str())); // no database connection crosses fork()
    for (const SharingCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
        HoldingChild child(
            [&] { return open(path, c.access1, c.share1, OPEN_EXISTING) != INVALID_HANDLE_VALUE; });
        // Without a confirmed hold the second open would prove nothing, so the test stops here.
        ASSERT_TRUE(child.held());
        SetLastError(0);
        // Opened with another spelling than the child used, so the hold must be recognised between
        // processes by file and not by path text.
        Handle second{open(u"c:/WINDOWS/temp/SHARED.TXT", c.access2, c.share2, OPEN_EXISTING)};
        EXPECT_EQ(second.h != INVALID_HANDLE_VALUE, c.second);
        if (!c.second) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
            // A refused CREATE_ALWAYS leaves the held file as it is.
            Handle truncating{open(path, W, 0, CREATE_ALWAYS)};
            EXPECT_EQ(truncating.h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(readHostFile(host(path)), "data");
        }
        // Any open of another process keeps the file from being deleted or moved.
        EXPECT_FALSE(DeleteFileW(path));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(MoveFileW(path, u"C:\\Windows\\Temp\\moved.txt"));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    // And the other way round: this process's open holds the file for a child.
    Handle mine{open(path, R, SR, OPEN_EXISTING)};
    HoldingChild writer([&] { return open(path, W, SR | SW, OPEN_EXISTING) != INVALID_HANDLE_VALUE; });
    EXPECT_FALSE(writer.held());
    HoldingChild reader([&] { return open(path, R, SR, OPEN_EXISTING) != INVALID_HANDLE_VALUE; });
    EXPECT_TRUE(reader.held());
}

// A process that ends, killed or not, leaves no file held; a mapping of another process
// keeps its file held after the file's handle is closed.
TEST_F(FilesTest, AnEndedProcessHoldsNoFile) {
    const char16_t* path = u"C:\\Windows\\Temp\\job.tmp";
    writeHostFile(host(path), std::string(70000, 'j'));
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    for (bool kill : {true, false}) {
        HoldingChild child([&] {
            return open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING) != INVALID_HANDLE_VALUE;
        });
        ASSERT_TRUE(child.held());
        // Confirms that the child's share mode 0 blocks the parent, so the successful open further
        // down can be put down to the child's end.
        EXPECT_EQ(open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
        // The exclusive open that follows relies on the child being gone once this call returns.
        child.end(kill);
        Handle again{open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING)};
        EXPECT_NE(again.h, INVALID_HANDLE_VALUE) << (kill ? "killed" : "exited");
    }
    HoldingChild mapper([&] {
        HANDLE file = open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        // From here the child has the mapping and its view but no file handle, so whatever the
        // parent is refused below is due to the mapping.
        CloseHandle(file);
        return mapping != nullptr && MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) != nullptr;
    });
    ASSERT_TRUE(mapper.held());
    EXPECT_FALSE(DeleteFileW(path));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // The mapped file was opened with FILE_SHARE_READ alone, and that share mode still counts: a
    // writer is refused although it shares everything the mapping needs.
    EXPECT_EQ(open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    // Ending the child drops the mapping, its view and the hold at once, which lets the delete
    // below go through.
    mapper.end(true);
    EXPECT_TRUE(DeleteFileW(path));
    EXPECT_FALSE(hostFileExists(host(path)));
}

// Processes that create, write, delete and contend for files at once: no open is
// refused that Windows would allow, and a share mode 0 open is never held twice.
TEST_F(FilesTest, ProcessesOpenAndDeleteFilesConcurrently) {
    constexpr int kProcesses = 6, kRounds = 150;
    // Made before the fork because the children use OPEN_EXISTING; a missing file would give an
    // error other than a sharing violation and count as a failure.
    writeHostFile(host(u"C:\\Windows\\Temp\\contended.txt"), "");
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    // Memory shared across fork. With ordinary variables a child would increment its own copy and
    // the parent would still read zero.
    auto* shared = static_cast<std::atomic<int>*>(mmap(
        nullptr, 2 * sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    std::atomic<int>& failures = shared[0];
    // How many processes are at this moment between a successful exclusive open and its close; it
    // may not go above one.
    std::atomic<int>& inside = shared[1];
    failures = 0;
    inside = 0;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        if (child == 0) {
            // The process number keeps the names apart, so nobody else opens this file and a
            // refusal in the round below is a real failure.
            const std::u16string own = u"C:\\Windows\\Temp\\process" + utf16(std::to_string(p)) + u".txt";
            for (int i = 0; i < kRounds; ++i) {
                HANDLE h = CreateFileW(own.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD n = 0;
                // The steps run from left to right and stop at the first failure, so a round adds
                // at most one here. The close must come before the delete, which an open handle
                // would block.
                if (h == INVALID_HANDLE_VALUE || !WriteFile(h, "x", 1, &n, nullptr) || !CloseHandle(h) ||
                    !DeleteFileW(own.c_str()))
                    ++failures;
                HANDLE s = CreateFileW(u"C:\\Windows\\Temp\\contended.txt", GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
                if (s != INVALID_HANDLE_VALUE) {
                    // fetch_add returns the value before the addition: the first holder gets 0,
                    // and a second one at the same time would get 1 and be counted.
                    if (inside.fetch_add(1) != 0)
                        ++failures; // two holders of a share mode 0 open
                    // Lowered before the handle is closed. After the close another process could
                    // open the file and find the counter still at 1, which would look like two
                    // holders.
                    inside.fetch_sub(1);
                    CloseHandle(s);
                } else if (GetLastError() != ERROR_SHARING_VIOLATION) {
                    // Losing the race for the shared file is expected and reported as a sharing
                    // violation; another error is not.
                    ++failures;
                }
            }
            // Leaves at once, without running exit handlers or going back into the test framework
            // that was copied by fork.
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        // Waits for each child before the counters are read. The exit status also catches a child
        // that crashed and so could not count its own failure.
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(failures.load(), 0);
    munmap(shared, 2 * sizeof(std::atomic<int>));
}

TEST_F(FilesTest, DeleteFailsWhileAnyHandleHoldsThePath) {
    const char16_t* path = u"C:\\Windows\\Temp\\held.txt";
    writeHostFile(host(path), "x");
    // Shares everything, delete included, to show that even the most generous open keeps the path
    // from being deleted or moved.
    HANDLE h =
        open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Spelled in capitals, so the delete has to find the held file without regard to case.
    EXPECT_FALSE(DeleteFileW(u"C:\\WINDOWS\\TEMP\\HELD.TXT"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(path, u"C:\\Windows\\Temp\\moved.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(hostFileExists(host(path)));
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h)); // closed once only
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(DeleteFileW(path));
    EXPECT_FALSE(hostFileExists(host(path)));

    struct Case {
        const char16_t* path;
        DWORD error;
    };
    // The error tells which part is missing: the last name alone gives file not found, a folder on
    // the way gives path not found. The first row relies on the delete above having worked.
    const Case cases[] = {
        {u"C:\\Windows\\Temp\\held.txt", ERROR_FILE_NOT_FOUND},
        {u"C:\\Windows\\NoFolder\\held.txt", ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows\\Temp", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(DeleteFileW(c.path)) << utf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.path);
    }
}

// Follows one file through two handles: closing the delete-on-close handle makes the delete
// pending, and closing the last handle carries it out.
TEST_F(FilesTest, DeleteOnCloseRemovesTheFileWithTheLastHandle) {
    const char16_t* path = u"C:\\Windows\\Temp\\doc.tmp";
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = open(path, GENERIC_READ | GENERIC_WRITE, kShareAll, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(hostFileExists(host(path)));
    // The delete-on-close handle holds delete access: a second open must share delete.
    EXPECT_EQ(open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Shares delete as well as read and write, which is the difference from the refused open
    // above.
    HANDLE other = open(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(hostFileExists(host(path))); // still open through the other handle
    // The full share mode rules out a sharing conflict, so the refusal comes from the pending
    // delete and has its own error, access denied.
    EXPECT_EQ(open(path, GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)); // delete pending
    CloseHandle(other);
    EXPECT_FALSE(hostFileExists(host(path)));
}

TEST_F(FilesTest, FilePointerSizeAndEndOfFile) {
    Handle h{open(u"C:\\Windows\\Temp\\ptr.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW)};
    ASSERT_TRUE(write(h, "0123456789ABCDEF"));
    struct Case {
        LONG distance;
        DWORD method;
        DWORD expected;
    };
    // The rows build on one another through the file pointer: 10, then 10 - 3 = 7, then 7 again,
    // then 16 - 2 = 14 from the end. Position 100 lies past the 16 bytes and is allowed.
    const Case cases[] = {
        {10, FILE_BEGIN, 10}, {-3, FILE_CURRENT, 7},  {0, FILE_CURRENT, 7},
        {-2, FILE_END, 14},   {100, FILE_BEGIN, 100}, {0, FILE_BEGIN, 0},
    };
    for (const Case& c : cases) {
        // Starts from a nonzero error, because a successful seek has to clear it. Callers need
        // that to tell a real low part of 0xFFFFFFFF from INVALID_SET_FILE_POINTER.
        SetLastError(5);
        EXPECT_EQ(SetFilePointer(h, c.distance, nullptr, c.method), c.expected)
            << c.distance << " " << c.method;
        EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
    }
    SetFilePointer(h, 4, nullptr, FILE_BEGIN);
    // 4 - 5 would be position -1. The seek is refused, and the next query shows that the pointer
    // stayed at 4.
    EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 4u); // unchanged
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    // The high part: 5 GiB + 16, a sparse end of file far beyond 32 bits.
    LONG high = 1;
    // The high part counts units of 4 GiB and the low part is 1 GiB + 16, so together they give 5
    // GiB + 16. The parameter is read and written: it also returns the high half of the new
    // position.
    EXPECT_EQ(SetFilePointer(h, LONG(0x40000010), &high, FILE_BEGIN), 0x40000010u);
    EXPECT_EQ(high, 1);
    // Puts the end of the file at the pointer, which makes the file longer here and shorter
    // further down.
    ASSERT_TRUE(SetEndOfFile(h));
    DWORD sizeHigh = 0;
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 0x40000010u);
    EXPECT_EQ(sizeHigh, 1u);
    // Without a high part a position beyond 32 bits is refused.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_END), 0x40000010u);
    EXPECT_EQ(high, 1);
    // High -1 and low -16 together form the 64-bit distance -16. From 0x140000010 this leads to
    // 0x140000000, returned as low 0x40000000 and high 1.
    high = -1;
    EXPECT_EQ(SetFilePointer(h, -16, &high, FILE_CURRENT), 0x40000000u);
    EXPECT_EQ(high, 1);

    // Cuts the file to the first three characters. The pointer is then at the end, so it is
    // rewound before read_all.
    SetFilePointer(h, 3, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 3u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_TRUE(FlushFileBuffers(h));
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    EXPECT_EQ(read_all(h), "012");
    EXPECT_EQ(GetFileSize(reinterpret_cast<HANDLE>(uintptr_t(0x7777)), nullptr), INVALID_FILE_SIZE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

// A FILETIME counts steps of 100 nanoseconds, ten million to the second.
constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
// The 11644473600 seconds between the FILETIME start, 1 January 1601, and the Unix epoch, in
// ticks. Adding it turns Unix time into a FILETIME value.
constexpr ULONGLONG kUnixEpochTicks = 11644473600ULL * kTicksPerSecond;

// The widening cast comes before the shift; shifting a 32-bit value by 32 would be undefined.
ULONGLONG ticks(const FILETIME& ft) {
    return (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

TEST_F(FilesTest, FileTimesAreHostTimesInFiletimeTicks) {
    const char16_t* path = u"C:\\Windows\\Temp\\times.txt";
    Handle h{open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW)};
    ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
    FILETIME created{}, accessed{}, written{};
    ASSERT_TRUE(GetFileTime(h, &created, &accessed, &written));
    ULONGLONG now = ULONGLONG(::time(nullptr)) * kTicksPerSecond + kUnixEpochTicks;
    // The clock is read in whole seconds after the file was made, so the check allows a window,
    // from 60 seconds before to 2 seconds after, instead of an exact match.
    EXPECT_LE(ticks(written), now + 2 * kTicksPerSecond);
    EXPECT_GE(ticks(written), now - 60 * kTicksPerSecond);
    EXPECT_LE(ticks(created), ticks(written) + kTicksPerSecond);

    // 2020-01-02 03:04:05.5 UTC.
    const time_t unixSeconds = 1577934245;
    // The half second is 5000000 ticks. Keeping a fraction in the value shows that the time is not
    // rounded to whole seconds on its way to the host and back.
    ULONGLONG t = (ULONGLONG(unixSeconds) + 11644473600ULL) * kTicksPerSecond + 5000000;
    // The first field is the low half: the cast keeps the lower 32 bits, and the shift supplies
    // the upper ones.
    FILETIME set{DWORD(t), DWORD(t >> 32)};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &set));
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    EXPECT_EQ(ticks(written), t);
    struct stat st;
    ASSERT_EQ(::stat(host(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, unixSeconds);
    // The same half second in the host's unit, 500000000 nanoseconds.
    EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);

    // NULL and the zero time leave the time as it is.
    FILETIME zero{0, 0};
    ASSERT_TRUE(SetFileTime(h, nullptr, &zero, &zero));
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &written));
    EXPECT_EQ(ticks(written), t);

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(path, GetFileExInfoStandard, &data));
    // Asks by path while the handle is still open; both ways must give the same time.
    EXPECT_EQ(ticks(data.ftLastWriteTime), t);
}

// Attributes come from the host entry: a plain file is ARCHIVE, a folder is DIRECTORY, and a file
// without write permission gets READONLY as well.
TEST_F(FilesTest, AttributesOfFilesFoldersAndMissingNames) {
    writeHostFile(host(u"C:\\Windows\\Temp\\attr.txt"), "12345");
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp\\ATTR.TXT"), DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesW(u"C:\\"), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    ::chmod(host(u"C:\\Windows\\Temp\\attr.txt").c_str(), 0444);
    EXPECT_EQ(GetFileAttributesW(u"C:\\Windows\\Temp\\attr.txt"),
              DWORD(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
    // A read-only file can be read but not written or deleted.
    EXPECT_EQ(open(u"C:\\Windows\\Temp\\attr.txt", GENERIC_WRITE, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileW(u"C:\\Windows\\Temp\\attr.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    Handle reader{open(u"C:\\Windows\\Temp\\attr.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)};
    EXPECT_NE(reader.h, INVALID_HANDLE_VALUE);

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW(u"C:\\Windows\\Temp\\attr.txt", GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // The one information level used elsewhere is GetFileExInfoStandard, which is 0; level 1 is
    // refused even though the path exists.
    EXPECT_FALSE(GetFileAttributesExW(u"C:\\Windows", GET_FILEEX_INFO_LEVELS(1), &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    struct Case {
        const char16_t* path;
        DWORD error;
    };
    // The last row goes through attr.txt as if it were a folder, which counts as a missing path
    // and not as a missing file.
    const Case cases[] = {
        {u"C:\\Windows\\Temp\\none.txt", ERROR_FILE_NOT_FOUND},
        {u"C:\\Windows\\NoFolder\\none.txt", ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows\\Temp\\attr.txt\\below", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES) << utf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.path);
        EXPECT_FALSE(GetFileAttributesExW(c.path, GetFileExInfoStandard, &data));
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.path);
    }
}

TEST_F(FilesTest, CopyAndMoveFiles) {
    writeHostFile(host(u"C:\\Windows\\Temp\\src.txt"), "source bytes");
    // The last argument is the "fail if it exists" flag. TRUE works here because copy.txt is not
    // there yet, and fails below once it is.
    ASSERT_TRUE(CopyFileW(u"C:\\Windows\\Temp\\SRC.txt", u"C:\\Windows\\Temp\\copy.txt", TRUE));
    EXPECT_EQ(readHostFile(host(u"C:\\Windows\\Temp\\copy.txt")), "source bytes");
    WIN32_FILE_ATTRIBUTE_DATA a, b;
    ASSERT_TRUE(GetFileAttributesExW(u"C:\\Windows\\Temp\\src.txt", GetFileExInfoStandard, &a));
    ASSERT_TRUE(GetFileAttributesExW(u"C:\\Windows\\Temp\\copy.txt", GetFileExInfoStandard, &b));
    // A copy keeps the last write time of its source and does not get the time of the copying.
    EXPECT_EQ(ticks(a.ftLastWriteTime), ticks(b.ftLastWriteTime));

    writeHostFile(host(u"C:\\Windows\\Temp\\src.txt"), "newer");
    EXPECT_FALSE(CopyFileW(u"C:\\Windows\\Temp\\src.txt", u"C:\\Windows\\Temp\\copy.txt", TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    ASSERT_TRUE(CopyFileW(u"C:\\Windows\\Temp\\src.txt", u"C:\\Windows\\Temp\\copy.txt", FALSE));
    EXPECT_EQ(readHostFile(host(u"C:\\Windows\\Temp\\copy.txt")), "newer");

    struct Case {
        const char16_t* from;
        const char16_t* to;
        DWORD error;
    };
    // The last row names the source itself in other letters. It must be seen as the same file and
    // refused; the check after the loop confirms that the source was not emptied.
    const Case copyCases[] = {
        {u"C:\\Windows\\Temp\\none.txt", u"C:\\Windows\\Temp\\x.txt", ERROR_FILE_NOT_FOUND},
        {u"C:\\Windows\\Temp\\src.txt", u"C:\\Windows\\NoFolder\\x.txt", ERROR_PATH_NOT_FOUND},
        {u"C:\\Windows\\Temp\\src.txt", u"C:\\Windows\\Temp", ERROR_ACCESS_DENIED},
        {u"C:\\Windows\\Temp", u"C:\\Windows\\x.txt", ERROR_ACCESS_DENIED},
        {u"C:\\Windows\\Temp\\src.txt", u"C:\\WINDOWS\\temp\\SRC.TXT", ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : copyCases) {
        SetLastError(0);
        EXPECT_FALSE(CopyFileW(c.from, c.to, FALSE)) << utf8(c.from) << " -> " << utf8(c.to);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.from) << " -> " << utf8(c.to);
    }
    EXPECT_EQ(readHostFile(host(u"C:\\Windows\\Temp\\src.txt")), "newer");
    {
        // A target held without sharing cannot be replaced.
        Handle h{open(u"C:\\Windows\\Temp\\copy.txt", GENERIC_READ, 0, OPEN_EXISTING)};
        EXPECT_FALSE(CopyFileW(u"C:\\Windows\\Temp\\src.txt", u"C:\\Windows\\Temp\\copy.txt", FALSE));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }

    ASSERT_TRUE(MoveFileW(u"C:\\Windows\\Temp\\copy.txt", u"C:\\Windows\\moved.txt"));
    EXPECT_FALSE(hostFileExists(host(u"C:\\Windows\\Temp\\copy.txt")));
    // Spells out the host path, which shows the layout: drive C is the folder "C" below the
    // machine root.
    EXPECT_EQ(readHostFile(root() + "/C/Windows/moved.txt"), "newer");
    // The target differs from the existing moved.txt only in case, which still counts as taken.
    EXPECT_FALSE(MoveFileW(u"C:\\Windows\\Temp\\src.txt", u"C:\\Windows\\MOVED.TXT"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(MoveFileW(u"C:\\Windows\\Temp\\none.txt", u"C:\\Windows\\x.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    // A rename that only changes the case of the name.
    ASSERT_TRUE(MoveFileW(u"C:\\Windows\\moved.txt", u"C:\\Windows\\Moved.TXT"));
    // Checked with literal host paths because the exact spelling is the point. A lookup without
    // case finds the source as its own target, so this rename must not end in ERROR_ALREADY_EXISTS
    // like the move onto a different file above.
    EXPECT_TRUE(fs::exists(root() + "/C/Windows/Moved.TXT"));
    EXPECT_FALSE(fs::exists(root() + "/C/Windows/moved.txt"));
    // Folders move too, with what they hold.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Windows\\Temp\\dir", nullptr));
    writeHostFile(host(u"C:\\Windows\\Temp\\dir\\in.txt"), "in");
    ASSERT_TRUE(MoveFileW(u"C:\\Windows\\Temp\\dir", u"C:\\Windows\\Temp\\dir2"));
    EXPECT_EQ(readHostFile(host(u"C:\\Windows\\Temp\\dir2\\in.txt")), "in");
}

// MoveFileExW with MOVEFILE_REPLACE_EXISTING puts a file in the place of another in one
// step; a target held by a handle, a folder or a read-only file is not replaced, and
// without the flag it moves as MoveFileW does.
TEST_F(FilesTest, MoveFileExReplacesAFileInOneStep) {
    const char16_t* from = u"C:\\Windows\\Temp\\new.txt";
    const char16_t* to = u"C:\\Windows\\Temp\\old.txt";
    writeHostFile(host(from), "new");
    writeHostFile(host(to), "old");
    EXPECT_FALSE(MoveFileExW(from, to, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    {
        // An open for reading is enough to protect the target; the "old" content checked after the
        // block shows that the refused move changed nothing.
        Handle held{open(to, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)};
        EXPECT_FALSE(MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(readHostFile(host(to)), "old");
    // The target is given in other letters, so the replacement must find old.txt and not put a
    // second file beside it.
    ASSERT_TRUE(MoveFileExW(from, u"C:\\WINDOWS\\temp\\OLD.TXT", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(readHostFile(host(to)), "new");
    EXPECT_FALSE(hostFileExists(host(from)));
    // Onto a folder, or a read-only file: refused, both files stay.
    writeHostFile(host(from), "newer");
    EXPECT_FALSE(MoveFileExW(from, u"C:\\Windows\\Temp", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Takes the write permission away, which makes the target read-only in Windows terms. It is
    // given back once the refusal has been checked.
    fs::permissions(host(to), fs::perms::owner_read);
    EXPECT_FALSE(MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    fs::permissions(host(to), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readHostFile(host(from)), "newer");
    // With nothing to replace it is a plain move.
    ASSERT_TRUE(MoveFileExW(from, u"C:\\Windows\\Temp\\fresh.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(readHostFile(host(u"C:\\Windows\\Temp\\fresh.txt")), "newer");
}

TEST_F(FilesTest, CreateAndRemoveDirectories) {
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Kelpo", nullptr));
    EXPECT_TRUE(fs::is_directory(root() + "/C/Kelpo"));
    struct Case {
        const char16_t* path;
        DWORD error;
    };
    // The second row resolves to C:\Windows, which exists. The parent must exist too: Missing\Sub
    // fails instead of creating both levels.
    const Case createCases[] = {
        {u"C:\\KELPO", ERROR_ALREADY_EXISTS},
        {u"C:\\Windows\\Temp\\..", ERROR_ALREADY_EXISTS},
        {u"C:\\Missing\\Sub", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : createCases) {
        EXPECT_FALSE(CreateDirectoryW(c.path, nullptr)) << utf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.path);
    }
    // Serves two rows below: it makes the folder non-empty, and it is a plain file that
    // RemoveDirectoryW must refuse.
    writeHostFile(root() + "/C/Kelpo/file.txt", "x");
    const Case removeCases[] = {
        {u"C:\\Kelpo", ERROR_DIR_NOT_EMPTY},
        {u"C:\\Kelpo\\file.txt", ERROR_DIRECTORY},
        {u"C:\\Kelpo\\none", ERROR_FILE_NOT_FOUND},
        {u"C:\\Missing\\none", ERROR_PATH_NOT_FOUND},
        {u"C:\\", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : removeCases) {
        EXPECT_FALSE(RemoveDirectoryW(c.path)) << utf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << utf8(c.path);
    }
    // The folder can be removed only when it is empty, so its file goes first. Both calls use
    // other letter case than the folder was created with.
    ASSERT_TRUE(DeleteFileW(u"C:\\kelpo\\FILE.TXT"));
    EXPECT_TRUE(RemoveDirectoryW(u"c:\\kelpo"));
    EXPECT_FALSE(fs::exists(root() + "/C/Kelpo"));
}

// Collects the names in the order they are found. error receives the reason the search ended: the
// failure of FindFirstFileW with an empty list, or the error of the last FindNextFileW, which is
// ERROR_NO_MORE_FILES after a full run.
std::vector<std::string> find_all(const char16_t* pattern, DWORD& error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    SetLastError(0);
    HANDLE h = FindFirstFileW(pattern, &data);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return names;
    }
    // FindFirstFileW has already filled data with the first match, so a name is stored before the
    // next one is asked for.
    do
        names.push_back(utf8(data.cFileName));
    while (FindNextFileW(h, &data));
    // Taken before FindClose, which could overwrite it.
    error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return names;
}

TEST_F(FilesTest, FindMatchesNamesAndWildcardsWithoutCase) {
    // Each file holds its own name as content, so gamma.dat is 9 bytes long, the size checked
    // further down.
    for (const char* name : {"Alpha.txt", "beta.TXT", "gamma.dat", "readme"})
        writeHostFile(root() + "/C/finds/" + name, name);
    fs::create_directories(root() + "/C/finds/Sub");
    using Names = std::vector<std::string>;
    struct Case {
        const char16_t* pattern;
        Names names;
        DWORD error;
    };
    // The order is part of the expectation: dot entries first, then names sorted without case,
    // which puts "Sub" last and not before "beta.TXT". "*.*" also matches names without a dot, and
    // "*." picks the names without an extension. A path without a wildcard finds the entry itself,
    // so C:\finds yields "finds".
    const Case cases[] = {
        {u"C:\\finds\\*.txt", {"Alpha.txt", "beta.TXT"}, ERROR_NO_MORE_FILES},
        {u"c:\\FINDS\\*",
         {".", "..", "Alpha.txt", "beta.TXT", "gamma.dat", "readme", "Sub"},
         ERROR_NO_MORE_FILES},
        {u"C:\\finds\\*.*",
         {".", "..", "Alpha.txt", "beta.TXT", "gamma.dat", "readme", "Sub"},
         ERROR_NO_MORE_FILES},
        {u"C:\\finds\\?eta.*", {"beta.TXT"}, ERROR_NO_MORE_FILES},
        {u"C:\\finds\\*a.*", {"Alpha.txt", "beta.TXT", "gamma.dat"}, ERROR_NO_MORE_FILES},
        {u"C:\\finds\\*.", {".", "..", "readme", "Sub"}, ERROR_NO_MORE_FILES},
        {u"C:\\finds\\s*", {"Sub"}, ERROR_NO_MORE_FILES},
        {u"C:\\finds\\ALPHA.TXT", {"Alpha.txt"}, ERROR_NO_MORE_FILES},
        {u"C:/finds/gamma.dat", {"gamma.dat"}, ERROR_NO_MORE_FILES},
        {u"C:\\finds", {"finds"}, ERROR_NO_MORE_FILES},
        {u"C:\\finds\\Sub\\..", {"finds"}, ERROR_NO_MORE_FILES},
        {u"C:\\*", {"finds", "Windows"}, ERROR_NO_MORE_FILES}, // a drive root has no dot entries
        {u"C:\\finds\\nothing*", {}, ERROR_FILE_NOT_FOUND},
        {u"C:\\finds\\nothing.txt", {}, ERROR_FILE_NOT_FOUND},
        {u"C:\\finds\\", {}, ERROR_FILE_NOT_FOUND},
        {u"C:\\nofolder\\*", {}, ERROR_PATH_NOT_FOUND},
        {u"C:\\finds\\gamma.dat\\*", {}, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        DWORD error = 0;
        EXPECT_EQ(find_all(c.pattern, error), c.names) << utf8(c.pattern);
        EXPECT_EQ(error, c.error) << utf8(c.pattern);
    }

    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(u"C:\\finds\\s*", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(CloseHandle(h)); // CloseHandle closes find handles too
    // The handle was closed by CloseHandle just before, so this second close has to fail.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    h = FindFirstFileW(u"C:\\finds\\gamma.dat", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 9u);
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(data.cAlternateFileName[0], 0);
    EXPECT_FALSE(FindNextFileW(h, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    // Asking again after the end keeps failing and does not restart the search.
    EXPECT_FALSE(FindNextFileW(h, &data));
    // A find handle is not a file handle, nor the other way round.
    char byte;
    DWORD n;
    // The find handle is still open here, so the error means the wrong kind of handle and not a
    // closed one.
    EXPECT_FALSE(ReadFile(h, &byte, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(FindClose(h));
}

TEST_F(FilesTest, MappingViewsReadAndWriteTheFile) {
    std::string bytes(100000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    const char16_t* path = u"C:\\Windows\\Temp\\map.bin";
    writeHostFile(host(path), bytes);
    {
        Handle file{open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)};
        // A size of zero takes the length of the file, 100000 bytes, which is the limit for the
        // views below.
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        ASSERT_NE(mapping, nullptr);
        auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);
        // A view at a granularity offset.
        auto* tail = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 100));
        ASSERT_NE(tail, nullptr);
        EXPECT_EQ(std::memcmp(tail, bytes.data() + 65536, 100), 0);
        struct Case {
            DWORD access, offset;
            SIZE_T size;
            DWORD error;
        };
        // Offsets must be multiples of 65536: 4096 is not, while 131072 is twice that but lies
        // past the end at 100000. A size of 100001 is one byte too long, and an access of 0 asks
        // for nothing and is a bad parameter.
        const Case refused[] = {
            {FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},      // read-only mapping
            {FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT}, // not on 64 KiB
            {FILE_MAP_READ, 0, 100001, ERROR_ACCESS_DENIED},  // beyond the mapping
            {FILE_MAP_READ, 131072, 0, ERROR_ACCESS_DENIED},  {0, 0, 0, ERROR_INVALID_PARAMETER},
        };
        for (const Case& c : refused) {
            EXPECT_EQ(MapViewOfFile(mapping, c.access, 0, c.offset, c.size), nullptr)
                << c.access << " " << c.offset;
            EXPECT_EQ(GetLastError(), c.error) << c.access << " " << c.offset;
        }
        // The mapping keeps the file held; the view outlives the mapping handle.
        CloseHandle(file.h);
        // The handle was closed by hand, so the destructor must not close it again at the end of
        // the block.
        file.h = nullptr;
        EXPECT_FALSE(DeleteFileW(path));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        ASSERT_TRUE(CloseHandle(mapping));
        // Reads the last byte after both the file and the mapping handle are closed: the view
        // alone keeps the memory valid.
        EXPECT_EQ(view[99999], bytes[99999]);
        EXPECT_TRUE(UnmapViewOfFile(view));
        EXPECT_FALSE(UnmapViewOfFile(view));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
        EXPECT_TRUE(UnmapViewOfFile(tail));
        // Both views are unmapped by now, and with them the last hold on the file is gone.
        EXPECT_TRUE(DeleteFileW(path));
    }

    // The delete above removed the file, so this creates it anew with 10 bytes.
    writeHostFile(host(path), "0123456789");
    Handle file{open(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING)};
    // A read-write mapping on a read-only handle is refused.
    {
        Handle reader{open(u"C:\\Windows\\Temp\\other.bin", GENERIC_READ, 0, CREATE_NEW)};
        // Asking for 16 bytes of read-write mapping needs write access on the handle; this one can
        // only read.
        EXPECT_EQ(CreateFileMappingW(reader, nullptr, PAGE_READWRITE, 0, 16, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    // A larger read-write mapping grows the file.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 16, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    std::memcpy(view, "ABC", 3);
    // The last byte of the grown part, to show that writes there reach the file as well.
    view[15] = 'Z';
    // The file cannot shrink under the view, nor be replaced.
    SetFilePointer(file, 4, nullptr, FILE_BEGIN);
    // Position 4 is inside the mapped 16 bytes. Cutting the file there would take away pages that
    // the view still shows.
    EXPECT_FALSE(SetEndOfFile(file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_USER_MAPPED_FILE));
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(CloseHandle(mapping));
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    // "ABC" replaces "012", then come five zero bytes and the Z at index 15. The length 16 is
    // given because the literal contains NULs.
    EXPECT_EQ(read_all(file), std::string("ABC3456789\0\0\0\0\0Z", 16));
    SetFilePointer(file, 4, nullptr, FILE_BEGIN);
    EXPECT_TRUE(SetEndOfFile(file)); // the mapping is gone
}

TEST_F(FilesTest, MappingRefusesAnEmptyFileAndBadArguments) {
    Handle file{open(u"C:\\Windows\\Temp\\empty.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW)};
    ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
    // Size zero means "as long as the file", and an empty file leaves nothing to map, whichever
    // protection is asked for.
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_INVALID));
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_INVALID));
    EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 10, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY)); // a read-only mapping cannot grow the file
    // A protection value other than the two used in these tests; it is refused as a bad parameter
    // although the handle can read and write.
    EXPECT_EQ(CreateFileMappingW(file, nullptr, 0x40 /* PAGE_EXECUTE_READWRITE */, 0, 10, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateFileMappingW(reinterpret_cast<HANDLE>(uintptr_t(0x7777)), nullptr, PAGE_READONLY, 0, 0,
                                 nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr); // a file is not a mapping
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(UnmapViewOfFile(nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
}

// Checks the shared contract of the three calls: the length without the NUL on success, the size
// needed with the NUL when the buffer is too small.
TEST_F(FilesTest, MachineFoldersFollowWindowsBufferRules) {
    struct Case {
        const char* name;
        std::u16string expected;
        // Wraps the calls into one argument order, since GetTempPathW takes the size before the
        // buffer and the other two the reverse.
        std::function<DWORD(LPWSTR, DWORD)> call;
    };
    const Case cases[] = {
        {"GetSystemDirectoryW", u"C:\\Windows\\System32",
         [](LPWSTR b, DWORD n) { return GetSystemDirectoryW(b, n); }},
        {"GetWindowsDirectoryW", u"C:\\Windows",
         [](LPWSTR b, DWORD n) { return GetWindowsDirectoryW(b, n); }},
        {"GetTempPathW", u"C:\\Windows\\Temp\\", [](LPWSTR b, DWORD n) { return GetTempPathW(n, b); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD len = DWORD(c.expected.size());
        std::u16string buffer(64, u'#');
        // For C:\Windows, 10 characters, a buffer of 11 returns 10, while a buffer of 10 returns
        // 11.
        EXPECT_EQ(c.call(buffer.data(), len + 1), len);
        EXPECT_EQ(buffer.substr(0, len + 1), c.expected + u'\0');
        buffer.assign(64, u'#');
        EXPECT_EQ(c.call(buffer.data(), len), len + 1); // too small: the size needed with the NUL
        // The filler is intact, so a call with too small a buffer writes nothing, not even a
        // cut-off path.
        EXPECT_EQ(buffer, std::u16string(64, u'#'));
        // Null with size zero is the way to ask how large the buffer must be.
        EXPECT_EQ(c.call(nullptr, 0), len + 1);
        // The folders exist in a new machine.
        EXPECT_EQ(GetFileAttributesW(c.expected.c_str()), DWORD(FILE_ATTRIBUTE_DIRECTORY));
    }
}

TEST_F(FilesTest, TempFileNames) {
    WCHAR name[MAX_PATH];
    // The prefix is cut to three characters and the number is written in hexadecimal, giving
    // kav1A2B.TMP.
    EXPECT_EQ(GetTempFileNameW(u"C:\\Windows\\Temp\\", u"kavXYZ", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::u16string(name), u"C:\\Windows\\Temp\\kav1A2B.TMP");
    EXPECT_EQ(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES); // a given number makes no file
    // Only the low 16 bits of the number count: 0x12345 becomes 0x2345. A null prefix adds
    // nothing, and the folder gets the backslash it lacks.
    EXPECT_EQ(GetTempFileNameW(u"C:\\Windows\\Temp", nullptr, 0x12345, name), 0x2345u);
    EXPECT_EQ(std::u16string(name), u"C:\\Windows\\Temp\\2345.TMP");

    WCHAR first[MAX_PATH], second[MAX_PATH];
    // Number 0 lets the call choose one and create the file. The second call must then avoid the
    // name that the first has taken.
    UINT a = GetTempFileNameW(u"C:\\Windows\\Temp", u"kv", 0, first);
    UINT b = GetTempFileNameW(u"C:\\Windows\\Temp", u"kv", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_NE(std::u16string(first), std::u16string(second));
    for (const WCHAR* n : {first, second}) {
        std::u16string s(n);
        // rfind with start position 0 can match only at the beginning, so this is a "starts with"
        // test.
        EXPECT_EQ(s.rfind(u"C:\\Windows\\Temp\\kv", 0), 0u) << utf8(s);
        EXPECT_EQ(s.substr(s.size() - 4), u".TMP");
        EXPECT_EQ(readHostFile(host(s)), ""); // a new empty file
    }
    EXPECT_EQ(GetTempFileNameW(u"C:\\NoFolder", u"kv", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetTempFileNameW(nullptr, u"kv", 0, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The folder has 3 + 250 = 253 characters. A backslash and "kv1.TMP" bring it to 261, more
    // than MAX_PATH, which is 260.
    std::u16string longFolder = u"C:\\" + std::u16string(250, u'x');
    EXPECT_EQ(GetTempFileNameW(longFolder.c_str(), u"kv", 1, name), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
}

// The same contest as between processes, now inside one: eight threads share the bookkeeping of
// open handles.
TEST_F(FilesTest, ThreadsOpenAndCloseFilesConcurrently) {
    constexpr int kThreads = 8, kRounds = 100;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; failures is taken by reference and
        // outlives the threads, which are joined before the test returns.
        threads.emplace_back([t, &failures] {
            std::u16string path = u"C:\\Windows\\Temp\\thread" + utf16(std::to_string(t)) + u".txt";
            for (int i = 0; i < kRounds; ++i) {
                HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD n = 0;
                // The file belongs to this thread alone, so a refusal here counts. As in the
                // process test, the close has to come before the delete.
                if (h == INVALID_HANDLE_VALUE || !WriteFile(h, "x", 1, &n, nullptr) || !CloseHandle(h) ||
                    !DeleteFileW(path.c_str()))
                    ++failures;
                // Everyone contends for one shared file with share mode 0.
                HANDLE s = CreateFileW(u"C:\\Windows\\Temp\\contended.txt", GENERIC_READ, 0, nullptr,
                                       OPEN_ALWAYS, 0, nullptr);
                // Reading the reason below relies on the last error being kept per thread;
                // otherwise another thread's call could change it in between.
                if (s != INVALID_HANDLE_VALUE)
                    CloseHandle(s);
                else if (GetLastError() != ERROR_SHARING_VIOLATION)
                    ++failures;
            }
        });
    }
    // All threads must have finished before the counter is read, and a joinable std::thread may
    // not be destroyed.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
