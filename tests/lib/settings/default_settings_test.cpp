// The default settings record of the sample model and of the test model: the fixed
// header values, the description's and the preconfiguration's defaults, the defaults
// that follow the machine's country, single defaults, and the stamp records and header
// font built from the resource file.
#include <algorithm>
#include <cstring>
#include <string>

#include "settings/default_settings.h"
#include "settings/settings_merge.h"
#include "printer_fixture.h"
#include "qdlib/qdlib.h"
#include "common/resource_service.h"
#include "printer_data/stamp_defaults.h"
#include "support/own_module.h"
#include "support/setting_values.h"

namespace {

using namespace printer_test;
using kavtest::utf8;

#ifdef KAV_KERNEL
constexpr char16_t kOwnPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhk.dll";
#else
constexpr char16_t kOwnPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll";
#endif

// A list whose walk stops leaves the rest of that list 0 and the walk goes on with the
// next list: the record's result is that of the last entry handled. A record built in the
// graphics library stops its private list at the missing header font and is made all the
// same.
constexpr BOOL kWalkEnds = TRUE;

class DefaultSettingsTest : public ServicedPrinterTest {
protected:
    void useCountry(const char16_t* country) {
        setString(u"Country", country);
        qdlib_ResetLocaleCacheForTest();
#ifdef KAV_KERNEL
        driver_put_letter_flag(country[0] == u'1' ? 1 : 2);
#endif
    }
    FinfoPtr openSample() {
        addPrinter(u"KAV C3520", u"KAVC3520.DDD");
        return openDescription(u"KAV C3520");
    }
};

struct Records {
    TVKDEVMODE* devmode = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    PrinterData printerData{};
    Records() { std::memset(&printerData, 0, sizeof printerData); }
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records() { dmDeleteTVKDEVMODE(devmode); }

    DWORD number(WORD id) { return kavtest::settingNumber(id, devmode, &printerData); }
    std::string text(WORD id) { return utf8(kavtest::settingText(id, devmode, &printerData)); }
};

// The test model with a colour capability option (345) whose default item is d345, and
// the default item of the colour mode (270) set to d270; 0 leaves 345 out.
std::string colourModel(int d270, int d345) {
    std::string model = printerModel({});
    const std::string mode = R"("id": 270, "name": "Colour Mode", "selectionMethod": 1, "defaultItem": 3)";
    model.replace(model.find(mode), mode.size(),
                  R"("id": 270, "name": "Colour Mode", "selectionMethod": 1, "defaultItem": )" +
                      std::to_string(d270));
    if (d345 != 0) {
        const std::string anchor = R"("documentOption": [)";
        model.insert(model.find(anchor) + anchor.size(),
                     R"({"id": 345, "name": "Colour Capability", "selectionMethod": 1, "defaultItem": )" +
                         std::to_string(d345) + R"(, "items": [
        {"name": "Mono", "value": {"type": 8, "value": 1}},
        {"name": "Colour", "value": {"type": 8, "value": 2}}]},)");
    }
    return model;
}

// ---- The sample model -----------------------------------------------------------------

TEST_F(DefaultSettingsTest, SampleModelRecordHasTheFixedHeaderAndTheDescriptionDefaults) {
    useCountry(u"44");
    FinfoPtr handle = openSample();
    ASSERT_NE(handle, nullptr);
    Records r;
    ASSERT_NE(r.devmode, nullptr);
    // The sample model gives every list a default, so the whole record is built; the
    // graphics library has no header/footer font (357), which stops that list only.
    EXPECT_TRUE(cdm_SetDefaultDevmode(handle.get(), r.devmode, &r.printerData, u"KAV C3520"));

    const DEVMODEW& dm = r.devmode->dm;
    EXPECT_EQ(utf8(dm.dmDeviceName), "KAV C3520");
    EXPECT_EQ(dm.dmSpecVersion, 0x0401);
    EXPECT_EQ(dm.dmDriverVersion, 0x5040);
    EXPECT_EQ(dm.dmSize, 220);
    EXPECT_EQ(dm.dmDriverExtra, 1328);
    EXPECT_NE(dm.dmFields & DM_PAPERSIZE, 0u);
    EXPECT_EQ(dm.dmPaperSize, 9); // A4 on a non-letter machine
    EXPECT_EQ(dm.dmPaperLength, 2970);
    EXPECT_EQ(dm.dmPaperWidth, 2100);
    EXPECT_EQ(dm.dmCopies, 1);
    EXPECT_EQ(dm.dmColor, 2); // colour capability 2: a colour model
    EXPECT_EQ(utf8(dm.dmFormName), "A4");

    EXPECT_EQ(r.devmode->wStructVersion, 0x5040);
    EXPECT_EQ(r.devmode->wDriverVersion, 0x2145);
    EXPECT_EQ(r.text(259), "KAV C3520");
    EXPECT_EQ(r.number(1793), 0x5040u);
    EXPECT_EQ(r.text(298), ""); // the stamp name
    EXPECT_EQ(r.number(8202), 4480u);
    EXPECT_EQ(r.number(8203), 0x2145u);
    EXPECT_EQ(r.number(8204), 0x5040u);
    // Device options from the description: finisher, punch unit, duplex unit, paper
    // feeder and hard disk installed, 512 MB.
    EXPECT_EQ(r.number(4101), 1u);
    EXPECT_EQ(r.number(4102), 1u);
    EXPECT_EQ(r.number(4103), 1u);
    EXPECT_EQ(r.number(4105), 1u);
    EXPECT_EQ(r.number(4108), 1u);
    EXPECT_EQ(r.number(4355), 2u);
    // The header/footer font and its face name; the graphics library has none, so its
    // record stops that list at 357.
    const LOGFONTW& font = r.devmode->lfHeaderFooter;
#ifdef KAV_KERNEL
    EXPECT_EQ(font.lfHeight, 0);
    EXPECT_EQ(font.lfWeight, 0);
    EXPECT_EQ(utf8(font.lfFaceName), "");
#else
    EXPECT_EQ(font.lfHeight, 10); // points, the header dialog's size
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfCharSet, 1);
    EXPECT_EQ(font.lfQuality, 2);
    EXPECT_EQ(utf8(font.lfFaceName), "Arial");
#endif
    // User paper slots: A4's size and the numbered default names.
    EXPECT_EQ(r.number(5889), 2100u);
    EXPECT_EQ(r.number(5908), 2100u);
    EXPECT_EQ(r.number(5909), 2970u);
    EXPECT_EQ(r.number(5928), 2970u);
    EXPECT_EQ(r.text(5929), "User Defined1");
    EXPECT_EQ(r.text(5948), "User Defined20");
}

TEST_F(DefaultSettingsTest, SampleModelPaperDefaultsFollowTheCountry) {
    struct Case {
        const char16_t* country;
        SHORT paper, length, width;
    };
    const Case cases[] = {{u"1", 1, 2794, 2159}, {u"44", 9, 2970, 2100}, {u"81", 9, 2970, 2100}};
    FinfoPtr handle = openSample();
    ASSERT_NE(handle, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.country));
        useCountry(c.country);
        Records r;
        cdm_SetDefaultDevmode(handle.get(), r.devmode, &r.printerData, u"KAV C3520");
        EXPECT_EQ(r.devmode->dm.dmPaperSize, c.paper);
        EXPECT_EQ(r.devmode->dm.dmPaperLength, c.length);
        EXPECT_EQ(r.devmode->dm.dmPaperWidth, c.width);
    }
}

// ---- The test model -------------------------------------------------------------------

TEST_F(DefaultSettingsTest, ColourFollowsTheDefaultsOfColourModeAndCapability) {
    struct Case {
        int d270, d345; // default items; 345 item n has value n, 270 item n value n - 1
        SHORT dmColor;
        const char* formName; // "" when the public list stopped at dmColor
        BOOL result;
    };
    const Case cases[] = {
        {2, 1, 1, "A3", TRUE}, // both 1: monochrome
        {2, 2, 2, "A3", TRUE}, // capability colour
        {3, 1, 2, "A3", TRUE}, // mode colour
        {1, 1, 2, "A3", TRUE}, // mode auto
        // No capability default: no dmColor, the rest of the public list stays 0, and the
        // later lists make the record (the outcome of the last entry handled).
        {2, 0, 0, "", TRUE},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d270 << "/" << c.d345);
        const std::u16string printer = u"Colour " + kavtest::utf16(std::to_string(k));
        compile(colourModel(c.d270, c.d345), "COL" + std::to_string(k) + ".DDD");
        addPrinter(printer, kavtest::utf16("COL" + std::to_string(k++) + ".DDD"));
        FinfoPtr handle = openDescription(printer);
        ASSERT_NE(handle, nullptr);
        Records r;
        EXPECT_EQ(cdm_SetDefaultDevmode(handle.get(), r.devmode, &r.printerData, u"Colour"),
                  c.result && kWalkEnds);
        EXPECT_EQ(r.devmode->dm.dmColor, c.dmColor);
        EXPECT_EQ(utf8(r.devmode->dm.dmFormName), c.formName);
        // The private lists are still filled after the public list stopped.
        EXPECT_EQ(r.text(259), "AB-12 C/X");
        EXPECT_EQ(r.text(297), ""); // the description's "Confidential", then emptied by 298
    }
}

// DM_SCALE of the default dmFields says what the application zoom (1324) says, as the merge
// makes it say: a default record merged into a default record keeps its dmFields, so that
// DC_FIELDS and the application's record answer the same before and after a round trip.
TEST_F(DefaultSettingsTest, TheDefaultScaleFieldFollowsTheApplicationZoomAndSurvivesTheMerge) {
    const struct {
        int zoomDefault; // default item of 1324 (1 Off, 2 On); 0: the description has no 1324
        bool scale;
    } cases[] = {{0, false}, {1, false}, {2, true}};
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoomDefault);
        std::string model = colourModel(3, 1); // every list gets its defaults
        if (c.zoomDefault != 0) {
            const std::string anchor = R"("documentOption": [)";
            model.insert(model.find(anchor) + anchor.size(),
                         R"({"id": 1324, "name": "Application Zoom", "selectionMethod": 1, "defaultItem": )" +
                             std::to_string(c.zoomDefault) + R"(, "items": [
        {"name": "Off", "value": {"type": 1, "value": 0}},
        {"name": "On", "value": {"type": 1, "value": 1}}]},)");
        }
        const std::string file = "ZOOM" + std::to_string(k) + ".DDD";
        const std::u16string printer = u"Zoom " + kavtest::utf16(std::to_string(k++));
        compile(model, file);
        addPrinter(printer, kavtest::utf16(file));
        FinfoPtr handle = openDescription(printer);
        ASSERT_NE(handle, nullptr);
        Records defaults, merged;
        EXPECT_EQ(cdm_SetDefaultDevmode(handle.get(), defaults.devmode, &defaults.printerData, u"Zoom"),
                  kWalkEnds);
        EXPECT_EQ(defaults.number(1324), c.scale ? 1u : 0u);
        const DWORD fields = defaults.devmode->dm.dmFields;
        EXPECT_EQ((fields & DM_SCALE) != 0, c.scale) << std::hex << fields;
        EXPECT_NE(fields & DM_COPIES, 0u) << "the other fields stay";

        PrinterHandle p(openPrinter(printer));
        ASSERT_NE(p.h, nullptr);
        cdm_SetDefaultDevmode(handle.get(), merged.devmode, &merged.printerData, u"Zoom");
        ASSERT_EQ(cdm_ModifyDevmode(handle.get(), merged.devmode, defaults.devmode, &merged.printerData, p.h,
                                    CDM_MODE_CHECK),
                  1);
#ifdef KAV_KERNEL
        // Without colour management the graphics library's defaults have no DM_ICMMETHOD,
        // which the merge sets; it merges no application's record itself.
        EXPECT_EQ(merged.devmode->dm.dmFields & DM_SCALE, fields & DM_SCALE);
#else
        EXPECT_EQ(merged.devmode->dm.dmFields, fields) << std::hex << merged.devmode->dm.dmFields;
#endif
    }
}

TEST_F(DefaultSettingsTest, PreconfigurationDefaultsAndEnforcedValuesReplaceTheDescriptions) {
    compile(colourModel(3, 1), "PRE.DDD"); // colour mode 2: dmColor 2
    addPrinter(kTestPrinter, u"PRE.DDD");
    writePreConfig("[AB_12_C_X]\nduplex.default=1\nColorMode.enforced=gray\n");
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    Records r;
    EXPECT_EQ(cdm_SetDefaultDevmode(handle.get(), r.devmode, &r.printerData, u"Test"), kWalkEnds);
#ifdef KAV_KERNEL
    // No preconfiguration in the graphics library.
    EXPECT_EQ(r.devmode->dm.dmDuplex, 1);
    EXPECT_EQ(r.number(270), 2u);
    EXPECT_EQ(r.devmode->dm.dmColor, 2);
#else
    EXPECT_EQ(r.devmode->dm.dmDuplex, 2);
    EXPECT_EQ(r.number(270), 1u);
    EXPECT_EQ(r.devmode->dm.dmColor, 1); // follows the enforced colour mode
#endif
    EXPECT_EQ(r.devmode->dm.dmPaperSize, 8); // the description's A3
}

TEST_F(DefaultSettingsTest, MissingRecordsAreLeftOutAndTheDeviceNameIsCut) {
    compile(colourModel(2, 1), "PRE.DDD");
    addPrinter(kTestPrinter, u"PRE.DDD");
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    const std::u16string longName(40, u'n');

    Records onlySettings;
    EXPECT_EQ(cdm_SetDefaultDevmode(handle.get(), onlySettings.devmode, nullptr, longName.c_str()),
              kWalkEnds);
    EXPECT_EQ(utf8(onlySettings.devmode->dm.dmDeviceName), std::string(31, 'n'));
    EXPECT_EQ(onlySettings.devmode->dm.dmSpecVersion, 0x0401);

    Records onlyPrinterData;
    std::memset(onlyPrinterData.devmode, 0x5a, TVKDEVMODE_FULL_SIZE);
    EXPECT_TRUE(cdm_SetDefaultDevmode(handle.get(), nullptr, &onlyPrinterData.printerData, nullptr));
    EXPECT_EQ(onlyPrinterData.number(8202), 4480u);
    EXPECT_EQ(onlyPrinterData.number(8204), 0x5040u);
    EXPECT_EQ(onlyPrinterData.devmode->dm.dmSpecVersion, 0x5a5a); // untouched
}

TEST_F(DefaultSettingsTest, SingleDefaults) {
    compile(colourModel(2, 1), "PRE.DDD");
    addPrinter(kTestPrinter, u"PRE.DDD");
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle, nullptr);
    struct Case {
        WORD id;
        int result;
        DWORD value;
    };
    // 20: never defaulted; 24: the description has no default; 8: the description's A3;
    // 12: local; 3: the structure version constant; 439: the document-property type.
    const Case cases[] = {{20, -1, 0}, {24, 2, 0}, {8, 1, 8}, {12, 1, 1}, {3, 1, 0x5040}, {439, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT value = 77;
        EXPECT_EQ(cdmGetDefaultData(handle.get(), c.id, &type, &size, &value), c.result);
        if (c.result == 1) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_TRUE(c.result != 1 || cdmDmIdDefaultDataFree(c.id, &value, type));
    }
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT value = 0;
    ASSERT_EQ(cdmGetDefaultData(handle.get(), 259, &type, &size, &value), 1);
    EXPECT_EQ(type, DDM_TYPE_STRING);
    EXPECT_EQ(utf8(reinterpret_cast<LPCWSTR>(value)), "AB-12 C/X");
    EXPECT_TRUE(cdmDmIdDefaultDataFree(259, &value, type));
#ifdef KAV_KERNEL
    EXPECT_EQ(cdmGetDefaultData(handle.get(), 357, &type, &size, &value), -1);
#else
    ASSERT_EQ(cdmGetDefaultData(handle.get(), 357, &type, &size, &value), 1);
    EXPECT_EQ(type, DDM_TYPE_LOGFONT);
    EXPECT_EQ(size, sizeof(LOGFONTW));
    EXPECT_TRUE(cdmDmIdDefaultDataFree(357, &value, type));
#endif

    // Writing one default: nothing is written when there is none.
    Records r;
    std::memset(r.devmode, 0x11, TVKDEVMODE_FULL_SIZE);
    EXPECT_TRUE(cdmSetDefaultData(handle.get(), r.devmode, 24, &r.printerData));
    EXPECT_TRUE(cdmSetDefaultData(handle.get(), r.devmode, 20, &r.printerData));
    EXPECT_EQ(r.devmode->dm.dmMediaType, 0x11111111u);
    EXPECT_TRUE(cdmSetDefaultData(handle.get(), r.devmode, 12, &r.printerData));
    EXPECT_EQ(r.devmode->dm.dmCopies, 1);
}

TEST_F(DefaultSettingsTest, ListsAndTheirSearch) {
    const WORD counts[] = {74, 32, 65, 126, 23, 45, 34, 36, 27, 18, 95, 70};
    const WORD areas[] = {2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 1};
    unsigned total = 0;
    for (WORD kind = 0; kind < 12; ++kind) {
        const CdmDmDataFuncEntry* list = nullptr;
        WORD count = 0, area = 9;
        ASSERT_TRUE(local_GetCdmDmDataFuncTbl(kind, &list, &count, &area));
        EXPECT_EQ(count, counts[kind]) << kind;
        EXPECT_EQ(area, areas[kind]) << kind;
        total += count;
        for (WORD n = 0; n < count; ++n)
            EXPECT_EQ(cdmSerchDmDataFuncTbl(list[n].id), &list[n]);
    }
    EXPECT_EQ(total, 645u);
    EXPECT_FALSE(local_GetCdmDmDataFuncTbl(12, nullptr, nullptr, nullptr));
    for (WORD id : {20, 21, 304, 312, 319, 329, 362, 372, 442, 1295, 5633, 5654, 6190, 6219, 0, 65535})
        EXPECT_EQ(cdmSerchDmDataFuncTbl(id), nullptr) << id;
    EXPECT_TRUE(local_IsLocalFuncSupported(cdmSerchDmDataFuncTbl(2), CDM_LOCAL_DEFAULT));
    EXPECT_FALSE(local_IsLocalFuncSupported(cdmSerchDmDataFuncTbl(7), CDM_LOCAL_DEFAULT));
    EXPECT_TRUE(local_IsLocalFuncSupported(cdmSerchDmDataFuncTbl(7), CDM_LOCAL_CHECK));
    EXPECT_FALSE(local_IsLocalFuncSupported(cdmSerchDmDataFuncTbl(8), CDM_LOCAL_DEFAULT));
    EXPECT_FALSE(local_IsLocalFuncSupported(nullptr, CDM_LOCAL_DEFAULT));
}

// ---- Record memory ----------------------------------------------------------------------

TEST_F(DefaultSettingsTest, RecordMemory) {
    EXPECT_EQ(dmGetSizeTVKDEVMODE(TVKDEVMODE_KIND_PUBLIC), 1548u);
    EXPECT_EQ(dmGetSizeTVKDEVMODE(TVKDEVMODE_KIND_FULL), 5364u);
    EXPECT_EQ(dmGetSizeTVKDEVMODE(7), 5364u);
    EXPECT_EQ(cdm_GetExtraSize(), 1328u);
    TVKDEVMODE* a = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    TVKDEVMODE* b = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(qdlib_MemSize(a), 5364u);
    const auto* bytes = reinterpret_cast<const BYTE*>(a);
    EXPECT_EQ(std::count(bytes, bytes + 5364, 0), 5364);
    std::memset(a, 0x33, 5364);
    EXPECT_TRUE(dmCopyTVKDEVMODE(b, a, TVKDEVMODE_KIND_PUBLIC));
    EXPECT_EQ(reinterpret_cast<BYTE*>(b)[1547], 0x33);
    EXPECT_EQ(reinterpret_cast<BYTE*>(b)[1548], 0);
    EXPECT_EQ(dmZeroClearTVKDEVMODE(a, TVKDEVMODE_KIND_PUBLIC), 0);
    EXPECT_EQ(bytes[1547], 0);
    EXPECT_EQ(bytes[1548], 0x33);
    EXPECT_EQ(cdm_GetPrivateDataAddr(a), reinterpret_cast<LPBYTE>(a) + 220);
    EXPECT_EQ(cdm_GetPrivateDataAddr(nullptr), nullptr);
    dmDeleteTVKDEVMODE(a);
    dmDeleteTVKDEVMODE(b);
}

// ---- Stamps and the header font -----------------------------------------------------------

TEST_F(DefaultSettingsTest, StampRecordsAndHeaderFontComeFromTheResourceFile) {
    StampInfo stamp;
    std::memset(&stamp, 0x77, sizeof stamp);
    ASSERT_TRUE(SetValueStampInfo(&stamp, &QdStampValue[0]));
    EXPECT_EQ(utf8(stamp.name), "Confidential");
    EXPECT_EQ(utf8(stamp.text), "CONFIDENTIAL");
    EXPECT_EQ(stamp.color, 0x000033FFu);
    EXPECT_EQ(stamp.colorIndex, 1);
    EXPECT_EQ(stamp.reserved, 0);
    EXPECT_EQ(stamp.transparent, 1u);
    EXPECT_EQ(stamp.frame, 2);
    EXPECT_EQ(stamp.position, 514);
    EXPECT_EQ(stamp.tiled, 0u);
    EXPECT_EQ(stamp.font.lfHeight, 48); // points, as the stamp editor shows them
    EXPECT_EQ(stamp.font.lfEscapement, 450);
    EXPECT_EQ(stamp.font.lfOrientation, 450);
    EXPECT_EQ(stamp.font.lfWeight, 0);
    EXPECT_EQ(stamp.font.lfCharSet, 1);
    EXPECT_EQ(stamp.font.lfQuality, 2);
    EXPECT_EQ(utf8(stamp.font.lfFaceName), "Arial");

    ASSERT_TRUE(SetValueStampInfo(&stamp, &DefaultStampValue));
    EXPECT_EQ(stamp.font.lfWeight, 700);
    EXPECT_EQ(stamp.position, 514);

    LOGFONTW font;
    std::memset(&font, 0x77, sizeof font);
    ASSERT_TRUE(SetDefaultHeaderLogFont(&font));
    EXPECT_EQ(font.lfHeight, 10);
    EXPECT_EQ(font.lfWidth, 0);
    EXPECT_EQ(font.lfEscapement, 0);
    EXPECT_EQ(font.lfWeight, 400);
    EXPECT_EQ(font.lfItalic, 0);
    EXPECT_EQ(font.lfPitchAndFamily, 0);
    EXPECT_EQ(utf8(font.lfFaceName), "Arial");
    EXPECT_FALSE(SetDefaultHeaderLogFont(nullptr));
    EXPECT_FALSE(SetValueStampInfo(nullptr, &DefaultStampValue));
    EXPECT_FALSE(SetValueStampInfo(&stamp, nullptr));
}

TEST_F(DefaultSettingsTest, WithoutResourceStringsTheStampIsUndefined) {
    resource_finishToUse();
    resource_ResetStateForTest();
    removeDriverFile("kavrodhr.vrz");
    resource_startToUse(nullptr, kOwnPath);
    StampInfo stamp;
    ASSERT_TRUE(SetValueStampInfo(&stamp, &QdStampValue[3]));
    EXPECT_EQ(utf8(stamp.name), "Undefined");
    EXPECT_EQ(utf8(stamp.text), "Undefined");
    EXPECT_EQ(utf8(stamp.font.lfFaceName), "Undefined");
    EXPECT_EQ(stamp.font.lfHeight, 0);
    EXPECT_EQ(stamp.font.lfCharSet, 0);
    EXPECT_EQ(stamp.font.lfWeight, 700); // copied from the row
    EXPECT_EQ(stamp.position, 769);
}

} // namespace
