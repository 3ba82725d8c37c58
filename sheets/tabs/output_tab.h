// The Output tab of the document sheet: where the paper comes from and how the output is
// finished, with the buttons of its sub-dialogs (manual tray, paper-type preference,
// cover sheets or covers and inserts, transparency separators, mixed staple) and the
// handlers that open the mixed staple dialog by themselves, offer the manual tray as
// paper source and show the bypass help topic.
#pragma once

#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "controls/ui_controls.h"
#include "framework/ui_data.h"

// The tray lines of the paper-source, cover, transparency and cover-insert trays.
extern const UiLbCbTbl LbCbPprSource, LbCbCovBin, LbCbOhpBin, LbCbCidBin;

extern const uiRadioTbl RadioTblPunchHolesNum, RadioTblDirectionOfZ_Folding, RadioTblDirectionOfFolding;

// The buttons that open the Output tab's sub-dialogs.
extern const uiButtonTbl ButtonPprManualTray, ButtonPprPreferenceOfPaperType, ButtonPprOhpSheet,
    ButtonPprMixStaple, ButtonPprCoverSheet, ButtonPprCoverInsert, ButtonPprCoverInsertKFinisher;

// The cover button's rows by cover dialog kind: 0 cover sheet (534), 1 covers and
// inserts (867), 2 covers and inserts of the second finisher kind (3670).
#define UI_COVER_BUTTON_KINDS 3
extern const UiIdTbl UiIdTblCoverSheetBtn[UI_COVER_BUTTON_KINDS];

// The Output tab's rows, its help contexts.
#define UI_OUTPUT_ROWS 26
extern const UiIdTbl UiIdTblOutput[UI_OUTPUT_ROWS];
extern const DWORD HelpIdOutput[];

// Setting and message ids the handlers use.
#define UI_OUT_ID_PAPER_SOURCE 265
#define UI_OUT_MANUAL_TRAY 4
#define UI_OUT_ID_STAPLE 320
#define UI_OUT_ID_PUNCH 341
#define UI_OUT_ID_BYPASS_MODEL 5137
#define UI_OUT_ID_BYPASS_NOTE 1347
#define UI_OUT_BYPASS_MODEL_KIND 0x230
#define UI_OUT_BYPASS_HELP_CONTEXT 99999
#define UI_OUT_MSG_MANUAL_TRAY 5189
#define UI_OUT_CONTROL_MIX_STAPLE 1003
#define UI_OUT_CONTROL_MANUAL_TRAY 1006
#define UI_OUT_CONTROL_PAPER_SOURCE 1016

INT_PTR uiOutMixStaple(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                       const void* typeParam);
INT_PTR uiOutManualTray(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam);
INT_PTR uiOutCoverSheet(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                        const void* typeParam);
INT_PTR uiOutDsp_ConfirmMSI(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                            const void* typeParam);

// 1 when the redisplay's changed ids (ended by 0) ask for the mixed staple dialog: staple
// changed to 9 or 10, or, staple unchanged, punch changed to 5.
BOOL uiOut_WantsMixStaple(const WORD* changedIds, DWORD staple, DWORD punch);
// 1 when the bypass help topic is due: the model kind of 5137, the notification, the
// paper source and setting 1347.
BOOL uiOut_WantsBypassHelp(DWORD modelKind, UINT notification, DWORD source, DWORD note);
