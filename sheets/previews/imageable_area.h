// The printable-area check: two margins on opposite edges must together stay smaller
// than the paper's dimension between those edges. Checked while a margin or a
// user-defined paper size is typed, and once at the first opening of a sheet for every
// user-definable paper of the model.
#pragma once

#include "framework/ui_data.h"
#include "framework/ui_helpers.h"

// Margins are four values in the margin dialog's order: 0 and 2 lie on opposite edges,
// so do 1 and 3. Sizes and margins in tenths of a millimetre.
#define UI_IA_MODE_MARGINS 0
#define UI_IA_MODE_PAPER_SIZE 1

// 1 printable, -1 no printable area, 0 the check could not be made.
int uiCnstIA_UICheckImageableArea(const uiMsgInfo* info, const DWORD margins[4], WORD paperId, int index,
                                  DWORD value, BOOL userPaper);
int local_Const_CheckImageableArea(HANDLE printer, const uiCnstIAContext* context, WORD paperId, int index,
                                   const DWORD* margins, const WORD* paperSize, int mode);
int uiCnstIA_CheckUsrDfnPpr_ImageableArea(HANDLE printer, TVKDEVMODE* devmode, PrinterData* printerData,
                                          const uiCnstIAContext* context, WORD papers[UI_USER_PAPER_LIST]);
int uiCnstIA_SetUsrDfnPprMrgn_Default(HANDLE printer, const uiCnstIAContext* context,
                                      const WORD papers[UI_USER_PAPER_LIST]);
int uiCnstIA_MkErrMsg_UsrDfnPprIA(HINSTANCE module, const uiCnstIAContext* context, int messageId,
                                  const WORD papers[UI_USER_PAPER_LIST], LPWSTR* message, BOOL append);
// The item text ("4.6 mm"): a new block, or null.
LPWSTR local_MakeMsgItemName(HINSTANCE module);
// The paper text ("User 1 (100 x 200 mm) ..."): a new block, or null.
LPWSTR local_MakeMsgFuncName(HINSTANCE module, const uiCnstIAContext* context, WORD paperId);
