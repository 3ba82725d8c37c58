// The user-side temporary-file lists: registration, the purge rules (file, window,
// instance, age), files in use, and that only the library's own files are deleted.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/machine.h"
#include "printer_data/user_temp_files.h"

namespace {

using kavtest::utf16;
using kavtest::utf8;

// Drives the temporary-file registration and purge against a fake window tree, a fixed clock and a
// registry list the tests can read back. A test usually makes a file, sets its age, writes an
// entry by hand or through RegFile_SetTmpFile, runs a purge, then compares the decoded list and
// the files left. Entries are encoded and decoded here byte by byte, so the stored layout is
// checked independently of the library's own code. The window tree is one shared map, which the
// fixture empties and hooks into the library around each of its tests.
constexpr ULONGLONG kTicksPerDay = 864000000000ull;
constexpr ULONGLONG kNow = 133500000000000000ull; // the fixed clock of every test

// A window tree of our own: handle -> {parent, instance}.
struct FakeWindow {
    // Zero marks a top-level window, since fake_parent turns it into a null handle.
    uintptr_t parent;
    LONG_PTR instance;
};
// A function-local static gives the three query functions and the tests the same map. They are
// plain functions without a context argument, so the state cannot live in the fixture.
std::map<uintptr_t, FakeWindow>& fake_windows() {
    static std::map<uintptr_t, FakeWindow> windows;
    return windows;
}
// Null comes back both for a top-level window and for a handle not in the map, so a walk up the
// parents ends in either case.
HWND fake_parent(HWND window) {
    auto it = fake_windows().find(reinterpret_cast<uintptr_t>(window));
    return it == fake_windows().end() ? nullptr : reinterpret_cast<HWND>(it->second.parent);
}
// A window counts as closed simply by not being in the map; tests never have to remove one to get
// that state.
BOOL fake_is_window(HWND window) {
    return fake_windows().count(reinterpret_cast<uintptr_t>(window)) ? TRUE : FALSE;
}
LONG_PTR fake_instance(HWND window) {
    auto it = fake_windows().find(reinterpret_cast<uintptr_t>(window));
    return it == fake_windows().end() ? 0 : it->second.instance;
}
// The initialiser is positional: parent, is-window, instance. It has static lifetime because the
// library is handed its address.
const RegFileWindowQueries kFakeWindows = {fake_parent, fake_is_window, fake_instance};

HWND hwnd(uintptr_t value) {
    return reinterpret_cast<HWND>(value);
}

// An entry as stored, decoded by hand from its bytes.
struct Stored {
    std::u16string path;
    DWORD window;
    DWORD instance;
    // The defaulted comparison is what lets whole maps of entries be compared with a single
    // EXPECT_EQ.
    bool operator==(const Stored&) const = default;
};

// Layout: 262 UTF-16 units in bytes 0 to 523, the window at 524, the instance at 528, all
// little-endian. The zero fill supplies the terminating NUL, except for a path of 262 units or
// more, which fills the field and leaves none.
std::string entry_bytes(std::u16string_view path, DWORD window, DWORD instance) {
    std::string data(REGFILE_ENTRY_BYTES, '\0');
    for (size_t i = 0; i < path.size() && i < 262; ++i) {
        data[2 * i] = char(path[i] & 0xFF);
        data[2 * i + 1] = char(path[i] >> 8);
    }
    // Low byte first: an instance of 0x400000 is stored as 00 00 40 00.
    for (int b = 0; b < 4; ++b) {
        data[524 + b] = char(window >> (8 * b));
        data[528 + b] = char(instance >> (8 * b));
    }
    return data;
}

class TempFilesTest : public kavtest::MachineTest {
protected:
    // The hook is set after the map is emptied, so the library starts each test with no window
    // alive.
    void SetUp() override {
        kavtest::MachineTest::SetUp();
        setQword(u"FixedTime", kNow);
        fake_windows().clear();
        RegFile_SetWindowQueriesForTest(&kFakeWindows);
    }
    // The hook is set through a free function and would outlast the fixture, so it has to be taken
    // out here or a later test would still ask the fake tree.
    void TearDown() override {
        RegFile_SetWindowQueriesForTest(nullptr);
        fake_windows().clear();
        kavtest::MachineTest::TearDown();
    }

    // A new file of the library's kind in the temporary folder.
    std::u16string makeOwnFile() const {
        WCHAR path[MAX_PATH];
        EXPECT_NE(GetTempFileNameW(u"C:\\Windows\\Temp", REGFILE_TEMP_PREFIX, 0, path), 0u);
        return path;
    }
    void makeFile(const std::u16string& path) const { writeHostFile(host(path), "temporary"); }
    bool exists(const std::u16string& path) const { return hostFileExists(host(path)); }
    // Sets the last-write time to a number of days before the fixed clock. Call it before the file
    // is held open elsewhere: it needs write access, which a handle with a narrower share mode
    // would refuse.
    void setAge(const std::u16string& path, ULONGLONG days) const {
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << utf8(path);
        // FILETIME counts 100 ns ticks, so a day is 24 * 3600 * 10,000,000 = 864,000,000,000. The
        // next line splits the 64-bit value into its low and high halves.
        const ULONGLONG when = kNow - days * kTicksPerDay;
        FILETIME written{DWORD(when), DWORD(when >> 32)};
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
        // The handle must be gone before the purge runs, or the file would count as in use and
        // stay.
        CloseHandle(file);
    }

    // Stores exactly the bytes given, with no terminator added and no check against the type. That
    // makes it possible to plant values of the wrong type or one byte short or long.
    void putValue(const char16_t* key, const std::u16string& name, DWORD type,
                  const std::string& data) const {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, key, &k), ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(k, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                 DWORD(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }
    void putEntry(const char16_t* key, const std::u16string& name, std::u16string_view path, DWORD window,
                  DWORD instance) const {
        putValue(key, name, REG_BINARY, entry_bytes(path, window, instance));
    }

    // Every value of a list by name; entries decoded, other values as their size only.
    std::map<std::string, Stored> values(const char16_t* key) const {
        std::map<std::string, Stored> out;
        HKEY k = nullptr;
        if (RegOpenKeyW(HKEY_CURRENT_USER, key, &k) != ERROR_SUCCESS)
            return out;
        for (DWORD i = 0;; ++i) {
            WCHAR name[1024];
            // Both sizes are in-out arguments that RegEnumValueW overwrites, so they are set again
            // for each value. The loop ends on any error, which means a name or data too big for
            // these buffers would cut the list short.
            DWORD nameChars = 1024;
            BYTE data[2048];
            DWORD size = sizeof data;
            DWORD type = 0;
            if (RegEnumValueW(k, i, name, &nameChars, nullptr, &type, data, &size) != ERROR_SUCCESS)
                break;
            Stored s{u"", 0, 0};
            if (type == REG_BINARY && size == REGFILE_ENTRY_BYTES) {
                // Stops at the first zero unit or after 262 units, so a path without a NUL is
                // still read within its field.
                for (size_t c = 0; c < 262 && (data[2 * c] | data[2 * c + 1]); ++c)
                    s.path += char16_t(data[2 * c] | (data[2 * c + 1] << 8));
                // The top byte is widened to DWORD before the shift; as an int, a value of 0x80 or
                // more would be shifted into the sign bit.
                s.window = DWORD(data[524] | (data[525] << 8) | (data[526] << 16) | (DWORD(data[527]) << 24));
                s.instance =
                    DWORD(data[528] | (data[529] << 8) | (data[530] << 16) | (DWORD(data[531]) << 24));
            } else {
                s.window = size; // not an entry: its size, to see it is untouched
            }
            out[utf8(name)] = s;
        }
        RegCloseKey(k);
        return out;
    }
};

// The table fixes the rule: a missing file drops the entry whatever its window; a live window of
// the same instance keeps it at any age; otherwise the file must be younger than seven days. The
// boundary counts as old: 6 days stays, 7 goes.
TEST_F(TempFilesTest, PurgeKeepsLiveOrYoungFilesOnly) {
    enum class Window { AliveSameInstance, AliveOtherInstance, Closed };
    struct Case {
        bool fileExists;
        Window window;
        ULONGLONG ageDays;
        bool kept;
    };
    const Case cases[] = {
        {true, Window::AliveSameInstance, 6, true},
        {true, Window::AliveSameInstance, 8, true},
        {true, Window::AliveOtherInstance, 6, true},
        {true, Window::AliveOtherInstance, 8, false},
        {true, Window::Closed, 6, true},
        {true, Window::Closed, 7, false},
        {true, Window::Closed, 8, false},
        {false, Window::AliveSameInstance, 6, false},
        {false, Window::AliveOtherInstance, 8, false},
        {false, Window::Closed, 8, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // Each case gets a handle of its own (0x10000, 0x10010, ...), so a window added for an
        // earlier case cannot make a later one look alive. Closed adds nothing to the map.
        const uintptr_t window = 0x10000 + 0x10 * uintptr_t(n++);
        if (c.window == Window::AliveSameInstance)
            fake_windows()[window] = {0, 0x400000};
        else if (c.window == Window::AliveOtherInstance)
            fake_windows()[window] = {0, 0x500000}; // the handle now belongs to another program
        const std::u16string path = makeOwnFile();
        setAge(path, c.ageDays);
        if (!c.fileExists) {
            ASSERT_TRUE(DeleteFileW(path.c_str()));
        }
        putEntry(REGFILE_TEMP_KEY, u"DFaxInfo_1", path, DWORD(window), 0x400000);

        EXPECT_EQ(_RegTempFile_TryAllDelete(REGFILE_TEMP_KEY), ERROR_SUCCESS);
        EXPECT_EQ(values(REGFILE_TEMP_KEY).count("DFaxInfo_1"), c.kept ? 1u : 0u);
        // For the cases without a file this holds trivially, since the file was deleted beforehand
        // and kept is false.
        EXPECT_EQ(exists(path), c.kept);
        HKEY k = nullptr;
        ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, REGFILE_TEMP_KEY, &k), ERROR_SUCCESS);
        // Clears a kept entry so the next case starts with an empty list. The result is not
        // checked because in the dropped cases the purge has already removed the value.
        RegDeleteValueW(k, u"DFaxInfo_1");
        RegCloseKey(k);
    }
}

// Each value misses being an entry by one trait: name, type, size, missing NUL or an overlong
// name. Most name a file that is gone, so a purge that took them for entries would drop them.
TEST_F(TempFilesTest, ValuesThatAreNoEntriesAreLeftAlone) {
    const std::u16string gone = u"C:\\Windows\\Temp\\QDF1.TMP"; // no such file
    putValue(REGFILE_TEMP_KEY, u"Other", REG_BINARY, entry_bytes(gone, 0, 0));
    putValue(REGFILE_TEMP_KEY, u"DFaxInfo", REG_BINARY, entry_bytes(gone, 0, 0));
    putValue(REGFILE_TEMP_KEY, u"DFaxInfo_2", REG_SZ, entry_bytes(gone, 0, 0));
    putValue(REGFILE_TEMP_KEY, u"DFaxInfo_3", REG_BINARY, entry_bytes(gone, 0, 0).substr(0, 531));
    putValue(REGFILE_TEMP_KEY, u"DFaxInfo_4", REG_BINARY, entry_bytes(gone, 0, 0) + "x");
    // A path without its NUL fills the whole field.
    putValue(REGFILE_TEMP_KEY, u"DFaxInfo_5", REG_BINARY, entry_bytes(std::u16string(262, u'A'), 0, 0));
    // The name runs to 310 characters: the prefix is right, but the length alone keeps it from
    // being handled as an entry.
    putValue(REGFILE_TEMP_KEY, std::u16string(u"DFaxInfo_") + std::u16string(300, u'9'), REG_BINARY,
             entry_bytes(gone, 0, 0));
    const auto before = values(REGFILE_TEMP_KEY);
    ASSERT_EQ(before.size(), 7u);

    // The counter-check: a well-formed entry for the same missing file. It has to vanish, which
    // shows that the purge really ran over this list and passed the other seven by.
    putEntry(REGFILE_TEMP_KEY, u"DFaxInfo_6", gone, 0, 0);
    EXPECT_EQ(_RegTempFile_TryAllDelete(REGFILE_TEMP_KEY), ERROR_SUCCESS);
    EXPECT_EQ(values(REGFILE_TEMP_KEY), before);
}

// Deleting values while enumerating them shifts the later indexes, so a careless loop would skip
// neighbours. Stale entries, a live one and unrelated notes are mixed here to catch that.
TEST_F(TempFilesTest, EveryStaleEntryGoesInOnePurge) {
    fake_windows()[0x2000] = {0, 0x400000};
    const std::u16string live = makeOwnFile();
    std::vector<std::u16string> stale;
    for (int i = 1; i <= 6; ++i) {
        const std::u16string name = u"DFaxInfo_" + utf16(std::to_string(i));
        // The live entry sits amid the stale ones; the continue also skips its note, which leaves
        // five stale entries and five notes.
        if (i == 3) {
            putEntry(REGFILE_TEMP_KEY, name, live, 0x2000, 0x400000);
            continue;
        }
        stale.push_back(makeOwnFile());
        setAge(stale.back(), 10);
        putEntry(REGFILE_TEMP_KEY, name, stale.back(), 0x3000, 0x400000);
        putValue(REGFILE_TEMP_KEY, u"Note" + utf16(std::to_string(i)), REG_DWORD, std::string(4, '\1'));
    }
    EXPECT_EQ(_RegTempFile_TryAllDelete(REGFILE_TEMP_KEY), ERROR_SUCCESS);
    const auto after = values(REGFILE_TEMP_KEY);
    EXPECT_EQ(after.size(), 1u + 5u); // the live entry and the five notes
    ASSERT_EQ(after.count("DFaxInfo_3"), 1u);
    EXPECT_EQ(after.at("DFaxInfo_3"), (Stored{live, 0x2000, 0x400000}));
    for (const auto& path : stale)
        EXPECT_FALSE(exists(path)) << utf8(path);
    EXPECT_TRUE(exists(live));
}

TEST_F(TempFilesTest, OnlyTheLibrarysOwnFilesAreDeleted) {
    // Stale entries (window gone, file old) that name files the library did not make.
    const std::u16string foreign[] = {
        u"C:\\Windows\\System32\\important.dat",
        u"C:\\Windows\\System32\\QDF1.TMP",
        u"C:\\Windows\\Temp\\..\\System32\\QDF1.TMP",
        u"C:\\Windows\\Temp\\sub\\QDF2.TMP",
        u"C:\\Windows\\Temp\\QDF3.TMP.bak",
        u"C:\\Windows\\Temp\\QDF12345.TMP",
        u"C:\\Windows\\Temp\\QDFXYZ.TMP",
        u"C:\\Windows\\Temp\\QDF.TMP",
        u"C:\\Windows\\Temp\\ABC4.TMP",
        u"C:/Windows/Temp/QDF5.TMP",
        u"\\\\?\\C:\\Windows\\Temp\\QDF6.TMP",
        u"C:\\Windows\\QDF7.TMP",
    };
    // The numbering runs on through both loops, 1 to 12 for the foreign files and 13 to 15 for the
    // library's own, so no entry overwrites another.
    DWORD n = 1;
    for (const auto& path : foreign) {
        makeFile(path);
        setAge(path, 30);
        putEntry(REGFILE_TEMP_KEY, u"DFaxInfo_" + utf16(std::to_string(n++)), path, 0, 0);
    }
    // The library's own names, without regard to case.
    const std::u16string own[] = {u"C:\\Windows\\Temp\\QDF8.TMP", u"c:\\windows\\temp\\qdfa9f.tmp",
                                  u"C:\\Windows\\Temp\\QDFFFFF.TMP"};
    for (const auto& path : own) {
        makeFile(path);
        setAge(path, 30);
        putEntry(REGFILE_TEMP_KEY, u"DFaxInfo_" + utf16(std::to_string(n++)), path, 0, 0);
    }

    // The code returned here reflects the earlier list, although the current one was purged in
    // full, as the next checks show. A caller cannot read it as a failure of the whole purge.
    EXPECT_EQ(RegFile_DeleteTmpFile(), ERROR_FILE_NOT_FOUND); // the earlier list is not there
    // The foreign entries go as well: refusing to delete a file does not keep its entry in the
    // list.
    EXPECT_TRUE(values(REGFILE_TEMP_KEY).empty());
    for (const auto& path : foreign)
        EXPECT_TRUE(exists(path)) << utf8(path);
    for (const auto& path : own)
        EXPECT_FALSE(exists(path)) << utf8(path);

    struct Case {
        const char16_t* path;
        BOOL own;
    };
    // The name test is on the whole string: a trailing space, a missing extension or a bare folder
    // fails it. Null and empty paths are answered with FALSE.
    const Case cases[] = {{u"C:\\Windows\\Temp\\QDF1.TMP", TRUE},
                          {u"C:\\WINDOWS\\TEMP\\qdf0.tmp", TRUE},
                          {u"C:\\Windows\\Temp\\QDF1.TMP ", FALSE},
                          {u"C:\\Windows\\Temp\\QDF1", FALSE},
                          {u"C:\\Windows\\Temp\\", FALSE},
                          {u"", FALSE},
                          {nullptr, FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(_RegTempFile_IsOwnFile(c.path), c.own) << (c.path ? utf8(c.path) : "NULL");
}

// An entry has to outlast a failed deletion, because it is the record by which a later purge finds
// the file again. Window 0x7000 is not in the tree and the age is 8 days, so the open handle is
// the one thing keeping each file.
TEST_F(TempFilesTest, FilesInUseKeepTheirEntries) {
    struct Case {
        DWORD access;
        DWORD share;
    };
    // None of the share modes includes FILE_SHARE_DELETE, so deletion fails in each case, even in
    // the last, where others may read and write.
    const Case cases[] = {
        {GENERIC_READ, 0},                               // not even readable: in use
        {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ}, // being written
        {GENERIC_READ, FILE_SHARE_READ},                 // read: it exists but cannot be deleted
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        const std::u16string path = makeOwnFile();
        setAge(path, 8);
        putEntry(REGFILE_TEMP_KEY, u"DFaxInfo_1", path, 0x7000, 1);
        HANDLE held = CreateFileW(path.c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(_RegTempFile_TryAllDelete(REGFILE_TEMP_KEY), ERROR_SUCCESS);
        EXPECT_EQ(values(REGFILE_TEMP_KEY).count("DFaxInfo_1"), 1u);
        EXPECT_TRUE(exists(path));
        CloseHandle(held);
        // Once the file is let go, the next purge takes both.
        EXPECT_EQ(_RegTempFile_TryAllDelete(REGFILE_TEMP_KEY), ERROR_SUCCESS);
        EXPECT_TRUE(values(REGFILE_TEMP_KEY).empty());
        EXPECT_FALSE(exists(path));
    }
}

// Registration climbs from the given handle to its top-level window: 0x111 to 0x110 to 0x100. The
// entry stores that window and its instance, so closing a page or control does not make the file
// stale.
TEST_F(TempFilesTest, RegistersForTheTopLevelWindowOnce) {
    fake_windows()[0x100] = {0, 0x400000};     // top-level window
    fake_windows()[0x110] = {0x100, 0x400000}; // its page
    fake_windows()[0x111] = {0x110, 0x400000}; // a control on the page
    const std::u16string path = makeOwnFile();

    EXPECT_EQ(RegFile_SetTmpFile(hwnd(0x111), path.c_str(), 2), ERROR_SUCCESS);
    std::map<std::string, Stored> expected = {{"DFaxInfo_1", {path, 0x100, 0x400000}}};
    EXPECT_EQ(values(REGFILE_TEMP_KEY), expected);

    // The same file for the same window, spelt in other case: still one entry.
    std::u16string upper = path;
    for (auto& ch : upper)
        if (ch >= u'a' && ch <= u'z')
            ch = char16_t(ch - u'a' + u'A');
    // The list still equals the expected map, so the entry keeps its first spelling and is not
    // rewritten with the upper-case one.
    EXPECT_EQ(RegFile_SetTmpFile(hwnd(0x110), upper.c_str(), 0), ERROR_SUCCESS);
    EXPECT_EQ(values(REGFILE_TEMP_KEY), expected);

    // Another window: a second entry.
    fake_windows()[0x200] = {0, 0x400000};
    EXPECT_EQ(RegFile_SetTmpFile(hwnd(0x200), path.c_str(), 0), ERROR_SUCCESS);
    expected["DFaxInfo_2"] = {path, 0x200, 0x400000};
    EXPECT_EQ(values(REGFILE_TEMP_KEY), expected);

    // The earlier list is purged, never written.
    EXPECT_TRUE(values(REGFILE_OLD_TEMP_KEY).empty());
}

// Entries 1 and 3 are taken, so the new one must become 2. Numbering by count plus one would give
// 3 and overwrite the entry of another file.
TEST_F(TempFilesTest, NewEntryTakesTheLowestFreeNumber) {
    fake_windows()[0x100] = {0, 0x400000};
    const std::u16string first = makeOwnFile();
    const std::u16string third = makeOwnFile();
    putEntry(REGFILE_TEMP_KEY, u"DFaxInfo_1", first, 0x100, 0x400000);
    putEntry(REGFILE_TEMP_KEY, u"DFaxInfo_3", third, 0x100, 0x400000);
    const std::u16string path = makeOwnFile();
    EXPECT_EQ(RegFile_SetTmpFile(hwnd(0x100), path.c_str(), 0), ERROR_SUCCESS);
    const auto after = values(REGFILE_TEMP_KEY);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after.at("DFaxInfo_2"), (Stored{path, 0x100, 0x400000}));
}

TEST_F(TempFilesTest, PathLengthsThatFitTheEntry) {
    const std::u16string base = u"C:\\Windows\\Temp\\";
    // The folder takes 16 characters, so 245 are added to make 261; with its NUL the path fills
    // the 262 units exactly. One more character is refused with ERROR_INVALID_PARAMETER, not cut
    // off.
    const std::u16string longest = base + std::u16string(261 - base.size(), u'x');
    const std::u16string tooLong = longest + u"x";
    EXPECT_EQ(RegFile_SetTmpFile(nullptr, tooLong.c_str(), 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegFile_SetTmpFile(nullptr, nullptr, 0), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(values(REGFILE_TEMP_KEY).empty());
    // (No file can have this path, so the next purge would drop the entry again.)
    EXPECT_EQ(RegFile_SetTmpFile(nullptr, longest.c_str(), 0), ERROR_SUCCESS);
    const auto after = values(REGFILE_TEMP_KEY);
    ASSERT_EQ(after.size(), 1u);
    // A null window is accepted and stored as window 0 with instance 0.
    EXPECT_EQ(after.at("DFaxInfo_1"), (Stored{longest, 0, 0}));
}

TEST_F(TempFilesTest, BothListsArePurged) {
    const std::u16string current = makeOwnFile();
    const std::u16string earlier = makeOwnFile();
    const std::u16string young = makeOwnFile();
    setAge(current, 9);
    setAge(earlier, 9);
    setAge(young, 1);
    putEntry(REGFILE_TEMP_KEY, u"DFaxInfo_1", current, 0x900, 1);
    putEntry(REGFILE_OLD_TEMP_KEY, u"DFaxInfo_1", earlier, 0x900, 1);
    putEntry(REGFILE_OLD_TEMP_KEY, u"DFaxInfo_2", young, 0x900, 1);

    // The result is ERROR_SUCCESS this time because the earlier list exists. Its young file keeps
    // both the file and the entry, so the age rule holds for that list too.
    EXPECT_EQ(RegFile_DeleteTmpFile(), ERROR_SUCCESS);
    EXPECT_TRUE(values(REGFILE_TEMP_KEY).empty());
    EXPECT_EQ(values(REGFILE_OLD_TEMP_KEY).size(), 1u);
    EXPECT_FALSE(exists(current));
    EXPECT_FALSE(exists(earlier));
    EXPECT_TRUE(exists(young));
    EXPECT_EQ(_RegTempFile_TryAllDelete(u"Software\\No Such Key"), ERROR_FILE_NOT_FOUND);
}

TEST_F(TempFilesTest, WithoutAWindowSystemOnlyTheAgeCounts) {
    // Takes out the tree that SetUp installed, leaving the library without window queries.
    RegFile_SetWindowQueriesForTest(nullptr);
    const std::u16string recent = makeOwnFile();
    const std::u16string old = makeOwnFile();
    EXPECT_EQ(RegFile_SetTmpFile(hwnd(0x100), recent.c_str(), 0), ERROR_SUCCESS);
    EXPECT_EQ(RegFile_SetTmpFile(hwnd(0x100), old.c_str(), 0), ERROR_SUCCESS);
    auto listed = values(REGFILE_TEMP_KEY);
    ASSERT_EQ(listed.size(), 2u);
    // With no queries to ask, the handle is stored as given and the instance as 0.
    EXPECT_EQ(listed.at("DFaxInfo_1"), (Stored{recent, 0x100, 0}));
    // The ages straddle the limit, 6 days against 7, and are set only once both entries have been
    // seen in the list.
    setAge(recent, 6);
    setAge(old, 7);
    EXPECT_EQ(RegFile_DeleteTmpFile(), ERROR_FILE_NOT_FOUND);
    listed = values(REGFILE_TEMP_KEY);
    EXPECT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.count("DFaxInfo_1"), 1u);
    EXPECT_TRUE(exists(recent));
    EXPECT_FALSE(exists(old));
}

// Needs no fixture, since the check works on the name alone. It is a prefix test that ignores case
// and includes the underscore; the number is not required, so the bare prefix passes.
TEST(TempFileNames, EntryValueNames) {
    struct Case {
        const char16_t* name;
        BOOL entry;
    };
    const Case cases[] = {{u"DFaxInfo_1", TRUE},   {u"DFaxInfo_", TRUE}, {u"dfaxinfo_7", TRUE},
                          {u"DFaxInfo1", FALSE},   {u"DFaxInf", FALSE},  {u"", FALSE},
                          {u"xDFaxInfo_1", FALSE}, {nullptr, FALSE}};
    for (const Case& c : cases)
        EXPECT_EQ(_IsDFaxInfoEntry(c.name), c.entry) << (c.name ? utf8(c.name) : "NULL");
}

} // namespace
