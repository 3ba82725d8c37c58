// The resource service: start, lazy load of kavrodhr.vrz, use counting, the driver
// directory, path limits, and the kernel variant's string-block reader.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/resource_service.h"
#include "support/machine.h"
#include "support/own_module.h"
#include "support/resource_container.h"
#include "winapi/engine.h"

namespace {

using kavtest::ownModule;
using kavtest::putU16le;
using kavtest::utf8;

constexpr char16_t kDriverDirectory[] = KAVPLAT_DRIVER_DIRECTORY;
#ifdef KAV_KERNEL
constexpr char16_t kDriverPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhk.dll";
#else
constexpr char16_t kDriverPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll";
#endif

std::u16string loadString(HINSTANCE module, UINT id, int capacity = 64) {
    std::u16string buffer(size_t(capacity), u'\0');
    const int n = qdlib_LoadString(module, id, buffer.data(), capacity);
    buffer.resize(n > 0 ? size_t(n) : 0);
    return buffer;
}

std::u16string driverDirectory() {
    WCHAR buffer[MAX_PATH];
    if (!qdlib_GetDriverDirectory(buffer, sizeof buffer))
        return u"<failed>";
    return buffer;
}

class ResourceServiceTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        resource_ResetStateForTest();
    }
    void TearDown() override {
        resource_ResetStateForTest();
        MachineTest::TearDown();
    }
};

TEST_F(ResourceServiceTest, StartKeepsTheDriverDirectoryAndLoadsTheResourceFile) {
    installDriverFiles();
    ASSERT_NE(ownModule(), nullptr);
    resource_startToUse(ownModule(), kDriverPath);
    EXPECT_EQ(utf8(driverDirectory()), utf8(kDriverDirectory));

    HINSTANCE resources = resource_get_hInstance();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(resource_get_hInstance(), resources);
    EXPECT_EQ(resource_get_hInstance_forBitmap(), resources);
    EXPECT_EQ(resource_get_hInstance_forIcon(), resources);
    EXPECT_EQ(utf8(loadString(resources, 16)), "User Defined");
    EXPECT_EQ(utf8(loadString(resources, 5146)), "1033");

    HINSTANCE own = driver_get_hInstance();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(utf8(loadString(own, 32767)), "kavrodhr.vrz");
#ifdef KAV_KERNEL
    // The kernel variant loads its own module through the engine from the given path.
    WCHAR name[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(own, name, MAX_PATH), 0u);
    EXPECT_EQ(lstrcmpiW(name, kDriverPath), 0) << utf8(name);
#else
    EXPECT_EQ(own, ownModule());
#endif
    resource_finishToUse();
    EXPECT_EQ(driver_get_hInstance(), nullptr);
    EXPECT_EQ(resource_get_hInstance(), nullptr);
}

TEST_F(ResourceServiceTest, FailedLoadIsRetriedOnceTheFileAppears) {
    resource_startToUse(ownModule(), kDriverPath);
    // Nothing is loaded at start: the file is looked for at the first request.
    EXPECT_EQ(resource_get_hInstance(), nullptr);
    EXPECT_EQ(resource_get_hInstance_forBitmap(), nullptr);
    EXPECT_EQ(resource_get_hInstance_forIcon(), nullptr);
    installDriverFiles();
    HINSTANCE resources = resource_get_hInstance();
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(utf8(loadString(resources, 16)), "User Defined");
    resource_finishToUse();
}

TEST_F(ResourceServiceTest, UnloadCountsUsersAndTheLastOneReleases) {
    installDriverFiles();
    for (int i = 0; i < 3; ++i)
        resource_startToUse(ownModule(), i == 0 ? kDriverPath : nullptr);
    ASSERT_NE(resource_get_hInstance(), nullptr);
    for (int left = 2; left >= 1; --left) {
        SCOPED_TRACE(left);
        resource_unload();
        EXPECT_NE(driver_get_hInstance(), nullptr);
        EXPECT_NE(resource_get_hInstance(), nullptr);
    }
    resource_unload();
    EXPECT_EQ(driver_get_hInstance(), nullptr);
    // Not in use: nothing is loaded any more.
    EXPECT_EQ(resource_get_hInstance(), nullptr);
    resource_unload(); // below zero nothing changes
    resource_startToUse(ownModule(), kDriverPath);
    EXPECT_NE(resource_get_hInstance(), nullptr);
    resource_unload();
    EXPECT_EQ(resource_get_hInstance(), nullptr);
}

TEST_F(ResourceServiceTest, FinishToUseReleasesWhateverTheCount) {
    installDriverFiles();
    for (int i = 0; i < 5; ++i)
        resource_startToUse(ownModule(), kDriverPath);
    ASSERT_NE(resource_get_hInstance(), nullptr);
    resource_finishToUse();
    EXPECT_EQ(driver_get_hInstance(), nullptr);
    EXPECT_EQ(resource_get_hInstance(), nullptr);
    // The count is 0 again: one start and one unload make a full cycle.
    resource_startToUse(ownModule(), kDriverPath);
    EXPECT_NE(resource_get_hInstance(), nullptr);
    resource_unload();
    EXPECT_EQ(resource_get_hInstance(), nullptr);
    resource_finishToUse(); // with nothing in use it does nothing
    EXPECT_EQ(driver_get_hInstance(), nullptr);
}

TEST_F(ResourceServiceTest, DriverDirectoryNeedsRoomFor260Characters) {
    resource_startToUse(ownModule(), kDriverPath);
    struct Case {
        DWORD bytes;
        BOOL result;
    };
    const Case cases[] = {{2, FALSE},  {4, FALSE},  {518, FALSE}, {519, FALSE},
                          {520, TRUE}, {521, TRUE}, {1000, TRUE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::u16string buffer(600, u'x');
        EXPECT_EQ(qdlib_GetDriverDirectory(buffer.data(), c.bytes), c.result);
        const size_t last = c.bytes / 2 - 1;
        EXPECT_EQ(buffer[last], u'\0');    // the buffer's last character, in every case
        EXPECT_EQ(buffer[last + 1], u'x'); // and nothing behind it
        if (c.result) {
            EXPECT_EQ(utf8(buffer.c_str()), utf8(kDriverDirectory));
        } else if (last > 0) {
            EXPECT_EQ(buffer[0], u'x'); // nothing copied
        }
    }
    EXPECT_FALSE(qdlib_GetDriverDirectory(nullptr, 520));
    resource_finishToUse();
}

TEST_F(ResourceServiceTest, PathThatDoesNotFitIsNotKept) {
    installDriverFiles();
    // 261 characters: not cut to 259 (that would name another folder), not kept at all.
    std::u16string path = u"C:\\" + std::u16string(245, u'd') + u"\\kavrodhu.dll";
    ASSERT_EQ(path.size(), 261u);
    resource_startToUse(ownModule(), path.c_str());
    EXPECT_EQ(utf8(driverDirectory()), "");
    EXPECT_EQ(resource_get_hInstance(), nullptr);
    resource_finishToUse();
}

TEST_F(ResourceServiceTest, ResourcePathMustFit260CharactersWithItsNul) {
    // directory + "kavrodhr.vrz" of 259 characters is a path; of 260 it is not (it would
    // be cut). A short library name keeps the library's own path within the limit.
    for (size_t resourcePathLength : {259u, 260u}) {
        SCOPED_TRACE(resourcePathLength);
        resource_ResetStateForTest();
        const size_t folderLength = resourcePathLength - 12 - 3 - 2; // "C:\", two backslashes
        std::u16string directory =
            u"C:\\" + std::u16string(120, u'a') + u"\\" + std::u16string(folderLength - 120, u'b') + u"\\";
        ASSERT_EQ(directory.size() + 12, resourcePathLength);
        installDriverFiles(); // a resource file to copy into that folder, where it can be
        const std::string target = host(directory + u"kavrodhr.vrz");
        if (!target.empty())
            writeHostFile(target, readHostFile(host(std::u16string(kDriverDirectory) + u"kavrodhr.vrz")));

        resource_startToUse(ownModule(), (directory + u"k.dll").c_str());
        EXPECT_EQ(utf8(driverDirectory()), utf8(directory));
        HINSTANCE resources = resource_get_hInstance();
        if (resourcePathLength < MAX_PATH) {
            ASSERT_NE(resources, nullptr);
            EXPECT_EQ(utf8(loadString(resources, 5146)), "1033");
        } else {
            EXPECT_EQ(resources, nullptr);
        }
        resource_finishToUse();
    }
}

// The path of a file beside the library: the driver directory and a name, refused (never
// cut) when the directory is not known, the name is empty or the two do not fit.
std::pair<BOOL, std::string> makeDriverFilePath(LPCWSTR name) {
    std::u16string out(MAX_PATH, u'x'); // a refusal must empty it
    const BOOL made = qdlib_MakeDriverFilePath(name, out.data());
    return {made, utf8(out.c_str())};
}

TEST_F(ResourceServiceTest, NoDriverFilePathWithoutDirectoryOrName) {
    EXPECT_EQ(makeDriverFilePath(u"kavroddm.dll"), std::make_pair(FALSE, std::string())); // not known yet
    resource_startToUse(ownModule(), u"C:\\drivers\\k.dll");
    EXPECT_EQ(makeDriverFilePath(u"kavroddm.dll"),
              std::make_pair(TRUE, std::string("C:\\drivers\\kavroddm.dll")));
    EXPECT_EQ(makeDriverFilePath(u""), std::make_pair(FALSE, std::string()));
    EXPECT_EQ(makeDriverFilePath(nullptr), std::make_pair(FALSE, std::string()));
    EXPECT_FALSE(qdlib_MakeDriverFilePath(u"kavroddm.dll", nullptr));
    resource_finishToUse();
}

TEST_F(ResourceServiceTest, DriverFilePathMustFit260CharactersWithItsNul) {
    const std::u16string directory = u"C:\\" + std::u16string(200, u'd') + u"\\";
    resource_startToUse(ownModule(), (directory + u"k.dll").c_str());
    for (size_t total : {258u, 259u, 260u, 300u}) {
        SCOPED_TRACE(total);
        const std::u16string name(total - directory.size(), u'n');
        const auto [made, out] = makeDriverFilePath(name.c_str());
        EXPECT_EQ(made, total < MAX_PATH);
        EXPECT_EQ(out, made ? utf8(directory + name) : std::string());
    }
    resource_finishToUse();
}

// ---- km_LoadString ----------------------------------------------------------------------

// An RT_STRING block: each entry a u16 length and that many UTF-16LE units.
std::string stringBlock(const std::vector<std::u16string>& entries) {
    std::string out;
    for (const std::u16string& s : entries) {
        putU16le(out, uint16_t(s.size()));
        for (char16_t c : s)
            putU16le(out, uint16_t(c));
    }
    return out;
}

// A resource container holding RT_STRING blocks, given in ascending block order.
std::string stringContainer(const std::vector<std::pair<uint32_t, std::string>>& blocks) {
    std::vector<kavtest::Resource> resources;
    for (const auto& [id, bytes] : blocks)
        resources.push_back({6, id, bytes});
    return kavtest::resourceContainer(resources);
}

class KmLoadStringTest : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::vector<std::u16string> first(16);
        first[0] = u"zero";
        first[15] = u"fifteen";
        std::vector<std::u16string> second(16);
        second[0] = u"sixteen";
        std::vector<std::u16string> language(11);
        language[10] = u"1033"; // 5146 = 321 * 16 + 10
        // Damaged blocks: 33 claims more characters than the block holds, and 49's
        // block ends after two entries.
        std::string overlong = stringBlock({u"x"});
        putU16le(overlong, 50);
        putU16le(overlong, u'y');
        const std::string shortBlock = stringBlock({u"a", u"b"});
        const std::string container = stringContainer({{1, stringBlock(first)},
                                                       {2, stringBlock(second)},
                                                       {3, overlong},
                                                       {4, shortBlock},
                                                       {322, stringBlock(language)}});
        writeHostFile(host(u"C:\\Test\\strings.vrz"), container);
        WCHAR path[] = u"C:\\Test\\strings.vrz";
        module_ = EngLoadModule(path);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        EngFreeModule(module_);
        MachineTest::TearDown();
    }
    HINSTANCE module() const { return static_cast<HINSTANCE>(module_); }

    HANDLE module_ = nullptr;
};

TEST_F(KmLoadStringTest, FindsTheStringInItsBlock) {
    struct Case {
        UINT id;
        const char* text; // nullptr: nothing (0)
    };
    const Case cases[] = {
        {0, "zero"},      {15, "fifteen"}, {16, "sixteen"}, {5146, "1033"},
        {1, nullptr},     {17, nullptr},   {100, nullptr}, // block 7 is missing
        {32, "x"},        {33, nullptr},                   // claims 50 characters
        {48, "a"},        {49, "b"},       {50, nullptr},  // the block ends
        {65535, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        WCHAR buffer[32];
        std::memset(buffer, 0x55, sizeof buffer);
        const int n = km_LoadString(module(), c.id, buffer, 32);
        const std::string expected = c.text ? c.text : "";
        EXPECT_EQ(n, int(expected.size()));
        EXPECT_EQ(utf8(buffer), expected); // terminated also when nothing is found
    }
}

TEST_F(KmLoadStringTest, CopiesAtMostCapacityMinusOneCharacters) {
    struct Case {
        int capacity;
        int count;
        const char* text;
    };
    const Case cases[] = {{8, 7, "fifteen"}, {7, 6, "fiftee"}, {4, 3, "fif"}, {2, 1, "f"}, {1, 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        std::u16string buffer(16, u'#');
        EXPECT_EQ(km_LoadString(module(), 15, buffer.data(), c.capacity), c.count);
        EXPECT_EQ(utf8(buffer.c_str()), c.text);
        EXPECT_EQ(buffer[size_t(c.capacity)], u'#'); // nothing written behind the capacity
    }
    std::u16string untouched(4, u'#');
    EXPECT_EQ(km_LoadString(module(), 15, untouched.data(), 0), 0);
    EXPECT_EQ(untouched, u"####");
    EXPECT_EQ(km_LoadString(module(), 15, nullptr, 8), 0);
    EXPECT_EQ(km_LoadString(nullptr, 15, untouched.data(), 4), 0);
}

TEST_F(KmLoadStringTest, ReadsTheResourceFile) {
    installDriverFiles();
    WCHAR path[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhr.vrz";
    HANDLE file = EngLoadModule(path);
    ASSERT_NE(file, nullptr);
    WCHAR buffer[64];
    EXPECT_EQ(km_LoadString(static_cast<HINSTANCE>(file), 16, buffer, 64), 12);
    EXPECT_EQ(utf8(buffer), "User Defined");
    EXPECT_EQ(km_LoadString(static_cast<HINSTANCE>(file), 5146, buffer, 64), 4);
    EXPECT_EQ(utf8(buffer), "1033");
    EngFreeModule(file);
}

} // namespace
