// The constraints engine: whether a setting, or one value of it, may be offered given the
// other settings of a settings record and the printer data.
//
//   const_AllocConstData -> const_UpdateConstDataX (coded rules, then the constraint
//   records of the description file) -> the ConstData's action -> const_FreeConstData.
//
// Values travel in the form that ddm_GetValue gives them: a pointer to the value in its
// type's width, for a string (type 6) a pointer to the string pointer.
#pragma once

#include "ddd/printer_description.h"
#include "printer_data.h"
#include "settings_record.h"

// A record of the description, freed with its own kind when the holder goes.
struct CnstHeldRecord {
    LPVOID record = nullptr;
    CnstHeldRecord() = default;
    CnstHeldRecord(const CnstHeldRecord&) = delete;
    CnstHeldRecord& operator=(const CnstHeldRecord&) = delete;
    ~CnstHeldRecord() {
        if (record != nullptr)
            ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
};

// ---- Word arrays ---------------------------------------------------------------------

// Growth step of a word array once it outgrows its inline area.
#define CNST_WORD_ARRAY_STEP 5

// A growing set of u16 words: the count, the words (at the inline area until the array
// outgrows it, then a block of global memory), and the inline area of N words.
template <WORD N> struct CnstWordArray {
    WORD count;
    WORD* words;
    WORD area[N];
};

// The parts of any word array, for the functions below.
struct CnstWordArrayRef {
    WORD* count;
    WORD** words;
    WORD* area;
};
template <WORD N> CnstWordArrayRef cnstRef(CnstWordArray<N>* a) {
    return a == nullptr ? CnstWordArrayRef{nullptr, nullptr, nullptr}
                        : CnstWordArrayRef{&a->count, &a->words, a->area};
}
template <WORD N> void cnstInitWordArray(CnstWordArray<N>* a) {
    a->count = 0;
    a->words = a->area;
}

// Capacity of an array of inline size n holding count words: n, then n plus a whole
// multiple of the step.
WORD cnstUtil_WordArrayCapacity(WORD inlineSize, WORD count);
// Adds word unless present: 0 (also when present), 1 for a missing array, 2 without
// memory (the array keeps its words).
WORD cnstUtil_AddWordArray(WORD word, WORD inlineSize, CnstWordArrayRef array);
template <WORD N> WORD cnstUtil_AddWordArray(WORD word, CnstWordArray<N>* a) {
    return cnstUtil_AddWordArray(word, N, cnstRef(a));
}
// Adds the words of a list in order; the first failure's code.
WORD cnstUtil_MergeWordArray(const WORD* words, WORD count, WORD inlineSize, CnstWordArrayRef array);
// Frees an outgrown block and points the array at its empty inline area.
void cnstUtil_ResetWordArray(CnstWordArrayRef array);

// ---- ConstData ------------------------------------------------------------------------

// The constraint state of one setting or one value.
struct ConstData {
    WORD action;                      // action code of highest priority; 0 none
    WORD detail;                      // detail bits of paper, tray and size conditions
    CnstWordArray<8> matchedDevice;   // numbers of the category-7 records that applied
    CnstWordArray<8> matchedDocument; // numbers of the category-8 records that applied
    CnstWordArray<20> related;        // setting ids on which the state depends
};

// The changed-id list while it is collected (inline 5, step 5).
typedef CnstWordArray<5> CnstIdList;

// The settings library reads whether a setting is constrained through this accessor,
// never through a field offset: the action decides (a coded rule or a category-8 match
// leaves the matched category-7 records empty).
WORD const_GetConstAction(const ConstData* data);
BOOL const_IsConstrained(const ConstData* data);

ConstData* const_AllocConstData();
// 1, or 0 for NULL.
WORD const_FreeConstData(ConstData* data);
// 0: frees outgrown arrays and resets to the state of a new ConstData.
WORD cnstUtil_ClearConstInfo(ConstData* data);
// 0, or 2 without memory: outgrown arrays get blocks of their own.
WORD cnstUtil_CopyConstInfo(ConstData* destination, const ConstData* source);
// Adds a record number to the category-7 (pass 0) or category-8 (pass 1) matches.
WORD cnstUtil_WriteConstInfo(WORD pass, ConstData* data, WORD recordNumber);

// Priority of an action code; 0 for a code outside the table.
WORD cnstUtil_ActionPriority(WORD action);
// Replaces *action by newAction when the new one's priority is strictly higher.
void cnstUtil_UpdateAction(LPWORD action, WORD newAction);

// Action codes.
#define CNST_ACTION_NONE 0
#define CNST_ACTION_DIM 1
#define CNST_ACTION_ERROR 2
#define CNST_ACTION_WARNING 3
#define CNST_ACTION_SILENT 4
#define CNST_ACTION_MARGIN 5
#define CNST_ACTION_HIDE 6
#define CNST_ACTION_NOT_OPEN 7
#define CNST_ACTION_BUTTON_WARNING 8
#define CNST_ACTION_SILENT_REPORT 9

// Results of the engine.
#define CNST_OK 0
#define CNST_ERR 1
#define CNST_ERR_MEMORY 2

// ---- Evaluation context ---------------------------------------------------------------

// What an evaluation reads and writes.
struct CnstContext {
    Finfo* ddd;
    TVKDEVMODE* devmode;
    PrinterData* printerData;
    HANDLE printer; // for the dim re-check of condition groups
};

// The change under test: a setting and, optionally, a value of it.
struct CnstTested {
    WORD settingId;
    WORD valueType;
    LPCVOID value; // NULL: the setting as a whole
};

// Evaluation modes.
#define CNST_MODE_NORMAL 0
#define CNST_MODE_DEFAULT_BUTTON 1
#define CNST_MODE_RECORD_WALK 2
#define CNST_MODE_RESET 3

// Kind word of a constraint record.
#define CNST_KIND_ACTION_MASK 0x00FFu
#define CNST_KIND_SKIP_DEFAULT 0x0100u // not in mode 2
#define CNST_KIND_SKIP_CHECK 0x0200u   // not in mode 1
#define CNST_KIND_RESET_ONLY 0x4000u   // only in mode 3
#define CNST_KIND_PAPER_MASK 0x3C00u
#define CNST_KIND_USER_RANGE 0x1000u

// TRUE when the mode lets a record of that kind word take part.
BOOL cnstUtil_ModeTakesRecord(WORD mode, WORD kind);

// ---- Record evaluation and solutions ---------------------------------------------------

// Compare results.
#define CNST_CMP_TRUE 9
#define CNST_CMP_FALSE 10
#define CNST_CMP_NULL 6
#define CNST_CMP_TYPES_DIFFER 7
#define CNST_CMP_UNKNOWN_TYPE 8
#define CNST_CMP_BAD_OPERATOR 11

WORD cnstUtil_CompareDevmodeValue(WORD op, WORD expectedType, LPCVOID expected, WORD actualType,
                                  LPCVOID actual);

// Walks the category-7 (pass 0) or category-8 (pass 1) list of an option or option item.
// checkMode non-zero: notes matches and raises the action in data (checkIds optional);
// zero: applies the solutions of the records that apply (applyIds required).
WORD cnstUtil_CheckConstAcceptX(WORD mode, BOOL checkMode, WORD pass, const CnstContext* context,
                                const CnstTested* tested, ConstData* data, LPVOID record,
                                CnstIdList* applyIds, CnstIdList* checkIds);

// 4 applied, 3 no solutions, 1 error.
#define CNST_SOLUTION_APPLIED 4
#define CNST_SOLUTION_NONE 3
WORD cnstUtil_ApplySolution(const CnstContext* context, const Constraints* record, CnstIdList* ids);
// The solutions of records read by id: category 7 when deviceCategory is non-zero, else 8.
WORD cnstDDD_ApplySolution(BOOL deviceCategory, const CnstContext* context, CnstIdList* ids, WORD count,
                           const WORD* recordIds);
// Ready-made values.
struct CnstSolutionEntry {
    WORD settingId;
    WORD valueType;
    WORD valueSize;
    LPCVOID value;
};
WORD cnstDDD_ApplySolutionData(const CnstContext* context, CnstIdList* ids, WORD count,
                               const CnstSolutionEntry* entries);
// The first condition of the n-th category-7 record that names setting 267 or 320, read
// whatever the other conditions answer: *settingId gets that setting, or 0 without one.
WORD cnstUtil_GetMarginSetting(const CnstContext* context, WORD recordNumber, LPWORD settingId);
// The settings of the conditions of the n-th category-7 record (recordId) that stand in
// satisfied stretches of its condition groups, with no tested change; size conditions are
// left out. *kind (optional) gets the record's kind word.
WORD cnstUtil_GetConditionSettings(const CnstContext* context, WORD recordId, CnstIdList* ids, LPWORD kind);
// Each solution of the n-th category-7 record (recordId) with the value it will write (the special
// values resolved to their defaults), in the form ddm_GetValue gives; the first code
// other than 0 that visit answers ends the walk. *action (optional) gets the record's
// action byte.
typedef WORD (*CnstSolutionVisitor)(LPVOID user, WORD settingId, WORD valueType, LPCVOID value);
WORD cnstUtil_GetSolutions(const CnstContext* context, WORD recordId, CnstSolutionVisitor visit, LPVOID user,
                           LPWORD action);
// 0 ok, non-zero failure.
WORD cnstUtil_SetDevmodeValue(const CnstContext* context, const CnstTested* value);
// 9 the record holds the value, 10 it differs, 1 unreadable.
WORD cnstUtil_IsDevmodeUpdated(const CnstContext* context, const CnstTested* value);

// ---- Paper, tray and size conditions ----------------------------------------------------

// Paper and tray decision.
struct CnstPaperTray {
    WORD inputTray;
    WORD outputTray;
    WORD tray389;
    WORD paper;
    DWORD setting1313;
    WORD paper410;
    WORD paper411;
    WORD tray333;
    WORD setting332;
};

WORD local_DecidePaperTray(const CnstContext* context, const CnstTested* tested, CnstPaperTray* decision,
                           LPWORD detail);
// 1 the paper does not fit (applies), 0 fits or no check, 2 undecided.
WORD local_Check_PaperTraySize(WORD mode, const CnstContext* context, const CnstTested* tested,
                               const Constraints* record, LPWORD detail);
WORD local_Check_UserDefRange(WORD mode, const CnstContext* context, const CnstTested* tested,
                              const Constraints* record);
// The paper/tray settings a kind names as related settings.
WORD local_AddRelationID_Tray_Paper(WORD kind, ConstData* data);
WORD cnstUtil_TraySizeCheck(const CnstContext* context, const CnstTested* tested, const ITEM* condition,
                            LPWORD detail);
WORD cnstUtil_SizeCheck(const CnstContext* context, const CnstTested* tested, WORD sizeDataId, LPWORD detail);
WORD cnstUtil_GetPaperSize(const CnstContext* context, WORD paperId, LPWORD width, LPWORD length);
#define CNST_TRAY_NO_RANGE 7
WORD cnstUtil_getTrayAcceptableSize(Finfo* ddd, WORD category, WORD trayId, LPWORD minWidth, LPWORD minLength,
                                    LPWORD maxWidth, LPWORD maxLength);
WORD cnstUtil_GetRealImageableArea(const CnstContext* context, WORD paperId, LPWORD width, LPWORD length);
BOOL local_CheckCapability(const CnstContext* context, DWORD mask);
// 0 no problem, 13 or 14, 1 failure; *settings (with a problem) a zero-terminated list in
// global memory that the caller frees.
#define CNST_POSTER_TOO_SMALL 13
#define CNST_POSTER_TOO_MANY 14
WORD cnst_HardCheckPOSTERCheck(const CnstContext* context, const CnstTested* tested, LPWORD* settings);

// The current value of a setting as a number: the tested value when the change concerns
// it, else the settings record's. FALSE when it cannot be read.
BOOL local_GetCurrentValue(const CnstContext* context, const CnstTested* tested, WORD settingId,
                           DWORD* value);

// ---- Constraint state of a setting -------------------------------------------------------

WORD const_UpdateConstDataX(WORD mode, HANDLE printer, Finfo* ddd, TVKDEVMODE* devmode,
                            PrinterData* printerData, const WORD* relationFilter, WORD settingId,
                            WORD valueType, LPCVOID value, ConstData* data, LPWORD* changedIds, WORD flags);

// ---- Constraint messages ----------------------------------------------------------------

// Text buffers: messages, names of settings and values, lists of settings.
#define CNST_MSG_CHARS 1024
#define CNST_NAME_CHARS 128
#define CNST_LIST_CHARS 640
// Template id that asks for the bare settings list.
#define CNST_TEMPLATE_NONE 0xFFFD

// The value as text: with divisor 1 the number (type 6 the string); with another divisor
// the whole part, a point and the remainder padded with zeros to the divisor's decimal
// places (only the whole part with the whole-number flag). Type 8 is unsigned. FALSE
// when it does not fit.
BOOL local_ValueToString(BOOL whole, WORD divisor, WORD valueType, LPCVOID value, LPWSTR out, int capacity);
// The same without the padding zeros: the form that names numeric settings.
BOOL cnstUtil_ValueToString(BOOL whole, WORD divisor, WORD valueType, LPCVOID value, LPWSTR out,
                            int capacity);
// The template filled with its arguments (texts, LPCWSTR) into a new block of global
// memory of size characters (CNST_MSG_CHARS when size <= 0) that the caller frees.
// 1, or 0 with *text NULL when the template cannot be loaded or the result reaches
// size - 1 characters.
BOOL CnsMkMsg_MakeMsg(HINSTANCE module, LPWSTR* text, int size, UINT templateId, ...);
// The display name of a setting (value NULL) or of one value of it, into out
// (CNST_NAME_CHARS); withSize adds the size range of trays. The value is read in the
// type of the setting's current value (give numbers in a zero-filled DDMSLOT). 1, or 0
// without a name.
BOOL CnsMkMsg_MakeFunctionItemName(BOOL withSize, HINSTANCE module, const CnstContext* context, LPWSTR out,
                                   WORD settingId, LPCVOID value, const WORD* unit);
// The list of the settings with their current values, in template templateId (the bare
// list for CNST_TEMPLATE_NONE; an empty text for an empty list). 1, or 0 with *text NULL.
BOOL cnsMkMsg_ConfirmUpdatedDEVMODE(LPWSTR* text, HINSTANCE module, const CnstContext* context,
                                    const WORD* settingIds, WORD count, UINT templateId, const WORD* unit);

// The box of an action and its answer: 9 go ahead, 3 cancelled or refused, 10 refused,
// 1 nothing to ask.
WORD constDDD_ActionConfirmMsg(HWND owner, const CnstContext* context, const CnstTested* tested,
                               LPCWSTR textBefore, LPCWSTR textAfter, WORD solutionCount,
                               const CnstSolutionEntry* solutions, const ConstData* data);
// The range-over box; 3 shown, 1 when its text cannot be made.
WORD cnstMsg_ConfirmRangeOver(HWND owner, const CnstContext* context, WORD divisor, BOOL whole,
                              WORD settingId, LPCWSTR name, WORD valueType, LONG minimum, LONG maximum,
                              const WORD* unit);
// The report of the settings that the solutions of action-9 records changed; always 4.
WORD cnstDDD_MsgConstraintsCHANGE_CONFIRM(HWND owner, const CnstContext* context, const CnstTested* tested,
                                          const ConstData* data);
// The poster box of kind 16-19 with the involved settings (zero-terminated); 0 shown,
// 1 when its text cannot be made.
WORD cnstMsg_POSTERMessage(WORD kind, HWND owner, const CnstContext* context, const CnstTested* tested,
                           const WORD* settings, const WORD* unit);
// The poster text of kind 16-19 (kinds 16 and 17 name the tested change). 1, or 0 with
// *text NULL.
BOOL cnsMkMsg_MakePOSTERMessage(WORD kind, HINSTANCE module, const CnstContext* context,
                                const CnstTested* tested, const WORD* settings, const WORD* unit,
                                LPWSTR* text);
// The question whether changed settings may be kept: 0 OK (or nothing to ask), 8 Cancel,
// 1 bad arguments or failure.
WORD const_ShowChengeDevmodeConfirm(HWND owner, Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData,
                                    const WORD* settingIds, WORD count);

// ---- Constraint check with confirmation ---------------------------------------------------

// Message kinds of a check.
#define CNST_MSG_ACTION 1
#define CNST_MSG_RANGE_OVER 2
#define CNST_MSG_STAMP_LIMIT 3
#define CNST_MSG_ACTION_POSTER 4

// Range flags of the message data.
#define CNST_RANGE_CONVERTED 0x0001 // the edit control converts between shown and stored form
#define CNST_RANGE_LENGTH 0x0002    // a length shown in the sheet's unit
#define CNST_RANGE_FIXED 0x0004     // no edit control shows the setting: the fixed table

// What the range-over message shows.
struct CnstRangeMsgData {
    char16_t name[CNST_NAME_CHARS]; // empty: the message names the setting
    LONG minimum;
    LONG maximum;
    WORD valueType;
    DWORD whole; // 1 when the numbers have no decimal places
    WORD divisor;
    WORD rangeFlags;
    DWORD unit; // 1 inches
    DWORD decimals;
};

// A prepared solution: texts around the solution list and ready-made values; every part
// is global memory that the pack owns (a string entry's value is a cell with the string).
struct CnstSolutionPack {
    LPWSTR textBefore;
    LPWSTR textAfter;
    WORD count;
    CnstSolutionEntry* entries;
};

// 4 written (*changedIds: the ids, zero-terminated, global memory), 3 not written,
// 10 refused after its message, 11 a prepared solution failed, 1 failure. lookupFlag 1
// when the change resets the setting to its default.
WORD const_CheckCnst_CnfmMsg_SetDev(HWND owner, HANDLE printer, WORD lookupFlag, Finfo* ddd,
                                    TVKDEVMODE* devmode, PrinterData* printerData, WORD settingId,
                                    WORD valueType, LPCVOID value, LPWORD* changedIds, ConstData* data);
// 11 with a message kind, 9 go ahead, 3 nothing to do, 1 failure.
WORD const_CheckConstToChangeDevValue(HANDLE printer, const CnstContext* context, const CnstTested* tested,
                                      const ConstData* data, WORD checkType, LPWORD kind,
                                      CnstRangeMsgData* range);
// 9 within the range, 11 (kind 2) outside it with the message data filled, 3 without a
// value, 1 failure. range->rangeFlags, decimals and unit are read.
WORD const_RangeCheckConstraints(const CnstContext* context, const CnstTested* tested, LPVOID unused,
                                 LPWORD kind, CnstRangeMsgData* range);
// Setting 272: 9; the New stamp button 36865: 3 below 32 stamps, 11 (kind 3) at 32 or
// more; anything else 1.
WORD const_HardCheckConstraints(HANDLE printer, const CnstContext* context, const CnstTested* tested,
                                LPVOID unused, LPWORD kind);
// 0 made or nothing to prepare, non-zero failure.
WORD const_MakeHardSolution(HANDLE printer, const CnstContext* context, const CnstTested* tested,
                            CnstSolutionPack* pack, const ConstData* data);
// 9 go ahead, 3 not made, 1 failure.
WORD cnst_HardCheckPOSTER(HWND owner, const CnstContext* context, const CnstTested* tested);
// After a change of setting 7 or 295: the device positions 267, 320 and 341 from their
// edge values 325, 326 and 344. 0, 1 failure (the values written before stay).
WORD const_TransEdge(const CnstContext* context, const CnstTested* tested);

// ---- Whole-record check ------------------------------------------------------------------

// 4 a text was made (*text, global memory, the caller frees it), 3 nothing to tell,
// 1 failure, 0 the output-tray update failed. formFlag: setting 8 holds an index into
// the spooler's forms. previous (optional) keeps only the settings that differ from it.
WORD const_CheckAndSolveDEVMODE(BOOL formFlag, HINSTANCE module, HANDLE printer, Finfo* ddd,
                                TVKDEVMODE* devmode, TVKDEVMODE* previous, PrinterData* printerData,
                                UINT templateId, const WORD* unit, LPWSTR* text);
// 0, 1 failure.
WORD cnstDev_CheckPaperSize(BOOL formFlag, HANDLE printer, const CnstContext* context, CnstIdList* ids);
// 0 matched (or an item without a name ended the walk), 2 no form at that index, other
// values no match or a failing read.
WORD cnstDev_ChangeFormIdToPaperId(HANDLE printer, const CnstContext* context);
// 1 failure, any other value success.
WORD cnstDev_CheckDDD(HANDLE printer, const CnstContext* context, CnstIdList* ids);
// 12 nothing to tell, 11 a poster text (512 characters, global memory), 1 failure.
WORD const_CheckDEVMODE_POSTER(HINSTANCE module, HANDLE printer, Finfo* ddd, TVKDEVMODE* devmode,
                               PrinterData* printerData, const WORD* unit, LPWSTR* text);
// 1 done or nothing to do, 0 failure.
WORD const_UpdateOutputBin(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData);
// The decided output tray.
struct CnstDecidedValue {
    WORD settingId;
    WORD valueType;
    DDMSLOT value;
};
// Decides setting 266 and writes it when it changes; 1, 0 failure.
WORD const_HardUpdateOutputBin(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData,
                               CnstDecidedValue* decided);
