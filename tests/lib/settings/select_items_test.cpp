// Selection-item lists of the sample model, icons of item pictures, and the constraint
// walk over all settings on the constraints engine's small model.
#include "constraints/select_items.h"

#include <cstring>
#include <string>
#include <vector>

#include "qdlib/qdlib_memory.h"
#include "sample_printer_fixture.h"
#include "services/constraints/constraints_fixture.h"
#include "settings/default_settings.h"

namespace {

using namespace printer_test;

// Each UTF-16 unit is cut to its low byte, so the result is faithful for ASCII names alone. A null
// pointer gives the same empty string as an empty text.
std::string text(LPCWSTR w) {
    std::string s;
    for (; w != nullptr && *w != 0; ++w)
        s += char(*w);
    return s;
}

class SelectItemsTest : public SamplePrinterTest {
protected:
    // The base set-up comes first because handle_ is needed to fill the default devmode and the
    // printer data.
    void SetUp() override {
        SamplePrinterTest::SetUp();
        std::memset(&printerData_, 0, sizeof printerData_);
        cdm_SetDefaultDevmode(handle_.get(), devmode_, &printerData_, u"KAV C3520");
    }
    // devmode_ is created with the fixture object, before SetUp, and is released here before the
    // base takes down its own state.
    void TearDown() override {
        dmDeleteTVKDEVMODE(devmode_);
        SamplePrinterTest::TearDown();
    }
    // The caller owns the returned info and has to free it, normally by wrapping it in Info. The
    // default unit is a temporary, so its address holds just until the calling expression ends.
    CdmSelectItemInfo* make(WORD id, const CdmPaperUnit& unit = {0, 0}) {
        return cdmCreateSelectItemInfo(printer_.h, handle_.get(), id, resource_get_hInstance(), 0, nullptr,
                                       devmode_, &printerData_, &unit);
    }
    TVKDEVMODE* devmode_ = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    PrinterData printerData_{};
};

// Lets a unique_ptr release the info through the library's own function instead of delete.
// unique_ptr does not call it for a null info.
struct InfoFree {
    void operator()(CdmSelectItemInfo* info) const { cdmSelectInfoFree(info); }
};
using Info = std::unique_ptr<CdmSelectItemInfo, InfoFree>;

TEST_F(SelectItemsTest, CopiesAreTypedInputBetweenOneAndTheDescriptionsMaximum) {
    Info info(make(12));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(cdmGetSelMethod(info.get()), CDM_SELECT_METHOD_INPUT);
    EXPECT_EQ(info->valueType, DDM_TYPE_SHORT);
    ASSERT_EQ(cdmGetSelectItemNum(info.get()), 3);
    // For a typed input the items are not choices: item 0 holds the lower bound 1 and item 1 the
    // maximum read from the description, which is 999 for this model.
    const DWORD limits[3] = {1, cdddGetMaxCopies(handle_.get()), 1};
    EXPECT_EQ(limits[1], 999u);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(cdmGetSelectItemDevData(info.get(), n)->value, limits[n]) << n;
    // The list function names no resource: the setting keeps its name in the description.
    ASSERT_NE(cdmGetSelectFuncName(info.get()), nullptr);
    EXPECT_TRUE(std::u16string(cdmGetSelectFuncName(info.get())) == u"Copies");
}

TEST_F(SelectItemsTest, StampListBeginsWithNoStampThenTheStampNames) {
    Info info(make(298));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->valueType, DDM_TYPE_STRING);
    const std::vector<std::string> stamps = {"Confidential", "Draft",      "Copy",
                                             "Urgent",       "Top Secret", "Final"};
    // Six stamps make seven items, because the no-stamp entry takes index 0 and moves stamp n to
    // index n + 1.
    ASSERT_EQ(cdmGetSelectItemNum(info.get()), int(stamps.size()) + 1);
    WCHAR none[256] = {};
    // The expected name is loaded from the resources, so the test does not depend on the wording
    // of string 426.
    LoadStringW(resource_get_hInstance(), 426, none, 256);
    EXPECT_EQ(text(cdmGetSelectItemName(info.get(), 0)), text(none));
    // For a string setting the item's value is a pointer to the text, hence the cast. Text
    // compares equal to "" here for an empty string and for a null pointer.
    EXPECT_EQ(text(reinterpret_cast<LPCWSTR>(cdmGetSelectItemDevData(info.get(), 0)->value)), "");
    for (size_t n = 0; n < stamps.size(); ++n) {
        EXPECT_EQ(text(cdmGetSelectItemName(info.get(), int(n + 1))), stamps[n]);
        EXPECT_EQ(text(reinterpret_cast<LPCWSTR>(cdmGetSelectItemDevData(info.get(), int(n + 1))->value)),
                  stamps[n]);
    }
}

TEST_F(SelectItemsTest, UserPaperShowsItsSlotNameAndSizeInTheUnitsAsked) {
    const char16_t mine[] = u"Mine";
    // Name, width and height sit in three separate settings. The sizes are in tenths of a
    // millimetre: 2100 is shown as 210 mm and 2970 as 297 mm.
    kavtest::setSettingText(5929, devmode_, &printerData_, mine);
    kavtest::setSettingNumber(5889, devmode_, &printerData_, 2100);
    kavtest::setSettingNumber(5909, devmode_, &printerData_, 2970);
    struct Case {
        CdmPaperUnit unit;
        const char* expected;
    };
    // The inch figures are cut after one decimal, not rounded: 210 / 25.4 = 8.267 gives 8.2, and
    // 297 / 25.4 = 11.69 gives 11.6.
    for (const Case& c : {Case{{0, 0}, "Mine 210 x 297 mm"}, Case{{1, 1}, "Mine 8.2 x 11.6 in"}}) {
        Info info(make(8, c.unit));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(text(cdmGetSelectFuncName(info.get())), "Paper Size");
        CdmSelectItem* a4 = cdmGetSelectItemDevDataByItemName(info.get(), u"A4");
        ASSERT_NE(a4, nullptr);
        EXPECT_EQ(text(a4->name), "A4");
        // The search takes the bare name "Mine", although the item found carries the size in its
        // shown name. Code that looks up a user paper must not pass the shown text.
        CdmSelectItem* user = cdmGetSelectItemDevDataByItemName(info.get(), u"Mine");
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->value, 262u);
        EXPECT_EQ(text(user->name), c.expected);
    }
}

TEST_F(SelectItemsTest, ReadersAnswerOutsideTheListAndForNoInfo) {
    Info info(make(270));
    ASSERT_NE(info, nullptr);
    // The count is also the first index past the end, so it tests the upper bound exactly, and -1
    // tests the lower one.
    const int count = cdmGetSelectItemNum(info.get());
    ASSERT_EQ(count, 3);
    EXPECT_EQ(cdmGetSelectItemData(info.get(), count), nullptr);
    EXPECT_EQ(cdmGetSelectItemData(info.get(), -1), nullptr);
    // Both lookups return the same item pointer into the info, not a copy of the item.
    EXPECT_EQ(cdmGetSelectItemDevDataByItemName(info.get(), u"Black"), cdmGetSelectItemData(info.get(), 1));
    EXPECT_EQ(cdmGetSelectItemDevDataByItemName(info.get(), u"Full Colour and more"), nullptr);
    EXPECT_EQ(cdmGetIconHandle(info.get(), 0), nullptr);
    EXPECT_TRUE(cdmSetSelMethod(info.get(), 2));
    EXPECT_EQ(cdmGetSelMethod(info.get()), 2);

    // With no info the count is -1, which differs from an empty list, while the method is 0 and
    // the pointer readers give null.
    EXPECT_EQ(cdmGetSelectItemNum(nullptr), -1);
    EXPECT_EQ(cdmGetSelMethod(nullptr), 0);
    EXPECT_EQ(cdmGetSelectItemData(nullptr, 0), nullptr);
    EXPECT_EQ(cdmGetSelectFuncName(nullptr), nullptr);
    EXPECT_EQ(cdmGetSelectItemDevDataByItemName(nullptr, u"A"), nullptr);
    EXPECT_TRUE(cdmSelectInfoFree(nullptr));
    // A setting without a default-list entry has no info.
    EXPECT_EQ(make(6148), nullptr);
}

// An item picture: a packed bitmap of 4x4 pixels of the bit count with its colour rows
// (all index 1) and the AND mask rows (bottom row first), its height counting both.
std::vector<BYTE> picture(WORD bits, const std::vector<BYTE>& maskRows) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 4;
    // The height is 8 for a 4-pixel-high picture: 4 colour rows followed by 4 mask rows.
    h.biHeight = 8;
    h.biPlanes = 1;
    h.biBitCount = bits;
    std::vector<BYTE> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    const size_t colours = size_t(1) << bits;
    // Entry i is blue i, green 2i, red 3i, so a swapped channel shows up. Entry 5 is 5, 10, 15;
    // large indexes wrap at 256.
    for (size_t i = 0; i < colours; ++i) {
        const BYTE quad[4] = {BYTE(i), BYTE(2 * i), BYTE(3 * i), 0}; // blue, green, red
        out.insert(out.end(), quad, quad + 4);
    }
    // Bitmap rows are padded to 4 bytes. Four 8-bit pixels fill a row, while four 4-bit pixels
    // need two bytes (0x11 is two pixels of index 1) and two of padding.
    const std::vector<BYTE> row =
        bits == 8 ? std::vector<BYTE>{1, 1, 1, 1} : std::vector<BYTE>{0x11, 0x11, 0, 0};
    for (int y = 0; y < 4; ++y)
        out.insert(out.end(), row.begin(), row.end());
    // A mask row has one bit per pixel, so the 4 pixels are the high half of the first byte and
    // the other three bytes are padding.
    for (BYTE m : maskRows) {
        const BYTE maskRow[4] = {m, 0, 0, 0};
        out.insert(out.end(), maskRow, maskRow + 4);
    }
    return out;
}

TEST(SelectItemIcon, EightBitPictureGetsItsColourTableAsPaletteAndFourBitsNone) {
    struct Case {
        WORD bits;
        UINT paletteEntries; // 0: no palette
    };
    const std::vector<BYTE> mask = {0x10, 0x20, 0x40, 0x80};
    for (const Case& c : {Case{8, 256}, Case{4, 0}}) {
        SCOPED_TRACE(c.bits);
        // The bytes are built anew for each case because the call changes the header in the
        // caller's buffer.
        std::vector<BYTE> bytes = picture(c.bits, mask);
        HICON icon = nullptr;
        HPALETTE palette = nullptr;
        ASSERT_TRUE(cdmCreateSelectItemIcon(nullptr, bytes.data(), &icon, &palette));
        // The height is halved in place from 8 to 4, leaving the colour rows alone. Passing the
        // same buffer again would start from 4.
        EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(bytes.data())->biHeight, 4);
        ASSERT_NE(icon, nullptr);
        if (c.paletteEntries == 0) {
            EXPECT_EQ(palette, nullptr);
        } else {
            ASSERT_NE(palette, nullptr);
            std::vector<PALETTEENTRY> entries(c.paletteEntries);
            ASSERT_EQ(GetPaletteEntries(palette, 0, c.paletteEntries, entries.data()), c.paletteEntries);
            EXPECT_EQ(entries[5].peRed, 15);
            EXPECT_EQ(entries[5].peGreen, 10);
            EXPECT_EQ(entries[5].peBlue, 5);
            DeleteObject(palette);
        }
        // GetIconInfo hands out new bitmaps for the mask and the colours, which the caller must
        // delete apart from the icon.
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        // The mask rows top row first; every pixel has colour 1 (red 3, green 2, blue 1).
        BYTE maskBits[8] = {};
        // GetBitmapBits pads rows to 2 bytes, so 4 rows take 8 bytes: byte 0 is the top row, byte
        // 2 the second and byte 6 the bottom one.
        ASSERT_EQ(GetBitmapBits(info.hbmMask, 8, maskBits), 8);
        EXPECT_EQ(maskBits[0], 0x80);
        EXPECT_EQ(maskBits[2], 0x40);
        EXPECT_EQ(maskBits[6], 0x10);
        // 64 bytes are 4 x 4 pixels of 4 bytes each, so this expects a 32-bit colour bitmap with
        // blue first.
        BYTE colour[64] = {};
        ASSERT_EQ(GetBitmapBits(info.hbmColor, 64, colour), 64);
        EXPECT_EQ(colour[0], 1);
        EXPECT_EQ(colour[1], 2);
        EXPECT_EQ(colour[2], 3);
        DeleteObject(info.hbmMask);
        DeleteObject(info.hbmColor);
        EXPECT_TRUE(DestroyIcon(icon));
    }
    BITMAPINFOHEADER core{};
    // A header size of 12 marks the older core header, whose bit count is a WORD at offset 10,
    // hence the copy to that place. 4 bits give 2^4 = 16 colours.
    core.biSize = 12;
    const WORD coreBits = 4;
    std::memcpy(reinterpret_cast<BYTE*>(&core) + 10, &coreBits, 2);
    EXPECT_EQ(cdmDIBNumColors(&core), 16);
}

// On the constraints engine's small model the probe setting (341) is constrained by its
// default value 1 while 2-sided (16) and setting 7 are 2.
class ConstraintWalkTest : public cnst_test::EngineTest {};

TEST_F(ConstraintWalkTest, SettingReportedTwiceInARowIsSkippedFromThenOn) {
    cdm_SetDefaultDevmode(handle_.get(), devmode_, &printerData_, u"KAV Engine");
    set(16, 2);
    set(7, 2);
    // Without this value the record does not constrain 341, and the walk below would have nothing
    // to report.
    ASSERT_EQ(get(341), 1u);
    CdmSkipEntry* skip = cdmNewSkipArray();
    ASSERT_NE(skip, nullptr);
    // Both last and the skip array outlive the loop, because a repeat can be noticed just from
    // state carried from one call to the next.
    WORD last = 0;
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        // Reset for each call, since a list handed back belongs to the caller and is freed with
        // GlobalFree below.
        LPWORD changed = nullptr;
        const int result = cdmAllDataConstUpdate(resource_get_hInstance(), printer_.h, handle_.get(),
                                                 devmode_, &printerData_, &changed, nullptr, skip, &last);
        if (call < 2) {
            // Reported, and on the second time in a row put into the skip array.
            EXPECT_EQ(result, 2);
            EXPECT_EQ(last, 341);
            EXPECT_NE(changed, nullptr);
            // Passing 0 looks the id up without marking it met. It is absent after the first
            // report and present after the second.
            EXPECT_EQ(cdmFindSkipDataByDdmID(skip, 341, 0), call == 1 ? 1 : 0);
        } else {
            // Passed over: marked met, and the walk goes on past it.
            EXPECT_NE(result, -1);
            EXPECT_NE(last, 341);
            EXPECT_EQ(skip[0].id, 341);
            EXPECT_EQ(skip[0].met, 1u);
        }
        if (changed != nullptr)
            GlobalFree(changed);
    }
    // Clears the met marks so that the array can serve another walk.
    cdmInitSkipFlag(skip);
    EXPECT_EQ(skip[0].met, 0u);
    cdmFreeSkipArray(skip);

    // The record does not hold: 341 is not reported.
    set(7, 1);
    WORD again = 0;
    // The walk also runs without a place for the changed list and without a skip array.
    EXPECT_NE(cdmAllDataConstUpdate(resource_get_hInstance(), printer_.h, handle_.get(), devmode_,
                                    &printerData_, nullptr, nullptr, nullptr, &again),
              -1);
    EXPECT_NE(again, 341);
}

TEST(SkipArray, HoldsOneHundredIds) {
    CdmSkipEntry* skip = cdmNewSkipArray();
    ASSERT_NE(skip, nullptr);
    // Ids 1 to 100 go into slots 0 to 99 in order, which is why id 100 is checked at skip[99]. The
    // next one is refused with 0 instead of growing the array.
    for (WORD id = 1; id <= CDM_SKIP_ENTRIES; ++id)
        ASSERT_EQ(cdmSkipAddID(skip, id, 0), 1);
    EXPECT_EQ(cdmSkipAddID(skip, 500, 0), 0);
    // Passing 1 marks the entry met when it is found; an id that is not in the array gives 0.
    EXPECT_EQ(cdmFindSkipDataByDdmID(skip, 100, 1), 1);
    EXPECT_EQ(skip[99].met, 1u);
    EXPECT_EQ(cdmFindSkipDataByDdmID(skip, 500, 1), 0);
    cdmFreeSkipArray(skip);
}

} // namespace
