// The rows of the Stamp tab, the stamp editor and the header/footer dialog, with the
// type parameters that are theirs alone.
#include "controls/buttons.h"
#include "controls/checks_radios.h"
#include "controls/scroll.h"
#include "framework/ui_tables.h"
#include "previews/stamp_preview.h"
#include "tabs/stamp_tab.h"

namespace {

// Function ids of the constraint checks before the editor opens, and of the Delete button.
constexpr WORD kFunctionStampNew = 36865, kFunctionStampEdit = 36866, kFunctionStampDelete = 36867;

// Each of these lists has one filled entry followed by an empty one. The dialog tables below take
// a list as a bare pointer, so the empty entry is what marks its end and has to stay last when
// entries are added.
const uiDialogEntry StampNewEntries[] = {{525, uiDlgStampNew, 18, 423, 0}, {}};
const uiDialogEntry StampEditEntries[] = {{525, uiDlgStampEdit, 19, 424, 0}, {}};
const uiDialogEntry HeaderPrintEntries[] = {{536, uiDlgHeaderPrint, 25, UI_NONE, 0}, {}};
// The second member is not an entry count: all three lists have one filled entry, yet the
// header/footer table carries 0 there. The third member is a check function id. New and Edit use
// the same constants as their rows (DspStampNew, DspStampEdit), so the row and the dialog stay in
// step when a constant changes.
const uiMakeDialogTbl StampNewDialog = {StampNewEntries, 1, kFunctionStampNew};
const uiMakeDialogTbl StampEditDialog = {StampEditEntries, 1, kFunctionStampEdit};
const uiMakeDialogTbl HeaderPrintDialog = {HeaderPrintEntries, 0, 0};
// A dialog is reached through a chain of pointers: the row's parameter names a button table, that
// names a dialog table, and that names the entry list with its uiDlg symbol. The definitions run
// from the far end of the chain, because each address must be declared before it is taken.
const uiButtonTbl ButtonStpStampNew = {UI_BTN_DIALOG, &StampNewDialog};
const uiButtonTbl ButtonStpStampEdit = {UI_BTN_DIALOG, &StampEditDialog};
const uiButtonTbl ButtonStpHeaderPrint = {UI_BTN_DIALOG, &HeaderPrintDialog};

// The form folder is a path: its drive, separators and dots pass as well.
const DWORD kFormDirectoryOneByte[] = {9235, 9220, 9221, 9238, 0};
// Character class lists end with 0; EditStr holds no lengths, so the 0 must stay. The stamp name
// and text use this two-byte list as well as the folder, so a class added here is accepted in all
// three fields.
const DWORD kFormDirectoryTwoByte[] = {9222, 0};
const EditStr kStrFormDirectory = {kFormDirectoryOneByte, kFormDirectoryTwoByte, nullptr, nullptr, 425};
// Unlike the stamp name and text below, the folder is without UI_EDIT_NO_BLANKS_ONLY.
const EditInfo EditInfoStampFormDirectory = {UI_EDIT_TEXT, 127, &kStrFormDirectory, nullptr,
                                             UI_EDIT_CHECK_ALL};
const EditTbl EditTblFormDirectory = {&EditInfoStampFormDirectory};
// The two form name fields only wrap edit descriptions declared in the included headers; their
// limits and classes are not set here.
const EditTbl EditTblFormRegName = {&EditInfoFormRegName};
const EditTbl EditTblFormUseName = {&EditInfoFormUseName};
// A stamp's name and text take the name classes: digits, letters and the blank (and the
// two-byte set).
const DWORD kStampTextOneByte[] = {9235, 9220, 9221, 0};
// Only the one-byte list differs from the folder's: it lacks class 9238, the one that lets path
// characters through.
const EditStr kStrStampText = {kStampTextOneByte, kFormDirectoryTwoByte, nullptr, nullptr, 425};
const EditInfo EditInfoStampName = {UI_EDIT_TEXT | UI_EDIT_NO_BLANKS_ONLY, 32, &kStrStampText, nullptr,
                                    UI_EDIT_CHECK_ALL};
// The text shares its character classes with the name, but also passes EditNumNormal where the
// name passes null.
const EditInfo EditInfoStampText = {UI_EDIT_TEXT | UI_EDIT_NO_BLANKS_ONLY, 64, &kStrStampText, &EditNumNormal,
                                    UI_EDIT_CHECK_ALL};
const EditTbl EditTblEspStampName = {&EditInfoStampName};
const EditTbl EditTblEspStampString = {&EditInfoStampText};
const EditTbl EditTblEspStampAngle = {&EditInfoEspAngle};

// The ids are not in numeric order, so the order of the group is carried by this array and not by
// the ids. The count in the radio table is written by hand: a button added here needs the 3 raised
// as well, and a count above the array's length would lead past its end.
const int kFrameButtons[] = {1398, 1373, 1392};
const uiRadioTbl RadioTblEspFrameType = {3, kFrameButtons};
// Each of these nine ids also has its own row in UiIdTblStampEdit, and those rows all point to
// this one group and to setting 303. A new position therefore needs an id here, a higher count and
// a row.
const int kPositionButtons[] = {1437, 1438, 1439, 1440, 1441, 1442, 1443, 1444, 1445};
const uiRadioTbl RadioTblEspStampPos = {9, kPositionButtons};
// Six buttons stand against the six settings of DspHeaderPositions, whereas the nine stamp
// positions share a single setting.
const int kHeaderPositionButtons[] = {1603, 1604, 1605, 1606, 1607, 1608};
const uiRadioTbl RadioTblHdrPos = {6, kHeaderPositionButtons};

// The list of the header/footer dialog works on several settings at once, the six of
// DspHeaderItems. It names a custom fill and supplies uiDspHdr_HeaderListCustomDisp as the
// callback.
const UiLbCbTbl UiLbCbTblHeaderConst = {UI_LBCB_MANY_SETTINGS,
                                        UI_LBCB_FORMAT_NAME | UI_LBCB_FORMAT_VALUE,
                                        70,
                                        UI_LBCB_STEP | UI_LBCB_CUSTOM_FILL,
                                        nullptr,
                                        uiDspHdr_HeaderListCustomDisp,
                                        nullptr,
                                        nullptr};

// Braces do not shield commas from the preprocessor, so {298, 0} arrives as two arguments and
// __VA_ARGS__ joins them again. The result is an array even for one setting, which lets ROW work
// out the number of entries.
#define DSP(name, ...) const uiDspInfo name[] = {__VA_ARGS__}
DSP(DspStampList, {298, 0});
// The three button rows carry function ids where the other rows carry setting ids. Delete opens no
// dialog, so its id appears in its row alone.
DSP(DspStampNew, {kFunctionStampNew, 0});
DSP(DspStampEdit, {kFunctionStampEdit, 0});
DSP(DspStampDelete, {kFunctionStampDelete, 0});
DSP(DspFirstPageOnly, {1286, 0});
// Setting 299 is used in two tables: by a row without a control on the tab and by the text field
// 1388 in the editor.
DSP(DspStampText, {299, 0});
DSP(DspFormRegister, {336, 0});
DSP(DspFormDirectory, {1829, 0});
DSP(DspFormRegName, {338, 0});
DSP(DspFormUse, {339, 0});
DSP(DspFormUseName, {340, 0});
DSP(DspStampName, {297, 0});
DSP(DspStampFace, {305, 0});
DSP(DspStampSize, {306, 0});
DSP(DspStampBold, {307, 0});
DSP(DspStampItalic, {308, 0});
DSP(DspStampRepeat, {1288, 0});
DSP(DspStampLight, {1287, 0});
DSP(DspStampColourIndex, {300, 0});
DSP(DspStampColour, {301, 0});
// One setting, three radio rows: the frame buttons 1398, 1373 and 1392 all refer to this array.
DSP(DspStampFrame, {302, 0});
// The slider, the spin control and the edit field of the angle all refer to this one setting.
DSP(DspStampAngle, {311, 0});
DSP(DspStampPosition, {303, 0});
DSP(DspHeaderFont, {357, 0});
// The list 1578 and the check box 1369 both take these six settings, so the two rows must go on
// using the same array to cover the same items.
DSP(DspHeaderItems, {1296, 0}, {1297, 0}, {1298, 0}, {1299, 0}, {1300, 0}, {1301, 0});
DSP(DspHeaderPositions, {351, 0}, {352, 0}, {353, 0}, {354, 0}, {355, 0}, {356, 0});
DSP(DspHeaderColour, {373, 0});
DSP(DspHeaderFace, {358, 0});
DSP(DspHeaderSize, {359, 0});
DSP(DspHeaderBold, {360, 0});
DSP(DspHeaderItalic, {361, 0});
#undef DSP

// The setting count comes from the array's size: 1 for DspStampList, 6 for DspHeaderItems. The
// argument must be a real array visible here; with a pointer the division would still compile but
// give a wrong count.
#define ROW(id, dsp, type, handler, param, label, string, admin)                                             \
    { id, sizeof(dsp) / sizeof(uiDspInfo), dsp, type, handler, param, label, string, admin }
// For rows without a setting: the count is 0, the array is null, and neither a label nor a string
// is given.
#define PLAIN(id, type, handler, param, admin)                                                               \
    { id, 0, nullptr, type, handler, param, UI_NONE, UI_NONE, admin }

} // namespace

// The row count is fixed by UI_STAMP_TAB_ROWS: an extra row does not compile, while a missing one
// leaves a zero-filled row at the end, so change the constant together with the rows. A check box
// names itself as label control (1362, 1537, 1544), whereas an edit field names the separate
// control before it, such as 1538 for 1539. The UI_NONE row has no control or handler and only
// brings setting 299 into the table.
const UiIdTbl UiIdTblStamp[UI_STAMP_TAB_ROWS] = {
    ROW(1361, DspStampList, UI_CTL_LISTBOX, uiStamplist, &LbCbNormal, UI_NONE, UI_NONE, nullptr),
    ROW(1358, DspStampNew, UI_CTL_BUTTON, uiStampNewEditButton, &ButtonStpStampNew, UI_NONE, UI_NONE,
        nullptr),
    ROW(1359, DspStampEdit, UI_CTL_BUTTON, uiStampNewEditButton, &ButtonStpStampEdit, UI_NONE, UI_NONE,
        nullptr),
    ROW(1360, DspStampDelete, UI_CTL_BUTTON, uiStampDelete, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1362, DspFirstPageOnly, UI_CTL_CHECKBOX, nullptr, nullptr, 1362, 9143, nullptr),
    ROW(UI_NONE, DspStampText, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    PLAIN(1364, 0, uiStpDsp_CommonFormUnvisible, nullptr, nullptr),
    ROW(1537, DspFormRegister, UI_CTL_CHECKBOX, uiStpDsp_CommonFormUnvisible, nullptr, 1537, 9144, nullptr),
    ROW(1539, DspFormDirectory, UI_CTL_EDIT, uiStpDsp_CommonFormUnvisible, &EditTblFormDirectory, 1538, 9145,
        nullptr),
    ROW(1542, DspFormRegName, UI_CTL_EDIT, uiDspEditFormName, &EditTblFormRegName, 1541, 9146, nullptr),
    ROW(1544, DspFormUse, UI_CTL_CHECKBOX, uiStpDsp_CommonFormUnvisible, nullptr, 1544, 9147, nullptr),
    ROW(1546, DspFormUseName, UI_CTL_EDIT, uiDspEditUseFormName, &EditTblFormUseName, 1545, 9148, nullptr),
    PLAIN(1540, UI_CTL_BUTTON, uiStpDsp_CommonFormUnvisible, &ButtonFormDirectory, nullptr),
    PLAIN(1543, UI_CTL_BUTTON, uiDspBtnFormReEnt, &ButtonFormRegist, nullptr),
    PLAIN(1375, 0, uiStpDsp_CommonFormUnvisible, nullptr, nullptr),
    PLAIN(1451, 0, uiStampPreview, nullptr, &SubIdTbl_Admin),
    PLAIN(1091, UI_CTL_BUTTON, uiStpDsp_HeaderBtn, &ButtonStpHeaderPrint, &SubIdTbl_Admin),
    PLAIN(1547, UI_CTL_BUTTON, uiStpDsp_OstrivaneBasicBtn, &ButtonOstrivaneBasic, nullptr),
};

// Control id and help id alternate, and a single 0 in the place of a control id ends the list.
// Only the position tells them apart: 1540 is a control in the pair 1540, 70050 but a help id in
// 1090, 1540. Labels have pairs of their own, so 1538 and 1539 both lead to 70010.
const DWORD StampHelpPairs[] = {1363,  7000,  1451,  7010,  1361,  7020,  1358,  7030,  1359,  7040,  1360,
                                7050,  1362,  7060,  1537,  70000, 1538,  70010, 1539,  70010, 1541,  70020,
                                1542,  70020, 1544,  70030, 1545,  70040, 1546,  70040, 1540,  70050, 1543,
                                70060, 1364,  70070, 1091,  70080, 1090,  1540,  1547,  70100, 0};
// These id lists end with UI_NONE, unlike the help pairs, which end with 0.
const int StampDimOut[] = {1363, 1364, UI_NONE};

// The first row has no control and exists for its handler, uiStampDisplayInit. Of the nine
// position buttons only 1437 has a handler; the others rely on the shared group and setting. The
// size is fixed by UI_STAMP_EDIT_ROWS, so the constant must follow the number of rows.
const UiIdTbl UiIdTblStampEdit[UI_STAMP_EDIT_ROWS] = {
    PLAIN(UI_NONE, 0, uiStampDisplayInit, nullptr, nullptr),
    ROW(1369, DspStampName, UI_CTL_EDIT, nullptr, &EditTblEspStampName, 1370, 9032, nullptr),
    ROW(1388, DspStampText, UI_CTL_EDIT, uiStampString, &EditTblEspStampString, 1389, 9033, nullptr),
    // The face list has no name of its own (the descriptions name no setting 305): the
    // label keeps the template's text rather than being rebuilt from an empty name.
    ROW(1371, DspStampFace, UI_CTL_COMBOBOX, uiStampFontName, &LbCbNormal, UI_NONE, UI_NONE, nullptr),
    ROW(1390, DspStampSize, UI_CTL_COMBOBOX, nullptr, &LbCbTblEspFontSize, 1394, 9034, nullptr),
    ROW(1435, DspStampBold, UI_CTL_CHECKBOX, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1436, DspStampItalic, UI_CTL_CHECKBOX, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1405, DspStampRepeat, UI_CTL_CHECKBOX, nullptr, nullptr, 1405, 9035, nullptr),
    ROW(1368, DspStampLight, UI_CTL_CHECKBOX, nullptr, nullptr, 1368, 9036, nullptr),
    ROW(1372, DspStampColourIndex, UI_CTL_COMBOBOX, uiStampSetColor, &UiLbCbTblStampColor, 1447, 9037,
        nullptr),
    ROW(1424, DspStampColour, UI_CTL_BUTTON, uiStampSetFreeColor, &StButtonNone, UI_NONE, UI_NONE, nullptr),
    ROW(1398, DspStampFrame, UI_CTL_RADIO, nullptr, &RadioTblEspFrameType, UI_NONE, UI_NONE, nullptr),
    ROW(1373, DspStampFrame, UI_CTL_RADIO, nullptr, &RadioTblEspFrameType, UI_NONE, UI_NONE, nullptr),
    ROW(1392, DspStampFrame, UI_CTL_RADIO, nullptr, &RadioTblEspFrameType, UI_NONE, UI_NONE, nullptr),
    ROW(1383, DspStampAngle, UI_CTL_SLIDER, nullptr, &SldTblAngle, UI_NONE, UI_NONE, nullptr),
    ROW(1399, DspStampAngle, UI_CTL_SPIN, nullptr, &SpinTblEspAngle, UI_NONE, UI_NONE, nullptr),
    ROW(1397, DspStampAngle, UI_CTL_EDIT, nullptr, &EditTblEspStampAngle, UI_NONE, UI_NONE, nullptr),
    ROW(1437, DspStampPosition, UI_CTL_RADIO, uiDspStampPosButton, &RadioTblEspStampPos, UI_NONE, UI_NONE,
        nullptr),
    ROW(1438, DspStampPosition, UI_CTL_RADIO, nullptr, &RadioTblEspStampPos, UI_NONE, UI_NONE, nullptr),
    ROW(1439, DspStampPosition, UI_CTL_RADIO, nullptr, &RadioTblEspStampPos, UI_NONE, UI_NONE, nullptr),
    ROW(1440, DspStampPosition, UI_CTL_RADIO, nullptr, &RadioTblEspStampPos, UI_NONE, UI_NONE, nullptr),
    ROW(1441, DspStampPosition, UI_CTL_RADIO, nullptr, &RadioTblEspStampPos, UI_NONE, UI_NONE, nullptr),
    ROW(1442, DspStampPosition, UI_CTL_RADIO, nullptr, &RadioTblEspStampPos, UI_NONE, UI_NONE, nullptr),
    ROW(1443, DspStampPosition, UI_CTL_RADIO, nullptr, &RadioTblEspStampPos, UI_NONE, UI_NONE, nullptr),
    ROW(1444, DspStampPosition, UI_CTL_RADIO, nullptr, &RadioTblEspStampPos, UI_NONE, UI_NONE, nullptr),
    ROW(1445, DspStampPosition, UI_CTL_RADIO, nullptr, &RadioTblEspStampPos, UI_NONE, UI_NONE, nullptr),
    PLAIN(1408, UI_CTL_BUTTON, uiStampOK, &StButtonOk, &SubIdTbl_Admin),
    PLAIN(1406, UI_CTL_BUTTON, uiStampDefaultSet, &StButtonNone, nullptr),
    PLAIN(1453, 0, uiStampPreview, nullptr, &SubIdTbl_Admin),
};

// The nine position buttons share help 7105 with the controls around them, and the angle controls
// share 7225, but each frame button has its own: 7210, 7215 and 7220 for 1398, 1392 and 1373.
const DWORD StampEditHelpPairs[] = {
    1453, 7100, 1365, 7105, 1385, 7105, 1386, 7105, 1387, 7105, 1367, 7105, 1437, 7105, 1438,
    7105, 1439, 7105, 1440, 7105, 1441, 7105, 1442, 7105, 1443, 7105, 1444, 7105, 1445, 7105,
    1405, 7115, 1370, 7120, 1369, 7120, 1389, 7125, 1388, 7125, 1374, 7130, 1393, 7135, 1371,
    7135, 1394, 7140, 1390, 7140, 1435, 7145, 1436, 7150, 1447, 7260, 1372, 7260, 1424, 7195,
    1368, 7200, 1426, 7205, 1398, 7210, 1392, 7215, 1373, 7220, 1395, 7225, 1384, 7225, 1383,
    7225, 1396, 7225, 1454, 7225, 1397, 7225, 1399, 7225, 1400, 7225, 1401, 7225, 1402, 7225,
    1403, 7225, 1404, 7225, 1408, 1520, 1091, 1530, 1406, 1580, 1341, 7777, 0};
// None of these controls has a row in UiIdTblStampEdit, so this list is where the dialog's tables
// name them for dimming. Each one has a help pair above.
const int StampEditDimOut[] = {1374, 1400, 1401, 1402, 1403, 1404, 1385, 1367, 1386, 1387, 1365, UI_NONE};

// Control ids are unique only within a dialog: 1369 is the items' check box here but the stamp
// name field in the editor. All six position buttons carry the handler, unlike the stamp
// positions, where one does. Colour, size, bold, italic and the default button share
// uiDspHdr_DimoutSettingChange.
const UiIdTbl UiIdTblHeaderPrint[UI_HEADER_PRINT_ROWS] = {
    PLAIN(UI_NONE, 0, uiHdrDspInit, nullptr, nullptr),
    ROW(1579, DspHeaderFont, 0, nullptr, nullptr, UI_NONE, UI_NONE, nullptr),
    ROW(1578, DspHeaderItems, UI_CTL_LISTBOX, uiDspHdr_PrintSettingList, &UiLbCbTblHeaderConst, UI_NONE,
        UI_NONE, nullptr),
    ROW(1369, DspHeaderItems, UI_CTL_CHECKBOX, uiDspHdr_PrintCheckShowChange, nullptr, UI_NONE, UI_NONE,
        nullptr),
    ROW(1603, DspHeaderPositions, UI_CTL_RADIO, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE,
        nullptr),
    ROW(1604, DspHeaderPositions, UI_CTL_RADIO, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE,
        nullptr),
    ROW(1605, DspHeaderPositions, UI_CTL_RADIO, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE,
        nullptr),
    ROW(1606, DspHeaderPositions, UI_CTL_RADIO, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE,
        nullptr),
    ROW(1607, DspHeaderPositions, UI_CTL_RADIO, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE,
        nullptr),
    ROW(1608, DspHeaderPositions, UI_CTL_RADIO, uiDspHdr_PosShowChange, &RadioTblHdrPos, UI_NONE, UI_NONE,
        nullptr),
    ROW(1587, DspHeaderColour, UI_CTL_COMBOBOX, uiDspHdr_DimoutSettingChange, &UiLbCbTblHeaderColor, 1586,
        9058, nullptr),
    ROW(1581, DspHeaderFace, UI_CTL_COMBOBOX, uiDspHdr_FontName, &LbCbNormal, UI_NONE, UI_NONE, nullptr),
    ROW(1583, DspHeaderSize, UI_CTL_COMBOBOX, uiDspHdr_DimoutSettingChange, &LbCbTblHdrFontSize, 1582, 9034,
        nullptr),
    ROW(1584, DspHeaderBold, UI_CTL_CHECKBOX, uiDspHdr_DimoutSettingChange, nullptr, UI_NONE, UI_NONE,
        nullptr),
    ROW(1585, DspHeaderItalic, UI_CTL_CHECKBOX, uiDspHdr_DimoutSettingChange, nullptr, UI_NONE, UI_NONE,
        nullptr),
    PLAIN(1614, UI_CTL_BUTTON, uiDspHdr_DimoutSettingChange, &ButtonHdrDefault, nullptr),
};

// Because ids repeat between dialogs, each dialog needs its own pairs: 1369 leads to 9235 here and
// to 7120 in the stamp editor, and 1396 to 9210 here and 7225 there.
const DWORD HeaderPrintHelpPairs[] = {1396, 9210, 1578, 9210, 1579, 9220, 1581, 9225, 1580, 9225, 1586,
                                      9230, 1587, 9230, 1369, 9235, 1613, 9240, 1603, 9240, 1604, 9240,
                                      1605, 9240, 1606, 9240, 1607, 9240, 1608, 9240, 1582, 9245, 1583,
                                      9245, 1584, 9250, 1585, 9255, 1609, 9240, 1610, 9240, 1611, 9240,
                                      1612, 9240, 1092, 1520, 1091, 1530, 1614, 1540, 1341, 7777, 0};
// As in the editor, these are controls without a row of their own; 1609 to 1613 share help 9240
// with the position buttons.
const int HeaderPrintDimOut[] = {1396, 1609, 1612, 1610, 1611, 1613, UI_NONE};
