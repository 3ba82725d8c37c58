// The state of a control from a constraint action, the changed-id list, the picture list
// and the dummy control.
#include <gtest/gtest.h>

#include "controls_fixture.h"

namespace controls_test {
namespace {

struct DisplayCase {
    WORD action;
    bool visible, enabled;           // normal control
    bool comboVisible, comboEnabled; // combo box
    bool editVisible, editEnabled, editReadOnly;
};

class ControlDisplay : public ControlsTest {};

TEST_F(ControlDisplay, ActionsGiveEachKindOfControlItsFinalState) {
    // Action 1 disables all three kinds, 6 hides them, 2 and 0 leave them free. Actions 14 and 15
    // tell the kinds apart: 14 keeps the normal control enabled, disables the combo box and makes
    // the edit read-only; 15 disables the first two but leaves the edit open for typing.
    const DisplayCase cases[] = {
        {1, true, false, true, false, true, false, false},
        {6, false, false, false, false, false, false, false},
        {14, true, true, true, false, true, true, true},
        {15, true, false, true, false, true, true, false},
        {2, true, true, true, true, true, true, false},
        {0, true, true, true, true, true, true, false},
    };
    openPage();
    HWND normal = GetDlgItem(page_, kDummy);
    HWND combo = GetDlgItem(page_, kFontSize);
    HWND edit = GetDlgItem(page_, kCopies);
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.action);
        // Start from the opposite of the expected state, so that every step is seen to act.
        ShowWindow(normal, c.visible ? SW_HIDE : SW_SHOW);
        EnableWindow(normal, !c.enabled);
        SendMessageW(edit, EM_SETREADONLY, !c.editReadOnly, 0);
        // The combo box, and whether the edit is visible and enabled, are left as the row before
        // made them, so the order of rows matters: after action 6 has hidden both, action 14 must
        // show them again.
        ASSERT_TRUE(uiUpdateDisplayByConstAction(normal, c.action));
        ASSERT_TRUE(uiUpdateDisplayByConstActionForCombo(combo, c.action));
        ASSERT_TRUE(uiUpdateDisplayByConstActionForEdit(page_, kCopies, c.action));
        // IsWindowVisible also asks the parents, so these checks hold only while the frame and the
        // page are visible, as their templates make them.
        EXPECT_EQ(IsWindowVisible(normal) != 0, c.visible);
        EXPECT_EQ(IsWindowEnabled(normal) != 0, c.enabled);
        EXPECT_EQ(IsWindowVisible(combo) != 0, c.comboVisible);
        EXPECT_EQ(IsWindowEnabled(combo) != 0, c.comboEnabled);
        EXPECT_EQ(IsWindowVisible(edit) != 0, c.editVisible);
        EXPECT_EQ(IsWindowEnabled(edit) != 0, c.editEnabled);
        EXPECT_EQ((GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0, c.editReadOnly);
    }
    // A control that does not exist, given as a null window or by the unused id 4242, is answered
    // with FALSE.
    EXPECT_FALSE(uiUpdateDisplayByConstAction(nullptr, 0));
    EXPECT_FALSE(uiUpdateDisplayByConstActionForEdit(page_, 4242, 0));
}

TEST_F(ControlDisplay, TheTypeTableServesEachTypeByItsHandler) {
    // The rows of the test page name their handlers directly, so the lookup by type is checked
    // here on its own. Types 3 and 0 have no handler and give null.
    const struct {
        WORD type;
        uiControlFuncPtr handler;
    } cases[] = {
        {UI_CTL_COMBOBOX, uiComboBox},
        {UI_CTL_LISTBOX, uiListBox},
        {UI_CTL_EDIT, uiEdit},
        {UI_CTL_DUMMY, uiCtDmy},
        {3, nullptr},
        {0, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uiSearchControlFunc(c.type), c.handler) << c.type;
}

TEST_F(ControlDisplay, ChangedIdsAreAppendedAndEnded) {
    uiMsgInfo info{};
    const WORD first[] = {12, 16};
    const WORD second[] = {320};
    // The arrays carry no closing 0, only a count; the function has to end the joined list itself,
    // or idsOf would run past it.
    ASSERT_TRUE(uiAddChangedId(&info, first, 2));
    ASSERT_TRUE(uiAddChangedId(&info, second, 1));
    EXPECT_EQ(idsOf(info.changedIds), (std::vector<WORD>{12, 16, 320}));
    uiFreeChangedIds(info.changedIds);
}

TEST_F(ControlDisplay, PictureListKeepsTheMarksAndLetsThemGo) {
    openPage();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kDlgNo, 0, UI_WIND_ROOT_TAB);
    // The lists of the page made it at activation; a second list shares it.
    EXPECT_TRUE(uiCreatePicList(&info, nBmpResIDTbl, nIconResIDTbl));
    for (int id : {859, 384, 252, 253}) {
        HICON icon = uiGetCommonIcon(&info, id);
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_EQ(KavPlat_IconResourceId(icon), DWORD(id));
    }
    EXPECT_TRUE(uiDestroyPicList(&info, nBmpResIDTbl, nIconResIDTbl));
    // One destroy is enough although the page had created the list as well, so creations are not
    // counted.
    EXPECT_EQ(uiGetCommonIcon(&info, 859), nullptr);
    const int missing[] = {4321, -1};
    EXPECT_FALSE(uiCreatePicList(&info, nBmpResIDTbl, missing)) << "an icon that cannot be loaded";
    uiDestroyPicList(&info, nBmpResIDTbl, missing);
}

TEST_F(ControlDisplay, DummyControlFollowsItsSettingsState) {
    openPage();
    HWND dummy = GetDlgItem(page_, kDummy);
    // Starting disabled and hidden, the control passes only if the activation both shows and
    // enables it.
    EnableWindow(dummy, FALSE);
    ShowWindow(dummy, SW_HIDE);
    notify(PSN_SETACTIVE);
    EXPECT_TRUE(IsWindowVisible(dummy)) << "a free setting shows its control";
    EXPECT_TRUE(IsWindowEnabled(dummy));
}

// A show condition on the staple list's setting: shown while the list shows it; a
// reference whose value cannot be read decides nothing.
TEST_F(ControlDisplay, AShowConditionOnAnUnreadableReferenceIsNotEvaluated) {
    openPage();
    uiMsgInfo info{};
    uiInitMsgInfo(&info, page_, frame_, kDlgNo, UI_MSG_RESET, UI_WIND_ROOT_TAB);
    const uiShowCondition condition{kStapleList, 320, 0, 0, UI_NONE};
    // 9 is no answer of the function, so the 1 expected below must have been written by the call.
    DWORD show = 9;
    ASSERT_TRUE(uiShowWindowStatus(&info, page_, row(kDummy), &condition, &show));
    EXPECT_EQ(show, 1u);
    uiCtlDspDataState* state = uiTabGetCtlDspDataState(page_, row(kStapleList));
    ASSERT_NE(state, nullptr);
    // The pointer is kept and put back below, because the state belongs to the page, which still
    // has to be closed in TearDown. The check in between is an EXPECT, so a failure does not skip
    // that.
    auto* const entries = state->entries;
    state->entries = nullptr; // no setting data to read the value from
    show = 9;
    EXPECT_FALSE(uiShowWindowStatus(&info, page_, row(kDummy), &condition, &show));
    state->entries = entries;
}

} // namespace
} // namespace controls_test
