// The preconfiguration file: where it lies, which section counts, what its lines give,
// how the entries are applied to settings, and files that are no preconfiguration at
// all. The graphics library (kernel variant) has none: its cases are at the end.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "printer_fixture.h"
#include "settings/setting_access.h"
#include "support/own_module.h"
#include "support/setting_values.h"
#include "common/trace_log.h"

namespace {

using namespace printer_test;
using kavtest::utf16;
using kavtest::utf8;

constexpr char16_t kPreConfigPath[] = KAVPLAT_DRIVER_DIRECTORY u"ABC.cfg";

class PreConfigTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        Logout_ResetStateForTest();
#ifndef KAV_KERNEL
        ddm_ResetAccessForTest();
        ASSERT_TRUE(ddm_AccessInit(kavtest::ownModule()));
#endif
    }
    void TearDown() override {
#ifndef KAV_KERNEL
        ddm_ResetAccessForTest();
#endif
        Logout_ResetStateForTest();
        PrinterTest::TearDown();
    }

    // The trace switch where the library reads it once the driver directory is known.
    void setTraceSwitch(const std::string& mask) const {
#ifdef KAV_KERNEL
        writeHostFile(host(u"\\SystemRoot\\system32\\spool\\drivers\\w32x86\\2\\kavrod.cfg"), "LOG=" + mask);
#else
        writeHostFile(hostFile("kavrod.cfg"), "[DEFAULT]\r\nLog=" + mask + "\r\n");
#endif
    }
    std::string traced() const {
#ifdef KAV_KERNEL
        return debuggerLog();
#else
        return readHostFile(host(u"c:\\DEBUG_LOG\\WINNT\\DDI_PRNUI_TRACE_LOG.txt"));
#endif
    }
};

// ---- In every variant ------------------------------------------------------------------------

TEST_F(PreConfigTest, TheFileIsNamedAfterTheBaseFile) {
    struct Case {
        const char* base;
        const char16_t* expected; // NULL: no preconfiguration
    };
    const Case cases[] = {
        {"ABC.DDD", KAVPLAT_DRIVER_DIRECTORY u"ABC.cfg"},
        {"KAV.BASE.DDD", KAVPLAT_DRIVER_DIRECTORY u"KAV.BASE.cfg"}, // the text after the last '.'
        {"NOEXT", nullptr},                                         // no '.' to replace after
        {"", nullptr},                                              // no base file
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const std::string tag = std::to_string(++n);
        ModelOptions options;
        options.base = c.base;
        const std::u16string printer = u"Named " + utf16(tag);
        makePrinter(options, printer, "NAMED" + tag + ".DDD");
        FinfoPtr handle = openDescription(printer);
        ASSERT_NE(handle, nullptr);
        Owned<WCHAR> path(PreConfig_GetPreConfigFileName(handle.get()));
#ifdef KAV_KERNEL
        EXPECT_EQ(path, nullptr);
#else
        if (c.expected == nullptr)
            EXPECT_EQ(path, nullptr);
        else
            EXPECT_EQ(text(path.get()), utf8(c.expected));
#endif
    }
    EXPECT_EQ(PreConfig_GetPreConfigFileName(nullptr), nullptr);
}

TEST_F(PreConfigTest, OpeningTheFileReadsTheTraceSwitchAgain) {
    makePrinter();
    setTraceSwitch("0x0");
    Logout_SetLogoutStatus();
    setTraceSwitch("0x1");
    writePreConfig("[default]\nColorMode.enforced=gray\n");
    PreConfigFile* handle = PreConfig_OpenFileEx(u"AB-12 C/X", kPreConfigPath);
    EXPECT_TRUE(Logout_OutputString(u"after the preconfiguration"));
    EXPECT_NE(traced().find("after the preconfiguration"), std::string::npos) << traced();
    PreConfig_CloseFileEx(handle);
}

TEST_F(PreConfigTest, ThroughTheDescriptionHandleDefaultsTakeThePreconfiguredValue) {
    makePrinter();
    writePreConfig("[AB_12_C_X]\nduplex.default=1\nColorMode.enforced=gray\n");
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    struct Case {
        WORD id;
        DWORD description; // the description's own default
        DWORD preconfigured;
    };
    for (const Case& c : {Case{16, 1, 2}, Case{270, 2, 1}, Case{8, 8, 8}}) {
        SCOPED_TRACE(c.id);
        DDMSLOT value = 0;
        WORD type = 0, error = 0;
        ASSERT_TRUE(cdddGetDefaultDataInfo(handle.get(), c.id, &value, &type, &error));
        EXPECT_EQ(value, c.description);
        PreConfig_GetDefaultData(c.id, handle->preConfig, &value, &type);
#ifdef KAV_KERNEL
        EXPECT_EQ(value, c.description); // no preconfiguration in the graphics library
#else
        EXPECT_EQ(value, c.preconfigured);
#endif
    }
#ifdef KAV_KERNEL
    EXPECT_EQ(handle->preConfig, nullptr);
#else
    EXPECT_NE(handle->preConfig, nullptr);
#endif
}

#ifdef KAV_KERNEL

// ---- The graphics library ----------------------------------------------------------------------

TEST_F(PreConfigTest, TheGraphicsLibraryHasNoPreconfiguration) {
    writePreConfig("[default]\nColorMode.enforced=gray\n");
    EXPECT_EQ(PreConfig_OpenFileEx(u"AB-12 C/X", kPreConfigPath), nullptr);
    EXPECT_TRUE(PreConfig_CloseFileEx(nullptr));
    DDMSLOT value = 7;
    WORD type = DDM_TYPE_BYTE;
    EXPECT_TRUE(PreConfig_GetDefaultData(270, nullptr, &value, &type)); // answers 1, writes nothing
    EXPECT_EQ(value, 7u);
    EXPECT_FALSE(PreConfig_SetAllDataToDDM(nullptr, nullptr, nullptr, PRECONFIG_MODE_ENFORCED));
}

#else // user-mode libraries

// ---- Parsing ---------------------------------------------------------------------------------

struct PreConfigCloser {
    void operator()(PreConfigFile* handle) const { PreConfig_CloseFile(handle); }
};
using PreConfigPtr = std::unique_ptr<PreConfigFile, PreConfigCloser>;

using Func = std::tuple<WORD, DWORD, WORD>; // setting id, value, flags
using Macro = std::pair<WORD, DWORD>;       // macro id, value

std::vector<Func> funcs(const PreConfigFile* handle) {
    std::vector<Func> out;
    for (WORD i = 0; i < handle->funcCount; ++i)
        out.emplace_back(handle->funcs[i].settingId, handle->funcs[i].value, handle->funcs[i].flags);
    return out;
}

std::vector<Macro> macros(const PreConfigFile* handle) {
    std::vector<Macro> out;
    for (WORD i = 0; i < handle->macroCount; ++i)
        out.emplace_back(handle->macros[i].macroId, handle->macros[i].value);
    return out;
}

class PreConfigParseTest : public PreConfigTest {
protected:
    // The file's handle for the model (the test printer's model unless given).
    PreConfigPtr parse(const std::string& fileText, const std::u16string& model = u"AB-12 C/X") {
        writePreConfig(fileText);
        return PreConfigPtr(PreConfig_OpenFile(model.c_str(), kPreConfigPath, PreConfigFuncIdTbl,
                                               PreConfigValueTbl, PreConfigMacroIdTbl));
    }
};

constexpr WORD kEnforced = PRECONFIG_FLAG_ENFORCED, kDefault = PRECONFIG_FLAG_DEFAULT;

TEST_F(PreConfigParseTest, TheModelsSectionElseDefault) {
    const std::string both = "[AB_12_C_X]\nColorMode.enforced=gray\n[default]\nColorMode.enforced=color\n";
    struct Case {
        const char* what;
        const char16_t* model;
        std::string file;
        std::vector<Func> expected;
    };
    const Case cases[] = {
        {"blanks, slashes and hyphens made underscores", u"AB-12 C/X", both, {{270, 1, kEnforced}}},
        {"section compared without case",
         u"AB-12 C/X",
         "[ab_12_c_x]\nColorMode.enforced=gray\n[default]\nColorMode.enforced=color\n",
         {{270, 1, kEnforced}}},
        {"the model name as it is names no section",
         u"AB-12 C/X",
         "[AB-12 C/X]\nColorMode.enforced=gray\n[default]\nColorMode.enforced=color\n",
         {{270, 2, kEnforced}}},
        {"another model takes default", u"KAV C3520", both, {{270, 2, kEnforced}}},
        {"default in capitals",
         u"KAV C3520",
         "[DEFAULT]\nColorMode.enforced=auto_color\n",
         {{270, 0, kEnforced}}},
        {"neither section", u"KAV C3520", "[AB_12_C_X]\nColorMode.enforced=gray\n", {}},
        {"lines before any section", u"KAV C3520", "ColorMode.enforced=gray\n[other]\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreConfigPtr handle = parse(c.file, c.model);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(funcs(handle.get()), c.expected);
    }
}

TEST_F(PreConfigParseTest, KeysValuesAndFlags) {
    struct Case {
        std::string lines; // of the default section
        std::vector<Func> expected;
    };
    const std::string longDigits(40, '7');
    const Case cases[] = {
        // The enforced key wins over the default key, and their value over the default's.
        {"ColorMode.enforced=gray\nColorMode.default=color", {{270, 1, kEnforced}}},
        {"ColorMode.default=color", {{270, 2, kDefault}}},
        {"staple.enforced=9", {{320, 9, kEnforced}}},
        {"staple.enforced=11", {{320, 11, kEnforced}}}, // kept; it does not convert
        // A display key alone gives only its flag.
        {"punch.display=dimout", {{341, 0, PRECONFIG_FLAG_DIMOUT}}},
        {"punch.display=hide\npunch.default=2", {{341, 2, kDefault | PRECONFIG_FLAG_HIDE}}},
        {"punch.display=show\npunch.enforced=on", {{341, 1, kEnforced | PRECONFIG_FLAG_SHOW}}},
        {"punch.display=5", {}},   // not a display value
        {"punch.display=abc", {}}, // not a value
        // An invalid enforced or default value reads as 0.
        {"JobType.enforced=abc", {{334, 0, kEnforced}}},
        {"JobType.default=-1", {{334, 0, kDefault}}},
        {"JobType.enforced=secure_print", {{334, 1, kEnforced}}},
        {"duplex.default=12ab", {{16, 12, kDefault}}}, // digits up to the first other character
        {"duplex.default=007", {{16, 7, kDefault}}},
        // A line with nothing after the '=' is no line of the key.
        {"staple.enforced=", {}},
        {"staple.enforced=\nstaple.default=3", {{320, 3, kDefault}}},
        {"staple.enforced=\nstaple.enforced=4", {{320, 4, kEnforced}}},
        // Keys and value names without case; the first line of a key wins.
        {"STAPLE.ENFORCED=ON", {{320, 1, kEnforced}}},
        {"ColorMode.Enforced=Auto_Color", {{270, 0, kEnforced}}},
        {"duplex.enforced=1\nduplex.enforced=2", {{16, 1, kEnforced}}},
        // Blanks around the '=' are the profile reader's business.
        {"duplex.enforced = 2", {{16, 2, kEnforced}}},
        // A value of 32 characters is kept, a longer one cut to 31.
        {"duplex.default=" + std::string(31, '0') + "2", {{16, 2, kDefault}}},
        {"duplex.default=" + std::string(32, '0') + "2", {{16, 0, kDefault}}},
        {"JobType.enforced=box_print" + std::string(20, 'x'), {{334, 0, kEnforced}}},
        // A number too large for 32 bits stays at the largest.
        {"duplex.default=" + longDigits, {{16, 0xFFFFFFFFu, kDefault}}},
        // What the reader does not know is ignored.
        {"duplex.enforcedx=1\nduplexenforced=1\nfoo.enforced=1\n=1\njust text\n;duplex.enforced=1", {}},
        {"duplex.enforced1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        PreConfigPtr handle = parse("[default]\n" + c.lines + "\n");
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(funcs(handle.get()), c.expected);
        EXPECT_TRUE(macros(handle.get()).empty());
    }
}

TEST_F(PreConfigParseTest, EntriesStandInTheReverseOfTheTableOrder) {
    PreConfigPtr handle = parse("[default]\nColorMode.default=0\npopup_user.enforced=1\nSpecial1.enforced=1\n"
                                "USE_SPECIAL1=0\nSECURE_PRINT=x\nLOG=1\nMONOCOLOR_PRINT=on\n");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(funcs(handle.get()),
              (std::vector<Func>{{5165, 1, kEnforced}, {270, 0, kDefault}, {5153, 1, kEnforced}}));
    // A macro entry needs a valid value; LOG is read and kept.
    EXPECT_EQ(macros(handle.get()), (std::vector<Macro>{{PRECONFIG_MACRO_LOG, 1},
                                                        {PRECONFIG_MACRO_MONOCOLOR_PRINT, 1},
                                                        {PRECONFIG_MACRO_USE_SPECIAL1, 0}}));
}

TEST_F(PreConfigParseTest, EveryFunctionOfTheTable) {
    std::string lines = "[default]\n";
    for (const PreConfigIdRow* row = PreConfigFuncIdTbl; row->name[0] != 0; ++row)
        lines += utf8(row->name) + ".enforced=1\n";
    PreConfigPtr handle = parse(lines);
    ASSERT_NE(handle, nullptr);
    std::vector<Func> expected;
    for (WORD id : {5165, 5164, 5163, 292, 1335, 341, 320, 332, 16, 334, 270, 5153})
        expected.emplace_back(id, 1, kEnforced);
    EXPECT_EQ(funcs(handle.get()), expected);
}

TEST_F(PreConfigParseTest, FilesThatAreNoPreconfiguration) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 131 + 7) & 0xFF); // NULs, 0xFF, brackets and '=' among them
    struct Case {
        const char* what;
        std::string bytes;
        bool handle;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"binary", garbage, true},
        {"one endless line", "[default]\nduplex.enforced=" + std::string(200000, '1'), true},
        {"a section name without end", "[default\nduplex.enforced=1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreConfigPtr handle = parse(c.bytes);
        EXPECT_EQ(handle != nullptr, c.handle);
    }
    // A missing file and a folder of the file's name.
    removeDriverFile("ABC.cfg");
    EXPECT_EQ(PreConfig_OpenFileEx(u"AB-12 C/X", kPreConfigPath), nullptr);
    std::filesystem::create_directories(hostFile("ABC.cfg"));
    EXPECT_EQ(PreConfig_OpenFileEx(u"AB-12 C/X", kPreConfigPath), nullptr);
    // Missing arguments.
    EXPECT_EQ(PreConfig_OpenFile(nullptr, kPreConfigPath, PreConfigFuncIdTbl, PreConfigValueTbl,
                                 PreConfigMacroIdTbl),
              nullptr);
    EXPECT_EQ(PreConfig_OpenFile(u"M", kPreConfigPath, nullptr, PreConfigValueTbl, PreConfigMacroIdTbl),
              nullptr);
    EXPECT_EQ(PreConfig_OpenFileEx(u"M", nullptr), nullptr);
    EXPECT_TRUE(PreConfig_CloseFile(nullptr));
}

// Only a file that cannot be opened or is empty counts as none: one of more than 1 MiB is
// read like any other, by the parser and by the direct value reads.
TEST_F(PreConfigParseTest, AFileOfMoreThanOneMebibyteIsRead) {
    PreConfigPtr large =
        parse("[default]\n" + std::string(1100000, ';') + "\nColorMode.enforced=gray\nCOMMENT=Large\n");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(funcs(large.get()), (std::vector<Func>{{270, 1, kEnforced}}));
    Owned<WCHAR> comment(PreConfig_GetPrCfgVersionComment(u"AB-12 C/X", kPreConfigPath));
    EXPECT_EQ(text(comment.get()), "Large");
}

TEST_F(PreConfigParseTest, AUnicodeFileReadsAsWell) {
    const std::u16string text = u"\ufeff[AB_12_C_X]\r\nColorMode.enforced=gray\r\n";
    writeHostFile(hostFile("ABC.cfg"),
                  std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    PreConfigPtr handle(PreConfig_OpenFile(u"AB-12 C/X", kPreConfigPath, PreConfigFuncIdTbl,
                                           PreConfigValueTbl, PreConfigMacroIdTbl));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(funcs(handle.get()), (std::vector<Func>{{270, 1, kEnforced}}));
}

TEST_F(PreConfigParseTest, ParsingSurvivesEveryFailingAllocation) {
    writePreConfig("[AB_12_C_X]\nColorMode.enforced=gray\nduplex.default=1\nMONOCOLOR_PRINT=1\n");
    std::vector<Func> last;
    for (DWORD successes = 0; successes < 50; ++successes) {
        KavPlat_FailAllocations(successes, 1);
        PreConfigPtr handle(PreConfig_OpenFile(u"AB-12 C/X", kPreConfigPath, PreConfigFuncIdTbl,
                                               PreConfigValueTbl, PreConfigMacroIdTbl));
        KavPlat_FailAllocations(0, 0);
        last = handle != nullptr ? funcs(handle.get()) : std::vector<Func>{};
    }
    EXPECT_EQ(last, (std::vector<Func>{{16, 1, kDefault}, {270, 1, kEnforced}}));
}

TEST_F(PreConfigParseTest, AnUnreadableFileLeavesThePrinterWithoutPreconfiguration) {
    makePrinter();
    for (const char* bytes : {"", "\xff\xfe\x00"}) {
        writePreConfig(bytes);
        FinfoPtr handle = openDescription();
        ASSERT_NE(handle, nullptr);
        if (std::strlen(bytes) == 0) {
            EXPECT_EQ(handle->preConfig, nullptr);
        }
        DDMSLOT value = 0;
        WORD type = 0, error = 0;
        ASSERT_TRUE(cdddGetDefaultDataInfo(handle.get(), 16, &value, &type, &error));
        EXPECT_FALSE(PreConfig_GetDefaultData(16, handle->preConfig, &value, &type));
        EXPECT_EQ(value, 1u);
    }
}

// ---- Applying --------------------------------------------------------------------------------

class PreConfigApplyTest : public PreConfigParseTest {
protected:
    TVKDEVMODEEX record{};
    PrinterData printerData{};

    TVKDEVMODE* devmode() { return reinterpret_cast<TVKDEVMODE*>(&record); }

    DWORD get(WORD id) { return kavtest::settingNumber(id, devmode(), &printerData); }
    void set(WORD id, DWORD value) { kavtest::setSettingNumber(id, devmode(), &printerData, value); }
};

TEST_F(PreConfigApplyTest, EnforcedValuesAndDefaultsByMode) {
    // The settings the file can reach, with their values before applying.
    const std::map<WORD, DWORD> before = {{270, 0},  {16, 1},   {320, 0},  {334, 3}, {341, 0},
                                          {4129, 1}, {292, 1},  {5153, 0}, {332, 0}, {1335, 0},
                                          {5163, 0}, {5164, 0}, {5165, 0}};
    struct Case {
        std::string lines;
        WORD mode;
        std::map<WORD, DWORD> changed;
    };
    const Case cases[] = {
        {"ColorMode.enforced=gray\nduplex.default=1", PRECONFIG_MODE_ENFORCED, {{270, 1}}},
        {"ColorMode.enforced=gray\nduplex.default=1", PRECONFIG_MODE_DEFAULT, {{270, 1}, {16, 2}}},
        {"staple.enforced=9", PRECONFIG_MODE_ENFORCED, {{320, 10}}},
        {"staple.enforced=10", PRECONFIG_MODE_ENFORCED, {{320, 9}}},
        {"staple.enforced=11", PRECONFIG_MODE_ENFORCED, {}},
        {"punch.enforced=6", PRECONFIG_MODE_ENFORCED, {}},
        {"duplex.enforced=3", PRECONFIG_MODE_ENFORCED, {}},
        {"font_subst.enforced=0", PRECONFIG_MODE_ENFORCED, {{292, 2}}},
        {"fonttype.enforced=on\nbanner.enforced=2\nAccountMode.enforced=1",
         PRECONFIG_MODE_ENFORCED,
         {{1335, 1}, {332, 2}, {5163, 1}}},
        {"popup_admin.default=1\npopup_user.enforced=1", PRECONFIG_MODE_ENFORCED, {{5165, 1}}},
        // A macro's value wins over the function's, whatever the order in the file.
        {"MONOCOLOR_PRINT=on\nColorMode.enforced=color", PRECONFIG_MODE_ENFORCED, {{270, 1}, {4129, 0}}},
        {"MONOCOLOR_PRINT=0\nColorMode.enforced=color", PRECONFIG_MODE_ENFORCED, {{270, 2}}},
        {"MONOCOLOR_PRINT=2", PRECONFIG_MODE_ENFORCED, {}},
        {"SECURE_PRINT=1", PRECONFIG_MODE_ENFORCED, {{334, 1}}},
        {"USE_SPECIAL1=true", PRECONFIG_MODE_ENFORCED, {{5153, 1}}},
        {"LOG=1", PRECONFIG_MODE_ENFORCED, {}},
        {"punch.display=dimout", PRECONFIG_MODE_DEFAULT, {}},
        {"JobType.enforced=abc", PRECONFIG_MODE_ENFORCED, {{334, 0}}},
        {"ColorMode.enforced=gray", 2, {}}, // any other mode admits nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines + " / mode " + std::to_string(c.mode));
        record = TVKDEVMODEEX{};
        printerData = PrinterData{};
        for (auto [id, value] : before)
            set(id, value);
        PreConfigPtr handle = parse("[default]\n" + c.lines + "\n");
        ASSERT_NE(handle, nullptr);
        EXPECT_TRUE(PreConfig_SetAllDataToDDM(handle.get(), devmode(), &printerData, c.mode));
        for (auto [id, value] : before) {
            const auto changed = c.changed.find(id);
            EXPECT_EQ(get(id), changed != c.changed.end() ? changed->second : value) << "setting " << id;
        }
    }
}

TEST_F(PreConfigApplyTest, SettingsOfAMissingRecordAreSkipped) {
    PreConfigPtr handle = parse("[default]\nColorMode.enforced=gray\nMONOCOLOR_PRINT=1\nUSE_SPECIAL1=1\n");
    ASSERT_NE(handle, nullptr);
    set(4129, 1);
    // Without printer data only the settings record's settings are written.
    EXPECT_TRUE(PreConfig_SetAllDataToDDM(handle.get(), devmode(), nullptr, PRECONFIG_MODE_ENFORCED));
    EXPECT_EQ(get(270), 1u);
    EXPECT_EQ(get(4129), 1u);
    EXPECT_EQ(get(5153), 0u);
    // Without settings record only the printer data's.
    record = TVKDEVMODEEX{};
    EXPECT_TRUE(PreConfig_SetAllDataToDDM(handle.get(), nullptr, &printerData, PRECONFIG_MODE_ENFORCED));
    EXPECT_EQ(get(270), 0u);
    EXPECT_EQ(get(4129), 0u);
    EXPECT_EQ(get(5153), 1u);
    EXPECT_TRUE(PreConfig_SetAllDataToDDM(handle.get(), nullptr, nullptr, PRECONFIG_MODE_ENFORCED));
    EXPECT_FALSE(PreConfig_SetAllDataToDDM(nullptr, devmode(), &printerData, PRECONFIG_MODE_ENFORCED));
}

// ---- Defaults and property flags -----------------------------------------------------------------

TEST_F(PreConfigParseTest, DefaultDataOfASetting) {
    struct Case {
        const char* lines;
        WORD id;
        WORD type;
        BOOL found;
        DDMSLOT value; // the slot after the call (it starts at 0xAAAA...)
    };
    constexpr DDMSLOT kUntouched = 0xAAAAAAAAAAAAAAAAull;
    const Case cases[] = {
        {"duplex.default=1", 16, DDM_TYPE_SHORT, TRUE, 2},
        {"ColorMode.enforced=gray", 270, DDM_TYPE_WORD, TRUE, 1}, // an enforced value is a default too
        {"ColorMode.enforced=gray", 270, DDM_TYPE_FLAG, TRUE, 1},
        {"staple.enforced=9", 320, DDM_TYPE_BYTE, TRUE, 10},
        {"MONOCOLOR_PRINT=1\nColorMode.default=color", 270, DDM_TYPE_WORD, TRUE, 1}, // the macro first
        {"MONOCOLOR_PRINT=1", 4129, DDM_TYPE_FLAG, TRUE, 0},
        {"punch.display=dimout", 341, DDM_TYPE_WORD, FALSE, kUntouched}, // no value
        {"staple.default=11", 320, DDM_TYPE_WORD, FALSE, kUntouched},    // does not convert
        {"duplex.default=1", 270, DDM_TYPE_WORD, FALSE, kUntouched},     // another setting
        {"duplex.default=1", 16, DDM_TYPE_STRING, FALSE, kUntouched},    // no string values
        {"duplex.default=1", 16, DDM_TYPE_LOGFONT, FALSE, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " / " + std::to_string(c.id));
        PreConfigPtr handle = parse(std::string("[default]\n") + c.lines + "\n");
        ASSERT_NE(handle, nullptr);
        DDMSLOT value = kUntouched;
        WORD type = c.type;
        EXPECT_EQ(PreConfig_GetDefaultData(c.id, handle.get(), &value, &type), c.found);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(type, c.type);
    }
    DDMSLOT value = 0;
    WORD type = DDM_TYPE_WORD;
    EXPECT_FALSE(PreConfig_GetDefaultData(16, nullptr, &value, &type));
}

TEST_F(PreConfigParseTest, PropertyFlagsForTheSheets) {
    struct Case {
        const char* lines;
        WORD id;
        BOOL found;
        WORD flags;
    };
    const Case cases[] = {
        {"punch.display=dimout", 341, TRUE, PRECONFIG_FLAG_DIMOUT},
        {"ColorMode.default=color\nColorMode.display=hide", 270, TRUE, kDefault | PRECONFIG_FLAG_HIDE},
        {"MONOCOLOR_PRINT=1\nColorMode.default=color\nColorMode.display=hide", 270, TRUE,
         kEnforced | PRECONFIG_FLAG_DIMOUT}, // the macro's entry first
        {"MONOCOLOR_PRINT=0\nColorMode.default=color", 270, TRUE, kDefault},
        {"USE_SPECIAL1=1", 5153, TRUE, kEnforced | PRECONFIG_FLAG_SHOW},
        {"duplex.default=1", 270, FALSE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lines) + " / " + std::to_string(c.id));
        PreConfigPtr handle = parse(std::string("[default]\n") + c.lines + "\n");
        ASSERT_NE(handle, nullptr);
        WORD flags = 0xFFFF;
        EXPECT_EQ(PreConfig_GetPropertyFlg(c.id, handle.get(), &flags), c.found);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(PreConfig_IsEnforcedProperty(c.id, handle.get()), (c.flags & kEnforced) != 0);
    }
    WORD flags = 0xFFFF;
    EXPECT_FALSE(PreConfig_GetPropertyFlg(270, nullptr, &flags));
    EXPECT_EQ(flags, 0);
    EXPECT_FALSE(PreConfig_IsEnforcedProperty(270, nullptr));
}

// ---- Values read directly ------------------------------------------------------------------------

TEST_F(PreConfigParseTest, TheCommentOfTheModelsSection) {
    writePreConfig("[default]\nCOMMENT=Site default\n[AB_12_C_X]\nCOMMENT=Version 3 for site A\nEmpty=\n");
    Owned<WCHAR> comment(PreConfig_GetPrCfgVersionComment(u"AB-12 C/X", kPreConfigPath));
    EXPECT_EQ(text(comment.get()), "Version 3 for site A");
    Owned<WCHAR> other(PreConfig_GetPrCfgVersionComment(u"KAV C3520", kPreConfigPath));
    EXPECT_EQ(text(other.get()), "Site default");
    EXPECT_EQ(PreConfig_GetValueDirect(u"AB-12 C/X", kPreConfigPath, u"Empty"), nullptr);
    EXPECT_EQ(PreConfig_GetValueDirect(u"AB-12 C/X", kPreConfigPath, u"Missing"), nullptr);
    EXPECT_EQ(PreConfig_GetValueDirect(u"AB-12 C/X", nullptr, u"COMMENT"), nullptr);
    writePreConfig("");
    EXPECT_EQ(PreConfig_GetPrCfgVersionComment(u"AB-12 C/X", kPreConfigPath), nullptr);
    removeDriverFile("ABC.cfg");
    EXPECT_EQ(PreConfig_GetPrCfgVersionComment(u"AB-12 C/X", kPreConfigPath), nullptr);
}

#endif // KAV_KERNEL

} // namespace
