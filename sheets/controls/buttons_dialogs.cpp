// The buttons that open the real sub-dialogs and sub-sheets: the poster/booklet dialog of
// the Paper tab, the margin sheet of the Paper tab and the colour set-up sheet of the
// Graphics tab (one button per page it opens on). Their entries are those of the
// dialogs' procedures and numbers in the framework's dialog table.
#include "controls/buttons.h"

namespace {

constexpr WORD kFunctionPosterBooklet = 36891;
constexpr WORD kFunctionMargin = 36880;
constexpr int kColourSheetTitle = 76;

} // namespace

const uiDialogEntry ButtonMakeDispPosterBookletEntries[] = {
    {529, uiDlgPosterBooklet, 16, UI_NONE, kFunctionPosterBooklet}, {}};
const uiMakeDialogTbl ButtonMakeDispPosterBooklet = {ButtonMakeDispPosterBookletEntries, 1,
                                                     kFunctionPosterBooklet};
const uiButtonTbl ButtonPprPosterBooklet = {UI_BTN_DIALOG, &ButtonMakeDispPosterBooklet};

const uiDialogEntry ButtonMakeDispMarginPapPages[] = {{2590, uiDlgMargin, 14, UI_NONE, 0},
                                                      {2770, uiDlgPrintPosition, 29, UI_NONE, 0},
                                                      {2440, uiDlgFullScalePrinting, 28, UI_NONE, 0},
                                                      {}};
// The sheet keeps the function's check flag; opening a sheet does not consult it.
const uiMakeSheetTbl ButtonMakeDispMarginPap = {
    ButtonMakeDispMarginPapPages, 3, UI_NONE, 1, kFunctionMargin, UI_NONE, kFunctionMargin};
const uiButtonTbl ButtonPprMarginPap = {UI_BTN_SHEET, &ButtonMakeDispMarginPap};

const uiDialogEntry ButtonMakeDispGrpPages[] = {{506, uiDlgLCC_Color, 11, UI_NONE, 0},
                                                {512, uiDlgBalance, 26, UI_NONE, 0},
                                                {507, uiDlgICCProfile, 27, UI_NONE, 0},
                                                {}};
const uiMakeSheetTbl ButtonMakeDispGrpColor = {ButtonMakeDispGrpPages, 3, 506, 0, 0, kColourSheetTitle, 0};
const uiMakeSheetTbl ButtonMakeDispGrpBalance = {ButtonMakeDispGrpPages, 3, 512, 0, 0, kColourSheetTitle, 0};
const uiMakeSheetTbl ButtonMakeDispGrpProfile = {ButtonMakeDispGrpPages, 3, 507, 0, 0, kColourSheetTitle, 0};
const uiButtonTbl ButtonGrpColor = {UI_BTN_SHEET, &ButtonMakeDispGrpColor};
const uiButtonTbl ButtonGrpBalance = {UI_BTN_SHEET, &ButtonMakeDispGrpBalance};
const uiButtonTbl ButtonGrpProfile = {UI_BTN_SHEET, &ButtonMakeDispGrpProfile};
