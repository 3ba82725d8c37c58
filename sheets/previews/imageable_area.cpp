// The printable-area check of margins and user-defined papers, and the message that
// names the papers whose margins went back to their defaults.
#include "previews/imageable_area.h"

#include <string>

#include "constraints/constraints.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "printer_data/paper_margins.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"

namespace {

// Checks that two margins on opposite edges leave room to print, and builds the message for papers
// where they do not. The check of one typed value and the check of the model's user-definable
// papers both end in local_Const_CheckImageableArea, which compares one paper dimension with the
// sum of the two margins on its axis. The whole-model check fills a list of paper ids in which 0
// marks an unused place; the reset to default margins and the message builder read that same list.
// These three functions are handed to the framework as a table during static initialisation.
constexpr WORD kOrientation = 7;
constexpr WORD kPrinterInfoRoot = 30;
// Width, length and name of the user papers are parallel runs of setting ids: slot 2 has its width
// at 5891, its length at 5911 and its name at 5931.
constexpr WORD kUserWidthFirst = 5889;
constexpr WORD kUserLengthFirst = 5909;
constexpr WORD kUserNameFirst = 5929;
constexpr UINT kLineTemplate = 706;
constexpr UINT kPaperSuffix = 729;
constexpr UINT kTimes = 736;
constexpr UINT kMillimetre = 460;
// As messageId this asks for the bare list of paper lines, without a surrounding message.
constexpr int kNoMessage = -3;
constexpr int kLineChars = 128;

// The registry root of the printer's stored margins; null when the description has none.
LPWSTR l_root(Finfo* ddd) {
    LPWSTR root = nullptr;
    // The caller owns the returned string and gives it back through l_freeRoot, also on its
    // failure paths.
    if (ddd == nullptr || ddd_GetPrinterInfo_orderedString(ddd->mainContext, kPrinterInfoRoot, 0, &root) != 0)
        return nullptr;
    return root;
}
void l_freeRoot(LPWSTR root) {
    if (root != nullptr) {
        // ddd_Free takes the address of a pointer, so it gets a local copy; the caller's own
        // pointer is not cleared and must not be used afterwards.
        LPVOID block = root;
        ddd_Free(&block, 0);
    }
}

bool l_orientation(const uiCnstIAContext* context, DWORD* orientation) {
    return ddm_GetNumber(kOrientation, context->devmode, context->printerData, orientation) != FALSE;
}

// The two margin indexes on the width axis (for orientation 1: 0 and 2).
bool l_onWidthAxis(int index, DWORD orientation) {
    // For an orientation other than 1 the pairs swap: 1 and 3 then lie on the width axis.
    const bool even = index == 0 || index == 2;
    return orientation == 1 ? even : !even;
}

bool l_loadString(HINSTANCE module, UINT id, std::u16string* out) {
    WCHAR buffer[256] = {};
    const int n = LoadStringW(module, id, buffer, 256);
    // LoadStringW returns 0 for a missing string, so an absent resource makes the whole text fail
    // instead of leaving a gap; out is unchanged then.
    if (n <= 0)
        return false;
    out->assign(buffer, size_t(n));
    return true;
}

// The copy comes from qdlib_MemAlloc and is released with qdlib_MemFree by whoever receives it;
// null when the allocation fails.
LPWSTR l_copy(const std::u16string& text) {
    auto* block = static_cast<LPWSTR>(qdlib_MemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (block != nullptr)
        text.copy(block, text.size());
    return block;
}

std::u16string l_number(DWORD value) {
    std::u16string text;
    // Digits come out lowest first and are put in front: 120 gives "0", "20", "120". The test
    // stands at the end so that 0 still yields "0".
    do {
        text.insert(text.begin(), char16_t(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return text;
}

} // namespace

int local_Const_CheckImageableArea(HANDLE printer, const uiCnstIAContext* context, WORD paperId, int index,
                                   const DWORD* margins, const WORD* paperSize, int mode) {
    // Index may be 0 to 3 here because it names a margin in margin mode; paper-size mode narrows
    // it to 0 and 1 further down.
    if (context == nullptr || context->ddd == nullptr || index < 0 || index > 3)
        return 0;
    DWORD orientation = 0;
    if (!l_orientation(context, &orientation))
        return 0;
    DWORD m[4] = {};
    DWORD dimension = 0;
    bool widthAxis = false;
    if (mode == UI_IA_MODE_MARGINS) {
        if (margins == nullptr)
            return 0;
        const CnstContext cnst{context->ddd, context->devmode, context->printerData, printer};
        WORD width = 0;
        WORD length = 0;
        if (cnstUtil_GetPaperSize(&cnst, paperId, &width, &length) == 0)
            return 0;
        for (int i = 0; i < 4; ++i)
            m[i] = margins[i];
        widthAxis = l_onWidthAxis(index, orientation);
        dimension = widthAxis ? width : length;
        // Opposite edges are two apart, with wrap-around: 0 and 2, 1 and 3, and index 3 leads back
        // to 1.
        const int opposite = (index + 2) % 4;
        const DWORD sum = m[index] + m[opposite];
        // The comparison is strict. With a width of 2100, margins of 1000 and 1099 leave one tenth
        // and give 1; 1000 and 1100 leave nothing and give -1.
        return DWORD(dimension) > sum ? 1 : -1;
    }
    // In this mode index is a dimension, 0 for width and 1 for length, and the margins come from
    // the stored values instead of the caller.
    if (paperSize == nullptr || index > 1)
        return 0;
    LPWSTR root = l_root(context->ddd);
    DWORD ui[4] = {};
    const SHORT got = PpMgn_GetUiMargin_Priority(printer, context->ddd, paperId, ui, root, WORD(orientation));
    // The root is needed for the margin lookup alone, so it is released before the result is
    // tested and no return path has to care for it.
    l_freeRoot(root);
    if (got != PPMGN_OK)
        return 0;
    // Margin order from the stored order.
    m[0] = ui[3];
    // The stored order pairs 3 with 2 and 0 with 1 as opposite edges; the reordering puts them at
    // 0/2 and 1/3, as l_onWidthAxis and the sum below expect.
    m[1] = ui[0];
    m[2] = ui[2];
    m[3] = ui[1];
    widthAxis = index == 0;
    dimension = paperSize[index];
    // The pair of opposite margins that lies on the checked axis.
    const int first = l_onWidthAxis(0, orientation) == widthAxis ? 0 : 1;
    // For width (index 0) and orientation 1, first is 0 and margins 0 and 2 are added; with the
    // other orientation first is 1 and the sum takes 1 and 3.
    const DWORD sum = m[first] + m[first + 2];
    return dimension > sum ? 1 : -1;
}

// Takes the devmode, printer data and description from the dialog and checks the value being typed
// as if it were already set. With userPaper, index and value are a paper dimension; otherwise they
// are a margin.
int uiCnstIA_UICheckImageableArea(const uiMsgInfo* info, const DWORD margins[4], WORD paperId, int index,
                                  DWORD value, BOOL userPaper) {
    if (info == nullptr)
        return 0;
    uiData* data = uiGetUiData(info->dialog);
    TVKDEVMODE* devmode = nullptr;
    PrinterData* printerData = nullptr;
    if (data == nullptr || !uiGetDdmPrtDataByHDlg(info->dialog, &devmode, &printerData))
        return 0;
    const uiCnstIAContext context{data->ddd, devmode, printerData};
    if (!userPaper) {
        if (margins == nullptr || index < 0 || index > 3)
            return 0;
        // The typed value goes into a copy, so the caller's margins stay as they were whatever the
        // check returns. The index must have been tested before this write.
        DWORD changed[4] = {margins[0], margins[1], margins[2], margins[3]};
        changed[index] = value;
        return local_Const_CheckImageableArea(data->printer, &context, paperId, index, changed, nullptr,
                                              UI_IA_MODE_MARGINS);
    }
    if (index < 0 || index > 1)
        return 0;
    WORD size[2] = {};
    // The other dimension can stay 0 because the check reads just size[index]. The value is
    // narrowed to 16 bits.
    size[index] = WORD(value);
    return local_Const_CheckImageableArea(data->printer, &context, paperId, index, nullptr, size,
                                          UI_IA_MODE_PAPER_SIZE);
}

int uiCnstIA_CheckUsrDfnPpr_ImageableArea(HANDLE printer, TVKDEVMODE* /*devmode*/,
                                          PrinterData* /*printerData*/, const uiCnstIAContext* context,
                                          WORD papers[UI_USER_PAPER_LIST]) {
    if (context == nullptr || context->ddd == nullptr || papers == nullptr)
        return 0;
    WORD collected[UI_USER_PAPER_LIST] = {};
    int count = 0;
    // Paper records are read by index from 1 until the read reports 2, the end of the records, or
    // the list is full. Any other non-zero code gives up the whole check.
    for (WORD n = 1; count < UI_USER_PAPER_LIST; ++n) {
        LPVOID record = nullptr;
        const WORD read = ddd_GetDataByIndexX(DDD_READ_ALL, context->ddd->mainContext,
                                              context->ddd->baseContext, DDD_KIND_PAPER, n, &record);
        if (read == 2)
            break;
        if (read != 0 || record == nullptr)
            return 0;
        const DDD_POINT* lower = ddd_GetPaperLower(record);
        const DDD_POINT* upper = ddd_GetPaperUpper(record);
        // A paper counts as user-definable when its lower and upper size limits differ; a fixed
        // paper has no range. The id is copied out before the record is freed.
        if (lower != nullptr && upper != nullptr &&
            (lower->width != upper->width || lower->length != upper->length))
            collected[count++] = static_cast<Paper*>(record)->header.id;
        ddd_Free(&record, DDD_KIND_PAPER);
    }
    WORD sizes[UI_USER_PAPER_LIST][2] = {};
    const CnstContext cnst{context->ddd, context->devmode, context->printerData, printer};
    for (int i = 0; i < count; ++i)
        if (cnstUtil_GetPaperSize(&cnst, collected[i], &sizes[i][0], &sizes[i][1]) == 0)
            return 0;
    // The caller's list is cleared only after all sizes were read, so the returns above leave it
    // untouched.
    for (int i = 0; i < UI_USER_PAPER_LIST; ++i)
        papers[i] = 0;
    int result = 1;
    for (int i = 0; i < count; ++i) {
        for (int dimension = 0; dimension < 2; ++dimension) {
            const int checked = local_Const_CheckImageableArea(printer, context, collected[i], dimension,
                                                               nullptr, sizes[i], UI_IA_MODE_PAPER_SIZE);
            if (checked == -1) {
                result = -1;
                // A failed paper keeps the place it had among the collected ones, so zeros can lie
                // between ids. Readers have to skip zeros, not stop at the first.
                papers[i] = collected[i];
            } else if (checked == 0) {
                result = 0;
                // Leaves the loop over the two dimensions; the remaining papers are still checked.
                break;
            }
        }
    }
    return result;
}

int uiCnstIA_SetUsrDfnPprMrgn_Default(HANDLE printer, const uiCnstIAContext* context,
                                      const WORD papers[UI_USER_PAPER_LIST]) {
    if (context == nullptr || papers == nullptr)
        return 0;
    DWORD orientation = 0;
    if (!l_orientation(context, &orientation))
        return 0;
    DWORD defaults[4] = {};
    if (PpMgn_GetDefaultUiMargin(defaults, WORD(orientation)) != PPMGN_OK)
        return 0;
    LPWSTR root = l_root(context->ddd);
    int result = 1;
    // Stops at the first paper whose margins cannot be written; those written before it keep their
    // defaults.
    for (int i = 0; i < UI_USER_PAPER_LIST && result == 1; ++i) {
        if (papers[i] == 0)
            continue;
        // Each paper gets a fresh copy of the defaults, so nothing the call does to its array can
        // reach the next paper.
        DWORD margins[4] = {defaults[0], defaults[1], defaults[2], defaults[3]};
        if (PpMgn_SetUiMargin(printer, context->ddd, papers[i], margins, root, WORD(orientation)) != PPMGN_OK)
            result = 0;
    }
    l_freeRoot(root);
    return result;
}

// Shows one of the default margins, read for orientation 1 whatever the current orientation is.
LPWSTR local_MakeMsgItemName(HINSTANCE module) {
    DWORD defaults[4] = {};
    if (PpMgn_GetDefaultUiMargin(defaults, 1) != PPMGN_OK)
        return nullptr;
    LPWSTR number = nullptr;
    if (!uiCom_FloatNumtoStr(&number, 1, FALSE, UI_FLOAT_FIXED, LONG(defaults[3])))
        return nullptr;
    std::u16string unit;
    std::u16string text = number;
    // The number is already copied into text, so its block is released before the next step that
    // can fail.
    qdlib_MemFree(number);
    if (!l_loadString(module, kMillimetre, &unit))
        return nullptr;
    return l_copy(text + u" " + unit);
}

LPWSTR local_MakeMsgFuncName(HINSTANCE module, const uiCnstIAContext* context, WORD paperId) {
    const WORD slot = qdLib_GetUsrDefPapIndex(paperId);
    // Slot is the offset into the three id runs, so a paper id outside the user papers has to be
    // refused before it is added to them.
    if (context == nullptr || slot >= UI_USER_PAPER_LIST)
        return nullptr;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT name = 0;
    DWORD width = 0;
    DWORD length = 0;
    if (ddm_GetValue(WORD(kUserNameFirst + slot), context->devmode, context->printerData, &type, &size,
                     &name) != DDM_OK ||
        name == 0 ||
        !ddm_GetNumber(WORD(kUserWidthFirst + slot), context->devmode, context->printerData, &width) ||
        !ddm_GetNumber(WORD(kUserLengthFirst + slot), context->devmode, context->printerData, &length))
        return nullptr;
    std::u16string times;
    std::u16string unit;
    std::u16string suffix;
    if (!l_loadString(module, kTimes, &times) || !l_loadString(module, kMillimetre, &unit) ||
        !l_loadString(module, kPaperSuffix, &suffix))
        return nullptr;
    // Sizes are in tenths of a millimetre and are cut to whole ones: 1005 is shown as 100.
    const std::u16string text = std::u16string(reinterpret_cast<LPCWSTR>(name)) + u" (" +
                                l_number(width / 10) + times + l_number(length / 10) + unit + u")";
    return l_copy(text + u" " + suffix);
}

int uiCnstIA_MkErrMsg_UsrDfnPprIA(HINSTANCE module, const uiCnstIAContext* context, int messageId,
                                  const WORD papers[UI_USER_PAPER_LIST], LPWSTR* message, BOOL append) {
    if (papers == nullptr || message == nullptr)
        return 0;
    bool any = false;
    for (int i = 0; i < UI_USER_PAPER_LIST; ++i)
        any = any || papers[i] != 0;
    // With no failed paper this is a success and *message keeps its value.
    if (!any)
        return 1;
    LPWSTR item = local_MakeMsgItemName(module);
    if (item == nullptr)
        return 0;
    std::u16string list;
    bool ok = true;
    for (int i = 0; i < UI_USER_PAPER_LIST && ok; ++i) {
        if (papers[i] == 0)
            continue;
        LPWSTR paper = local_MakeMsgFuncName(module, context, papers[i]);
        LPWSTR line = nullptr;
        // When the paper text is missing the template is not filled and line stays null; the loop
        // ends after this round's blocks were released.
        ok = paper != nullptr && CnsMkMsg_MakeMsg(module, &line, kLineChars * 4, kLineTemplate, paper, item);
        if (ok)
            list += line;
        qdlib_MemFree(line);
        qdlib_MemFree(paper);
    }
    qdlib_MemFree(item);
    if (!ok)
        return 0;
    // Append takes precedence over messageId. The old message is freed only once the joined text
    // exists, so a failed allocation leaves it valid.
    if (append) {
        const std::u16string before = *message != nullptr ? std::u16string(*message) : std::u16string();
        LPWSTR joined = l_copy(before + list);
        if (joined == nullptr)
            return 0;
        qdlib_MemFree(*message);
        *message = joined;
        return 1;
    }
    if (messageId != kNoMessage) {
        // The finished list becomes the insert of the message text. Here and below *message is
        // overwritten without being freed, so it must not hold a block the caller still needs to
        // release.
        LPWSTR listText = l_copy(list);
        LPWSTR made = nullptr;
        const BOOL done =
            listText != nullptr && CnsMkMsg_MakeMsg(module, &made, 0, UINT(messageId), listText);
        qdlib_MemFree(listText);
        if (!done)
            return 0;
        *message = made;
        return 1;
    }
    *message = l_copy(list);
    return *message != nullptr ? 1 : 0;
}

namespace {

// The whole-record check reaches these through the framework's interface.
const uiCnstIAInterface kChecks = {uiCnstIA_CheckUsrDfnPpr_ImageableArea, uiCnstIA_SetUsrDfnPprMrgn_Default,
                                   uiCnstIA_MkErrMsg_UsrDfnPprIA};
struct Register {
    // Runs while static objects are built, so uiCnstIA_SetInterface must not rely on other files'
    // static objects being ready. The table has static storage and stays valid for whoever keeps
    // the pointer.
    Register() { uiCnstIA_SetInterface(&kChecks); }
} g_register;

} // namespace
