// The system font list file: the writer over the TrueType faces of a machine's Fonts
// folder (user-mode libraries), the reader of the graphics library (kernel variant),
// and the font-information record with its enumeration callbacks.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <string>
#include <vector>

#include "printer_data/font_info_record.h"
#include "qdlib/qdlib_memory.h"
#include "support/fonts.h"
#include "support/machine.h"
#include "printer_data/system_font_list.h"

namespace {

using kavtest::utf16;
using kavtest::utf8;

// The file's bytes for a list of names: u32 N, the names with their NULs, one more NUL.
std::string list_file(const std::vector<std::u16string>& names) {
    std::string body;
    for (const auto& name : names) {
        for (char16_t c : name) {
            body += char(c & 0xFF);
            body += char(c >> 8);
        }
        body.append(2, '\0');
    }
    body.append(2, '\0');
    std::string file(4, '\0');
    for (int b = 0; b < 4; ++b)
        file[b] = char(uint32_t(body.size()) >> (8 * b));
    return file + body;
}

TEST(FontInfo, SubstitutionTableFreeFreesTheBlockAndIgnoresNull) {
    ttsb_FreeTrueTypeSubstTable(nullptr);
    auto* table = static_cast<LPBYTE>(qdlib_MemAlloc(16));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(qdlib_MemSize(table), 16u);
    ttsb_FreeTrueTypeSubstTable(table);
    // The allocator no longer knows the block: it was handed back, not left behind.
    EXPECT_EQ(qdlib_MemSize(table), 0u);
}

#ifndef KAV_KERNEL

using kavtest::kDejaVu;
using kavtest::kLiberation;

// A face as the enumeration hands it to the callbacks.
ENUMLOGFONTW face(const char16_t* family, const char16_t* fullName) {
    ENUMLOGFONTW elf = {};
    std::u16string_view f(family), n(fullName);
    std::copy(f.begin(), f.end(), elf.elfLogFont.lfFaceName);
    std::copy(n.begin(), n.end(), elf.elfFullName);
    return elf;
}

std::vector<std::string> listed(const UI_FONTINFO& info) {
    std::vector<std::string> names;
    for (const UI_FONTNAME* node = info.pFirstName; node; node = node->pNext)
        names.push_back(utf8(node->pName));
    return names;
}

TEST(FontInfo, FaceCallbackListsEachTrueTypeNameOnce) {
    auto* info = static_cast<UI_FONTINFO*>(qdlib_MemAlloc(sizeof(UI_FONTINFO)));
    ASSERT_NE(info, nullptr);
    info->bSuccess = 1;
    const TEXTMETRICW tm = {};
    struct Case {
        const char16_t* fullName;
        DWORD type;
    };
    const Case cases[] = {
        {u"Alpha", TRUETYPE_FONTTYPE},      {u"Beta", TRUETYPE_FONTTYPE | DEVICE_FONTTYPE},
        {u"Alpha", TRUETYPE_FONTTYPE}, // listed already
        {u"alpha", TRUETYPE_FONTTYPE}, // the comparison is exact
        {u"Gamma", RASTER_FONTTYPE},   // not TrueType
        {u"Delta", DEVICE_FONTTYPE},   // not TrueType
        {u"", TRUETYPE_FONTTYPE},      // an empty name would end the list file
        {u"Alpha Beta", TRUETYPE_FONTTYPE},
    };
    for (const Case& c : cases) {
        const ENUMLOGFONTW elf = face(u"Family", c.fullName);
        EXPECT_EQ(uiEnumFontFaceProc(&elf.elfLogFont, &tm, c.type, reinterpret_cast<LPARAM>(info)), 1)
            << utf8(c.fullName);
    }
    // A full name that fills its field without a NUL is taken whole.
    ENUMLOGFONTW full = face(u"Family", u"");
    std::fill(std::begin(full.elfFullName), std::end(full.elfFullName), u'Z');
    full.elfStyle[0] = u'!'; // what follows the field is not read as part of the name
    EXPECT_EQ(uiEnumFontFaceProc(&full.elfLogFont, &tm, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(info)),
              1);

    EXPECT_EQ(listed(*info), (std::vector<std::string>{"Alpha", "Beta", "alpha", "Alpha Beta",
                                                       std::string(LF_FULLFACESIZE, 'Z')}));
    EXPECT_EQ(info->dwNameCount, 5u);
    EXPECT_EQ(info->dwByteTotal, DWORD((6 + 5 + 6 + 11 + 65) * 2));
    EXPECT_EQ(info->bSuccess, 1);

    info->pSubstTable = static_cast<LPBYTE>(qdlib_MemAlloc(40));
    info->pPrinterFontNames = static_cast<LPWSTR>(qdlib_MemAlloc(64));
    UI_FONTINFO* slot = info;
    uiFreeFontInfo(&slot); // the leak checker sees whether everything went
    EXPECT_EQ(slot, nullptr);
    uiFreeFontInfo(&slot);
    uiFreeFontInfo(nullptr);
}

TEST(FontInfo, FamilyCallbackPassesOverOtherFamilies) {
    UI_FONTINFO info = {};
    info.bSuccess = 1;
    const TEXTMETRICW tm = {};
    // A family that is not TrueType is not enumerated (the record has no device
    // context, so an enumeration would fail with 0).
    const ENUMLOGFONTW raster = face(u"Raster", u"Raster");
    EXPECT_EQ(uiEnumFontFamilyProc(&raster.elfLogFont, &tm, RASTER_FONTTYPE, reinterpret_cast<LPARAM>(&info)),
              1);
    const ENUMLOGFONTW unnamed = face(u"", u"Unnamed");
    EXPECT_EQ(
        uiEnumFontFamilyProc(&unnamed.elfLogFont, &tm, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&info)),
        1);
    const ENUMLOGFONTW trueType = face(u"Some Family", u"Some Family");
    EXPECT_EQ(
        uiEnumFontFamilyProc(&trueType.elfLogFont, &tm, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&info)),
        0);
    EXPECT_EQ(info.dwNameCount, 0u);
}

// addStandardSet: four faces of three families, a bold face first.
class FontListTest : public kavtest::FontsMachineTest {
protected:
    std::string listPath() const { return host(u"C:\\Windows\\System32\\kavrttvk.tmp"); }
    const std::vector<std::u16string> kStandardNames = {u"DejaVu Sans Bold", u"DejaVu Sans",
                                                        u"DejaVu Sans Mono", u"Liberation Serif Italic",
                                                        u"Liberation Serif"};

    // Writes the list with a zeroed slot, as the library's start-up does.
    BOOL write() const {
        UI_FONTINFO* slot = nullptr;
        const BOOL written = SetSystemTrueTypeFontList(&slot);
        EXPECT_EQ(slot, nullptr);
        return written;
    }
    // Whether the reader would take the file: exactly N + 4 bytes.
    static bool complete(const std::string& file) {
        if (file.size() < 4)
            return false;
        uint32_t n = 0;
        for (int b = 3; b >= 0; --b)
            n = (n << 8) | uint8_t(file[b]);
        return file.size() == size_t(n) + 4;
    }
};

TEST_F(FontListTest, ListsExactlyTheMachinesFacesOnceEach) {
    addStandardSet();
    // The same faces again, under other names and inside a .otf file.
    addFont(kDejaVu + "DejaVuSans.ttf", "zz-copy.ttf");
    addFont(kLiberation + "LiberationSerif-Italic.ttf", "zz-italic.otf");
    ASSERT_TRUE(write());
    EXPECT_EQ(readHostFile(listPath()), list_file(kStandardNames));
}

TEST_F(FontListTest, NoTrueTypeFaceGivesASingleNul) {
    writeHostFile(fontsFolder() + "/readme.txt", "no fonts here");
    ASSERT_TRUE(write());
    EXPECT_EQ(readHostFile(listPath()), std::string("\x02\0\0\0\0\0", 6));
}

TEST_F(FontListTest, FacesAddedOrRemovedShowAtTheNextWrite) {
    addFont(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
    ASSERT_TRUE(write());
    EXPECT_EQ(readHostFile(listPath()), list_file({u"DejaVu Sans"}));

    addFont(kLiberation + "LiberationMono-Regular.ttf", "LiberationMono-Regular.ttf");
    addFont(kDejaVu + "DejaVuSans-Oblique.ttf", "DejaVuSans-Oblique.ttf");
    ASSERT_TRUE(write());
    EXPECT_EQ(readHostFile(listPath()),
              list_file({u"DejaVu Sans Oblique", u"DejaVu Sans", u"Liberation Mono"}));

    std::remove((fontsFolder() + "/DejaVuSans.ttf").c_str());
    ASSERT_TRUE(write());
    EXPECT_EQ(readHostFile(listPath()), list_file({u"DejaVu Sans Oblique", u"Liberation Mono"}));
}

TEST_F(FontListTest, ARecordInTheSlotIsReusedAndFreed) {
    addFont(kDejaVu + "DejaVuSansMono.ttf", "DejaVuSansMono.ttf");
    auto* info = static_cast<UI_FONTINFO*>(qdlib_MemAlloc(sizeof(UI_FONTINFO)));
    ASSERT_NE(info, nullptr);
    info->bSuccess = 1;
    const ENUMLOGFONTW stale = face(u"Old", u"Old Face");
    const TEXTMETRICW tm = {};
    ASSERT_EQ(uiEnumFontFaceProc(&stale.elfLogFont, &tm, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(info)),
              1);
    info->pSubstTable = static_cast<LPBYTE>(qdlib_MemAlloc(8));
    UI_FONTINFO* slot = info;
    ASSERT_TRUE(SetSystemTrueTypeFontList(&slot));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(readHostFile(listPath()), list_file({u"DejaVu Sans Mono"}));
    EXPECT_FALSE(SetSystemTrueTypeFontList(nullptr));
}

TEST_F(FontListTest, OutOfMemoryLeavesNoFileThatLooksComplete) {
    addStandardSet();
    // Each allocation in turn fails, alone or with all after it: the write fails and
    // leaves the earlier file whole (the list is written beside it and renamed over it),
    // with nothing of its own beside; once enough memory is there the list is right.
    for (DWORD failures : {1u, 1000u}) {
        bool succeeded = false;
        for (DWORD successes = 0; successes < 64 && !succeeded; ++successes) {
            SCOPED_TRACE(testing::Message() << successes << " then " << failures << " failing");
            const std::string earlier = list_file({u"Earlier"});
            writeHostFile(listPath(), earlier);
            KavPlat_FailAllocations(successes, failures);
            UI_FONTINFO* slot = nullptr;
            const BOOL written = SetSystemTrueTypeFontList(&slot);
            KavPlat_FailAllocations(0, 0);
            EXPECT_EQ(slot, nullptr);
            const std::string file = readHostFile(listPath());
            if (written) {
                succeeded = true;
                EXPECT_GT(successes, 10u); // path, record, two blocks per name, the buffer
                EXPECT_EQ(file, list_file(kStandardNames));
            } else {
                EXPECT_EQ(file, earlier);
            }
        }
        EXPECT_TRUE(succeeded);
    }
    // No temporary file of a failed write stays beside the list.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(listPath()).parent_path()))
        EXPECT_EQ(entry.path().extension() == ".TMP" || entry.path().extension() == ".tmp",
                  entry.path() == listPath())
            << entry.path();
}

TEST_F(FontListTest, EnumerationStopsAtTheFirstFailedName) {
    addStandardSet();
    UI_FONTINFO info = {};
    info.bSuccess = 1;
    info.hdc = GetDC(nullptr);
    ASSERT_NE(info.hdc, nullptr);
    // The first name takes two blocks (node and text); the second name's node fails,
    // and later allocations would succeed again.
    KavPlat_FailAllocations(2, 1);
    EXPECT_EQ(EnumFontFamiliesW(info.hdc, nullptr, uiEnumFontFamilyProc, reinterpret_cast<LPARAM>(&info)), 0);
    KavPlat_FailAllocations(0, 0);
    EXPECT_EQ(info.bSuccess, 0);
    EXPECT_EQ(listed(info), (std::vector<std::string>{"DejaVu Sans Bold"}));
    EXPECT_EQ(info.dwNameCount, 1u);
    EXPECT_EQ(info.dwByteTotal, DWORD((16 + 1) * 2));
    ReleaseDC(nullptr, info.hdc);
    info.hdc = nullptr;
    auto* record = static_cast<UI_FONTINFO*>(qdlib_MemAlloc(sizeof(UI_FONTINFO)));
    ASSERT_NE(record, nullptr);
    *record = info;
    uiFreeFontInfo(&record);
}

TEST_F(FontListTest, AFileHeldOpenIsNotRewritten) {
    addStandardSet();
    writeHostFile(listPath(), list_file({u"Earlier"}));
    HANDLE held = CreateFileW(u"C:\\Windows\\System32\\kavrttvk.tmp", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(write());
    CloseHandle(held);
    EXPECT_EQ(readHostFile(listPath()), list_file({u"Earlier"}));
    EXPECT_TRUE(write());
    EXPECT_EQ(readHostFile(listPath()), list_file(kStandardNames));
}

TEST_F(FontListTest, FileNameIsTheLongFormInTheSystemDirectory) {
    LPWSTR name = GetSysTTFListFileName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(utf8(name), "\\\\?\\C:\\Windows\\System32\\kavrttvk.tmp");
    qdlib_MemFree(name);

    HANDLE file = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(OpenSysTTFListFile(&file));
    // Opened without sharing.
    EXPECT_EQ(CreateFileW(u"C:\\Windows\\System32\\kavrttvk.tmp", GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseSysTTFListFile(file));
    EXPECT_FALSE(OpenSysTTFListFile(nullptr));
}

#else // the graphics library's reader

class FontListReaderTest : public kavtest::MachineTest {
protected:
    static constexpr const char16_t* kDataFile =
        u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KAVC3520.DDD";
    std::string listPath() const { return host(u"C:\\Windows\\System32\\kavrttvk.tmp"); }
    // The list the reader hands back, as bytes; "<none>" for NULL.
    static std::string read(const char16_t* dataFile = kDataFile) {
        LPBYTE list = GetSystemTrueTypeFontList(dataFile);
        if (list == nullptr)
            return "<none>";
        std::string bytes(reinterpret_cast<const char*>(list), qdlib_MemSize(list));
        qdlib_MemFree(list);
        return bytes;
    }
};

TEST_F(FontListReaderTest, AcceptsOnlyAFileOfExactlyNPlusFourBytes) {
    const std::string ab = list_file({u"A", u"B"});
    ASSERT_EQ(ab.size(), 14u); // N = 10
    std::string big(4 + SYSTTF_LIST_MAX_BYTES + 2, '\0');
    big[0] = char(0x02);
    big[1] = char(0x00);
    big[2] = char(0x10); // N = 0x100002
    struct Case {
        const char* what;
        std::string file;
        std::string list; // "<none>" when refused
    };
    const Case cases[] = {
        {"two names", ab, ab.substr(4)},
        {"no names", list_file({}), std::string(2, '\0')},
        {"one byte short", ab.substr(0, ab.size() - 1), "<none>"},
        {"one byte more", ab + "x", "<none>"},
        {"header only", std::string("\0\0\0\0", 4), "<none>"},
        {"short header", std::string("\x02\0", 2), "<none>"},
        {"empty", "", "<none>"},
        {"odd size", std::string("\x03\0\0\0A\0\0", 7), "<none>"},
        {"names without NULs", std::string("\x04\0\0\0A\0B\0", 8), "<none>"},
        {"no NUL after the last name's", std::string("\x04\0\0\0A\0\0\0", 8), "<none>"},
        {"larger than ever written", big, "<none>"},
    };
    for (const Case& c : cases) {
        writeHostFile(listPath(), c.file);
        EXPECT_EQ(read(), c.list) << c.what;
    }
    std::remove(listPath().c_str());
    EXPECT_EQ(read(), "<none>");
}

TEST_F(FontListReaderTest, FileLiesBesideTheLastSystem32OfTheDataFile) {
    struct Case {
        const char16_t* dataFile;
        const char* listFile; // "" for no list
    };
    const Case cases[] = {
        {kDataFile, "C:\\Windows\\System32\\kavrttvk.tmp"},
        {u"c:\\windows\\SYSTEM32\\spool\\drivers\\x64\\3\\a.ddd", "c:\\windows\\SYSTEM32\\kavrttvk.tmp"},
        {u"C:\\System32\\x\\system32\\y.ddd", "C:\\System32\\x\\system32\\kavrttvk.tmp"},
        {u"C:\\Windows\\System32", "C:\\Windows\\System32\\kavrttvk.tmp"},
        {u"C:\\Windows\\System3\\spool\\a.ddd", ""},
        {u"C:\\Drivers\\a.ddd", ""},
        {u"", ""},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        LPWSTR name = GetSysTTFListFileName(c.dataFile);
        EXPECT_EQ(name ? utf8(name) : std::string(), c.listFile) << (c.dataFile ? utf8(c.dataFile) : "NULL");
        qdlib_MemFree(name);
    }
    writeHostFile(listPath(), list_file({u"A"}));
    EXPECT_EQ(read(u"C:\\Drivers\\a.ddd"), "<none>");
    EXPECT_EQ(read(u"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\a.ddd"), list_file({u"A"}).substr(4));
}

#endif

} // namespace
