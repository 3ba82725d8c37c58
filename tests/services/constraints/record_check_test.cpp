// The whole-record check: paper size, the description's constraints of the checked
// settings, the job type, the output tray, the text that names the changes, and the
// preconfiguration applied at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "constraints_fixture.h"
#include "ddd/preconfig.h"
#include "qdlib/qdlib_memory.h"

namespace {

using namespace cnst_test;

// With the output-tray capability (bit 40: bit 8 of item 39), a job type, and a record
// on portrait whose solution turns the page and sets 2-sided.
const char* kRecordModel = R"json({
  "header": {"title": "Record Test Model", "version": "Ver:1.00.0001", "formatVersion": "0x1600",
             "model": "KAV Record", "base": ""},
  "printerInfo": {"4": 99, "5": 2, "26": "0x0", "39": ["0x00000100"], "30": "SOFTWARE\\KavRecordTest\\",
                  "33": "Software\\KavRecordTest\\"},
  "records": {
    "sizeData": [
      {"id": 1, "lower": [2100, 2970], "upper": [2100, 2970]},
      {"id": 2, "lower": [42, 42], "upper": [42, 42]},
      {"id": 3, "lower": [2016, 2886], "upper": [2016, 2886]}
    ],
    "paper": [{"id": 9, "name": "A4", "sizeId": 1, "imageableId": 3, "marginId": 2}],
    "documentOption": [
      {"id": 7, "name": "Orientation", "selectionMethod": 1, "items": [
        {"name": "Portrait", "value": {"type": 2, "value": 1}, "list1": [1]},
        {"name": "Landscape", "value": {"type": 2, "value": 2}}]},
      {"id": 8, "name": "Paper Size", "selectionMethod": 1, "items": [
        {"name": "A4", "refCategory": 10, "refId": 9, "value": {"type": 2, "value": 9}}]},
      {"id": 16, "name": "2-Sided", "selectionMethod": 1, "items": [
        {"name": "Off", "value": {"type": 2, "value": 1}},
        {"name": "On", "value": {"type": 2, "value": 2}}]},
      {"id": 334, "name": "Job Type", "selectionMethod": 1, "items": [
        {"name": "Normal", "value": {"type": 8, "value": 0}},
        {"name": "Secure", "value": {"type": 8, "value": 2}}]}
    ],
    "deviceConstraint": [
      {"id": 1, "item": {"op": 1, "setting": 7, "value": {"type": 2, "value": 1}}, "code": 4, "solutions": [
        {"setting": 7, "value": {"type": 2, "value": 2}},
        {"setting": 16, "value": {"type": 2, "value": 2}}]}
    ]
  }
})json";

// Copies the text before freeing it. A null text gives an empty string. The pointer is passed by
// value, so the caller's variable still holds the freed address afterwards and must not be read
// until another check has written it.
std::u16string takeText(LPWSTR text) {
    std::u16string s = text != nullptr ? std::u16string(text) : std::u16string();
    qdlib_MemFree(text);
    return s;
}

class RecordCheckTest : public EngineTest {
protected:
    // Names ServicedPrinterTest::SetUp directly, so any set-up of EngineTest itself is passed over
    // and the model opened is kRecordModel. The starting record is landscape, A4, 1-sided and job
    // type Normal. Landscape lists no constraint record, so each test brings in the one change it
    // wants checked.
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        // A fatal assertion inside a helper returns only from that helper. The wrapper ends SetUp
        // as well, before settings are written through a handle that may not exist.
        ASSERT_NO_FATAL_FAILURE(openModel(kRecordModel, u"KAV Record", "RECORD.DDD"));
        set(7, 2);
        set(8, 9);
        set(16, 1);
        set(334, 0);
        setText(5129, u"");
        set(4359, 15); // no output-tray decision unless a test asks for one
    }
    // The tests below tell the results apart: 4 comes with a text naming the changes, 3 leaves the
    // text null, and 0 is a failed check. The caller owns a returned text and releases it through
    // takeText.
    WORD check(LPWSTR* text, TVKDEVMODE* previous = nullptr) {
        const WORD mm[2] = {0, 0};
        return const_CheckAndSolveDEVMODE(FALSE, resource_get_hInstance(), printer_.h, handle_.get(),
                                          devmode_, previous, &printerData_, 711, mm, text);
    }
};

// Job type 2 depends on the text setting 5129. While that is empty the check puts 334 back to 0,
// and the message uses the name of the item now selected, "Normal". With "1234" in 5129 the same
// job type passes untouched.
TEST_F(RecordCheckTest, JobTypeWithoutItsTextIsClearedAndNamed) {
    set(334, 2);
    LPWSTR text = nullptr;
    EXPECT_EQ(check(&text), 4);
    EXPECT_EQ(takeText(text), u"These settings were changed:\nJob Type: Normal\n");
    EXPECT_EQ(get(334), 0u);
    setText(5129, u"1234");
    set(334, 2);
    // The variable still holds the address freed by takeText, so the null expected next also
    // proves that the check writes its text argument when it has nothing to tell.
    EXPECT_EQ(check(&text), 3);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(get(334), 2u) << "a job type with its text stays";
}

// Portrait lists record 1, whose condition "7 equals 1" holds. Its solutions write 7 = 2 and 16 =
// 2. Afterwards 7 is 1 again while 16 keeps 2, and the text still names the orientation, with its
// restored value.
TEST_F(RecordCheckTest, OrientationIsRestoredAfterItsOwnCheck) {
    set(7, 1); // portrait: its record turns the page and sets 2-sided
    LPWSTR text = nullptr;
    EXPECT_EQ(check(&text), 4);
    EXPECT_EQ(get(7), 1u) << "the orientation is put back";
    EXPECT_EQ(get(16), 2u);
    EXPECT_EQ(takeText(text), u"These settings were changed:\nOrientation: Portrait\n2-Sided: On\n");
}

TEST_F(RecordCheckTest, OutputTrayDecisions) {
    // A nonzero selection (444) decides first, though 13 also looks at the finisher: with 4126 set
    // it gives tray 25 for finisher 0 but 1 for finisher 1. With selection 0 the finisher kind and
    // the finishing settings decide: finisher 3 gives 23 alone, 21 with staple 11 and 12 with
    // staple 7.
    struct Case {
        DWORD selection, finisher, staple, layout, booklet, s448, s331, s4098, s4126;
        DWORD tray;
    } cases[] = {
        {5, 0, 0, 0, 0, 0, 0, 0, 0, 4},   {1, 0, 0, 0, 0, 0, 0, 0, 0, 12},  {2, 0, 0, 0, 0, 0, 0, 0, 0, 15},
        {12, 0, 0, 0, 0, 0, 0, 0, 0, 11}, {13, 0, 0, 0, 0, 0, 0, 0, 1, 25}, {13, 1, 0, 0, 0, 0, 0, 0, 1, 1},
        {14, 0, 0, 0, 0, 0, 0, 0, 0, 23}, {20, 0, 0, 0, 0, 0, 0, 0, 0, 1},  {0, 0, 0, 0, 0, 0, 0, 0, 1, 26},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},   {0, 1, 5, 0, 0, 0, 0, 0, 0, 12},  {0, 1, 0, 0, 0, 0, 1, 0, 0, 12},
        {0, 1, 0, 0, 0, 0, 1, 1, 0, 1},   {0, 2, 11, 0, 0, 0, 0, 0, 0, 24}, {0, 3, 11, 0, 0, 0, 0, 0, 0, 21},
        {0, 3, 0, 0, 0, 0, 0, 0, 0, 23},  {0, 3, 0, 2, 1, 0, 0, 0, 0, 21},  {0, 3, 0, 0, 0, 5, 0, 0, 0, 21},
        {0, 3, 7, 0, 0, 0, 0, 0, 0, 12},  {0, 4, 0, 0, 0, 2, 0, 0, 0, 20},  {0, 4, 0, 0, 0, 0, 1, 0, 0, 12},
        {0, 4, 0, 2, 1, 3, 0, 0, 0, 21},  {0, 4, 11, 0, 0, 0, 0, 0, 0, 21}, {0, 9, 0, 0, 0, 0, 0, 0, 0, 1},
    };
    // Each round writes all nine inputs, so no case inherits a value from the one before it.
    for (const Case& c : cases) {
        set(444, c.selection);
        set(4359, c.finisher);
        set(320, c.staple);
        set(321, c.layout);
        set(1328, c.booklet);
        set(448, c.s448);
        set(331, c.s331);
        set(4098, c.s4098);
        set(4126, c.s4126);
        set(266, 99);
        // The tray was just set to 99, which no case expects, so an update that leaves it alone
        // fails the comparison. The return value cannot show this, because it is 1 even when
        // nothing is decided.
        EXPECT_EQ(const_UpdateOutputBin(handle_.get(), devmode_, &printerData_), 1);
        EXPECT_EQ(get(266), c.tray) << "selection " << c.selection << " finisher " << c.finisher << " staple "
                                    << c.staple;
    }
    set(4359, 15);
    set(266, 99);
    // The other inputs are still those of the last case, all zero. There finisher 9 gave tray 1,
    // so the unchanged 99 comes from kind 15 alone.
    EXPECT_EQ(const_UpdateOutputBin(handle_.get(), devmode_, &printerData_), 1);
    EXPECT_EQ(get(266), 99u) << "finisher kind 15 decides nothing";
}

// The record model with an output tray (setting 266) whose item lists a device record the
// description lacks, so that deciding the tray fails in its walk; and a preconfiguration
// that enforces grey.
class FailingOutputTrayTest : public EngineTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        std::string source = kRecordModel;
        // The new setting goes in front of 334, and the inserted text ends with a comma, which
        // keeps the JSON valid. The position is checked first because inserting at npos would
        // throw.
        const size_t at = source.find(R"({"id": 334, "name")");
        ASSERT_NE(at, std::string::npos);
        source.insert(at, R"({"id": 266, "name": "Output Tray", "selectionMethod": 1, "items": [
        {"name": "Tray 1", "value": {"type": 3, "value": 1}, "list1": [9]}]},
      )");
        ASSERT_NO_FATAL_FAILURE(openModel(source, u"KAV Record", "RECORD.DDD"));
        writePreConfig("[default]\nColorMode.enforced=gray\n", "RECORD.cfg");
        // This model's header names no preconfiguration and its base is empty, so the test opens
        // the file itself and hangs it on the handle.
        handle_->preConfig = PreConfig_OpenFileEx(u"KAV Record", KAVPLAT_DRIVER_DIRECTORY u"RECORD.cfg");
        ASSERT_NE(handle_->preConfig, nullptr);
        set(7, 2);
        set(8, 9);
        set(16, 1);
        set(334, 0);
        setText(5129, u"");
        set(444, 1); // tray 12, no item of the model: nothing to walk
        set(4359, 0);
        set(270, 2);
    }
    WORD check(LPWSTR* text) {
        const WORD mm[2] = {0, 0};
        return const_CheckAndSolveDEVMODE(FALSE, resource_get_hInstance(), printer_.h, handle_.get(),
                                          devmode_, nullptr, &printerData_, 711, mm, text);
    }
};

// A failed output-tray update ends the whole-record check with 0 and no text, before the
// preconfiguration's enforced values; a check that passes the tray still applies them.
TEST_F(FailingOutputTrayTest, AFailedOutputTrayUpdateEndsTheCheckWithoutTheEnforcedValues) {
    // The first check returns 3 although 270 goes from 2 to 1: enforced values are not reported as
    // changes.
    LPWSTR text = nullptr;
    EXPECT_EQ(check(&text), 3);
    EXPECT_EQ(get(270), 1u) << "the enforced grey";
    set(270, 2);
    set(444, 0); // tray 1: its item lists a record the description lacks
    // Selection 0 with finisher 0 decides on tray 1, the one item that lists record 9. Since 270
    // was set back to 2, finding 2 afterwards shows that the enforced values were not reached.
    EXPECT_EQ(check(&text), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(get(270), 2u) << "no enforced values after the failed tray";
}

// The engine's model has no output-tray capability.
class NoOutputTrayCapabilityTest : public EngineTest {};

// Selection 5 with finisher 0 gives tray 4 in the table above. Here the same input leaves 99 in
// place and still returns 1, so a missing capability is not an error.
TEST_F(NoOutputTrayCapabilityTest, TheTrayIsNeverChanged) {
    set(4359, 0);
    set(444, 5);
    set(266, 99);
    EXPECT_EQ(const_UpdateOutputBin(handle_.get(), devmode_, &printerData_), 1);
    EXPECT_EQ(get(266), 99u);
}

// The sample model, whose base file names the preconfiguration KAVBASE.cfg.
class SampleRecordCheckTest : public EngineTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        // Must be written before cddd_Open, which loads the preconfiguration named by the base
        // file; the assertion on preConfig below relies on it.
        writePreConfig("[default]\nColorMode.enforced=gray\n", "KAVBASE.cfg");
        addPrinter(u"KAV C3520", u"KAVC3520.DDD");
        printer_.h = openPrinter(u"KAV C3520", PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_.h, nullptr);
        handle_.reset(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
        ASSERT_NE(handle_->preConfig, nullptr);
        devmode_ = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
        ASSERT_NE(devmode_, nullptr);
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_, &printerData_, u"KAV C3520"));
        // The context takes the raw handle and record pointers, so it is filled in only once both
        // exist.
        context_ = CnstContext{handle_.get(), devmode_, &printerData_, printer_.h};
    }
    WORD check(TVKDEVMODE* previous, LPWSTR* text) {
        const WORD mm[2] = {0, 0};
        return const_CheckAndSolveDEVMODE(FALSE, resource_get_hInstance(), printer_.h, handle_.get(),
                                          devmode_, previous, &printerData_, 711, mm, text);
    }
};

TEST_F(SampleRecordCheckTest, CleanRecordTellsNothingAndTakesTheEnforcedValues) {
    set(270, 2);
    LPWSTR text = nullptr;
    EXPECT_EQ(check(nullptr, &text), 3);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(get(270), 1u) << "the enforced grey";
}

TEST_F(SampleRecordCheckTest, UnknownPaperGetsTheDefaultAndIsNamed) {
    // Read before 8 is overwritten, as the expected value is whatever default the set-up produced.
    const DWORD defaultPaper = get(8);
    TVKDEVMODE* previous = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    ASSERT_NE(previous, nullptr);
    set(8, 4321);
    // Copied after the unknown paper is set, so both records hold 4321 and the correction cannot
    // come from a difference between them.
    std::memcpy(previous, devmode_, sizeof(TVKDEVMODE));
    LPWSTR text = nullptr;
    EXPECT_EQ(check(previous, &text), 4);
    const std::u16string told = takeText(text);
    // Searching backwards from position 0 tests for a prefix. The paper's name is left open
    // because it depends on the default.
    EXPECT_EQ(told.rfind(u"These settings were changed:\nPaper Size: ", 0), 0u);
    EXPECT_EQ(get(8), defaultPaper);
    dmDeleteTVKDEVMODE(previous);
}

} // namespace
