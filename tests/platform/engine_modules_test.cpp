// The engine's modules and mapped files: the resource file loaded as data with its
// string blocks found by id, and files mapped for reading or made and mapped for writing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/machine.h"
#include "winapi/engine.h"
#include "winapi/windows.h"

namespace {

// Checks module loading and file mapping from both sides: what the engine hands back is compared
// with what the ordinary loader or the host's own copy of the file says. host() turns a guest path
// into the host path behind it, so a test can plant a file there, open it through the engine by
// its guest path and read the result back from the host. Modules are released with EngFreeModule,
// while a mapped file is released by the identifier that EngMapFile stores, not by its view
// pointer.
class EngineModules : public kavtest::MachineTest {
protected:
    std::u16string driverFile(std::u16string_view name) const {
        return std::u16string(KAVPLAT_DRIVER_DIRECTORY) + std::u16string(name);
    }
};

// Reads byte by byte, low byte first, so neither the alignment of the block nor the host's byte
// order matters: bytes 34 12 give 0x1234.
uint16_t get_u16le(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// The string id%16 of a block as a kernel-mode reader takes it: skip the counted
// strings before it. Empty when the block ends early.
std::u16string block_string(const uint8_t* block, ULONG size, unsigned slot) {
    size_t pos = 0;
    for (unsigned k = 0; k <= slot; ++k) {
        // pos never passes size, because both checks run before pos moves on; the unsigned
        // difference therefore cannot wrap.
        if (size - pos < 2)
            return u"<short>";
        uint16_t n = get_u16le(block + pos);
        pos += 2;
        // The count is in 16-bit units, so the bytes left are halved before comparing: with 7
        // bytes left, a count of 3 fits and a count of 4 is refused.
        if ((size - pos) / 2 < n)
            return u"<short>";
        if (k == slot) {
            std::u16string out;
            for (uint16_t i = 0; i < n; ++i)
                out += char16_t(get_u16le(block + pos + 2 * i));
            return out;
        }
        // An empty string is a count of zero alone, so the next count then follows directly.
        pos += 2 * size_t(n);
    }
    return {};
}

TEST_F(EngineModules, ResourceFileStringsReadAlikeThroughBothRoads) {
    installDriverFiles();
    std::u16string path = driverFile(u"kavrodhr.vrz");
    HANDLE h = EngLoadModule(path.data());
    ASSERT_NE(h, nullptr) << GetLastError();

    // Every string of the first blocks: the engine's raw block and LoadStringW agree.
    unsigned found = 0;
    // 128 ids cover blocks 1 to 8, sixteen strings to a block. Id 35, for example, is slot 3 of
    // block 35 / 16 + 1 = 3.
    for (UINT id = 0; id < 16 * 8; ++id) {
        // A nonzero start value shows that a failed lookup really writes 0 to the size.
        ULONG size = 1234;
        auto* block = static_cast<const uint8_t*>(EngFindResource(h, int(id / 16 + 1), RT_STRING_ID, &size));
        WCHAR buffer[512];
        int n = LoadStringW(static_cast<HMODULE>(h), id, buffer, 512);
        // With no block, none of its ids may have a string through LoadStringW either.
        if (!block) {
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(n, 0) << id;
            continue;
        }
        ASSERT_GT(size, 0u);
        EXPECT_EQ(block_string(block, size, id % 16), std::u16string(buffer, size_t(n))) << id;
        // Counts the strings that are not empty, so that the loop cannot pass with nothing
        // compared.
        found += n > 0;
    }
    EXPECT_GT(found, 0u); // the resource file has strings in its first blocks

    // Missing blocks and types, and ids that would wrap onto a 16-bit id.
    const struct {
        // Cut to 16 bits, 0x10001 would turn into 1 and 0x10006 into 6, so the lookup has to
        // compare the full values.
        int name;
        int type;
    } missing[] = {{4000, RT_STRING_ID}, {1, 99},           {0x10001, RT_STRING_ID},
                   {2, 0x10006},         {0, RT_STRING_ID}, {-1, -1}};
    for (const auto& m : missing) {
        ULONG size = 1234;
        EXPECT_EQ(EngFindResource(h, m.name, m.type, &size), nullptr) << m.name << "/" << m.type;
        EXPECT_EQ(size, 0u);
    }
    EngFreeModule(h);
}

// Both loads return one handle but take a reference each. GetModuleHandleW adds none, so it can
// watch the module stay after the first release and go after the second.
TEST_F(EngineModules, LoadModuleSharesTheModuleOfLoadLibrary) {
    installDriverFiles();
    std::u16string path = driverFile(u"kavrodhr.vrz");
    HMODULE byLoader = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HANDLE byEngine = EngLoadModule(path.data());
    ASSERT_NE(byLoader, nullptr);
    EXPECT_EQ(byEngine, static_cast<HANDLE>(byLoader));
    EngFreeModule(byEngine);
    EXPECT_EQ(GetModuleHandleW(path.c_str()), byLoader); // one reference left
    FreeLibrary(byLoader);
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

TEST_F(EngineModules, LoadModuleFailsOnMissingAndDamagedFiles) {
    // The length is given because the contents hold zero bytes, at which a plain literal would be
    // cut off.
    writeHostFile(host(u"C:\\Windows\\damaged.vrz"), std::string("VRZ1\x01\0\0\0\xff\xff\xff\xff", 12));
    for (const char16_t* path : {u"C:\\Windows\\missing.vrz", u"C:\\Windows\\damaged.vrz"}) {
        std::u16string p = path;
        EXPECT_EQ(EngLoadModule(p.data()), nullptr) << kavtest::utf8(path);
    }
    ULONG size = 5;
    EXPECT_EQ(EngFindResource(nullptr, 1, RT_STRING_ID, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EngFreeModule(nullptr);
}

TEST_F(EngineModules, MapFileReadOnlyShowsTheFileAsItIs) {
    std::u16string path = u"C:\\Windows\\Temp\\data.bin";
    writeHostFile(host(path), "hello, mapped world");
    ULONG_PTR iFile = 0;
    auto* view = static_cast<const char*>(EngMapFile(path.data(), 0, &iFile));
    ASSERT_NE(view, nullptr) << GetLastError();
    EXPECT_NE(iFile, 0u);
    // The view is raw file bytes with no terminator, hence the explicit length of 19.
    EXPECT_EQ(std::string(view, 19), "hello, mapped world");
    EXPECT_TRUE(EngUnmapFile(iFile));
    EXPECT_FALSE(EngUnmapFile(iFile)); // already gone
    EXPECT_FALSE(EngUnmapFile(0));

    std::u16string missing = u"C:\\Windows\\Temp\\missing.bin";
    // Starts nonzero so that the failed call is seen to clear it.
    iFile = 77;
    EXPECT_EQ(EngMapFile(missing.data(), 0, &iFile), nullptr);
    EXPECT_EQ(iFile, 0u);
    EXPECT_FALSE(hostFileExists(host(missing))); // reading never creates

    std::u16string empty = u"C:\\Windows\\Temp\\empty.bin";
    writeHostFile(host(empty), "");
    EXPECT_EQ(EngMapFile(empty.data(), 0, &iFile), nullptr); // nothing to map
}

TEST_F(EngineModules, MapFileWithSizeCreatesOrExtendsAndWritesThrough) {
    const struct {
        const char* what;
        const char* before; // nullptr: no file
        ULONG size;
        // Strings with zero bytes are built with a length. For the longer file, the view shows
        // "0123" and writing "XY" at offset 1 leaves "0XY3456789": the size limits the view, not
        // the file.
        std::string mapped; // what the view shows
        std::string after;  // the file once unmapped, with "XY" written at offset 1
    } cases[] = {
        {"new file", nullptr, 8, std::string(8, '\0'), std::string("\0XY\0\0\0\0\0", 8)},
        {"shorter file is extended with zeros", "abc", 6, std::string("abc\0\0\0", 6),
         std::string("aXY\0\0\0", 6)},
        {"longer file keeps its length", "0123456789", 4, "0123", "0XY3456789"},
        {"file of that size", "abcd", 4, "abcd", "aXYd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::u16string path = u"C:\\Windows\\Temp\\out.bin";
        std::string hostFile = host(path);
        // The cases share one path, so the file of the case before must go first; otherwise "new
        // file" would not be new.
        std::remove(hostFile.c_str());
        if (c.before)
            writeHostFile(hostFile, c.before);
        ULONG_PTR iFile = 0;
        auto* view = static_cast<char*>(EngMapFile(path.data(), c.size, &iFile));
        ASSERT_NE(view, nullptr) << GetLastError();
        EXPECT_EQ(std::string(view, c.size), c.mapped);
        std::memcpy(view + 1, "XY", 2);
        ASSERT_TRUE(EngUnmapFile(iFile));
        EXPECT_EQ(readHostFile(hostFile), c.after);
    }
}

TEST_F(EngineModules, MappedFileIsHeldLikeAnOpenOne) {
    std::u16string path = u"C:\\Windows\\Temp\\held.bin";
    writeHostFile(host(path), "held");
    ULONG_PTR iFile = 0;
    // The view pointer can be dropped, as iFile alone is enough to release the mapping.
    ASSERT_NE(EngMapFile(path.data(), 0, &iFile), nullptr);
    SetLastError(0);
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    ASSERT_TRUE(EngUnmapFile(iFile));
    EXPECT_TRUE(DeleteFileW(path.c_str()));

    // A nonzero size creates a missing file but not a missing folder.
    std::u16string folder = u"C:\\Windows\\Temp\\NoSuchFolder\\new.bin";
    EXPECT_EQ(EngMapFile(folder.data(), 16, &iFile), nullptr);
    EXPECT_EQ(EngMapFile(path.data(), 0, nullptr), nullptr);
}

} // namespace
