// The Paper tab's preview rows: the one-bitmap pictures take their bitmap from the row.
#include <gtest/gtest.h>

#include "framework/ui_dispatch.h"
#include "previews/preview_rows.h"
#include "previews/preview_tool_tips.h"
#include "previews_fixture.h"

namespace previews_test {
namespace {

// A dialog that answers its dialog number, 1 (the Paper tab).
INT_PTR CALLBACK paperTab(HWND, UINT msg, WPARAM, LPARAM lParam) {
    // lParam is the address of the DWORD that receives the number. A null one falls through to the
    // last return, which answers FALSE for this message.
    if (msg == UI_MSG_GET_DLGNO && lParam != 0) {
        *reinterpret_cast<DWORD*>(lParam) = 1;
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

// Adds a Paper dialog and a one-entry control table to the base fixture, so that a picture can be
// looked up from the dialog and a control id alone.
class PreviewRowsTest : public PreviewsTest {
protected:
    void SetUp() override {
        PreviewsTest::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so the failure has to be
        // asked for here before the base members are used.
        if (HasFatalFailure())
            return;
        kavtest::DialogTemplate t(WS_POPUP | WS_VISIBLE, 200, 100, u"Paper");
        for (int id : {1105, 1761, 1762})
            t.add(kavtest::kStatic, id, u"", WS_CHILD | WS_VISIBLE, 2, 2, 40, 30);
        paper_ = CreateDialogIndirectParamW(nullptr, t.get(), nullptr, paperTab, 0);
        ASSERT_NE(paper_, nullptr);
        // The calls under test get the dialog but not the page data, so table_ has to hang at
        // DWLP_USER before the first of them.
        SetWindowLongPtrW(paper_, DWLP_USER, LONG_PTR(&table_));
        controlInfo_ = uiControlInfo{UiIdTblPaperPreviews, UI_PAPER_PREVIEW_ROWS, 0, nullptr, nullptr, 0};
        // The slot index is the number that paperTab answers, 1. The other slots stay null.
        slots_[1] = &controlInfo_;
        doc_.controlInfo = slots_;
        data_.drvUiDoc = &doc_;
    }
    void TearDown() override {
        // doc_ belongs to this class, while the base TearDown still hands data_ to its freeing
        // calls, so the link between them is cut first.
        data_.drvUiDoc = nullptr;
        if (paper_ != nullptr && IsWindow(paper_))
            DestroyWindow(paper_);
        PreviewsTest::TearDown();
    }
    HWND paper_ = nullptr;
    uiControlInfo controlInfo_{};
    uiControlInfo* slots_[UI_DLGNO_COUNT] = {};
    DrvUiDoc doc_{};
};

TEST_F(PreviewRowsTest, OneBitmapPicturesTakeTheirBitmapFromTheRow) {
    const std::pair<int, DWORD> cases[] = {{1105, 5135}, {1761, 5136}, {1762, 5137}};
    for (const auto& [control, bitmap] : cases) {
        uiBmpLayer* list = nullptr;
        HPALETTE palette = nullptr;
        ASSERT_EQ(local_MakeLayerSingleBmp(module_, paper_, control, &list, &palette), BMP_OK) << control;
        EXPECT_EQ(placed(list), (std::vector<Placed>{{bitmap, 0, 0}})) << control;
        // The list belongs to the caller and is freed in each turn, before the next one starts
        // with a null pointer.
        bmp_FreeBitmap(list);
    }
    // A control without a row of its own has no picture.
    uiBmpLayer* list = nullptr;
    HPALETTE palette = nullptr;
    // 1999 is not in the dialog template either. The failing call has to leave the list null, as
    // nothing is freed after it.
    EXPECT_EQ(local_MakeLayerSingleBmp(module_, paper_, 1999, &list, &palette), BMP_ERR_FAILURE);
    EXPECT_EQ(list, nullptr);
}

TEST(PreviewRows, TheLayoutRowNamesTheSettingsOfThePicture) {
    // The row with UI_NONE stands for no single control. Its dspInfo lists the setting ids
    // instead, and the loop below searches them without regard to order.
    const UiIdTbl& whole = UiIdTblPaperPreviews[2];
    EXPECT_EQ(whole.controlId, UI_NONE);
    ASSERT_EQ(whole.dspInfoNum, DWORD(UI_LAYOUT_SETTINGS));
    std::vector<WORD> ids;
    for (DWORD i = 0; i < whole.dspInfoNum; ++i)
        ids.push_back(whole.dspInfo[i].id);
    // Every setting the layout picture reads is among them.
    for (WORD id :
         {294, 7,   18,  16,   270, 1313, 295, 264,  321, 296, 1285, 297, 320,  341, 445, 8,    322,
          446, 437, 441, 1328, 332, 458,  339, 1330, 448, 449, 450,  404, 1340, 405, 406, 1296, 1301})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    // This row carries a function, so the test compares its address and does not call it.
    EXPECT_EQ(UiIdTblOutputPreviews[1].custom, &uiBitmap_withToolTip);
}

} // namespace
} // namespace previews_test
