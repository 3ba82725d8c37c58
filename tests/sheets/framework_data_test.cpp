// The sheets' data blocks: the three settings sets of a page over Apply and Cancel, the
// hidden-mark blob's copy, the page parameter's lists, the zoom tip's byte limit, and the
// keyed chain list's order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/ui_data.h"
#include "framework/ui_page_tables.h"
#include "qdlib/qdlib_memory.h"
#include "kavplat_ui_driver.h"
#include "support/machine.h"
#include "support/window_system.h"

namespace {

using Bytes = std::vector<BYTE>;

// A settings set whose record and printer data are filled with one byte.
struct Set {
    // Zeroed first, so the blob's pointer and size start empty and stay so unless a test attaches
    // one.
    SettingData s{};
    explicit Set(BYTE fill) {
        // A non-fatal check, because the ASSERT macros of gtest return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(uiSetDat_AllocSettingData(&s));
        paint(fill);
    }
    ~Set() { uiSetDat_FreeSettingData(&s); }
    // Two copies would hold the same buffers, and both destructors would free them.
    Set(const Set&) = delete;
    Set& operator=(const Set&) = delete;
    void paint(BYTE fill) const { paint(s, fill); }
    // Works on a set that no Set owns, such as the table's current one. It writes through the two
    // pointers and leaves the pointers and the blob alone, which is why a const reference is
    // enough.
    static void paint(const SettingData& set, BYTE fill) {
        std::memset(set.devmode, fill, 5364);
        std::memset(set.printerData, fill, sizeof(PrinterData));
    }
};

// Sized once and filled in place: g++ 12 takes the growth of an insert for a copy past the
// end (-Warray-bounds).
Bytes bytesOf(const SettingData& set) {
    // The record comes first and the printer data after it. The blob is not included, so a test
    // that cares about it has to compare it separately.
    Bytes b(5364 + sizeof(PrinterData));
    std::memcpy(b.data(), set.devmode, 5364);
    std::memcpy(b.data() + 5364, set.printerData, sizeof(PrinterData));
    return b;
}
// The expected counterpart of bytesOf, with the same length: a copy that stops short leaves at
// least one old byte and the comparison fails.
Bytes filled(BYTE fill) {
    return Bytes(5364 + sizeof(PrinterData), fill);
}

class FrameworkData : public kavtest::MachineTest {};

TEST_F(FrameworkData, TheThreeSetsOverApplyAndCancel) {
    Set opened(0x11);
    uiData data{};
    uiLParamTbl* table = uiLParamMakeLParamTbl(nullptr, &data, &opened.s, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(uiSetDat_IsExistSettingData(&table->applied));

    // Each step: what the user does (a change paints the current set), then the three
    // sets as whole records.
    enum Step { Change, Apply, Cancel, CancelToOpened };
    struct Case {
        const char* what;
        Step step;
        BYTE value;                    // of a change
        // Since 0 marks a missing set, no row may apply a set painted with 0.
        BYTE current, opened, applied; // 0: the applied set does not exist
    } cases[] = {
        {"a change", Change, 0x22, 0x22, 0x11, 0},
        {"Cancel without Apply gives the opened set", Cancel, 0, 0x11, 0x11, 0},
        {"a change", Change, 0x33, 0x33, 0x11, 0},
        {"Apply keeps it", Apply, 0, 0x33, 0x11, 0x33},
        {"a change after it", Change, 0x44, 0x44, 0x11, 0x33},
        {"Cancel gives the applied set", Cancel, 0, 0x33, 0x11, 0x33},
        {"a change", Change, 0x55, 0x55, 0x11, 0x33},
        {"Cancel to the opened set", CancelToOpened, 0, 0x11, 0x11, 0x33},
    };
    // The rows share one table and each starts from the state the previous one left, so their
    // order matters. For example, 0x33 is applied, 0x44 is painted over the current set, and
    // Cancel brings back 0x33.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        switch (c.step) {
            case Change:
                Set::paint(table->current, c.value);
                break;
            case Apply:
                ASSERT_TRUE(uiLParamRenewalSettingData(table));
                break;
            case Cancel:
                // With FALSE the source depends on the history: the opened set (0x11) while
                // nothing has been applied, the applied set (0x33) afterwards.
                ASSERT_TRUE(uiLParamCancelSettingData(table, FALSE));
                break;
            case CancelToOpened:
                // TRUE goes back to the opened set even though an applied one exists, and the
                // applied set keeps its 0x33.
                ASSERT_TRUE(uiLParamCancelSettingData(table, TRUE));
                break;
        }
        EXPECT_EQ(bytesOf(table->current), filled(c.current));
        EXPECT_EQ(bytesOf(table->opened), filled(c.opened));
        // Existence is tested first because bytesOf reads through the set's pointers.
        if (c.applied == 0)
            EXPECT_FALSE(uiSetDat_IsExistSettingData(&table->applied));
        else
            EXPECT_EQ(bytesOf(table->applied), filled(c.applied));
    }
    // The caller's set is copied, never kept.
    EXPECT_EQ(bytesOf(opened.s), filled(0x11));
    EXPECT_TRUE(uiLParamDeleteLParamTbl(&table));
    EXPECT_EQ(table, nullptr);
}

TEST_F(FrameworkData, TheHiddenMarkBlobIsCopiedWholeAndDeep) {
    struct Case {
        // The last two sizes lie on either side of the 16-bit limit: a size squeezed into a WORD
        // would turn 70000 into 4464.
        DWORD size; // 0: no blob
    } cases[] = {{0}, {16}, {65535}, {70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Set source(1);
        Set destination(2);
        // The destination starts with a blob of its own, so the copy has to replace it, and a
        // source without one has to clear it to null.
        destination.s.kwzData = static_cast<LPBYTE>(qdlib_MemAlloc(8));
        destination.s.kwzSize = 8;
        if (c.size != 0) {
            source.s.kwzData = static_cast<LPBYTE>(qdlib_MemAlloc(c.size));
            // The pattern wraps at 256 and takes each byte value once per 256 bytes, so shifted or
            // missing data shows up in the comparison.
            for (DWORD i = 0; i < c.size; ++i)
                source.s.kwzData[i] = BYTE(i * 7);
            source.s.kwzSize = c.size;
        }
        ASSERT_TRUE(uiSetDat_MemcpySettingData(&destination.s, &source.s));
        EXPECT_EQ(bytesOf(destination.s), filled(1));
        ASSERT_EQ(destination.s.kwzSize, c.size);
        if (c.size == 0) {
            EXPECT_EQ(destination.s.kwzData, nullptr);
            continue;
        }
        // Checked before the contents, since a shared pointer would make the comparison below pass
        // trivially.
        ASSERT_NE(destination.s.kwzData, source.s.kwzData);
        EXPECT_EQ(std::memcmp(destination.s.kwzData, source.s.kwzData, c.size), 0);
        // With 16 bytes the last one is 15 * 7 = 105; the source's turns into 150 and the copy
        // must still hold 105.
        source.s.kwzData[c.size - 1] ^= 0xFF; // the source changes afterwards
        EXPECT_EQ(destination.s.kwzData[c.size - 1], BYTE((c.size - 1) * 7));
    }
}

TEST_F(FrameworkData, DeletingATableLeavesAListThatStillHoldsEntries) {
    // A null address is refused, while the address of a null table pointer counts as already
    // deleted.
    EXPECT_FALSE(uiLParamDeleteLParamTbl(nullptr));
    uiLParamTbl* none = nullptr;
    EXPECT_TRUE(uiLParamDeleteLParamTbl(&none));

    Set opened(0);
    uiData data{};
    uiLParamTbl* table = uiLParamMakeLParamTbl(nullptr, &data, &opened.s, nullptr);
    ASSERT_NE(table, nullptr);
    int kept = 7;
    // Fetched now, because the deletion sets the table pointer to null and the list could not be
    // reached through it.
    uiComChainList* held = table->keepData[1];
    ASSERT_TRUE(uiComChainListAdd(held, 5, 0, &kept));
    ASSERT_TRUE(uiLParamDeleteLParamTbl(&table));
    // Whoever put the entry there still reaches it.
    EXPECT_EQ(uiComChainListSearch(held, 5, UI_CHAIN_ANY_KEY), &kept);
    // The list outlived its table, so the test has to destroy it itself.
    uiComChainListDestroy(&held);

    // A table needs the sheet's data and a current set.
    SettingData empty{};
    // Each of the two calls lacks just one thing, so a refusal can be put down to it.
    EXPECT_EQ(uiLParamMakeLParamTbl(nullptr, &data, &empty, nullptr), nullptr);
    EXPECT_EQ(uiLParamMakeLParamTbl(nullptr, nullptr, &opened.s, nullptr), nullptr);
}

TEST_F(FrameworkData, TheZoomTipTakesFewerThan128Bytes) {
    uiData data{};
    struct Case {
        size_t characters;
        BOOL taken;
    } cases[] = {{0, TRUE}, {127, TRUE}, {128, FALSE}, {300, FALSE}};
    ASSERT_TRUE(uiData_SetZoomToolTipString(&data, u"old"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        // The letter z takes one byte in the Windows code pages, so the character count stands for
        // the byte count.
        const std::u16string text(c.characters, u'z');
        EXPECT_EQ(uiData_SetZoomToolTipString(&data, text.c_str()), c.taken);
        EXPECT_EQ(std::u16string(uiData_GetZoomToolTipString(&data)), c.taken ? text : u"old");
        // Puts the known text back, so that a refusal in the next case is seen to leave the
        // earlier tip in place.
        ASSERT_TRUE(uiData_SetZoomToolTipString(&data, u"old"));
    }
}

TEST_F(FrameworkData, TheChainListsOrderAndKeys) {
    uiComChainList* list = uiComChainListCreate();
    ASSERT_NE(list, nullptr);
    int a = 1, b = 2, c = 3, d = 4;
    ASSERT_TRUE(uiComChainListAdd(list, 10, 100, &a));
    ASSERT_TRUE(uiComChainListAdd(list, 20, 200, &b));
    ASSERT_TRUE(uiComChainListAdd(list, 10, 300, &c));
    // Null data is refused; searches and walks return null for "nothing there", so such an entry
    // could not be told from a missing one.
    EXPECT_FALSE(uiComChainListAdd(list, 1, 1, nullptr));
    EXPECT_EQ(uiComChainListGetTblNum(list), 3);

    // The walk from the front visits the newest first; indexes count from the oldest.
    auto walk = [&] {
        std::vector<int> v;
        uiComChainNode* cursor = nullptr;
        // The cursor goes in by value as the present place and by address to receive the next one.
        for (auto* p = static_cast<int*>(uiComChainListSeqSearchStart(list, &cursor)); p != nullptr;
             p = static_cast<int*>(uiComChainListSeqSearchNext(cursor, &cursor)))
            v.push_back(*p);
        return v;
    };
    EXPECT_EQ(walk(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(uiComChainListGetDataByIndex(list, 0), &a);
    EXPECT_EQ(uiComChainListGetDataByIndex(list, 3), nullptr);

    // Key 10 is held by two entries and a search by it alone finds the newer. Keys 20 and 300 both
    // occur, but in different entries, so that pair finds nothing.
    struct Search {
        DWORD key1;
        ULONG_PTR key2;
        int* found;
    } searches[] = {
        {10, UI_CHAIN_ANY_KEY, &c}, {10, 100, &a}, {20, 300, nullptr}, {30, UI_CHAIN_ANY_KEY, nullptr}};
    for (const Search& s : searches)
        EXPECT_EQ(uiComChainListSearch(list, s.key1, s.key2), s.found) << s.key1 << " " << s.key2;

    // Inserting at an index puts the entry there and moves the old one up.
    ASSERT_TRUE(uiComChainListAddByIndex(list, 1, 40, 400, &d));
    // From the oldest, the order was a, b, c and is now a, d, b, c; the walk shows it reversed.
    EXPECT_EQ(uiComChainListGetDataByIndex(list, 1), &d);
    EXPECT_EQ(uiComChainListGetDataByIndex(list, 2), &b);
    EXPECT_EQ(walk(), (std::vector<int>{3, 2, 4, 1}));
    // With four entries the highest usable index is 3: an index equal to the count is refused, not
    // treated as an append.
    EXPECT_FALSE(uiComChainListAddByIndex(list, 4, 1, 1, &d));

    // Deleting frees the node, never the data.
    ASSERT_TRUE(uiComChainListDelete(list, 10, UI_CHAIN_ANY_KEY));
    // One call removes one entry, the newest match c; a also has key 10 and stays until it is
    // deleted by index.
    EXPECT_EQ(walk(), (std::vector<int>{2, 4, 1}));
    ASSERT_TRUE(uiComChainListDeleteByIndex(list, 0));
    EXPECT_EQ(walk(), (std::vector<int>{2, 4}));
    EXPECT_FALSE(uiComChainListDelete(list, 99, 0));
    EXPECT_EQ(c, 3);

    EXPECT_TRUE(uiComChainListDestroy(&list));
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(uiComChainListGetTblNum(list), -1);
}

TEST_F(FrameworkData, MessageInformationFromTheWindowsTable) {
    Set opened(0);
    uiData data{};
    data.permission = 1;
    uiLParamTbl* table = uiLParamMakeLParamTbl(nullptr, &data, &opened.s, nullptr);
    ASSERT_NE(table, nullptr);
    KavUi_Reset();
    kavtest::DialogTemplate t(WS_POPUP, 40, 40, u"T");
    HWND dialog = CreateDialogIndirectParamW(
        nullptr, t.get(), nullptr, [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; },
        0);
    ASSERT_NE(dialog, nullptr);

    uiMsgInfo info{};
    ASSERT_TRUE(uiInitMsgInfo(&info, dialog, nullptr, 7, WM_COMMAND, UI_WIND_CHILD_DLG));
    EXPECT_EQ(uiGetEnable(&info), 0u); // no table, no permission
    EXPECT_EQ(uiGetDevmodeData(&info), nullptr);

    // The message information finds the table through this window slot, so it is set up again
    // after the slot is filled.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(table));
    ASSERT_TRUE(uiInitMsgInfo(&info, dialog, nullptr, 7, WM_COMMAND, UI_WIND_CHILD_DLG));
    EXPECT_EQ(uiGetEnable(&info), 1u);
    EXPECT_EQ(uiGetDevmodeData(&info), table->current.devmode); // the current set, not the opened one
    EXPECT_EQ(uiGetPrinterData(&info), table->current.printerData);
    EXPECT_EQ(uiGetDialogButtonKind(&info), UI_BUTTON_KIND_NONE);
    EXPECT_EQ(uiGetDialogButtonKind(nullptr), -1);

    // A new changed-id list replaces the old one; the search sees the current list.
    LPWORD first = uiAllocChangedIds(2);
    first[0] = 8;
    first[1] = 16;
    uiSetUpDateMsgInfo(&info, 1, first, nullptr);
    EXPECT_TRUE(uiSearchChangedId(&info, 16));
    LPWORD second = uiAllocChangedIds(1);
    second[0] = 12;
    uiSetUpDateMsgInfo(&info, 1, second, nullptr);
    EXPECT_FALSE(uiSearchChangedId(&info, 16));
    EXPECT_TRUE(uiSearchChangedId(&info, 12));
    // The test frees only the list that the information still holds; the first one was given up
    // when the second replaced it.
    uiFreeChangedIds(info.changedIds);

    // The window goes before the table, because its slot points to the table until then.
    DestroyWindow(dialog);
    uiLParamDeleteLParamTbl(&table);
    KavUi_Reset();
}

} // namespace
