// The Graphics tab of the document sheet (colour and monochrome variants) and the colour
// adjustment page of the colour set-up sheet: their control rows and the handlers that
// choose what a control shows from the colour matching mode and the object kind, the
// memory note, and the Default button's follow-ups.
#pragma once

#include "controls/checks_radios.h"
#include "controls/ui_controls.h"
#include "framework/ui_data.h"

// Rows of the tab's colour variant (template 505), its monochrome variant (template 537)
// and of the colour adjustment page (template 506).
#define UI_GRP_COLOR_ROWS 14
#define UI_GRP_MONO_ROWS 16
#define UI_LCC_COLOR_ROWS 13
extern const UiIdTbl UiIdTblGraphicsColor[UI_GRP_COLOR_ROWS];
extern const UiIdTbl UiIdTblGraphicsMono[UI_GRP_MONO_ROWS];
extern const UiIdTbl UiIdTblLCCColor[UI_LCC_COLOR_ROWS];
extern const DWORD GrpColorHelpPairs[], GrpMonoHelpPairs[], LCCColorHelpPairs[];
extern const int GrpColorDimOut[], GrpMonoDimOut[], LCCColorDimOut[];

// The help-text tables of the three settings help text 1086 explains (293, 23, 390).
extern const uiHelpStrTbl UiIdTblGraphicsHelpText[3];
extern const uiRadioTbl UiRadioTblEachObj, UiRadioTblClrEachObj;
extern const EditTbl EditTblLightness, EditTblContrast, EditTblClrLight, EditTblClrChromad,
    EditTblClrContrast;

// Settings of the tab.
#define GRP_ID_RESOLUTION 14
#define GRP_ID_ICM_INTENT 23
#define GRP_ID_COLORMODE 270
#define GRP_ID_DEPTH 271
#define GRP_ID_OBJECT_KIND 272
#define GRP_ID_ICM_MODE 293
#define GRP_ID_RESCONVERSION 350
#define GRP_ID_PRESET 390
#define GRP_ID_EACH_OBJECT 1314
#define GRP_ID_MEMORY_OPTION 4104
#define GRP_FUNC_NOTHING 36905 // shows nothing in the parameter list

// The list's setting position for a colour matching mode: 2 the preset (position 2),
// 3 the intent (1), anything else nothing (0).
int uiGrp_ParamListPos(DWORD icmMode);
// The help text's position for a colour matching mode: 1 and 4 the mode itself (0), 3 the
// intent (1), 2 the preset (2); -1 for any other mode.
int uiGrp_HelpTextPos(DWORD icmMode);
// The display position of an adjustment control of `count` settings (kinds 0, 1, 2, all)
// for the object kind and the per-object switch; -1 when the kind is not below count.
int uiHVC_DspPos(DWORD eachObject, DWORD kind, DWORD count);
// Whether the memory note is shown for the three settings.
BOOL uiGrp_GuaranteeShown(DWORD memoryOption, DWORD colourMode, DWORD depth);

INT_PTR uiGrpParamListCng(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                          const void* typeParam);
INT_PTR uiGrpHelpText(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                      const void* typeParam);
INT_PTR uiDspGrpGuaranteeHelp(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                              const void* typeParam);
INT_PTR uiHVC_ChangeDspInfoPos(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam,
                               const UiIdTbl* row, const void* typeParam);
INT_PTR uiDspGrp_Default(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
                         const void* typeParam);
