// The Detail tab as a page: the configuration list with the job monitor's entry, the
// controls that follow the chosen entry, a user without permission, and the checks of
// the zoom field on a stored value out of its range.
#include <gtest/gtest.h>

#include "detail_fixture.h"

namespace detail_test {
namespace {

constexpr int kList = 3300;

class DetailTab : public DetailTest {
protected:
    // The line of the configuration list that names the entry, -1 when none.
    int lineOf(const std::u16string& name) {
        const std::vector<std::u16string> rows = lines(page_, kList);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].substr(0, rows[i].find(u'\t')) == name)
                return int(i);
        return -1;
    }
    void choose(const std::u16string& name) {
        const int line = lineOf(name);
        ASSERT_GE(line, 0) << kavtest::utf8(name);
        ASSERT_TRUE(act(page_, KAVUI_CHOOSE, kList, line));
    }
    bool shown(int id) { return IsWindowVisible(GetDlgItem(page_, id)) != FALSE; }
    bool enabled(int id) { return IsWindowEnabled(GetDlgItem(page_, id)) != FALSE; }
    DWORD current(WORD id) {
        return kavtest::settingNumber(id, table_->current.devmode, table_->current.printerData);
    }
};

TEST_F(DetailTab, TheJobMonitorEntryIsListedOnlyWithTheMonitor) {
    for (DWORD monitor : {0u, 1u}) {
        SCOPED_TRACE(monitor);
        data_.jobMonitor = monitor;
        openDetail();
        EXPECT_EQ(lineOf(u"Job Monitor") >= 0, monitor == 1);
        EXPECT_GE(lineOf(u"Application Zoom"), 0);
        notify(PSN_APPLY);
        DestroyWindow(page_);
        DestroyWindow(frame_);
        page_ = frame_ = nullptr;
    }
}

TEST_F(DetailTab, TheControlsBelowFollowTheChosenEntry) {
    data_.jobMonitor = 1;
    openDetail();
    struct Case {
        const char16_t* entry;
        bool note, zoom, zoomEnabled, hint, selector;
    } cases[] = {
        // Setting 1324 is off: the zoom field shows but takes nothing.
        {u"Application Zoom", false, true, false, true, true},
        {u"Job Monitor", true, false, false, true, true},
        {u"Reserved Text", false, false, false, false, false},
        {u"Image Compression", false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kavtest::utf8(c.entry));
        choose(c.entry);
        EXPECT_EQ(shown(3302), c.note);
        EXPECT_EQ(shown(1010), c.zoom);
        EXPECT_EQ(shown(3305), c.zoom);
        EXPECT_EQ(shown(1185), c.zoom);
        EXPECT_EQ(c.zoom && enabled(1010), c.zoomEnabled);
        EXPECT_EQ(shown(3309), c.hint);
        EXPECT_EQ(enabled(3303), c.selector);
        // The value selector shows the entry's values, or none with its label saying so.
        const std::vector<std::u16string> values = lines(page_, 3303, true);
        if (c.selector) {
            EXPECT_FALSE(values.empty());
        } else {
            EXPECT_TRUE(values.empty());
            WCHAR none[64] = {};
            LoadStringW(uiGetDlgHInst(nullptr), 392, none, 64);
            EXPECT_EQ(text(page_, 3304), none);
            EXPECT_FALSE(enabled(3304));
        }
    }
    // With 1324 on the zoom field takes a value.
    choose(u"Application Zoom");
    ASSERT_TRUE(act(page_, KAVUI_CHOOSE, 3303, -1, u"On"));
    EXPECT_EQ(current(1324), 1u);
    EXPECT_TRUE(enabled(1010));
}

TEST_F(DetailTab, WithoutPermissionADoubleClickChangesNothingAndTheZoomStaysDimmed) {
    data_.permission = 0;
    kavtest::setSettingNumber(1324, table_->current.devmode, table_->current.printerData, 1);
    openDetail();
    const int line = lineOf(u"Application Zoom");
    ASSERT_GE(line, 0);
    act(page_, KAVUI_DOUBLE_CLICK, kList, line);
    EXPECT_EQ(current(1324), 1u);
    EXPECT_TRUE(shown(1010));
    EXPECT_FALSE(enabled(1010));
    EXPECT_FALSE(enabled(3303));
}

// A stored zoom outside its range: leaving the field says so with the limits and keeps
// the focus there; leaving the tab from the field keeps the tab.
TEST_F(DetailTab, AStoredZoomOutOfItsRangeIsRefusedOnLeaving) {
    kavtest::setSettingNumber(1324, table_->current.devmode, table_->current.printerData, 1);
    kavtest::setSettingNumber(11, table_->current.devmode, table_->current.printerData, 500);
    openDetail();
    choose(u"Application Zoom");
    ASSERT_TRUE(enabled(1010));
    ASSERT_EQ(text(page_, 1010), u"500");
    Boxes boxes;
    act(page_, KAVUI_FOCUS, 1010);
    act(page_, KAVUI_FOCUS, 3311);
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown[0], u"Scale must lie between 25 and 400.");
    EXPECT_EQ(GetFocus(), GetDlgItem(page_, 1010));
    // Leaving the tab moves the focus away from the field, which refuses it again.
    EXPECT_EQ(notify(PSN_KILLACTIVE), 1);
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(GetFocus(), GetDlgItem(page_, 1010));
    EXPECT_EQ(current(11), 500u);
}

} // namespace
} // namespace detail_test
