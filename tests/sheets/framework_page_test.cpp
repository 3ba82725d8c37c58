// A page of the sheets at work: one setting change through the constraints engine, the
// redisplay after it, the dispatch of messages to rows, the dimming of a page without
// permission, and the per-page tables behind the rows.
#include <gtest/gtest.h>

#include <fstream>

#include "ddd/preconfig.h"
#include "framework/ui_helpers.h"
#include "helpers/ui_units.h"
#include "framework_fixture.h"

namespace {

using namespace framework_test;

// Reads the record behind the page, not a row's own data, so a check with it sees what was really
// stored.
DWORD currentNumber(uiLParamTbl* table, WORD id) {
    return kavtest::settingNumber(id, table->current.devmode, table->current.printerData);
}

// Each case asks the probe row, which shows 341, for a new number, while the case fixes setting 16
// beforehand. The answer depends on both: asking for 3 with 16 at 1 goes through with a solution,
// whereas asking for 2 with 16 at 2 brings up a box, and Cancel there refuses the change.
TEST_F(FrameworkTest, OneChangeAndItsAnswers) {
    openChildDialog();
    ASSERT_NE(page_, nullptr);
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, nullptr, kTestDlgNo, WM_COMMAND, UI_WIND_CHILD_DLG);
    const UiIdTbl* probe = row(kProbe);

    struct Case {
        const char* what;
        DWORD duplex; // setting 16 before the change
        // The number asked of setting 341, which stands at 1 when the change is made. That is why
        // a value of 1 is the case of no change.
        DDMSLOT value;
        bool busy;
        int answer; // of the box
        int result;
        bool box;
        std::vector<WORD> changed; // 0: the record is byte-identical afterwards
    } cases[] = {
        {"busy", 1, 3, true, IDOK, UI_SET_NOT_SET, false, {}},
        {"the value already set", 1, 1, false, IDOK, UI_SET_SAME, false, {}},
        {"not one of the items", 1, 9, false, IDOK, UI_SET_ERROR, false, {}},
        {"refused in the box", 2, 2, false, IDCANCEL, UI_SET_NOT_SET, true, {}},
        {"set with its solution", 1, 3, false, IDOK, UI_SET_DONE, false, {341, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings are put back for each case, so no case depends on what an earlier one
        // stored.
        kavtest::setSettingNumber(16, table_->current.devmode, table_->current.printerData, c.duplex);
        kavtest::setSettingNumber(341, table_->current.devmode, table_->current.printerData, 1);
        // The two writes above go straight into the record and past the row, so the row's data is
        // renewed from the record before the change is tried.
        uiTabDmDataRenewalData(&info, uiGetNowDmData(page_, probe));
        data_.busy = c.busy ? 1 : 0;
        // Taken after the preparation and just before the call, so a difference afterwards can
        // come from the call alone.
        const std::vector<BYTE> before = record();
        Boxes boxes;
        boxes.answer = c.answer;
        LPWORD ids = nullptr;
        DDMSLOT value = c.value;
        EXPECT_EQ(uiSetRightData(&info, nullptr, uiGetNowDmData(page_, probe), nullptr, &value, &ids),
                  c.result);
        EXPECT_EQ(boxes.shown.size(), c.box ? 1u : 0u);
        std::vector<WORD> changed;
        // The id list ends with a 0, and the pointer stays null when no list was made. The list
        // belongs to the caller, who frees it.
        for (LPWORD id = ids; id != nullptr && *id != 0; ++id)
            changed.push_back(*id);
        qdlib_MemFree(ids);
        // Checks that the expected ids are in the list, but not their order, nor that the list
        // holds no others.
        for (WORD id : c.changed)
            EXPECT_NE(std::find(changed.begin(), changed.end(), id), changed.end()) << id;
        if (c.changed.empty()) {
            EXPECT_EQ(record(), before);
        }
        // The busy flag is the caller's while busy, else clear after every answer.
        EXPECT_EQ(data_.busy, c.busy ? 1u : 0u);
        // Clears the flag left by the busy case; otherwise the next case would be refused for
        // being busy rather than for its own reason.
        data_.busy = 0;
    }
    // What the last case left behind. 341 has the 3 that was asked for, and 16 went from 1 to 2
    // although nobody asked for it: that second change is the solution.
    EXPECT_EQ(currentNumber(table_, 341), 3u);
    EXPECT_EQ(currentNumber(table_, 16), 2u);
}

TEST_F(FrameworkTest, AnEnforcedSettingIsNotSetWhateverTheValue) {
    const std::string path = host(u"C:\\sheet.cfg");
    // The stream is a temporary, so it is closed and its text written out at the end of this
    // statement, before the file is opened as a configuration below.
    std::ofstream(path) << "[default]\nColorMode.enforced=gray\n";
    // The handle owns its configuration, so the one it has is closed before its place is taken.
    // The new one must be in place before the dialog opens and the engine is asked.
    PreConfig_CloseFileEx(handle_->preConfig);
    handle_->preConfig = PreConfig_OpenFileEx(u"KAV Sheet", u"C:\\sheet.cfg");
    ASSERT_NE(handle_->preConfig, nullptr);
    openChildDialog();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, nullptr, kTestDlgNo, WM_COMMAND, UI_WIND_CHILD_DLG);
    // Two different values, so at least one of them differs from the number the setting has. A
    // refusal of both cannot be explained by there being nothing to change.
    for (DDMSLOT value : {DDMSLOT(0), DDMSLOT(2)}) {
        // No row of the page shows 270, so its data is made by hand, afresh for each value.
        uiDmData dm{270, 8, 1, 1};
        LPWORD ids = nullptr;
        EXPECT_EQ(uiSetRightData(&info, nullptr, &dm, nullptr, &value, &ids), UI_SET_NOT_SET) << value;
        EXPECT_EQ(ids, nullptr);
        EXPECT_EQ(data_.busy, 0u);
    }
}

TEST_F(FrameworkTest, AChangeRedisplaysThePageOnce) {
    openRootPage();
    ASSERT_NE(page_, nullptr);
    // A marker text in each label: a label that is written again loses it, and one left alone
    // keeps it.
    for (int label : {kProbeLabel, kCopiesLabel, kDuplexLabel})
        SetDlgItemTextW(page_, label, u"x");
    // Opening the page may already have logged and counted, so the log and the counter start from
    // nothing right before the command.
    log_.lines.clear();
    log_.nextProbe = 3;
    g_changed = 0;
    // SendMessageW returns when the page has dealt with the command, so the log can be read at
    // once without pumping messages.
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(kProbe, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(page_, kProbe)));
    EXPECT_EQ(log_.lastResult, UI_SET_DONE);
    EXPECT_EQ(g_changed, 1);
    // The row that changed hears the command, then every row the redisplay with the
    // changed ids.
    ASSERT_EQ(log_.lines.size(), 1 + sizeof kTestRows / sizeof kTestRows[0]);
    EXPECT_EQ(log_.lines[0], "1001 command");
    // The ids are cut from the first redisplay line and then expected word for word in the line of
    // each row, which shows that all the rows were told of the same changes.
    const std::string ids = log_.lines[1].substr(std::string("1001 redisplay").size());
    EXPECT_NE(ids.find(" 341"), std::string::npos);
    EXPECT_NE(ids.find(" 16"), std::string::npos);
    for (size_t i = 0; i < sizeof kTestRows / sizeof kTestRows[0]; ++i)
        EXPECT_EQ(log_.lines[1 + i], std::to_string(kTestRows[i].controlId) + " redisplay" + ids);
    // Only the labels of changed settings are written again.
    EXPECT_NE(textOf(kProbeLabel).find(u"Probe"), std::u16string::npos);
    EXPECT_NE(textOf(kDuplexLabel).find(u"2-Sided"), std::u16string::npos);
    // Copies shows setting 12, which is not among the changed ids, so its label still has the
    // marker.
    EXPECT_EQ(textOf(kCopiesLabel), u"x");

    // A change that is refused redisplays nothing.
    log_.lines.clear();
    // Asks for 3 a second time. The record holds 3 since the first command, so the answer is that
    // the value is the same, and the log ends after the command line.
    log_.nextProbe = 3;
    SendMessageW(page_, WM_COMMAND, MAKEWPARAM(kProbe, CBN_SELCHANGE), 0);
    EXPECT_EQ(log_.lastResult, UI_SET_SAME);
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"1001 command"}));
    EXPECT_EQ(g_changed, 1);
}

TEST_F(FrameworkTest, ARowOfTwoSettingsShowsTheSecondWhenTheFirstIsHidden) {
    openChildDialog();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, nullptr, kTestDlgNo, UI_MSG_UPDATE, UI_WIND_CHILD_DLG);
    // With nothing hidden the row shows the first of its two settings, 341.
    EXPECT_EQ(uiTab_GetNowFuncID(page_, row(kBoth)), 341);
    // Hiding goes by setting and page, not by row. The call after it goes through the rows and
    // moves those whose shown setting is now hidden, so it has to come second.
    ASSERT_TRUE(uiTabSetFuncConstAction(page_, 341, CNST_ACTION_HIDE));
    uiTabDspTblPosChange(&info, kTestRows, sizeof kTestRows / sizeof kTestRows[0]);
    EXPECT_EQ(uiTab_GetNowFuncID(page_, row(kBoth)), 16);
    // A row of one setting shows it whatever its state.
    EXPECT_EQ(uiTab_GetNowFuncID(page_, row(kProbe)), 341);
}

TEST_F(FrameworkTest, TheWholeRecordCheckRunsOnceAndShowsItsTextsWhenTheDialogIsUp) {
    // Cleared before the dialog is opened, because the check runs during the opening. Finding 1
    // right after it shows that no further call is needed.
    data_.allConstCheckDone = 0;
    openChildDialog();
    EXPECT_EQ(data_.allConstCheckDone, 1u);
    // Empties the queue of whatever the opening posted, so that the count of 1 further down stands
    // for the message posted by the test itself.
    KavUi_PumpPosted();

    // The texts of the check, shown by the posted message in order, then gone.
    auto copy = [](const char16_t* text) {
        // The length leaves out the terminating null, so one is added for it: u"First" takes 6
        // characters.
        const size_t n = std::char_traits<char16_t>::length(text) + 1;
        auto* block = static_cast<LPWSTR>(qdlib_MemAlloc(n * sizeof(WCHAR)));
        std::memcpy(block, text, n * sizeof(WCHAR));
        return block;
    };
    // The block and both texts come from the library's allocator because the page takes them over.
    // Once the message has been handled the pointer in the sheet's data is null, and the test
    // frees nothing.
    data_.constCheckTexts = static_cast<uiAllConstCheckTexts*>(qdlib_MemAlloc(sizeof(uiAllConstCheckTexts)));
    data_.constCheckTexts->first = copy(u"First");
    data_.constCheckTexts->second = copy(u"Second");
    PostMessageW(page_, UI_MSG_CONST_MSG, 0, 0);
    {
        Boxes boxes;
        EXPECT_EQ(KavUi_PumpPosted(), 1);
        EXPECT_EQ(boxes.shown, (std::vector<std::u16string>{u"First", u"Second"}));
    }
    EXPECT_EQ(data_.constCheckTexts, nullptr);

    // A second dialog of the sheet does not check again.
    uiLParamTbl* second = uiLParamMakeLParamTbl(page_, &data_, &table_->current, nullptr);
    HWND other = CreateDialogIndirectParamW(nullptr, pageTemplate_->get(), nullptr,
                                            testPage<UI_WIND_CHILD_DLG>, reinterpret_cast<LPARAM>(second));
    ASSERT_NE(other, nullptr);
    // Nothing was waiting in the queue, so the second dialog did not post the message for the
    // texts again.
    EXPECT_EQ(KavUi_PumpPosted(), 0);
    EXPECT_EQ(data_.constCheckTexts, nullptr);
    uiMsgInfo info{};
    uiInitMsgInfo(&info, other, nullptr, kTestDlgNo, 0, UI_WIND_CHILD_DLG);
    // Taken down in the reverse order of its making: first the tables that are looked up by the
    // window, then the window, then the parameter table it was created with.
    uiTabFreeAllDataTbl(&info, kTestRows, sizeof kTestRows / sizeof kTestRows[0]);
    DestroyWindow(other);
    uiLParamDeleteLParamTbl(&second);
}

TEST_F(FrameworkTest, TheEngineFindsTheSheetBehindAPage) {
    openChildDialog();
    EXPECT_TRUE(uiSheet_HasLookup());
    // Starts at 7 so that the zeros checked below must have been written by the call.
    WORD pair[2] = {7, 7};
    EXPECT_TRUE(uiSheet_GetPaperSizeUnit(page_, pair));
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
    // The edit row of the shown dialog that shows a setting; none for the others.
    DWORD decimals = 7;
    WORD flags = 7;
    EXPECT_TRUE(uiSheet_FindEditControl(page_, 12, TRUE, &decimals, &flags));
    EXPECT_EQ(decimals, 0u);
    EXPECT_EQ(flags, 0);
    EXPECT_TRUE(uiSheet_FindEditControl(page_, 12, FALSE, &decimals, &flags));
    // 16 is shown by rows of the page, but not by an edit control, so there is no edit row to
    // find.
    EXPECT_FALSE(uiSheet_FindEditControl(page_, 16, TRUE, &decimals, &flags));
}

// Finding a slot and having a handler are two separate answers. TCN_SELCHANGE has slot 7, yet a
// child dialog has no handler there, so the call returns TRUE with a null handler. A caller must
// test the pointer as well as the result.
TEST_F(FrameworkTest, MessagesFindTheirSlotAndRow) {
    struct Case {
        UINT message;
        UINT code; // WM_NOTIFY
        BOOL found;
        int slot;
        bool handled; // the slot has a handler for a child dialog
    } cases[] = {
        {WM_COMMAND, 0, TRUE, 0, true},
        {WM_NOTIFY, PSN_APPLY, TRUE, 5, true},
        {WM_NOTIFY, PSN_QUERYCANCEL, FALSE, -1, false},
        {WM_NOTIFY, TCN_SELCHANGE, TRUE, 7, false},
        {0x0113, 0, FALSE, -1, false}, // a timer
        {WM_ERASEBKGND, 0, TRUE, 14, false},
        {512, 0, TRUE, 19, false}, // mouse move
        {WM_DESTROY, 0, TRUE, 20, false},
        {UI_MSG_CONST_MSG, 0, TRUE, 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The notification code is reached through lParam, so the header is passed in each case;
        // its code has a meaning for WM_NOTIFY alone.
        NMHDR header{nullptr, 0, c.code};
        uiMsgFncPtr handler = nullptr;
        // Starts at 0, so the -1 expected for an unknown message has to be written by the call
        // even though it returns FALSE.
        int slot = 0;
        EXPECT_EQ(uiMsg_GetMsgFncTemplete(c.message, 0, reinterpret_cast<LPARAM>(&header), UI_WIND_CHILD_DLG,
                                          &handler, &slot),
                  c.found);
        EXPECT_EQ(slot, c.slot);
        EXPECT_EQ(handler != nullptr, c.handled);
    }
    // Help is closed at WM_DESTROY of root tabs only; no other kind is served.
    EXPECT_NE(FncTbl_Root[20], nullptr);
    EXPECT_EQ(FncTbl_ChildTab[20], nullptr);
    uiMsgFncPtr handler = nullptr;
    int slot = 0;
    // A window kind other than the root and child ones has no table to look in, so even
    // WM_COMMAND, which has slot 0, is not found.
    EXPECT_FALSE(uiMsg_GetMsgFncTemplete(WM_COMMAND, 0, 0, 2, &handler, &slot));
    uiMsgFncPtr own = uiMsg_SndMsgAllControl;
    // A page's own handler takes the place of the common one for a slot. Slot 24 is the highest
    // one seen in the cases above, and 25 is refused.
    EXPECT_TRUE(uiMsg_ReplaceMsgFnc(own, 0, &handler, 0));
    EXPECT_EQ(handler, own);
    EXPECT_FALSE(uiMsg_ReplaceMsgFnc(own, 25, &handler, 25));

    openChildDialog();
    // The OK button of a dialog whose rows lack it reaches the common OK row.
    const UiIdTbl* ok = local_GetTargetIdTbl(page_, WM_COMMAND, MAKEWPARAM(UI_ID_OK, BN_CLICKED), 0,
                                             kTestRows, sizeof kTestRows / sizeof kTestRows[0]);
    ASSERT_NE(ok, nullptr);
    // Compared by address: the answer points into the common button table itself, not to a copy of
    // its row.
    EXPECT_EQ(ok, &UiIdTblComButton[0]);
    // An id that is neither in the rows passed nor in the common ones gives null, so a caller has
    // to be ready for a message without a row.
    EXPECT_EQ(local_GetTargetIdTbl(page_, WM_COMMAND, 4242, 0, kTestRows, 1), nullptr);
    // A scroll message finds its row by the control's window.
    EXPECT_EQ(local_GetTargetIdTbl(page_, WM_VSCROLL, 0, reinterpret_cast<LPARAM>(GetDlgItem(page_, kCopies)),
                                   kTestRows, sizeof kTestRows / sizeof kTestRows[0]),
              row(kCopies));
    // The dialog answers its number.
    DWORD number = 0;
    // The number comes back through the pointer in lParam, not as the result of SendMessageW.
    SendMessageW(page_, UI_MSG_GET_DLGNO, 0, reinterpret_cast<LPARAM>(&number));
    EXPECT_EQ(number, DWORD(kTestDlgNo));
}

TEST_F(FrameworkTest, APageWithoutPermissionIsDimmed) {
    // Has to be set before the page opens, as the controls are dimmed on the way up and the test
    // sends nothing afterwards.
    data_.permission = 0;
    openRootPage();
    ASSERT_NE(page_, nullptr);
    struct Case {
        int id;
        bool enabled;
    } cases[] = {
        {kAdminButton, true},                     // administrator word bit 0
        {kPlainButton, false},  {kDimmed, false}, // in the dim-out list
        {UI_ID_OK, true},                         // the common rows: OK stays, Default goes
        {UI_ID_DEFAULT, false},
    };
    for (const Case& c : cases) {
        HWND control = GetDlgItem(page_, c.id);
        EXPECT_EQ(IsWindowEnabled(control) != FALSE, c.enabled) << c.id;
        // Without permission a control is greyed but keeps its place; none of these is hidden.
        EXPECT_TRUE(IsWindowVisible(control)) << c.id;
    }
}

// The entry for a setting is counted by its users, and a user is a row of a page, not the page.
// Two rows show 341, so one page counts 2 and two pages count 4. Freeing one page's tables takes
// off 2, and the entry goes with the last user.
TEST_F(FrameworkTest, PagesShareTheSelectInformationOfASetting) {
    openChildDialog();
    HWND first = page_;
    uiSelInfoTbl* shared = uiTabGetUiSelInfoTblPtr(first, 341);
    ASSERT_NE(shared, nullptr);
    // Two rows of the page show 341.
    EXPECT_EQ(shared->users, 2u);

    // A second page over its own table of the same sheet.
    uiLParamTbl* second = uiLParamMakeLParamTbl(first, &data_, &table_->current, nullptr);
    ASSERT_NE(second, nullptr);
    HWND other = CreateDialogIndirectParamW(nullptr, pageTemplate_->get(), nullptr,
                                            testPage<UI_WIND_CHILD_DLG>, reinterpret_cast<LPARAM>(second));
    ASSERT_NE(other, nullptr);
    // The second page gets the very same entry, found by setting, although it has a parameter
    // table of its own.
    EXPECT_EQ(uiTabGetUiSelInfoTblPtr(other, 341), shared);
    EXPECT_EQ(shared->users, 4u);

    // Rebuilt in place: both pages see the new items.
    const CdmSelectItemInfo* old = shared->selInfo;
    // Asked for through the second page, but the entry keeps its address and its users. Only the
    // items inside are made anew, so a pointer to the entry held by the first page stays good
    // while a pointer to its old items does not.
    ASSERT_TRUE(uiSelectinfoReMake(other, kTestDlgNo, 341));
    EXPECT_EQ(uiTabGetUiSelInfoTblPtr(first, 341), shared);
    EXPECT_EQ(shared->users, 4u);
    // The new items are not compared with the old address, since the allocator is free to hand out
    // the same one again.
    EXPECT_NE(shared->selInfo, nullptr);
    (void)old;
    // The constraint information of the page has to have as many items as the rebuilt selection,
    // here 4, or the two would no longer match item for item.
    EXPECT_EQ(uiTabGetConstInfoByAppointDdmId(other, 341)->itemNum, shared->selInfo->count);
    EXPECT_EQ(shared->selInfo->count, 4u);

    // The first page's tables go: the information stays for the other one.
    uiMsgInfo info{};
    uiInitMsgInfo(&info, first, nullptr, kTestDlgNo, 0, UI_WIND_CHILD_DLG);
    // Frees the tables of the first page while its window stays open, so the drop from 4 users to
    // 2 comes from the tables and not from closing a window.
    uiTabFreeAllDataTbl(&info, kTestRows, sizeof kTestRows / sizeof kTestRows[0]);
    EXPECT_EQ(uiTabGetUiSelInfoTblPtr(other, 341), shared);
    EXPECT_EQ(shared->users, 2u);
    uiInitMsgInfo(&info, other, nullptr, kTestDlgNo, 0, UI_WIND_CHILD_DLG);
    uiTabFreeAllDataTbl(&info, kTestRows, sizeof kTestRows / sizeof kTestRows[0]);
    // The second page held the last two users, so the entry is gone and the lookup gives null.
    EXPECT_EQ(uiTabGetUiSelInfoTblPtr(other, 341), nullptr);
    DestroyWindow(other);
    uiLParamDeleteLParamTbl(&second);
}

TEST_F(FrameworkTest, ASettingWithoutSelectInformationGetsOnlyADisplayState) {
    openChildDialog();
    static const uiDspInfo computed[] = {{0x9001, 3}};
    const UiIdTbl rows[] = {
        {kCopies + 50, 1, computed, UI_CTL_DUMMY, nullptr, nullptr, UI_NONE, UI_NONE, nullptr}};
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, nullptr, kTestDlgNo, 0, UI_WIND_CHILD_DLG);
    // The tables are made for a row array apart from the page's own, so they can be made and freed
    // here without touching those of kTestRows.
    ASSERT_TRUE(uiTabMakeAllDataTbl(page_, &info, table_, rows, 1));
    // The row gets its display state, while both lookups below give null. Code that handles such a
    // setting must not count on items or constraints being there.
    EXPECT_NE(uiTabGetCtlDspDataState(page_, &rows[0]), nullptr);
    EXPECT_EQ(uiTabGetConstInfoByAppointDdmId(page_, 0x9001), nullptr);
    EXPECT_EQ(uiTabGetUiSelInfoTblPtr(page_, 0x9001), nullptr);
    uiTabFreeAllDataTbl(&info, rows, 1);
    EXPECT_EQ(uiTabGetCtlDspDataState(page_, &rows[0]), nullptr);
}

TEST_F(FrameworkTest, TheRangeOfARow) {
    openChildDialog();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, nullptr, kTestDlgNo, 0, UI_WIND_CHILD_DLG);
    static const uiDspInfo fontSize[] = {{359, 0}};
    // This row belongs to no dialog; the range is worked out from its type and the setting it
    // shows.
    const UiIdTbl fontRow = {2001, 1, fontSize, UI_CTL_COMBOBOX, nullptr, nullptr, UI_NONE, UI_NONE, nullptr};
    struct Case {
        const UiIdTbl* row;
        BOOL result;
        LONG minimum, maximum; // -7: untouched
    } cases[] = {
        {&fontRow, TRUE, 5, 24},            // a combo showing 359, whatever its items
        {row(kProbe), TRUE, -7, -7},        // a combo of another setting
        {row(kCopies), TRUE, 1, 99},        // a typed range: its two items (the printer's copies limit)
        {row(kDuplex), TRUE, -7, -7},       // a combo
        {row(kAdminButton), FALSE, -7, -7}, // nothing shown
    };
    for (const Case& c : cases) {
        // A TRUE result does not promise a range. For the probe combo the call succeeds and leaves
        // both numbers alone, so a caller has to give them a start value, as is done here with -7.
        LONG minimum = -7, maximum = -7;
        EXPECT_EQ(uiGetMinMax(&info, c.row, &minimum, &maximum), c.result) << c.row->controlId;
        EXPECT_EQ(minimum, c.minimum) << c.row->controlId;
        EXPECT_EQ(maximum, c.maximum) << c.row->controlId;
    }
}

} // namespace

namespace {

using namespace framework_test;

TEST_F(FrameworkTest, TheDefaultsOfTheDialogGoThroughTheEngineWithoutAsking) {
    openChildDialog();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, nullptr, kTestDlgNo, WM_COMMAND, UI_WIND_CHILD_DLG);
    // Values other than the defaults, one of which would warn if it were chosen.
    kavtest::setSettingNumber(16, table_->current.devmode, table_->current.printerData, 2);
    kavtest::setSettingNumber(341, table_->current.devmode, table_->current.printerData, 4);
    kavtest::setSettingNumber(12, table_->current.devmode, table_->current.printerData, 7);
    Boxes boxes;
    DWORD changed = 0;
    LPWORD ids = nullptr;
    ASSERT_TRUE(uiSetDefaultCurrentDialog(&info, info.devmode, info.printerData, &changed, &ids));
    EXPECT_TRUE(boxes.shown.empty());
    // Every display info of the rows, in row order (two rows show 341).
    EXPECT_EQ(idsText(ids), " 341 12 16 341 16");
    EXPECT_EQ(changed, 5u);
    qdlib_MemFree(ids);
    // 12 is written by the settings library, 16 through the engine.
    for (WORD id : {WORD(12), WORD(16)}) {
        // The expected number is asked of the settings library, so the test holds for whatever
        // defaults the model has.
        DWORD expected = 0;
        ASSERT_TRUE(cdmGetDefaultNumber(handle_.get(), id, &expected)) << id;
        EXPECT_EQ(kavtest::settingNumber(id, info.devmode, info.printerData), expected) << id;
    }
}

// A row that objects when the page is left.
INT_PTR objecting(uiMsgInfo*, UINT message, WPARAM, LPARAM lParam, const UiIdTbl*, const void*) {
    // Objects to being left and to nothing else. The message is tested first, because lParam
    // points to a notification header only for WM_NOTIFY.
    return message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == UINT(PSN_KILLACTIVE) ? 1
                                                                                                        : 0;
}

TEST_F(FrameworkTest, AnObjectionKeepsThePageAndItsUnit) {
    openRootPage();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kTestDlgNo, WM_NOTIFY, UI_WIND_ROOT_TAB);
    // Handed to uiKillActive in place of the page's own rows, so its handler is the one asked. The
    // page itself was opened with rows that do not object.
    const UiIdTbl rows[] = {
        {kCopies, 1, kCopiesInfo, UI_CTL_EDIT, objecting, nullptr, UI_NONE, UI_NONE, nullptr}};
    // The two units differ on purpose: a reset to the default would show in the display unit.
    data_.defaultUnit = UI_UNIT_METRIC;
    data_.dspUnit = UI_UNIT_INCHES; // the user's choice on the page
    PSHNOTIFY n{};
    n.hdr.code = PSN_KILLACTIVE;
    EXPECT_EQ(uiKillActive(&info, page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n), rows, 1), 1);
    EXPECT_EQ(data_.dspUnit, UI_UNIT_INCHES);
    // Without an objection the page may go; its next activation resets the unit.
    EXPECT_EQ(uiKillActive(&info, page_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n), kTestRows, 1), 0);
    // Leaving the page is not what resets the unit; the display unit is taken from the default
    // when the page is activated again.
    notify(PSN_SETACTIVE);
    EXPECT_EQ(data_.dspUnit, UI_UNIT_METRIC);
}

TEST_F(FrameworkTest, HelpOfThePageAndItsClosing) {
    openRootPage();
    // The calls are counted from here on, so the first one of this test has the index before and
    // the next one before + 1.
    const int before = KavUi_HelpCalls();
    notify(PSN_HELP); // no help file: nothing
    EXPECT_EQ(KavUi_HelpCalls(), before);
    const std::u16string file = u"C:\\help\\sheet.hlp";
    std::copy(file.begin(), file.end(), data_.helpFile);
    notify(PSN_HELP);
    ASSERT_EQ(KavUi_HelpCalls(), before + 1);
    KAVUI_HELP_CALL call{};
    ASSERT_TRUE(KavUi_HelpCall(before, &call));
    EXPECT_EQ(call.command, UINT(HELP_CONTEXT));
    EXPECT_EQ(call.data, ULONG_PTR(kTestControlInfo.helpContext));
    EXPECT_EQ(std::u16string(call.file), file);
    // A root tab closes the help file as it goes.
    closePage();
    ASSERT_EQ(KavUi_HelpCalls(), before + 2);
    ASSERT_TRUE(KavUi_HelpCall(before + 1, &call));
    EXPECT_EQ(call.command, UINT(HELP_QUIT));
}

} // namespace

namespace {

using namespace framework_test;

TEST_F(FrameworkTest, ThePortNameIsCopiedOnce) {
    // The answer says whether a name was there already; a failed copy leaves none.
    EXPECT_FALSE(uiData_RegistPortName(&data_));
    ASSERT_NE(data_.portName, nullptr);
    // Copied into a string of its own, so the check after the second call compares the text with
    // what it was before that call.
    const std::u16string port = data_.portName;
    EXPECT_FALSE(port.empty());
    EXPECT_TRUE(uiData_RegistPortName(&data_));
    EXPECT_EQ(std::u16string(data_.portName), port);
    EXPECT_TRUE(uiData_ReleasePortName(&data_));
    EXPECT_EQ(data_.portName, nullptr);
    uiData other{};
    EXPECT_FALSE(uiData_RegistPortName(&other)); // no printer
    EXPECT_EQ(other.portName, nullptr);
}

TEST_F(FrameworkTest, ASubDialogTakesItsTitleFromTheNamedSetting) {
    // Has to be set before the dialog opens, which reads it for the title. It is used up by that:
    // the id is 0 afterwards, so a later sub-dialog does not take the same title.
    data_.childDlgTitleDdmId = 341;
    openChildDialog();
    WCHAR title[64] = {};
    GetWindowTextW(page_, title, 64);
    EXPECT_EQ(std::u16string(title), u"Probe");
    EXPECT_EQ(data_.childDlgTitleDdmId, 0);
}

} // namespace

namespace {

using namespace framework_test;

// With permission the action alone decides. Without it a label is dimmed even for no action,
// unless its row says that it follows its control: then it is enabled exactly when the control is.
// Hiding goes before both of these, but a row with SubIdTbl_Admin has its label left alone, even
// for the hide action.
TEST_F(FrameworkTest, ALabelFollowsTheActionAndThePermission) {
    openChildDialog();
    HWND label = GetDlgItem(page_, kCopiesLabel);
    HWND control = GetDlgItem(page_, kCopies);
    const WORD byControl = UI_ADMIN_LABEL_BY_CTRL;
    struct Case {
        DWORD permission;
        const WORD* admin;
        WORD action;
        // Makes a difference for the rows that follow their control. With the same permission and
        // action, an enabled control leaves the label enabled and a disabled one dims it.
        bool controlEnabled;
        bool visible, enabled; // of the label afterwards
    } cases[] = {
        {1, nullptr, CNST_ACTION_NONE, true, true, true},
        {1, nullptr, CNST_ACTION_DIM, true, true, false},
        {1, nullptr, 15, true, true, false},
        {1, nullptr, 14, true, true, true},
        {1, nullptr, CNST_ACTION_HIDE, true, false, false},
        {0, nullptr, CNST_ACTION_NONE, true, true, false},
        {0, nullptr, CNST_ACTION_HIDE, true, false, false},
        {0, &byControl, CNST_ACTION_NONE, true, true, true},
        {0, &byControl, CNST_ACTION_NONE, false, true, false},
        {0, &byControl, CNST_ACTION_HIDE, true, false, true},
        {0, &SubIdTbl_Admin, CNST_ACTION_HIDE, true, true, true}, // left as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.permission << " " << (c.admin ? *c.admin : 0) << " " << c.action
                                        << " " << c.controlEnabled);
        // The case before may have left the label hidden or dimmed, so it is shown and enabled
        // first. For the last case this is also what "left as it is" is measured against.
        ShowWindow(label, SW_SHOW);
        EnableWindow(label, TRUE);
        EnableWindow(control, c.controlEnabled);
        // The same row each time but for its administrator word, so the differences between cases
        // come from that word, the permission, the action and the control.
        const UiIdTbl r = {kCopies,      1,       kCopiesInfo, UI_CTL_EDIT, nullptr, nullptr,
                           kCopiesLabel, UI_NONE, c.admin};
        ASSERT_TRUE(local_UpdateDisplyByConstAction(label, &r, c.permission, c.action));
        EXPECT_EQ(IsWindowVisible(label) != FALSE, c.visible);
        EXPECT_EQ(IsWindowEnabled(label) != FALSE, c.enabled);
    }
}

} // namespace

namespace {

using namespace framework_test;

TEST_F(FrameworkTest, ATypedNumberIsCheckedAgainstItsRange) {
    openChildDialog();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, nullptr, kTestDlgNo, WM_COMMAND, UI_WIND_CHILD_DLG);
    // The cases build on each other and nothing is put back between them. 5 is stored, 5000 is
    // above the upper limit of 99 and leaves the 5 in place after a box, and the second 5 is then
    // the value already set. Reordering them changes the answers.
    struct Case {
        DDMSLOT value;
        int result;
        bool box;
        DWORD copies; // afterwards
    } cases[] = {{5, UI_SET_DONE, false, 5}, {5000, UI_SET_NOT_SET, true, 5}, {5, UI_SET_SAME, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Brings the row's data up to what the case before has stored; the last case relies on it
        // to be seen as no change.
        uiTabDmDataRenewalData(&info, uiGetNowDmData(page_, row(kCopies)));
        Boxes boxes;
        LPWORD ids = nullptr;
        DDMSLOT value = c.value;
        EXPECT_EQ(uiSetRightData(&info, nullptr, uiGetNowDmData(page_, row(kCopies)), nullptr, &value, &ids),
                  c.result);
        // A refused or unchanged value reports no ids, so a caller has nothing to redisplay.
        EXPECT_EQ(idsText(ids), c.result == UI_SET_DONE ? " 12" : "");
        qdlib_MemFree(ids);
        EXPECT_EQ(boxes.shown.size(), c.box ? 1u : 0u);
        EXPECT_EQ(currentNumber(table_, 12), c.copies);
    }
}

} // namespace
