// One change as the property sheets make it: its check, its box and the user's answer,
// and what is written. Boxes are answered through the installed answerer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constraints_fixture.h"
#include "printer_data/stamps.h"
#include "qdlib/qdlib_memory.h"
#include "settings/binding_edge.h"

namespace {

using namespace cnst_test;

// A model with what the checks name: copies with a range, papers of which one drops the
// stamp, the poster settings and the orientation with the edge settings.
const char* kChangeModel = R"json({
  "header": {"title": "Change Test Model", "version": "Ver:1.00.0001", "formatVersion": "0x1600",
             "model": "KAV Change", "base": ""},
  "printerInfo": {"4": 99, "5": 2, "26": "0x0", "30": "SOFTWARE\\KavChangeTest\\",
                  "33": "Software\\KavChangeTest\\"},
  "records": {
    "sizeData": [
      {"id": 1, "lower": [2100, 2970], "upper": [2100, 2970]},
      {"id": 2, "lower": [42, 42], "upper": [42, 42]},
      {"id": 3, "lower": [2016, 2886], "upper": [2016, 2886]},
      {"id": 4, "lower": [1100, 2200], "upper": [1100, 2200]},
      {"id": 5, "lower": [1016, 2116], "upper": [1016, 2116]}
    ],
    "paper": [
      {"id": 9, "name": "A4", "sizeId": 1, "imageableId": 3, "marginId": 2},
      {"id": 307, "name": "Envelope", "sizeId": 4, "imageableId": 5, "marginId": 2}
    ],
    "documentOption": [
      {"id": 7, "name": "Orientation", "selectionMethod": 1, "items": [
        {"name": "Portrait", "value": {"type": 2, "value": 1}},
        {"name": "Landscape", "value": {"type": 2, "value": 2}}]},
      {"id": 8, "name": "Paper Size", "selectionMethod": 1, "items": [
        {"name": "A4", "refCategory": 10, "refId": 9, "value": {"type": 2, "value": 9}},
        {"name": "Envelope", "refCategory": 10, "refId": 307, "value": {"type": 2, "value": 307}, "list1": [1]}]},
      {"id": 12, "name": "Copies", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 2, "value": 1}},
        {"name": "Maximum", "value": {"type": 2, "value": 999}}]},
      {"id": 16, "name": "2-Sided", "selectionMethod": 1, "items": [
        {"name": "Off", "value": {"type": 2, "value": 1}},
        {"name": "On", "value": {"type": 2, "value": 2}}]},
      {"id": 262, "name": "Output Size", "selectionMethod": 1, "items": [
        {"name": "Same as Paper Size", "value": {"type": 2, "value": 267}}]},
      {"id": 263, "name": "Zoom", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 3, "value": 25}},
        {"name": "Maximum", "value": {"type": 3, "value": 400}}]},
      {"id": 460, "name": "Horizontal Offset", "selectionMethod": 4, "items": [
        {"name": "Minimum", "value": {"type": 2, "value": -500}},
        {"name": "Maximum", "value": {"type": 2, "value": 500}}]},
      {"id": 296, "name": "Poster", "selectionMethod": 1, "items": [
        {"name": "1 x 2", "value": {"type": 3, "value": 258}},
        {"name": "2 x 2", "value": {"type": 3, "value": 514}}]},
      {"id": 321, "name": "Page Layout", "selectionMethod": 1, "items": [
        {"name": "Normal", "value": {"type": 8, "value": 0}},
        {"name": "Poster", "value": {"type": 8, "value": 1}}]},
      {"id": 1281, "name": "Zooming", "selectionMethod": 1, "items": [
        {"name": "Off", "value": {"type": 8, "value": 0}},
        {"name": "On", "value": {"type": 8, "value": 1}}]}
    ],
    "deviceConstraint": [
      {"id": 1, "item": {"op": 1, "setting": 8, "value": {"type": 2, "value": 307}}, "code": 3, "conditions": [
        {"op": 1, "setting": 16, "value": {"type": 2, "value": 2}, "link": 3}]}
    ]
  }
})json";

// The boxes shown while it lives, each answered by `answer`.
struct Boxes {
    // The text is copied into a string of its own, so a test can compare it after the call that
    // showed the box has returned.
    struct Box {
        std::u16string text;
        UINT type;
    };
    std::vector<Box> shown;
    // Read anew at each box, so a test can set it at any time before the call that asks. The
    // default stands for a user who agrees.
    int answer = IDOK;
    // The lambda captures nothing and so converts to a plain function pointer; the object reaches
    // it as the context argument instead.
    Boxes() {
        KavPlat_SetMessageBoxAnswerer(
            [](HWND, LPCWSTR text, LPCWSTR, UINT type, void* context) -> int {
                auto* self = static_cast<Boxes*>(context);
                // A null text is kept as an empty string, because building a u16string from a null
                // pointer is undefined.
                self->shown.push_back({text ? text : u"", type});
                return self->answer;
            },
            this);
    }
    // The installed context is this object's address. A copy would record nothing, and its
    // destructor would take the answerer away from the original.
    Boxes(const Boxes&) = delete;
    Boxes& operator=(const Boxes&) = delete;
    // Uninstalls the answerer before the address it was given dies. It does not restore an earlier
    // one, so the lives of two Boxes must not overlap; the tests therefore make one per pass of a
    // loop.
    ~Boxes() { KavPlat_SetMessageBoxAnswerer(nullptr, nullptr); }
};

class CheckedChangeTest : public EngineTest {
protected:
    // Opens kChangeModel on top of the serviced printer and then gives a start value to the
    // settings that the checks read or name in their boxes. Tests change only what differs from
    // this state.
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        // A fatal failure inside a helper only leaves that helper; the wrapper makes SetUp stop
        // too, so no setting is written without a model.
        ASSERT_NO_FATAL_FAILURE(openModel(kChangeModel, u"KAV Change", "CHANGE.DDD"));
        set(7, 1);
        set(8, 9);
        set(12, 1);
        set(16, 1);
        set(262, 267);
        set(263, 100);
        set(296, 258);
        set(321, 0);
        set(1281, 0);
        setText(297, u"");
    }

    // The change through the check, with the state that the caller computes first; the
    // action is replaced when `action` is not ~0.
    WORD change(WORD id, DWORD value, std::vector<WORD>* ids = nullptr, WORD action = 0xFFFF) {
        // The type comes from the setting as it is now, and the same type goes to the evaluation
        // and to the check, so both read the slot alike.
        const kavtest::SettingRead current = kavtest::readSetting(id, devmode_, &printerData_);
        DDMSLOT slot = value;
        Data data;
        // EXPECT and not ASSERT, because the fatal macros return without a value and this function
        // returns a WORD.
        EXPECT_EQ(evaluate(CNST_MODE_NORMAL, id, current.type, &slot, data.d), CNST_OK);
        // The parameter is a WORD, so ~0 arrives as 0xFFFF. The replacement must come after
        // evaluate has filled the state and before the check reads it.
        if (action != 0xFFFF)
            data->action = action;
        LPWORD list = nullptr;
        const WORD r = const_CheckCnst_CnfmMsg_SetDev(owner_, printer_.h, 0, handle_.get(), devmode_,
                                                      &printerData_, id, current.type, &slot, &list, data.d);
        if (ids != nullptr)
            *ids = takeList(list);
        else
            takeList(list);
        // In these tests 4 means that the change was written and 3 that the old value stays.
        return r;
    }

    // Tops the store up to `total` and does not add `total` stamps: the loop starts at the number
    // already stored. Calls with 31 and then 32 therefore add just one stamp the second time.
    void storeStamps(DWORD total) {
        DWORD count = 0;
        ASSERT_EQ(qdStamp_GetEntryNum(printer_.h, &count, handle_.get()), 1);
        for (; count < total; ++count) {
            StampInfo s{};
            // The number comes from the fixture and not from the loop, so names stay distinct over
            // several calls.
            const std::u16string name = u"Stamp " + kavtest::utf16(std::to_string(next_++));
            // Only the characters are copied. The terminator is there because `s` was zero-filled,
            // so the name must stay shorter than both arrays.
            std::copy(name.begin(), name.end(), s.name);
            std::copy(name.begin(), name.end(), s.text);
            ASSERT_EQ(qdStamp_Registration(printer_.h, &s, handle_.get()), 1) << count;
        }
    }

    // Merely a value that is not null, since a null owner makes the check fail. No window is
    // created for it; the answerer replies in place of a real box.
    const HWND owner_ = reinterpret_cast<HWND>(0x51);
    int next_ = 0;
};

// The rows run in order on one record, so later ones build on earlier ones: setting 12 becomes 5,
// then 6, the change to 7 is cancelled, and 6 is then refused as the current value. Settings 309
// and 385 are not in kChangeModel; their limits are shown in whole units while values count
// tenths, so 50 is 5 and passes where 45 is 4.5 and fails.
TEST_F(CheckedChangeTest, RangesOfTheFixedTableAndOfTheDescription) {
    struct Case {
        WORD id;
        // Negative values are written as their 32-bit pattern. For setting 460 the low end must be
        // read as signed: as an unsigned 16-bit number -500 would be 65036, above the high end of
        // 500, and no value would fit.
        DWORD value;
        WORD action; // of the state, ~0 as evaluated
        int user;
        WORD result;
        const char16_t* box; // nullptr: no box
    } cases[] = {
        {309, 900, 0xFFFF, IDOK, 4, nullptr},
        {309, DWORD(-900), 0xFFFF, IDOK, 4, nullptr},
        {309, 901, 0xFFFF, IDOK, 3, u"Print position must lie between -90 and 90."},
        {385, 45, 0xFFFF, IDOK, 3, u"Value must lie between 5 and 24."},
        {385, 50, 0xFFFF, IDOK, 4, nullptr},
        {12, 1000, 0xFFFF, IDOK, 3, u"Copies must lie between 1 and 999."},
        {12, 5, 0xFFFF, IDOK, 4, nullptr},
        {12, 6, CNST_ACTION_WARNING, IDOK, 4,
         u"Copies \"6\" does not go with these settings:\nThese settings will be changed:\nChange them?"},
        {12, 7, CNST_ACTION_WARNING, IDCANCEL, 3, nullptr},
        {12, 6, 0xFFFF, IDOK, 3, nullptr}, // the current value
        // A range whose ends are signed 16-bit items keeps their sign.
        {460, DWORD(-500), 0xFFFF, IDOK, 4, nullptr},
        {460, DWORD(-501), 0xFFFF, IDOK, 3, u"Horizontal Offset must lie between -500 and 500."},
        {460, 501, 0xFFFF, IDOK, 3, u"Horizontal Offset must lie between -500 and 500."},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so `shown` holds the boxes of this change alone.
        Boxes boxes;
        boxes.answer = c.user;
        std::vector<WORD> ids;
        EXPECT_EQ(change(c.id, c.value, &ids, c.action), c.result) << c.id << " at " << int(c.value);
        // A written change lists its own id and nothing else here; a refused one gives an empty
        // list.
        EXPECT_EQ(ids, c.result == 4 ? std::vector<WORD>{c.id} : std::vector<WORD>{});
        if (c.box != nullptr) {
            ASSERT_EQ(boxes.shown.size(), 1u) << c.id << " at " << int(c.value);
            EXPECT_EQ(boxes.shown[0].text, c.box);
        } else if (c.action == 0xFFFF) {
            // Reached only by rows that keep the evaluated action. The cancelled warning row has
            // no text to compare and is judged by its result and its empty list.
            EXPECT_TRUE(boxes.shown.empty()) << c.id << " at " << int(c.value);
        }
    }
    // Neither the refused 1000 nor the cancelled 7 may have replaced the 6, and the refused 901
    // may not have replaced -900.
    EXPECT_EQ(get(12), 6u);
    EXPECT_EQ(get(309), DWORD(-900));
}

// Each case asks for the value that was just set. Setting 13 stands for the ordinary case, where
// nothing is written and the result is 3; 266 and 263 are written again and listed, without a box.
TEST_F(CheckedChangeTest, CurrentValueIsWrittenAgainOnlyForTheOutputTrayAndTheZoom) {
    set(13, 2);
    set(266, 3);
    set(263, 100);
    struct Case {
        WORD id;
        DWORD value;
        WORD result;
    } cases[] = {{13, 2, 3}, {266, 3, 4}, {263, 100, 4}};
    for (const Case& c : cases) {
        Boxes boxes;
        std::vector<WORD> ids;
        EXPECT_EQ(change(c.id, c.value, &ids), c.result) << c.id;
        EXPECT_EQ(ids, c.result == 4 ? std::vector<WORD>{c.id} : std::vector<WORD>{}) << c.id;
        EXPECT_TRUE(boxes.shown.empty()) << c.id;
    }
}

TEST_F(CheckedChangeTest, NewStampButtonAndStampLimit) {
    // The order matters, because storeStamps can only add: 31 leaves room for one more stamp, 32
    // is the limit.
    for (DWORD stored : {31u, 32u}) {
        ASSERT_NO_FATAL_FAILURE(storeStamps(stored));
        Boxes boxes;
        Data data;
        LPWORD list = nullptr;
        // The button's id comes with type 0 and a null slot, as there is no value to set. With
        // room left the answer is 3, at the limit it is 10 after a box.
        EXPECT_EQ(const_CheckCnst_CnfmMsg_SetDev(owner_, printer_.h, 0, handle_.get(), devmode_,
                                                 &printerData_, 36865, 0, nullptr, &list, data.d),
                  stored == 31 ? 3 : 10);
        // No setting changes in either case, so there is no list to take over.
        EXPECT_EQ(list, nullptr);
        if (stored == 31) {
            EXPECT_TRUE(boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].type, UINT(MB_ICONEXCLAMATION | MB_OK));
        EXPECT_EQ(boxes.shown[0].text,
                  u"No more stamps can be stored. Delete a stamp before you make a new one.");
    }
}

TEST_F(CheckedChangeTest, PaperThatDropsTheStampEmptiesItOnOk) {
    set(16, 2);
    // Cancel has to come first. After OK the paper is already 307, and asking for it again would
    // not be a change.
    for (int user : {IDCANCEL, IDOK}) {
        // Both texts are filled on each pass. The box names the stamp by text 297 alone, yet OK
        // must empty 299 as well.
        setText(297, u"Confidential");
        setText(299, u"CONFIDENTIAL");
        Boxes boxes;
        boxes.answer = user;
        std::vector<WORD> ids;
        EXPECT_EQ(change(8, 307, &ids), user == IDOK ? 4 : 3);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].type, UINT(MB_OKCANCEL | MB_ICONINFORMATION));
        // The first part lists the settings that clash with their present values, the second what
        // they will become. The 2-Sided line is there because the model's constraint on paper 307
        // needs setting 16 to be 2.
        EXPECT_EQ(boxes.shown[0].text,
                  u"Paper Size \"Envelope\" does not go with these settings:\n2-Sided: On\n"
                  u"Stamp: Confidential\nThese settings will be changed:\nStamp: None\n"
                  u"Change them?");
        // After Cancel neither the paper nor the stamp may have changed: the answer is awaited
        // before anything is written.
        if (user == IDCANCEL) {
            EXPECT_EQ(get(8), 9u);
            EXPECT_EQ(kavtest::settingText(297, devmode_, &printerData_), u"Confidential");
            continue;
        }
        // The setting that was asked for comes first, followed by those changed because of it.
        EXPECT_EQ(ids, (std::vector<WORD>{8, 297, 299}));
        EXPECT_EQ(get(8), 307u);
        EXPECT_EQ(kavtest::settingText(297, devmode_, &printerData_), u"");
        EXPECT_EQ(kavtest::settingText(299, devmode_, &printerData_), u"");
    }
}

TEST_F(CheckedChangeTest, OrientationRewritesTheDevicePositions) {
    // The device positions first: writing one brings its edge value along.
    for (WORD id : {267, 320, 341})
        set(id, 0);
    set(295, 1);
    set(325, 1);
    set(326, 0x0101);
    set(344, 0x0101);
    Boxes boxes;
    std::vector<WORD> ids;
    EXPECT_EQ(change(7, 2, &ids), 4);
    // The three positions are rewritten as well, but only the orientation is reported.
    EXPECT_EQ(ids, std::vector<WORD>{7});
    EXPECT_TRUE(boxes.shown.empty());
    // The new orientation with each edge value.
    const TransEdgeInfo marginInfo{2, 1, 0, 1}, edgeInfo{2, 1, 0, 0x0101};
    // The expected positions are computed with the translation functions and not written as
    // numbers; the first field, 2, is the new orientation.
    WORD margin = 0, staple = 0, punch = 0;
    ASSERT_EQ(TransEdge_TranslateOtherToMargin(&marginInfo, &margin), TRANSEDGE_OK);
    ASSERT_EQ(TransEdge_TranslateOtherToPos(320, &edgeInfo, &staple), TRANSEDGE_OK);
    ASSERT_EQ(TransEdge_TranslateOtherToPos(341, &edgeInfo, &punch), TRANSEDGE_OK);
    // Zero is what the loop at the top wrote to all three positions. If a translation gave zero,
    // the comparisons below would also pass without any rewriting.
    EXPECT_NE(margin, 0);
    EXPECT_NE(staple, 0);
    EXPECT_NE(punch, 0);
    EXPECT_EQ(get(267), margin);
    EXPECT_EQ(get(320), staple);
    EXPECT_EQ(get(341), punch);
    EXPECT_EQ(get(7), 2u);
}

// A4 on A4 with the poster layout and the zoom on: the division chosen decides.
TEST_F(CheckedChangeTest, PosterProblemsAreToldAndTheChangeGoesAhead) {
    set(321, 1);
    set(1281, 1);
    struct Case {
        DWORD zoom;
        const char16_t* box;
    } cases[] = {
        {250,
         u"With Poster \"2 x 2\" the poster cannot be printed as set:\nPaper Size: A4\nOutput Size: Same as "
         u"Paper Size\nZooming: On\nZoom: 250\n"},
        {100,
         u"With Poster \"2 x 2\" the poster has too many pages:\nPaper Size: A4\nOutput Size: Same as Paper "
         u"Size\nZooming: On\nZoom: 100\n"},
        {150, nullptr},
    };
    // The poster goes back to 1 x 2 (258) on each pass, since the previous one left 514 and an
    // unchanged value would not be written. Only the zoom then decides between the two problems
    // and none.
    for (const Case& c : cases) {
        set(296, 258);
        set(263, c.zoom);
        Boxes boxes;
        // The result is 4 even with a box: it has just an OK button and informs, so the value is
        // written either way.
        EXPECT_EQ(change(296, 514), 4) << c.zoom;
        EXPECT_EQ(get(296), 514u);
        if (c.box == nullptr) {
            EXPECT_TRUE(boxes.shown.empty());
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u) << c.zoom;
        EXPECT_EQ(boxes.shown[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(boxes.shown[0].text, c.box);
    }
}

// The same problems found in a record as it stands, told without a change.
TEST_F(CheckedChangeTest, PosterCheckOfARecord) {
    set(321, 1);
    set(1281, 1);
    set(296, 514);
    struct Case {
        DWORD zoom;
        // 11 comes with a text about the problem, 12 without one.
        WORD result;
        const char16_t* text;
    } cases[] = {
        {250, 11,
         u"The poster cannot be printed as set:\nPaper Size: A4\nOutput Size: Same as Paper Size\n"
         u"Poster: 2 x 2\nZooming: On\nZoom: 250\n"},
        {100, 11,
         u"The poster has too many pages:\nPaper Size: A4\nOutput Size: Same as Paper Size\n"
         u"Poster: 2 x 2\nZooming: On\nZoom: 100\n"},
        {150, 12, nullptr},
    };
    const WORD mm[2] = {0, 0};
    for (const Case& c : cases) {
        set(263, c.zoom);
        // The problem is handed back as text instead of being shown, so no answerer is installed.
        // Here the poster has a line of its own, where the box for a change names it in the
        // opening sentence.
        LPWSTR text = nullptr;
        EXPECT_EQ(const_CheckDEVMODE_POSTER(resource_get_hInstance(), printer_.h, handle_.get(), devmode_,
                                            &printerData_, mm, &text),
                  c.result)
            << c.zoom;
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        // The block has a fixed size of 512 characters, whatever the length of the text.
        EXPECT_EQ(qdlib_MemSize(text), 512 * sizeof(char16_t));
        EXPECT_EQ(std::u16string(text), c.text);
        // The text belongs to the caller and must be released with the allocator it came from.
        qdlib_MemFree(text);
    }
}

TEST_F(CheckedChangeTest, MissingArgumentsFail) {
    Data data;
    LPWORD list = nullptr;
    // Differs from the stored orientation, 1, so the last check would notice a write made in spite
    // of the missing argument.
    const DDMSLOT v = 2;
    EXPECT_EQ(const_CheckCnst_CnfmMsg_SetDev(nullptr, printer_.h, 0, handle_.get(), devmode_, &printerData_,
                                             7, 2, &v, &list, data.d),
              1);
    EXPECT_EQ(const_CheckCnst_CnfmMsg_SetDev(owner_, printer_.h, 0, handle_.get(), devmode_, &printerData_, 7,
                                             2, &v, nullptr, data.d),
              1);
    EXPECT_EQ(get(7), 1u);
}

} // namespace
