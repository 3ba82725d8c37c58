// Fixture of the constraints engine tests: a printer of a small model whose constraint
// records each show one behaviour, a zeroed settings record and printer data, and the
// context the engine's inner steps take.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "constraints/constraints.h"
#include "printer_fixture.h"
#include "settings/default_settings.h"
#include "support/setting_values.h"

namespace cnst_test {

using namespace printer_test;

// Setting 341 (type 8) lists one category-7 record per value: value n names record n.
// Records are numbered from 1 in table order, so index and id agree, but for the last
// record (id 40, the 22nd), which the lists name by its place. The middle condition
// of record 2 compares the number setting 270 with a string: reading it cannot decide.
inline const char* kEngineModel = R"json({
  "header": {"title": "Engine Test Model", "version": "Ver:1.00.0001", "formatVersion": "0x1600",
             "model": "KAV Engine", "base": ""},
  "printerInfo": {"4": 99, "5": 2, "26": "0x0", "30": "SOFTWARE\\KavEngineTest\\",
                  "33": "Software\\KavEngineTest\\"},
  "records": {
    "sizeData": [
      {"id": 1, "lower": [2100, 2970], "upper": [2100, 2970]},
      {"id": 2, "lower": [42, 42], "upper": [42, 42]},
      {"id": 3, "lower": [2016, 2886], "upper": [2016, 2886]},
      {"id": 10, "lower": [900, 1480], "upper": [2970, 4318]},
      {"id": 11, "lower": [816, 1396], "upper": [2886, 4234]},
      {"id": 20, "lower": [1000, 1480], "upper": [2970, 4320]},
      {"id": 21, "lower": [0, 0], "upper": [0, 0]},
      {"id": 30, "lower": [1000, 1000], "upper": [2500, 3500]}
    ],
    "paper": [
      {"id": 9, "name": "A4", "sizeId": 1, "imageableId": 3, "marginId": 2},
      {"id": 262, "name": "User Defined1", "sizeId": 10, "imageableId": 11, "marginId": 2}
    ],
    "tray": [
      {"id": 1, "name": "Ranged", "sizeId": 20, "trayArg": 1, "papers": [9, 262]},
      {"id": 2, "name": "Unranged", "sizeId": 21, "trayArg": 2, "papers": [9]}
    ],
    "secondTray": [{"id": 1, "name": "Out", "sizeId": 20, "trayArg": 1}],
    "groupedValues": [{"id": 1, "type": 2, "elements": [1, 2]}],
    "documentOption": [
      {"id": 8, "name": "Paper Size", "selectionMethod": 1, "items": [
        {"name": "A4", "refCategory": 10, "refId": 9, "value": {"type": 2, "value": 9}},
        {"name": "User", "refCategory": 10, "refId": 262, "itemRefId": 30, "value": {"type": 2, "value": 262}}]},
      {"id": 265, "name": "Paper Source", "selectionMethod": 1, "defaultItem": 3, "items": [
        {"name": "Auto", "value": {"type": 3, "value": 0}},
        {"name": "Ranged", "value": {"type": 3, "value": 1}},
        {"name": "Unranged", "value": {"type": 3, "value": 2}}]},
      {"id": 16, "name": "2-Sided", "selectionMethod": 1, "items": [
        {"name": "Off", "value": {"type": 2, "value": 1}},
        {"name": "On", "value": {"type": 2, "value": 2}}]},
      {"id": 270, "name": "Colour", "selectionMethod": 1, "items": [
        {"name": "Auto", "value": {"type": 8, "value": 0}},
        {"name": "Mono", "value": {"type": 8, "value": 2}, "list2": [1]}]},
      {"id": 341, "name": "Probe", "selectionMethod": 1, "items": [
        {"name": "A or B and C", "value": {"type": 8, "value": 1}, "list1": [1]},
        {"name": "A or B? and C", "value": {"type": 8, "value": 2}, "list1": [2]},
        {"name": "Off the end", "value": {"type": 8, "value": 3}, "list1": [3]},
        {"name": "Differs from 1 and 2", "value": {"type": 8, "value": 4}, "list1": [4]},
        {"name": "Two groups", "value": {"type": 8, "value": 5}, "list1": [5]},
        {"name": "Solutions", "value": {"type": 8, "value": 6}, "list1": [6]},
        {"name": "Bit 0x100", "value": {"type": 8, "value": 7}, "list1": [7]},
        {"name": "Bit 0x200", "value": {"type": 8, "value": 8}, "list1": [8]},
        {"name": "Bit 0x4000", "value": {"type": 8, "value": 9}, "list1": [9]},
        {"name": "Kind 0x800", "value": {"type": 8, "value": 10}, "list1": [10]},
        {"name": "Kind 0x400", "value": {"type": 8, "value": 11}, "list1": [11]},
        {"name": "Kind 0xC00", "value": {"type": 8, "value": 12}, "list1": [12]},
        {"name": "Kind 0x1000", "value": {"type": 8, "value": 13}, "list1": [13]},
        {"name": "Operator 7", "value": {"type": 8, "value": 14}, "list1": [14]},
        {"name": "Operator 10", "value": {"type": 8, "value": 15}, "list1": [15]},
        {"name": "Operator 11", "value": {"type": 8, "value": 16}, "list1": [16]},
        {"name": "Operator 9", "value": {"type": 8, "value": 17}, "list1": [17]},
        {"name": "On a stamp setting", "value": {"type": 8, "value": 18}, "list1": [18]},
        {"name": "Margin after an or", "value": {"type": 8, "value": 19}, "list1": [19]},
        {"name": "Byte setting against 256", "value": {"type": 8, "value": 20}, "list1": [20]},
        {"name": "Byte setting against 1", "value": {"type": 8, "value": 21}, "list1": [21]},
        {"name": "Record 22 of id 40", "value": {"type": 8, "value": 22}, "list1": [22]}]},
      {"id": 267, "name": "Binding Edge", "selectionMethod": 1, "items": [
        {"name": "Left", "value": {"type": 3, "value": 0}},
        {"name": "Top", "value": {"type": 3, "value": 1}}]}
    ],
    "deviceConstraint": [
      {"id": 1, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 1}}, "code": 2, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 2},
        {"op": 1, "setting": 270, "value": {"type": 8, "value": 1}},
        {"op": 1, "setting": 7, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 2, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 2}}, "code": 2, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 2},
        {"op": 1, "setting": 270, "value": {"type": 6, "text": "Mono"}},
        {"op": 1, "setting": 7, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 3, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 3}}, "code": 2, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}}]},
      {"id": 4, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 4}}, "code": 2, "conditions": [
        {"op": 2, "setting": 16, "value": {"type": 128, "value": 1}, "link": 3}]},
      {"id": 5, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 5}}, "code": 3, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}},
        {"op": 1, "setting": 7, "value": {"type": 2, "value": 2}, "link": 3},
        {"op": 1, "setting": 270, "value": {"type": 8, "value": 1}},
        {"op": 1, "setting": 7, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 6, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 6}}, "code": 4, "solutions": [
        {"setting": 265, "value": {"type": 3, "value": 32768}},
        {"setting": 262, "value": {"type": 3, "value": 32769}}]},
      {"id": 7, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 7}}, "code": 258, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 8, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 8}}, "code": 514, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 9, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 9}}, "code": 16386, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]},
      {"id": 10, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 10}}, "code": 2050},
      {"id": 11, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 11}}, "code": 1026},
      {"id": 12, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 12}}, "code": 3074},
      {"id": 13, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 13}}, "code": 4098},
      {"id": 14, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 14}}, "code": 2, "conditions": [
        {"op": 7, "setting": 8, "value": {"type": 2, "value": 262}, "link": 3}]},
      {"id": 15, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 15}}, "code": 2, "conditions": [
        {"op": 10, "setting": 8, "value": {"type": 2, "value": 262}, "link": 3}]},
      {"id": 16, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 16}}, "code": 2, "conditions": [
        {"op": 11, "setting": 8, "value": {"type": 2, "value": 262}, "link": 3}]},
      {"id": 17, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 17}}, "code": 2, "conditions": [
        {"op": 9, "setting": 8, "value": {"type": 2, "value": 262}, "link": 3}]},
      {"id": 18, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 18}}, "code": 2, "conditions": [
        {"op": 1, "setting": 1286, "value": {"type": 1, "value": 0}, "link": 3}]},
      {"id": 19, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 19}}, "code": 5, "conditions": [
        {"op": 1, "setting": 8, "value": {"type": 2, "value": 9}, "link": 2},
        {"op": 1, "setting": 267, "value": {"type": 3, "value": 1}, "link": 3}]},
      {"id": 20, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 20}}, "code": 2, "conditions": [
        {"op": 1, "setting": 437, "value": {"type": 3, "value": 256}, "link": 3}]},
      {"id": 21, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 21}}, "code": 2, "conditions": [
        {"op": 1, "setting": 437, "value": {"type": 3, "value": 1}, "link": 3}]},
      {"id": 40, "item": {"op": 1, "setting": 341, "value": {"type": 8, "value": 22}}, "code": 2, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]}
    ],
    "documentConstraint": [
      {"id": 1, "item": {"op": 1, "setting": 270, "value": {"type": 8, "value": 2}}, "code": 2, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 1}, "link": 3}]}
    ]
  }
})json";

// A ConstData freed when it goes.
struct Data {
    // The record is allocated when the object is built, so each Data owns exactly one from the
    // start. Engine calls take the raw pointer as data.d, and the results are read back through
    // the arrow operator.
    ConstData* d = const_AllocConstData();
    Data() = default;
    // Two copies would hold the same pointer and both would free it. Deleting the copy also leaves
    // the type without a move, so a Data stays in the scope that made it and is passed on by
    // reference or as data.d.
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;
    // Runs on each way out of the scope, including the early return of a failed ASSERT, so tests
    // need no cleanup of their own.
    ~Data() { const_FreeConstData(d); }
    ConstData* operator->() const { return d; }
};

// Copies only the first count words, in their stored order, so that a comparison covers length,
// order and content at once. With count 2 and words starting 345, 270 the result is {345, 270},
// whatever the rest of the array holds. A count of 0 gives an empty vector.
template <WORD N> std::vector<WORD> wordsOf(const CnstWordArray<N>& a) {
    return std::vector<WORD>(a.words, a.words + a.count);
}

// A zero-terminated list in global memory as a vector (without the 0), freed.
inline std::vector<WORD> takeList(LPWORD list) {
    std::vector<WORD> v;
    // A null list and a list that holds just the terminator both end as an empty vector; a test
    // that must tell them apart has to look at the pointer before it calls this. The words 345,
    // 270, 0 give {345, 270}.
    for (LPWORD p = list; p != nullptr && *p != 0; ++p)
        v.push_back(*p);
    // The list belongs to this function once it is passed in. The caller's pointer is dead
    // afterwards and must not be read or freed again.
    qdlib_MemFree(list);
    return v;
}

// Holds one open printer with its description, settings record and printer data, all shared by the
// helpers: set changes the state, evaluate and probe judge a value against it, get reads it back.
// State stays from one call to the next within a test, so a loop over cases has to set again
// whatever an earlier case changed. A derived fixture either extends SetUp or replaces it in order
// to open another model.
class EngineTest : public ServicedPrinterTest {
protected:
    void SetUp() override {
        // The base comes first because opening a model adds a printer and opens it, which relies
        // on what the base has set up.
        ServicedPrinterTest::SetUp();
        // A failed ASSERT inside openModel returns from openModel alone. The macro passes the stop
        // on to SetUp, and GoogleTest then skips the test body, which would otherwise run on null
        // pointers.
        ASSERT_NO_FATAL_FAILURE(openModel(kEngineModel, u"KAV Engine", "CNST.DDD"));
    }
    // Each step needs the one before it: the source is compiled to the file, the printer is added
    // with that file as its description, the printer is opened, and its handle opens the
    // description. Call it once per test, since devmode_ is a plain pointer that is overwritten
    // here and TearDown frees only the one it then holds.
    void openModel(const std::string& source, const std::u16string& printer, const std::string& file) {
        compile(source, file);
        addPrinter(printer, kavtest::utf16(file));
        printer_.h = openPrinter(printer, PRINTER_ALL_ACCESS);
        // Stops here so that cddd_Open is not called with a null printer handle.
        ASSERT_NE(printer_.h, nullptr);
        handle_.reset(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
        devmode_ = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
        ASSERT_NE(devmode_, nullptr);
        // The settings kept in the printer data start from zero bytes, so a test of the engine
        // model states each value it depends on and takes none from a default.
        std::memset(&printerData_, 0, sizeof printerData_);
        // Built last because it stores the pointers as they are now. Later calls of set are
        // visible through it, as they write to the same records, but replacing handle_ or devmode_
        // would leave it pointing at freed memory.
        context_ = CnstContext{handle_.get(), devmode_, &printerData_, printer_.h};
    }
    // The installed sample model KAVC3520 instead of the engine's own model; SetUp of a
    // fixture that uses it calls ServicedPrinterTest::SetUp first.
    void openSampleModel() {
        // Nothing is compiled here, as the description file is already in place. The printer data
        // is not cleared either and keeps the zeros of its member initialiser until the caller
        // fills it, as ModelConstraintsTest does with the model's defaults.
        addPrinter(u"KAV C3520", u"KAVC3520.DDD");
        printer_.h = openPrinter(u"KAV C3520", PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_.h, nullptr);
        handle_.reset(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
        devmode_ = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
        ASSERT_NE(devmode_, nullptr);
        context_ = CnstContext{handle_.get(), devmode_, &printerData_, printer_.h};
    }
    // GoogleTest calls this even when SetUp stopped at a failed ASSERT, so the members may be only
    // partly filled.
    void TearDown() override {
        dmDeleteTVKDEVMODE(devmode_);
        // Closed by hand because members are destroyed only after TearDown has returned, when the
        // base has already taken down what the open description may still need.
        handle_.reset();
        ServicedPrinterTest::TearDown();
    }

    // Both records are passed along, so a test names a setting by its id alone and need not know
    // which of the two holds it.
    void set(WORD id, DWORD value) { kavtest::setSettingNumber(id, devmode_, &printerData_, value); }
    // Reads the stored state, which is how a test sees what a solution of the engine has written.
    DWORD get(WORD id) { return kavtest::settingNumber(id, devmode_, &printerData_); }
    void setText(WORD id, const std::u16string& text) {
        kavtest::setSettingText(id, devmode_, &printerData_, text);
    }

    // The ordinary evaluation of a value of a setting, into data.
    WORD evaluate(WORD mode, WORD id, WORD type, LPCVOID value, ConstData* data,
                  std::vector<WORD>* ids = nullptr, const WORD* filter = nullptr, WORD flags = 0) {
        // Stays null when the caller wants no ids. The engine then gets a null pointer in place of
        // the address, and there is no list to free.
        LPWORD list = nullptr;
        // The tested value travels beside the record and is not stored in it by this helper; use
        // set for the settings it is judged against. It is passed as an untyped pointer, so type
        // has to describe what value points to: probe passes a BYTE with type 8.
        const WORD e =
            const_UpdateConstDataX(mode, printer_.h, handle_.get(), devmode_, &printerData_, filter, id, type,
                                   value, data, ids != nullptr ? &list : nullptr, flags);
        // Done whatever the call returned, so the list is freed on an error too. Earlier content
        // of the caller's vector is replaced, not added to.
        if (ids != nullptr)
            *ids = takeList(list);
        // Returned unchecked, so each caller decides how hard a failure is: probe notes it and
        // goes on, while expectCase stops.
        return e;
    }
    // The state of value v of the probe setting 341 in a mode.
    WORD probe(BYTE v, WORD mode = CNST_MODE_NORMAL, std::vector<WORD>* ids = nullptr) {
        // A new record for each probe keeps the matches of an earlier one out of this result.
        Data data;
        // For example, probe(10) selects record 10, whose code 2050 is 0x802: kind 0x800 with
        // action 2. The result is therefore 2 when the record applies and 0 when the value is
        // free.
        const WORD e = evaluate(mode, 341, 8, &v, data.d, ids);
        // An ASSERT would not compile here, because it returns without a value and this function
        // returns a WORD.
        EXPECT_EQ(e, CNST_OK);
        // Detail and matches are copied out before the return, since the record they sit in is
        // freed with data.
        lastDetail_ = data->detail;
        lastMatched_ = wordsOf(data->matchedDevice);
        return data->action;
    }

    PrinterHandle printer_;
    FinfoPtr handle_;
    // Null until a model is open, so that TearDown never passes on an uninitialised pointer after
    // a failed SetUp.
    TVKDEVMODE* devmode_ = nullptr;
    PrinterData printerData_{};
    CnstContext context_{};
    // Describes the latest probe only, as does lastMatched_. Read both before the next probe; a
    // direct call of evaluate leaves them unchanged.
    WORD lastDetail_ = 0;
    std::vector<WORD> lastMatched_;
};

} // namespace cnst_test
