// Modules: resource files loaded as data, our shared objects with their own string
// tables, handles and reference counts, names and paths, and damaged containers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/machine.h"
#include "support/resource_container.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

// ---- good and damaged files from the tests' own container writer ----------------

using kavtest::putU16le;
using kavtest::putU32le;
using kavtest::resourceContainer;

// Overwrites one 32-bit field in place. The four new bytes replace four old ones, so the container
// keeps its length and the fields behind it stay where they were. An offset beyond the end makes
// replace throw.
void set_u32le(std::string& bytes, size_t at, uint32_t v) {
    std::string field;
    putU32le(field, v);
    bytes.replace(at, 4, field);
}

// An RT_STRING block: sixteen counted UTF-16LE strings; absent ones have length 0.
std::string string_block(const std::vector<std::pair<unsigned, std::u16string>>& strings) {
    // The index in each pair is a slot from 0 to 15, not a string id. A pair with a larger index
    // is dropped without notice, and of two pairs with the same index the later one wins.
    std::string out;
    for (unsigned slot = 0; slot < 16; ++slot) {
        const std::u16string* text = nullptr;
        for (const auto& [index, s] : strings)
            if (index == slot)
                text = &s;
        // The count is in UTF-16 units and no terminator follows the text. With just slot 7 set to
        // "seven" the block has 7 zero counts (14 bytes), then 2 + 10 bytes, then 8 zero counts
        // (16 bytes), 42 bytes in all.
        putU16le(out, uint16_t(text ? text->size() : 0));
        if (text)
            for (char16_t c : *text)
                putU16le(out, uint16_t(c));
    }
    return out;
}

// Gives the string as UTF-8, cut to the length LoadStringW returns. The buffer starts out full of
// '#', so a returned length larger than what was written shows up as '#' in the compared text. A
// missing string gives "".
std::string load_string(HMODULE h, UINT id, int capacity = 256) {
    std::vector<WCHAR> buffer(size_t(capacity) + 1, u'#');
    int n = LoadStringW(h, id, buffer.data(), capacity);
    return kavtest::utf8(std::u16string_view(buffer.data(), size_t(n)));
}

// Uses the returned length and not a terminator, so a module without a Windows path, for which the
// call returns 0, gives an empty string.
std::u16string module_file_name(HMODULE h) {
    WCHAR buffer[MAX_PATH];
    DWORD n = GetModuleFileNameW(h, buffer, MAX_PATH);
    return std::u16string(buffer, n);
}

// Exists for its address. The tests use it as a pointer that lies inside the executable, and as a
// non-null value that is no module handle.
void this_executable_marker() {}

// Calls an int(void) export.
int call(FARPROC f) {
    // Through void(*)(): the one function type that converts to any other unwarned.
    return reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(f))();
}

// Fixture for the module tests. put and copy place files through host(), which turns a Windows
// path into the host path under the machine root, so the loader calls find them by their Windows
// names.
class Modules : public kavtest::MachineTest {
protected:
    // Puts bytes at a Windows path of this machine.
    void put(std::u16string_view windowsPath, std::string_view bytes) {
        writeHostFile(host(windowsPath), bytes);
    }
    void copy(const char* hostFile, std::u16string_view windowsPath) {
        // copy_file does not create folders, so the parent must exist first. Overwriting lets a
        // test place the same library again.
        fs::create_directories(fs::path(host(windowsPath)).parent_path());
        fs::copy_file(hostFile, host(windowsPath), fs::copy_options::overwrite_existing);
    }

    // A resource file with strings 5 "abcdef" and 7 "seven" (block 1) and a custom
    // resource of type 10, id 3.
    std::string sample() const {
        // The order matters to DamagedContainersAreRefused: type 6 stands before type 10 because
        // entries must ascend, and the three-byte resource comes last so that its data ends the
        // file. The explicit length 3 gives the byte string its size.
        return resourceContainer(
            {{6, 1, string_block({{5, u"abcdef"}, {7, u"seven"}})}, {10, 3, std::string("\x01\x02\x03", 3)}});
    }
};

// ---- strings --------------------------------------------------------------------------

TEST_F(Modules, ExecutableReadsItsOwnStringTable) {
    // The executable can be named by its own handle or by null, and both must reach the same
    // string table.
    HMODULE self = GetModuleHandleW(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(load_string(nullptr, 32767), "kavrodhr.vrz");
    EXPECT_EQ(load_string(self, 32767), "kavrodhr.vrz");

    // The block as a kernel-mode reader sees it (resources/modules/kavrodhu.txt has
    // 32766 and 32767): fourteen empty slots, then two counted strings.
    HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(2048), RT_STRING);
    ASSERT_NE(info, nullptr);
    const auto* block = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, info)));
    ASSERT_NE(block, nullptr);
    // Ids 32752 to 32767 share block 2048, since 32767 / 16 + 1 = 2048. Ids 32766 and 32767 are
    // slots 14 and 15, so 14 zero counts of two bytes each come first.
    std::string expected(14 * 2, '\0');
    // Both names have 12 characters, so each adds 2 + 24 bytes and the whole block is 28 + 26 + 26
    // = 80 bytes. The characters are ASCII, so widening each one gives its UTF-16 unit.
    for (std::string text : {"kavroddm.dll", "kavrodhr.vrz"}) {
        putU16le(expected, uint16_t(text.size()));
        for (char c : text)
            putU16le(expected, uint16_t(c));
    }
    // The size must match before the next line reads expected.size() bytes from the block; the
    // assertion stops the test otherwise.
    ASSERT_EQ(SizeofResource(nullptr, info), expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block), expected.size()), expected);
}

// A string id maps to block id / 16 + 1 and slot id % 16, so id 16 gives block 2, slot 0, and id
// 32767 gives block 2048, slot 15.
TEST_F(Modules, StringBlockLayoutReadsBackForEdgeIds) {
    // Ids 0 and 15 are the first and last slot of block 1, 16 opens block 2, 32767 is
    // the last slot of block 2048.
    std::string block1 = string_block({{0, u"first"}, {15, u"last of one"}});
    std::string block2 = string_block({{0, u"sixteen"}});
    std::string block2048 = string_block({{15, u"top"}});
    put(u"C:\\Windows\\edge.vrz", resourceContainer({{6, 1, block1}, {6, 2, block2}, {6, 2048, block2048}}));
    HMODULE h = LoadLibraryExW(u"C:\\Windows\\edge.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr) << GetLastError();

    EXPECT_EQ(load_string(h, 0), "first");
    EXPECT_EQ(load_string(h, 15), "last of one");
    EXPECT_EQ(load_string(h, 16), "sixteen");
    EXPECT_EQ(load_string(h, 32767), "top");
    // Block 1 exists but its slot 1 has length 0, which reads as an empty string.
    EXPECT_EQ(load_string(h, 1), "");

    // The bytes are held by reference, so the three block strings must outlive this table.
    const struct {
        WORD block;
        const std::string& bytes;
    } blocks[] = {{1, block1}, {2, block2}, {2048, block2048}};
    for (const auto& b : blocks) {
        HRSRC info = FindResourceW(h, MAKEINTRESOURCEW(b.block), RT_STRING);
        ASSERT_NE(info, nullptr) << b.block;
        ASSERT_EQ(SizeofResource(h, info), b.bytes.size());
        // Beyond the strings, the raw resource must be the same bytes that went into the
        // container, because callers may walk the block themselves.
        EXPECT_EQ(std::memcmp(LockResource(LoadResource(h, info)), b.bytes.data(), b.bytes.size()), 0)
            << b.block;
    }
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Modules, LoadStringCopiesAtMostCapacityLessOne) {
    put(u"C:\\Windows\\sample.vrz", sample());
    HMODULE h = LoadLibraryExW(u"C:\\Windows\\sample.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr);
    // The capacity counts the terminator. With "abcdef", capacity 6 leaves room for "abcde", 7 is
    // the first that fits all six characters, and 1 has room for the terminator alone, so the
    // result is 0.
    const struct {
        int capacity;
        int result;
        const char* text;
    } cases[] = {{1, 0, ""}, {2, 1, "a"}, {6, 5, "abcde"}, {7, 6, "abcdef"}, {100, 6, "abcdef"}};
    for (const auto& c : cases) {
        // Larger than the biggest capacity in the table, so even at 100 there are ten '#' units
        // left to show a write beyond the limit.
        std::vector<WCHAR> buffer(110, u'#');
        int n = LoadStringW(h, 5, buffer.data(), c.capacity);
        EXPECT_EQ(n, c.result) << c.capacity;
        EXPECT_EQ(kavtest::utf8(buffer.data()), c.text) << c.capacity;
        // Nothing is written past the capacity.
        for (size_t i = size_t(c.capacity); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], u'#') << c.capacity << " at " << i;
    }
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Modules, LoadStringWithoutBufferHandsOutThePlaceOfTheString) {
    put(u"C:\\Windows\\sample.vrz", sample());
    HMODULE h = LoadLibraryExW(u"C:\\Windows\\sample.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr);
    LPCWSTR text = nullptr;
    // With capacity 0 the buffer argument is taken as the address of a pointer, which receives the
    // place of the text, and the result is its length. Counted strings have no terminator of their
    // own, so the text must be read by that length.
    int n = LoadStringW(h, 7, reinterpret_cast<LPWSTR>(&text), 0);
    ASSERT_EQ(n, 5);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string_view(text, 5), u"seven");
    // Twice gives the same place: it points into the module, it is no copy.
    LPCWSTR again = nullptr;
    LoadStringW(h, 7, reinterpret_cast<LPWSTR>(&again), 0);
    EXPECT_EQ(again, text);
    // Id 100 lies in block 7, which the file lacks. The pointer from the earlier call must be
    // reset to null, so a caller that ignores the result does not read the old string.
    EXPECT_EQ(LoadStringW(h, 100, reinterpret_cast<LPWSTR>(&text), 0), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Modules, MissingStringsGiveZeroAndAnEmptyBuffer) {
    put(u"C:\\Windows\\sample.vrz", sample());
    // A container with entries but without strings and one with no entries at all: both load, and
    // the lookup must then fail on the type and not on the name.
    put(u"C:\\Windows\\nostrings.vrz", resourceContainer({{10, 3, "xyz"}}));
    put(u"C:\\Windows\\empty.vrz", resourceContainer({}));
    HMODULE h = LoadLibraryExW(u"C:\\Windows\\sample.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE noStrings = LoadLibraryExW(u"C:\\Windows\\nostrings.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE empty = LoadLibraryExW(u"C:\\Windows\\empty.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(h && noStrings && empty);

    // The error tells how far the lookup came. Id 16 needs block 2, and type 6 exists, so the name
    // is missing; id 65535 needs block 4096. A module without type 6 fails one step earlier, on
    // the type.
    const struct {
        HMODULE module;
        UINT id;
        DWORD error; // 0: not checked (a missing slot of a present block)
    } cases[] = {
        {h, 6, 0},                                     // empty slot of a present block
        {h, 16, ERROR_RESOURCE_NAME_NOT_FOUND},        // block 2 is missing
        {h, 65535, ERROR_RESOURCE_NAME_NOT_FOUND},     // last block
        {h, 70000, 0},                                 // beyond any string id
        {noStrings, 5, ERROR_RESOURCE_TYPE_NOT_FOUND}, // no RT_STRING at all
        {empty, 5, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {reinterpret_cast<HMODULE>(&this_executable_marker), 5, ERROR_INVALID_HANDLE},
    };
    for (const auto& c : cases) {
        // The first unit starts as '#', so the check below proves that the call wrote a terminator
        // even though it found nothing.
        WCHAR buffer[8] = {u'#', u'#'};
        SetLastError(0);
        EXPECT_EQ(LoadStringW(c.module, c.id, buffer, 8), 0) << c.id;
        EXPECT_EQ(buffer[0], u'\0') << c.id;
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error) << c.id;
        }
    }
    for (HMODULE m : {h, noStrings, empty})
        EXPECT_TRUE(FreeLibrary(m));
}

// ---- damaged containers --------------------------------------------------------------

TEST_F(Modules, DamagedContainersAreRefused) {
    const std::string good = sample(); // two entries; the last one's data ends the file
    // The header takes 12 bytes, with the version at 4 and the count at 8. Each entry takes 16
    // bytes: type at +0, id at +4, data offset at +8 and size at +12. Two entries therefore end at
    // 12 + 2 * 16 = 44.
    const size_t entry0 = 12, entry1 = 28;
    // Works on a fresh copy of the good file, so each case carries just its own damage.
    auto patched = [&](size_t at, uint32_t value) {
        std::string bytes = good;
        set_u32le(bytes, at, value);
        return bytes;
    };
    // The count 0x10000000 times 16 bytes is 0x100000000, which is 0 in 32 bits, so a table size
    // computed that way would look valid. Size 4 for the last entry is one byte more than the file
    // holds, and offset 45 lies behind the table but is not aligned.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"version 2", patched(4, 2)},
        {"count 0xFFFFFFFF", patched(8, 0xFFFFFFFFu)},
        {"count one too many", patched(8, 3)},
        {"count past the file (table overflows 32 bits)", patched(8, 0x10000000u)},
        {"offset past the end", patched(entry1 + 8, 0x1000)},
        {"size past the end", patched(entry1 + 12, 4)},
        {"offset + size wraps in 32 bits",
         [&] {
             // 0xFFFFFFF0 + 0x20 is 0x10 after a 32-bit wrap, which would pass a plain comparison
             // with the file size.
             std::string b = patched(entry1 + 8, 0xFFFFFFF0u);
             set_u32le(b, entry1 + 12, 0x20);
             return b;
         }()},
        {"huge size", patched(entry0 + 12, 0xFFFFFFFFu)},
        {"data inside the entry table", patched(entry0 + 8, 12)},
        {"misaligned data", patched(entry0 + 8, 45)},
        {"entries out of order", patched(entry0, 11)},
        {"same entry twice",
         [&] {
             // Entry 0 is type 6, id 1. Giving entry 1 the same pair shows that entries must
             // ascend strictly and that equal neighbours are refused as well.
             std::string b = patched(entry1, 6);
             set_u32le(b, entry1 + 4, 1);
             return b;
         }()},
        {"bad magic", "VRZ2" + good.substr(4)},
    };
    for (const auto& c : cases) {
        put(u"C:\\Windows\\damaged.vrz", c.bytes);
        SetLastError(0);
        HMODULE h = LoadLibraryExW(u"C:\\Windows\\damaged.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_EQ(h, nullptr) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT)) << c.what;
        // If a damaged file does load, it is released here so that the next case, which uses the
        // same path, does not get the module that is still loaded.
        if (h)
            FreeLibrary(h);
    }

    // Every truncation of a good file is refused too.
    for (size_t length = 0; length < good.size(); ++length) {
        // Covers the empty file, cuts inside the header, the table and the data, and finally the
        // file that lacks just its last byte.
        put(u"C:\\Windows\\short.vrz", good.substr(0, length));
        HMODULE h = LoadLibraryExW(u"C:\\Windows\\short.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_EQ(h, nullptr) << length;
        if (h)
            FreeLibrary(h);
    }
    // The counterpart to the cases above: the same bytes undamaged do load, so the refusals come
    // from the damage and not from the sample.
    put(u"C:\\Windows\\good.vrz", good);
    HMODULE h = LoadLibraryExW(u"C:\\Windows\\good.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(h, nullptr);
    FreeLibrary(h);
}

// Unlike a damaged container, a damaged block does not stop the load. It shows when a string is
// looked up.
TEST_F(Modules, StringBlockThatEndsEarlyKeepsTheStringsBeforeTheDamage) {
    // Slot 0 "ok", slot 1 claims 200 characters that the block does not hold.
    std::string block;
    putU16le(block, 2);
    putU16le(block, 'o');
    putU16le(block, 'k');
    // 200 characters would need 400 bytes, but just the two bytes of 'x' follow.
    putU16le(block, 200);
    putU16le(block, 'x');
    put(u"C:\\Windows\\shortblock.vrz", resourceContainer({{6, 1, block}}));
    HMODULE h = LoadLibraryExW(u"C:\\Windows\\shortblock.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(load_string(h, 0), "ok");
    // Slots are found by stepping over the lengths before them, so once slot 1 is broken, slots 2
    // and 15 cannot be located either. The error is about the data, since the type and the block
    // were both found.
    for (UINT id : {1u, 2u, 15u}) {
        SetLastError(0);
        EXPECT_EQ(load_string(h, id), "") << id;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND)) << id;
    }
    LPCWSTR text = nullptr;
    EXPECT_EQ(LoadStringW(h, 1, reinterpret_cast<LPWSTR>(&text), 0), 0);
    FreeLibrary(h);
}

// ---- loading -------------------------------------------------------------------------

TEST_F(Modules, FilesThatAreNoModules) {
    put(u"C:\\Windows\\notes.txt", "just some text\n");
    put(u"C:\\Windows\\empty.dll", "");
    // Three bytes, too short even for the four-byte magic.
    put(u"C:\\Windows\\tiny.vrz", "VRZ");
    // The path exists but is a folder, so it counts as not found and not as a file of the wrong
    // format.
    fs::create_directories(host(u"C:\\Windows\\folder.dll"));
    const struct {
        const char16_t* path;
        DWORD error;
    } cases[] = {
        {u"C:\\Windows\\missing.dll", ERROR_MOD_NOT_FOUND},
        {u"C:\\NoSuchFolder\\missing.dll", ERROR_MOD_NOT_FOUND},
        {u"missing.dll", ERROR_MOD_NOT_FOUND},
        {u"", ERROR_MOD_NOT_FOUND},
        {u"C:\\Windows\\folder.dll", ERROR_MOD_NOT_FOUND},
        {u"C:\\Windows\\notes.txt", ERROR_BAD_EXE_FORMAT},
        {u"C:\\Windows\\empty.dll", ERROR_BAD_EXE_FORMAT},
        {u"C:\\Windows\\tiny.vrz", ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(c.path, nullptr, 0), nullptr) << kavtest::utf8(c.path);
        EXPECT_EQ(GetLastError(), c.error) << kavtest::utf8(c.path);
    }
    // A null name is a wrong argument, while the empty name in the table above is a module that
    // cannot be found.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Modules, SharedObjectHasItsExportsAndItsOwnStrings) {
    // The library is placed inside the machine root first, because LoadLibraryW is given a Windows
    // path.
    copy(KAV_MODULE_DOUBLE, u"C:\\Windows\\System32\\module_double.dll");
    HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\module_double.dll");
    ASSERT_NE(h, nullptr) << GetLastError();

    FARPROC answer = GetProcAddress(h, "KavDoubleAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(call(answer), 42);
    EXPECT_EQ(load_string(h, 0), "double zero");
    EXPECT_EQ(load_string(h, 7), "double seven");
    EXPECT_EQ(load_string(h, 32767), "module double");
    EXPECT_EQ(load_string(h, 8), "");

    // Missing names, ordinals, and names that only the objects it needs define (the C
    // library's malloc) are not its exports.
    for (const char* name : {"KavDoubleMissing", "malloc", "KavModuleResourcesMissing"}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND)) << name;
    }
    // A pointer value this small is an ordinal and not the address of a name, so it must not be
    // read as a string.
    EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(1)), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Modules, ResourcesAndExportsOfADependencyAreNotTheModulesOwn) {
    copy(KAV_MODULE_DOUBLE_PLAIN, u"C:\\Windows\\System32\\plain.dll");
    // The dependency's entry points are not the library's own: none is called.
    const std::string log = root() + "/entry.log";
    // The variable names the file in which the test libraries' entry points record their calls. It
    // is set just around the load, so a log that exists afterwards can only come from that load.
    setenv("KAV_ENTRY_LOG", log.c_str(), 1);
    HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\plain.dll");
    unsetenv("KAV_ENTRY_LOG");
    EXPECT_FALSE(fs::exists(log));
    ASSERT_NE(h, nullptr) << GetLastError();
    FARPROC plain = GetProcAddress(h, "KavDoublePlain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(call(plain), 43);
    EXPECT_EQ(GetProcAddress(h, "KavDoubleAnswer"), nullptr);

    // The symbols and resources of the dependency are in the process too, so a lookup that goes on
    // into dependencies would find string 7 and KavDoubleAnswer. This library has no strings
    // itself, and the lookup reports missing data.
    SetLastError(0);
    EXPECT_EQ(load_string(h, 7), "");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(FindResourceW(h, MAKEINTRESOURCEW(1), RT_STRING), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Modules, DataModuleHasNoProcedures) {
    put(u"C:\\Windows\\sample.vrz", sample());
    // Loaded without the data file flag on purpose: a resource container is still accepted, but it
    // has no exports to find.
    HMODULE h = LoadLibraryW(u"C:\\Windows\\sample.vrz");
    ASSERT_NE(h, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, "KavDoubleAnswer"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    FreeLibrary(h);
}

TEST_F(Modules, SameFileGivesTheSameHandleAndCountsReferences) {
    copy(KAV_MODULE_DOUBLE, u"C:\\Windows\\System32\\module_double.dll");
    put(u"C:\\Windows\\sample.vrz", sample());
    // The other spellings differ in case, slashes and folder, and "module_double" leaves out the
    // .dll extension. All of them must lead to the one loaded module.
    const struct {
        const char16_t* first;
        const char16_t* again[3];
    } cases[] = {
        {u"C:\\Windows\\System32\\module_double.dll",
         {u"c:/windows/system32/MODULE_DOUBLE.DLL", u"module_double.dll", u"module_double"}},
        {u"C:\\Windows\\sample.vrz", {u"C:\\WINDOWS\\Sample.vrz", u"sample.vrz", u"c:\\windows\\sample.vrz"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kavtest::utf8(c.first));
        HMODULE h = LoadLibraryExW(c.first, nullptr, 0);
        ASSERT_NE(h, nullptr);
        for (const char16_t* again : c.again)
            EXPECT_EQ(LoadLibraryExW(again, nullptr, LOAD_LIBRARY_AS_DATAFILE), h) << kavtest::utf8(again);
        // The name is the one given at the first load; the later spellings do not change it.
        EXPECT_EQ(module_file_name(h), c.first);

        // Four references: the first three releases keep it usable, the last one ends it.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(FreeLibrary(h));
            EXPECT_EQ(GetModuleHandleW(c.first), h);
            // String 7 exists in both files, as "double seven" and "seven", so one check serves
            // both kinds of module.
            EXPECT_NE(load_string(h, 7), "");
        }
        EXPECT_TRUE(FreeLibrary(h));
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleW(c.first), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
        SetLastError(0);
        // The count has reached zero, so the old handle must be refused and not counted below
        // zero.
        EXPECT_FALSE(FreeLibrary(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

        // Loaded again after the end it is a module of its own again.
        HMODULE again = LoadLibraryExW(c.first, nullptr, 0);
        ASSERT_NE(again, nullptr);
        EXPECT_NE(load_string(again, 7), "");
        EXPECT_TRUE(FreeLibrary(again));
    }
}

// The data module freed last is kept for the same file loaded again; a file changed or
// replaced since is read anew, and a freed module is reached by no handle meanwhile.
TEST_F(Modules, ADataModuleLoadedAgainReadsTheFileAsItIsThen) {
    const std::u16string path = u"C:\\Windows\\again.vrz";
    const auto strings = [](const std::u16string& text) {
        return resourceContainer({{6, 1, string_block({{7, text}})}});
    };
    put(path, strings(u"seven"));
    HMODULE h = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(load_string(h, 7), "seven");
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
    // The handle is used after its last release on purpose. Although the module may be kept for
    // reuse, the handle must no longer lead to it.
    EXPECT_EQ(load_string(h, 7), "") << "the freed handle reaches nothing";

    HMODULE same = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(load_string(same, 7), "seven");
    // A module taken up again must still answer with its full path, not just with its strings.
    EXPECT_EQ(module_file_name(same), path);
    EXPECT_TRUE(FreeLibrary(same));

    // Rewritten in place (another size), then replaced by another file of the same size.
    put(path, strings(u"seventy"));
    HMODULE changed = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(load_string(changed, 7), "seventy");
    EXPECT_TRUE(FreeLibrary(changed));
    const std::string other = host(u"C:\\Windows\\other.vrz");
    // "SEVENTY" has as many bytes as "seventy", so the size alone cannot reveal the change.
    // Writing the file elsewhere and renaming it over the old path puts a different file there
    // instead of rewriting the first.
    writeHostFile(other, strings(u"SEVENTY"));
    fs::rename(other, host(path));
    HMODULE replaced = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(load_string(replaced, 7), "SEVENTY");
    EXPECT_TRUE(FreeLibrary(replaced));
}

TEST_F(Modules, TheEntryPointHearsTheFirstLoadAndTheLastRelease) {
    // The entry point is DllEntryPoint where the library has one (the first double's
    // DllInitialize is never called), else DllInitialize.
    const struct {
        const char* hostFile;
        std::u16string_view name;
    } libraries[] = {{KAV_MODULE_DOUBLE, u"module_double.dll"},
                     {KAV_MODULE_DOUBLE_INITIALIZE, u"module_double_initialize.dll"}};
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.hostFile);
        const std::u16string path = u"C:\\Windows\\System32\\" + std::u16string(library.name);
        const std::u16string name(library.name);
        copy(library.hostFile, path);
        const std::string log = root() + "/entry.log";
        // The log grows with each call and both libraries use the same path, so it must be removed
        // before the second round.
        fs::remove(log);
        setenv("KAV_ENTRY_LOG", log.c_str(), 1);
        HMODULE h = LoadLibraryExW(path.c_str(), nullptr, 0);
        ASSERT_NE(h, nullptr);
        // The second load, by bare name, adds a reference but must not call the entry point again.
        // The log therefore stays at one "attach" until the second release adds "detach".
        EXPECT_EQ(LoadLibraryW(name.c_str()), h);
        EXPECT_EQ(readHostFile(log), "attach\n");
        EXPECT_TRUE(FreeLibrary(h));
        EXPECT_EQ(readHostFile(log), "attach\n");
        EXPECT_TRUE(FreeLibrary(h));
        EXPECT_EQ(readHostFile(log), "attach\ndetach\n");

        // An entry that refuses the attach fails the load; the library is not kept.
        setenv("KAV_ENTRY_FAIL", "1", 1);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
        EXPECT_EQ(GetModuleHandleW(name.c_str()), nullptr);
        // The environment belongs to the whole process, so both variables must go before the next
        // library or test loads something.
        unsetenv("KAV_ENTRY_FAIL");
        unsetenv("KAV_ENTRY_LOG");
        EXPECT_EQ(readHostFile(log), "attach\ndetach\nattach\n");
    }
}

TEST_F(Modules, BareNamesAreSearchedInTheSystemThenTheWindowsFolder) {
    // The same name in both folders with different strings, so the text that is read tells which
    // file was chosen.
    put(u"C:\\Windows\\both.vrz", resourceContainer({{6, 1, string_block({{0, u"windows"}})}}));
    put(u"C:\\Windows\\System32\\both.vrz", resourceContainer({{6, 1, string_block({{0, u"system32"}})}}));
    put(u"C:\\Windows\\onlyhere.vrz", resourceContainer({{6, 1, string_block({{0, u"only"}})}}));
    HMODULE both = LoadLibraryW(u"BOTH.vrz");
    HMODULE only = LoadLibraryW(u"onlyhere.vrz");
    ASSERT_TRUE(both && only);
    EXPECT_EQ(load_string(both, 0), "system32");
    // The path joins the folder where the file was found with the name as it was asked for, so
    // "BOTH" keeps its capitals although the file is called both.vrz.
    EXPECT_EQ(module_file_name(both), u"C:\\Windows\\System32\\BOTH.vrz");
    EXPECT_EQ(load_string(only, 0), "only");
    EXPECT_EQ(module_file_name(only), u"C:\\Windows\\onlyhere.vrz");
    // A file in another folder is found by its full path only.
    put(u"C:\\Data\\elsewhere.vrz", resourceContainer({}));
    EXPECT_EQ(LoadLibraryW(u"elsewhere.vrz"), nullptr);

    // A relative path (from the system folder) is shown as the file's full path.
    put(u"C:\\Windows\\System32\\sub\\rel.vrz", resourceContainer({}));
    HMODULE rel = LoadLibraryW(u"sub\\rel.vrz");
    ASSERT_NE(rel, nullptr);
    EXPECT_EQ(module_file_name(rel), u"C:\\Windows\\System32\\sub\\rel.vrz");
    FreeLibrary(rel);
    FreeLibrary(both);
    FreeLibrary(only);
}

TEST_F(Modules, ModuleFileNameIsTruncatedAsWindowsDoes) {
    put(u"C:\\Windows\\sample.vrz", sample());
    HMODULE h = LoadLibraryW(u"C:\\Windows\\sample.vrz");
    ASSERT_NE(h, nullptr);
    const std::u16string path = u"C:\\Windows\\sample.vrz";
    const DWORD len = DWORD(path.size());
    // The path has 21 characters, so size 22 is the smallest that fits it with its terminator. At
    // 21 the call writes 20 characters and a terminator, returns 21, which is the size and not the
    // length copied, and sets the error.
    const struct {
        DWORD size;
        DWORD result;
        DWORD error; // 0: success, last error untouched
    } cases[] = {
        {MAX_PATH, len, 0},
        {len + 1, len, 0},
        {len, len, ERROR_INSUFFICIENT_BUFFER},
        {5, 5, ERROR_INSUFFICIENT_BUFFER},
        {1, 1, ERROR_INSUFFICIENT_BUFFER},
        {0, 0, ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& c : cases) {
        std::vector<WCHAR> buffer(MAX_PATH + 8, u'#');
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(h, buffer.data(), c.size), c.result) << c.size;
        EXPECT_EQ(GetLastError(), c.error) << c.size;
        // With size 0 nothing is written, so the buffer has no terminator and reading it as a
        // string would run past its end.
        if (c.size > 0) {
            size_t copied = std::min<size_t>(path.size(), c.size - 1);
            EXPECT_EQ(std::u16string(buffer.data()), path.substr(0, copied)) << c.size;
        }
        for (size_t i = c.size; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], u'#') << c.size << " at " << i;
    }
    // The test executable lies outside the machine root: it has no Windows path.
    WCHAR buffer[MAX_PATH];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    FreeLibrary(h);
}

TEST_F(Modules, ModuleHandleByNameOrPath) {
    copy(KAV_MODULE_DOUBLE, u"C:\\Windows\\System32\\module_double.dll");
    HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\module_double.dll");
    ASSERT_NE(h, nullptr);
    for (const char16_t* name :
         {u"module_double.dll", u"MODULE_DOUBLE.DLL", u"module_double",
          u"C:\\Windows\\System32\\module_double.dll", u"c:/WINDOWS/system32/module_double.dll"})
        EXPECT_EQ(GetModuleHandleW(name), h) << kavtest::utf8(name);
    // Near misses: an unknown name, the right name in the wrong folder, and "double.dll", which is
    // merely the tail of a loaded module's name.
    for (const char16_t* name : {u"other.dll", u"C:\\Windows\\module_double.dll", u"double.dll"}) {
        SetLastError(0);
        EXPECT_EQ(GetModuleHandleW(name), nullptr) << kavtest::utf8(name);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    }
    HMODULE found = nullptr;
    // Without flags the call takes a reference, which makes two; hence the two releases below,
    // with the module still present between them.
    ASSERT_TRUE(GetModuleHandleExW(0, u"module_double.dll", &found));
    EXPECT_EQ(found, h);
    EXPECT_TRUE(FreeLibrary(h)); // the reference GetModuleHandleExW took
    EXPECT_EQ(GetModuleHandleW(u"module_double.dll"), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(u"module_double.dll"), nullptr);
}

TEST_F(Modules, ModuleHandleFromAddress) {
    copy(KAV_MODULE_DOUBLE, u"C:\\Windows\\System32\\module_double.dll");
    HMODULE h = LoadLibraryW(u"C:\\Windows\\System32\\module_double.dll");
    ASSERT_NE(h, nullptr);
    // Looks up the module that contains an address. By default it takes no reference, so those
    // calls need no release. The handle starts as 1, so the check inside notices when a failed
    // call leaves it unset instead of writing NULL.
    auto from = [](const void* address, DWORD flags = GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) {
        HMODULE m = reinterpret_cast<HMODULE>(1);
        BOOL ok = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags,
                                     static_cast<LPCWSTR>(address), &m);
        EXPECT_EQ(ok != FALSE, m != nullptr); // NULL on failure
        return m;
    };

    // The executable, by one of its functions.
    EXPECT_EQ(from(reinterpret_cast<const void*>(&this_executable_marker)), GetModuleHandleW(nullptr));
    // The double, by its export: the handle LoadLibraryW gave.
    FARPROC answer = GetProcAddress(h, "KavDoubleAnswer");
    EXPECT_EQ(from(reinterpret_cast<const void*>(answer)), h);

    // Without UNCHANGED_REFCOUNT a reference is taken.
    EXPECT_EQ(from(reinterpret_cast<const void*>(answer), 0), h);
    // Gives back the reference taken by the call above. The module must survive this, since the
    // one from LoadLibraryW is still held.
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetProcAddress(h, "KavDoubleAnswer"), answer);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleW(u"module_double.dll"), nullptr);

    // The platform library, which nobody loaded through LoadLibraryExW: a module of its
    // own, the same each time, without a Windows path.
    HMODULE platform = from(reinterpret_cast<const void*>(&LoadStringW));
    ASSERT_NE(platform, nullptr);
    EXPECT_NE(platform, GetModuleHandleW(nullptr));
    EXPECT_EQ(from(reinterpret_cast<const void*>(&GetModuleHandleExW)), platform);
    EXPECT_EQ(GetProcAddress(platform, "LoadStringW"),
              reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&LoadStringW)));
    WCHAR buffer[MAX_PATH];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameW(platform, buffer, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(platform)); // never unloaded
    EXPECT_EQ(from(reinterpret_cast<const void*>(&LoadStringW)), platform);

    // Heap memory belongs to no module.
    auto heap = std::make_unique<int>(5);
    SetLastError(0);
    EXPECT_EQ(from(heap.get()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

    HMODULE m = nullptr;
    SetLastError(0);
    // 0x100 is not among the accepted flags, so the call must fail on the argument before it looks
    // for a module.
    EXPECT_FALSE(GetModuleHandleExW(0x100, nullptr, &m));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr, nullptr));
}

TEST_F(Modules, RawResourcesByIntegerTypeAndName) {
    put(u"C:\\Windows\\sample.vrz", sample());
    // Has the same type and id as the resource in sample.vrz, so the handle checks below cannot
    // pass merely because the second module lacks such an entry.
    put(u"C:\\Windows\\other.vrz", resourceContainer({{10, 3, "other"}}));
    HMODULE h = LoadLibraryW(u"C:\\Windows\\sample.vrz");
    HMODULE other = LoadLibraryW(u"C:\\Windows\\other.vrz");
    ASSERT_TRUE(h && other);

    HRSRC info = FindResourceW(h, MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(10));
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(SizeofResource(h, info), 3u);
    HGLOBAL data = LoadResource(h, info);
    ASSERT_NE(data, nullptr);
    // Locking does no work of its own here: the loaded handle is already the address of the bytes.
    EXPECT_EQ(LockResource(data), data);
    EXPECT_EQ(std::memcmp(data, "\x01\x02\x03", 3), 0);

    // The type is searched before the name, so an unknown type gives the type error even where the
    // id 3 exists under another type. Named resources are looked up as well, and are simply
    // absent.
    const struct {
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    } missing[] = {
        {MAKEINTRESOURCEW(4), MAKEINTRESOURCEW(10), ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(11), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {u"NAMED", MAKEINTRESOURCEW(10), ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEW(3), u"TYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const auto& m : missing) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(h, m.name, m.type), nullptr);
        EXPECT_EQ(GetLastError(), m.error);
    }

    // A resource handle belongs to its module.
    SetLastError(0);
    EXPECT_EQ(SizeofResource(other, info), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(LoadResource(other, info), nullptr);
    // A pointer one byte into a valid handle shows that the handle is checked for being an exact
    // entry, not just for lying within the module.
    EXPECT_EQ(SizeofResource(h, reinterpret_cast<HRSRC>(reinterpret_cast<char*>(info) + 1)), 0u);
    FreeLibrary(h);
    FreeLibrary(other);
}

TEST_F(Modules, ModulesOutliveASwitchOfMachineRoot) {
    put(u"C:\\Windows\\sample.vrz", sample());
    HMODULE h = LoadLibraryW(u"C:\\Windows\\sample.vrz");
    ASSERT_NE(h, nullptr);

    std::string second = root() + "-second";
    ASSERT_TRUE(KavPlat_CreateMachineRoot(second.c_str()));
    ASSERT_TRUE(KavPlat_SetMachineRoot(second.c_str()));
    EXPECT_EQ(load_string(h, 5), "abcdef");
    EXPECT_EQ(module_file_name(h), u"C:\\Windows\\sample.vrz");

    // The same Windows path in the other machine is another file, so another module.
    put(u"C:\\Windows\\sample.vrz", resourceContainer({{6, 1, string_block({{5, u"second"}})}}));
    HMODULE h2 = LoadLibraryW(u"C:\\Windows\\sample.vrz");
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h2, h);
    EXPECT_EQ(load_string(h2, 5), "second");
    // Two modules with this file name are loaded at this point. A bare name must pick the one that
    // belongs to the current machine root.
    EXPECT_EQ(GetModuleHandleW(u"sample.vrz"), h2); // this machine's first
    FreeLibrary(h2);

    // The first root must be current again before the second one is deleted below.
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_EQ(load_string(h, 5), "abcdef");
    FreeLibrary(h);
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up does not fail the test.
    fs::remove_all(second, ec);
}

TEST_F(Modules, ConcurrentLoadsAndReleasesKeepCountsRight) {
    put(u"C:\\Windows\\sample.vrz", sample());
    copy(KAV_MODULE_DOUBLE, u"C:\\Windows\\System32\\module_double.dll");
    // The data module stays loaded by this thread, so every load must give its handle;
    // the shared object is loaded and unloaded over and over.
    HMODULE held = LoadLibraryW(u"C:\\Windows\\sample.vrz");
    ASSERT_NE(held, nullptr);
    std::vector<std::thread> threads;
    // One counter per thread: each thread writes just its own element, so no lock is needed, and
    // the results are read after the joins.
    std::vector<int> faults(8, 0);
    for (size_t t = 0; t < faults.size(); ++t) {
        threads.emplace_back([&faults, t, held] {
            for (int i = 0; i < 50; ++i) {
                HMODULE data = LoadLibraryW(u"C:\\Windows\\sample.vrz");
                HMODULE code = LoadLibraryW(u"C:\\Windows\\System32\\module_double.dll");
                // The data handle must equal the held one, while the shared object's handle may
                // differ between rounds, since its count can drop to zero and the library be
                // loaded anew.
                if (data != held || !code || load_string(data, 5) != "abcdef" ||
                    load_string(code, 7) != "double seven")
                    ++faults[t];
                if (!FreeLibrary(data) || !FreeLibrary(code))
                    ++faults[t];
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (size_t t = 0; t < faults.size(); ++t)
        EXPECT_EQ(faults[t], 0) << "thread " << t;
    // After 8 * 50 = 400 balanced loads and releases the shared object must be gone. One lost
    // release would keep it loaded. The data module lives on through the reference in held, until
    // that is released too.
    EXPECT_EQ(GetModuleHandleW(u"module_double.dll"), nullptr);
    EXPECT_TRUE(FreeLibrary(held));
    EXPECT_EQ(GetModuleHandleW(u"sample.vrz"), nullptr);
}

TEST_F(Modules, DriverLibrariesCarryTheirOwnStringTables) {
    installDriverFiles();
    // kavrodhk.dll has no string 32766, which reads as "", while the other two name kavroddm.dll
    // there.
    const struct {
        const char16_t* name;
        const char* own32766;
    } libraries[] = {
        {u"kavrodhk.dll", ""}, {u"kavrodhm.dll", "kavroddm.dll"}, {u"kavrodhu.dll", "kavroddm.dll"}};
    for (const auto& lib : libraries) {
        std::u16string path = std::u16string(KAVPLAT_DRIVER_DIRECTORY) + lib.name;
        HMODULE h = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        // Records the failure and goes on, so one library that does not load does not hide the
        // results of the others.
        if (!h) {
            ADD_FAILURE() << kavtest::utf8(lib.name) << " does not load: " << GetLastError();
            continue;
        }
        EXPECT_EQ(load_string(h, 32767), "kavrodhr.vrz") << kavtest::utf8(lib.name);
        EXPECT_EQ(load_string(h, 32766), lib.own32766) << kavtest::utf8(lib.name);
        EXPECT_EQ(module_file_name(h), path);
        EXPECT_TRUE(FreeLibrary(h));
    }
}

} // namespace
