// Fixture of the favorites dialogs: the sample printer with its presets made into
// favorites, a sheet's data with its favorites work area, and the add (929) and edit
// (930) dialogs run modally from the driver's own resource file while a test plays the
// user inside them. Message boxes are recorded and answered.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "favorites/favorites.h"
#include "helpers/ui_common.h"
#include "framework/ui_data.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "kavplat_ui_driver.h"
#include "printer_data/current_user.h"
#include "qdlib/qdlib_memory.h"
#include "sample_printer_fixture.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"
#include "support/setting_values.h"
#include "support/window_system.h"
#include "winapi/tree_view.h"

namespace favorites_test {

inline constexpr char16_t kSample[] = u"KAV C3520";

struct RecordFree {
    // Frees through the library's own delete call, so a RecordPtr must hold only records made by
    // dmCreateTVKDEVMODE.
    void operator()(TVKDEVMODE* devmode) const { dmDeleteTVKDEVMODE(devmode); }
};
using RecordPtr = std::unique_ptr<TVKDEVMODE, RecordFree>;

inline std::string utf8(std::u16string_view s) {
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

// What the user does inside a dialog; it closes the dialog itself or leaves it to Cancel.
using Steps = std::function<void(HWND)>;

// SetUp builds the settings, the work area and the stored presets, then loads the list. Tests add
// favorites with storeFavorite and play a dialog with run, whose hook calls the steps while the
// modal dialog waits. The static actions and readers below are what those steps use on the
// dialog's window.
class FavoriteDialogsTest : public printer_test::SamplePrinterTest {
protected:
    FavoriteDialogsTest() : SamplePrinterTest(kSample) {}

    void SetUp() override {
        SamplePrinterTest::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so without this test
        // the code below would run without a printer.
        if (HasFatalFailure())
            return;
        KavUi_Reset();
        devmode_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        ASSERT_TRUE(cdm_SetDefaultDevmode(handle_.get(), devmode_.get(), &printerData_, kSample));
        data_.printer = printer_.h;
        data_.ddd = handle_.get();
        data_.permission = 1;
        data_.sheetKind = UI_SHEET_KIND_APP_DOC;
        static const uiWndInfo* const windows[] = {&uiWndInfoUad, &uiWndInfoUed};
        data_.drvUiDoc = uiData_CreateDrvUiDoc(windows, 2);
        ASSERT_NE(data_.drvUiDoc, nullptr);
        // The work area must exist before reload() fills it, and TearDown gives it back.
        ASSERT_EQ(uiUedAllocUserSelWorkArea(&data_), 1);
        maximum_ = uiFav_GetMaximum(handle_.get());
        std::vector<WORD> list(size_t(maximum_), 0);
        // Comes before reload(), so that the first list already holds the presets; the local index
        // is not used afterwards.
        ASSERT_TRUE(
            CreateCurrentUserBaseSel(printer_.h, handle_.get(), kSample, list.data(), WORD(maximum_)));
        reload();
        // The callback captures nothing and gets the fixture as its context, so TearDown has to
        // unregister it before the fixture is gone.
        KavPlat_SetMessageBoxAnswerer(
            [](HWND, LPCWSTR text, LPCWSTR, UINT, void* context) -> int {
                auto* self = static_cast<FavoriteDialogsTest*>(context);
                self->boxes_.push_back(text != nullptr ? text : u"");
                return self->boxAnswer_;
            },
            this);
    }

    void TearDown() override {
        KavPlat_SetMessageBoxAnswerer(nullptr, nullptr);
        KavUi_SetLoopHook(nullptr, nullptr);
        KavUi_Reset();
        // The work area and the window table hang on data_ as raw pointers and are released by
        // hand, before the base class takes down the printer they were made for.
        uiUedFreeUserSelWorkArea(&data_);
        uiData_DestroyDrvUiDoc(data_.drvUiDoc);
        data_.drvUiDoc = nullptr;
        SamplePrinterTest::TearDown();
    }

    // The work area's list made afresh from the registry.
    void reload() { ASSERT_EQ(uiFav_LoadList(&data_, devmode_.get()), 1); }

    uiUserSelWorkArea* area() { return data_.userSelWorkArea; }

    // "name/flag/number" of every item of the work area's list.
    std::vector<std::string> items() {
        std::vector<std::string> out;
        // No count is asked for: the first index without an item ends the list.
        for (DWORD i = 0;; ++i) {
            const UserSelInfo* item = uiFav_GetItem(&data_, i);
            if (item == nullptr)
                break;
            out.push_back(utf8(item->name) + "/" + std::to_string(item->flag) + "/" +
                          std::to_string(item->number));
        }
        return out;
    }

    std::vector<WORD> storedIndex() {
        std::vector<WORD> list(size_t(maximum_), 0);
        EXPECT_TRUE(LoadCurrentUserUserInfo(printer_.h, handle_.get(), list.data(), WORD(maximum_)));
        std::vector<WORD> out;
        // The index has a fixed length and is filled up with zeros, so the first 0 ends it: 5, 1,
        // 2, 0, 0 gives 5, 1, 2.
        for (WORD n : list) {
            if (n == 0)
                break;
            out.push_back(n);
        }
        return out;
    }

    std::string storedName(WORD number) {
        WCHAR name[64] = {};
        if (!LoadCurrentUserUserSel(printer_.h, handle_.get(), devmode_.get(), nullptr, number, nullptr, name,
                                    64, nullptr, 0, nullptr, WORD(maximum_)))
            return "<none>";
        return utf8(name);
    }

    // Adds a user's favorite directly in the store and the list (position 0 of both).
    WORD storeFavorite(const std::u16string& name, TVKDEVMODE* record = nullptr) {
        std::vector<WORD> list(size_t(maximum_), 0);
        LoadCurrentUserUserInfo(printer_.h, handle_.get(), list.data(), WORD(maximum_));
        const int number = CreateFavoriteIndex(list.data(), WORD(maximum_));
        // EXPECT rather than ASSERT here, as ASSERT can't be used in a function that returns a
        // value.
        EXPECT_GT(number, 0);
        const DWORD flag = CU_FAVORITE_USER;
        EXPECT_TRUE(SaveCurrentUserUserSel(printer_.h, handle_.get(), WORD(number),
                                           record != nullptr ? record : devmode_.get(), name.c_str(), u"",
                                           &flag));
        // The number goes in front and the resize cuts the list back to its fixed length. With 1,
        // 2, 3, 4, 0 and the new number 5 this gives 5, 1, 2, 3, 4: only a filler zero drops off
        // the end as long as a place is free.
        list.insert(list.begin(), WORD(number));
        list.resize(size_t(maximum_));
        EXPECT_TRUE(SaveCurrentUserUserInfo(printer_.h, handle_.get(), list.data(), WORD(maximum_)));
        // The store was changed behind the work area's back, so its list has to be read again
        // before a dialog shows the favorite.
        reload();
        return WORD(number);
    }

    // Runs dialog 35 or 36 over the current settings; `steps` plays the user. The
    // dialog's result; the settings the dialog left are in result_.
    INT_PTR run(int templateId, Steps steps) {
        // DialogBoxParamW returns only when the dialog has ended, so the steps are kept in a
        // member where the loop hook can reach them from inside the call.
        steps_ = std::move(steps);
        stepsDone_ = false;
        KavUi_SetLoopHook(
            [](const KAVUI_LOOP* loop, void* context) -> BOOL {
                auto* self = static_cast<FavoriteDialogsTest*>(context);
                if (loop->event != KAVUI_LOOP_WAITING || loop->kind != KAVUI_LOOP_DIALOG || self->stepsDone_)
                    return FALSE;
                // Set before the steps run: an action of theirs may make a dialog loop wait again,
                // and the hook would otherwise start the steps a second time.
                self->stepsDone_ = true;
                self->steps_(loop->window);
                return TRUE;
            },
            this);
        SettingData set{devmode_.get(), &printerData_, 0, nullptr};
        uiLParamTbl* table = uiLParamMakeLParamTbl(nullptr, &data_, &set, nullptr);
        EXPECT_NE(table, nullptr);
        // 929 gets the add dialog's procedure, another id the edit dialog's.
        const INT_PTR r = DialogBoxParamW(uiGetDlgHInst(nullptr), MAKEINTRESOURCEW(templateId), nullptr,
                                          templateId == 929 ? uiDlgUserAdd : uiDlgUserEdit,
                                          reinterpret_cast<LPARAM>(table));
        result_.reset(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        // The settings are copied out of the table's current set, which has to happen before the
        // table is deleted.
        dmCopyTVKDEVMODE(result_.get(), table->current.devmode, TVKDEVMODE_KIND_FULL);
        uiLParamDeleteLParamTbl(&table);
        KavUi_SetLoopHook(nullptr, nullptr);
        return r;
    }

public:
    // ---- The user's actions --------------------------------------------------------

    static void act(HWND dialog, int kind, int control, int value = 0, LPCWSTR text = nullptr) {
        // A refused action is reported but does not stop the steps, so the dialog can still reach
        // its closing click.
        KAVUI_ACTION a{kind, control, value, 0, text};
        EXPECT_TRUE(KavUi_Do(dialog, &a)) << "action " << kind << " on " << control;
    }
    static void type(HWND dialog, int control, const std::u16string& text) {
        act(dialog, KAVUI_TYPE, control, 0, text.c_str());
    }
    static void click(HWND dialog, int control) { act(dialog, KAVUI_CLICK, control); }
    static void focus(HWND dialog, int control) { act(dialog, KAVUI_FOCUS, control); }
    static void choose(HWND dialog, int control, int index) { act(dialog, KAVUI_CHOOSE, control, index); }
    static std::u16string text(HWND dialog, int control) {
        WCHAR buffer[512] = {};
        GetDlgItemTextW(dialog, control, buffer, 512);
        return buffer;
    }
    static bool enabled(HWND dialog, int control) {
        // A control that does not exist also reads as disabled, since IsWindowEnabled is false for
        // a null window.
        return IsWindowEnabled(GetDlgItem(dialog, control)) != FALSE;
    }
    static std::vector<std::string> lines(HWND dialog, int control) {
        std::vector<std::string> out;
        const int n = int(SendDlgItemMessageW(dialog, control, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // LB_GETTEXT is given no buffer size, so a line may have at most 63 characters and its
            // terminator.
            WCHAR buffer[64] = {};
            SendDlgItemMessageW(dialog, control, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buffer));
            out.push_back(utf8(buffer));
        }
        return out;
    }
    static int selection(HWND dialog, int control) {
        // LB_ERR, -1, when no line is selected.
        return int(SendDlgItemMessageW(dialog, control, LB_GETCURSEL, 0, 0));
    }

    // The tree as text: one line per item, two blanks per level, "+" before an opened
    // group, "-" before a closed one.
    static std::string treeDump(HWND dialog, int control = UI_UED_TREE) {
        HWND tree = GetDlgItem(dialog, control);
        std::string out;
        // Siblings are taken by the loop and children by recursion, so a group's line comes
        // directly before those of its items. It is a std::function because the lambda has to call
        // itself.
        std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
            for (; item != nullptr; item = reinterpret_cast<HTREEITEM>(SendMessageW(
                                        tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
                WCHAR buffer[300] = {};
                TVITEMW it{};
                it.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
                it.hItem = item;
                it.stateMask = TVIS_EXPANDED;
                it.pszText = buffer;
                it.cchTextMax = 300;
                SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
                // The child is found whether or not the group is opened, so the dump also lists
                // what a closed group hides.
                HTREEITEM child = reinterpret_cast<HTREEITEM>(
                    SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
                // An item without children gets a blank as its mark: at depth 1 its text starts
                // after three blanks, two for the level and one for the mark.
                const char mark = child == nullptr ? ' ' : (it.state & TVIS_EXPANDED) ? '+' : '-';
                out += std::string(size_t(depth) * 2, ' ') + mark + utf8(buffer) + "\n";
                walk(child, depth + 1);
            }
        };
        walk(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
        return out;
    }

protected:
    DWORD setting(TVKDEVMODE* record, WORD id) {
        DWORD value = 0;
        // No printer data is passed, so the value has to come from the record alone; a failed read
        // is reported and gives 0.
        EXPECT_TRUE(ddm_GetNumber(id, record, nullptr, &value)) << id;
        return value;
    }

    // The settings a dialog starts from, and what storeFavorite saves when it is given no record.
    RecordPtr devmode_;
    PrinterData printerData_{};
    uiData data_{};
    // The length of each index list read from or written to the store.
    LONG maximum_ = 0;
    // Empty until the first run; each run replaces it, also one that ended with Cancel.
    RecordPtr result_;
    // Collected over all runs of a test, as run does not clear it.
    std::vector<std::u16string> boxes_;
    // Given to each message box, so a test that wants another answer sets it before the box
    // appears.
    int boxAnswer_ = IDOK;
    Steps steps_;
    bool stepsDone_ = false;
};

} // namespace favorites_test
