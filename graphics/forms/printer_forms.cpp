// The current and output forms of a physical device.
#include "forms/printer_forms.h"

#include <cstring>

#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "ddd/printer_description.h"
#include "winapi/engine.h"
#include "pdev/kernel_services.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "setting_ids.h"

namespace {

constexpr WORD kPaperCategory = 10;
constexpr WORD kCustomPaperId = 262;
constexpr WORD kUserDefinedPaperSize = 256;
constexpr WORD kOutputFollowsInput = 267;
constexpr LONG kMatchTolerance = 10; // 1 mm in 0.1 mm, inclusive

// Clearing all 32 characters first and copying at most 31 keeps the result terminated: a
// 40-character name is cut to its first 31, and a null name gives an empty one.
void l_copyName(WCHAR (&out)[32], LPCWSTR name) {
    std::memset(out, 0, sizeof out);
    if (name == nullptr)
        return;
    for (size_t i = 0; i < 31 && name[i] != 0; ++i)
        out[i] = name[i];
}

// Exact, case-sensitive comparison. The loop stops at the first difference or at the end of a, and
// the characters there decide: "A4" against "A4R" stops at index 2 with 0 against 'R', so they
// differ. A null name equals nothing, not even another null.
bool l_sameName(LPCWSTR a, LPCWSTR b) {
    if (a == nullptr || b == nullptr)
        return false;
    size_t i = 0;
    for (; a[i] != 0 && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i];
}

// Takes the address of the pointer so that it can be cleared: a second call on the same variable
// then does nothing.
void l_freePaper(Paper** paper) {
    if (*paper != nullptr) {
        LPVOID record = *paper;
        ddd_Free(&record, DDD_FREE_OWN_KIND);
        *paper = nullptr;
    }
}

// The form takes its own paper record; the one it had is freed.
void l_setPaper(PrinterForm* form, Paper* paper) {
    // Setting the record the form already has must not free it, or the form would be left with a
    // dangling pointer.
    if (form->paperRecord != paper)
        l_freePaper(&form->paperRecord);
    form->paperRecord = paper;
}

// All forms of the spooler in a new block (NTKernel_MAlloc); retried when a form was
// added between the size query and the read.
WORD l_enumForms(HANDLE printer, LPBYTE* block, DWORD* count) {
    *block = nullptr;
    *count = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD needed = 0;
        DWORD returned = 0;
        // The call without a buffer is expected to fail and report the size it needs. Only a
        // failure that leaves needed at 0 is a real error; success with 0 means that there are no
        // forms at all.
        if (!EngEnumForms(printer, 1, nullptr, 0, &needed, &returned) && needed == 0)
            return FORM_SPOOLER_ERROR;
        if (needed == 0)
            return FORM_NOT_IN_DATABASE;
        auto* forms = static_cast<LPBYTE>(NTKernel_MAlloc(needed));
        if (forms == nullptr)
            return FORM_BAD_ARGUMENTS;
        DWORD again = 0;
        if (EngEnumForms(printer, 1, forms, needed, &again, &returned)) {
            *block = forms;
            *count = returned;
            return FORM_FOUND;
        }
        EngFreeMem(forms);
        // Another round makes sense only if the spooler now wants more than was allocated. If it
        // failed although the block was large enough, the cause is something else and repeating
        // would not help.
        if (again <= needed)
            return FORM_SPOOLER_ERROR;
    }
    return FORM_SPOOLER_ERROR;
}

// Looks up one form by name or, when name is null, by its position in the enumeration, counted
// from 1; index 0 is therefore valid only together with a name. form and formName are written only
// when the result is FORM_FOUND.
WORD l_databaseForm(HANDLE printer, LPCWSTR name, DWORD index, FORM_INFO_1W* form, WCHAR (&formName)[32]) {
    if (printer == nullptr || form == nullptr || (name == nullptr && index == 0))
        return FORM_BAD_ARGUMENTS;
    LPBYTE block = nullptr;
    DWORD count = 0;
    const WORD result = l_enumForms(printer, &block, &count);
    if (result != FORM_FOUND)
        return result;
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(block);
    WORD found = FORM_NOT_IN_DATABASE;
    for (DWORD i = 0; i < count; ++i) {
        if (name != nullptr ? l_sameName(forms[i].pName, name) : i + 1 == index) {
            *form = forms[i];
            l_copyName(formName, forms[i].pName);
            form->pName = nullptr; // the name lives in the block about to be freed
            found = FORM_FOUND;
            break;
        }
    }
    EngFreeMem(block);
    return found;
}

// Only the value 1 turns the margins off; any other value of the setting keeps them.
BOOL l_noMargins(DEVDATA* pdev) {
    return DDMS_GetShort(pdev, DDMID_NOMARGINPRINT) == 1;
}

// The form of a size in 0.1 mm with the area of its margins in 0.1 mm.
void l_fillForm(PrinterForm* form, LONG width, LONG length, LONG left, LONG top, LONG right, LONG bottom) {
    form->width = TenthMmToPSReal(width);
    form->length = TenthMmToPSReal(length);
    form->left = TenthMmToPSReal(left);
    form->top = TenthMmToPSReal(top);
    // The margins come in as widths but right and bottom are stored as edges measured from the
    // left and top of the sheet: width 2100 with a right margin of 50 puts the right edge at 2050.
    form->right = TenthMmToPSReal(width - right);
    form->bottom = TenthMmToPSReal(length - bottom);
    form->landscape = 0;
}

// Any read error gives NULL. The caller owns the record and must either free it or hand it to a
// form.
Paper* l_paperById(DEVDATA* pdev, WORD id) {
    LPVOID record = nullptr;
    if (ddd_GetDataByIDX(DDD_READ_ALL, pdev->dddMain, pdev->dddBase, kPaperCategory, id, 0, &record) !=
        DDD_OK)
        return nullptr;
    return static_cast<Paper*>(record);
}

// The form from the forms-database entry and its description paper (custom rule when
// the paper is custom or missing). FALSE when no custom record can be had.
BOOL l_formFromDatabase(DEVDATA* pdev, const FORM_INFO_1W& entry, LPCWSTR name, Paper* paper,
                        PrinterForm* form) {
    // The spooler gives sizes in thousandths of a millimetre: 210000 becomes 2100 tenths.
    const WORD width = WORD(entry.Size.cx / 100);
    const WORD length = WORD(entry.Size.cy / 100);
    l_copyName(form->name, name);
    // This function takes over paper in every case. Here the form gets it before the area is
    // worked out, so that it has an owner even if that step fails; in the custom case it is freed,
    // because AdjustCustomPaper loads a record of its own. Callers must not free it afterwards.
    if (paper != nullptr && !IsCustomDddPaper(paper)) {
        l_setPaper(form, paper);
        return SetPrinterFormImageableArea(form, paper, width, length, l_noMargins(pdev));
    }
    l_freePaper(&paper);
    return AdjustCustomPaper(pdev, width, length, form);
}

} // namespace

LONG TenthMmToPSReal(LONG v) {
    return MicronToPSReal(v * 100);
}

// Adding 50 rounds to the nearest tenth: 209970 microns give 2100, where plain division would give
// 2099. GetOutForm relies on this when it checks a converted size against the exact limits of a
// custom paper.
LONG PSRealToTenthMm(LONG v) {
    return (PSRealToMicron(v) + 50) / 100;
}

WORD GetDatabaseFormsByName(HANDLE printer, LPCWSTR name, FORM_INFO_1W* form, WCHAR (&formName)[32]) {
    if (name == nullptr)
        return FORM_BAD_ARGUMENTS;
    return l_databaseForm(printer, name, 0, form, formName);
}

WORD GetDatabaseFormsByID(HANDLE printer, DWORD index, FORM_INFO_1W* form, WCHAR (&formName)[32]) {
    return l_databaseForm(printer, nullptr, index, form, formName);
}

// A name takes precedence over the index. out is filled only on FORM_FOUND.
WORD form_GetPaperSize(HANDLE printer, LPCWSTR name, DWORD index, WORD out[6]) {
    if (out == nullptr)
        return FORM_BAD_ARGUMENTS;
    FORM_INFO_1W form{};
    WCHAR formName[32];
    const WORD result = name != nullptr ? GetDatabaseFormsByName(printer, name, &form, formName)
                                        : GetDatabaseFormsByID(printer, index, &form, formName);
    if (result != FORM_FOUND)
        return result;
    out[0] = WORD(form.Size.cx / 100);
    out[1] = WORD(form.Size.cy / 100);
    out[2] = WORD(form.ImageableArea.left / 100);
    out[3] = WORD(form.ImageableArea.top / 100);
    out[4] = WORD(form.ImageableArea.right / 100);
    out[5] = WORD(form.ImageableArea.bottom / 100);
    return FORM_FOUND;
}

// Reads the paper records one by one, frees each that does not match and leaves the matching one
// to the caller. The end of the records shows up as a read error, which is returned as it is.
// *paper stays NULL in every failure, so callers may test the pointer instead of the result.
WORD GetDddPaperByFormName(DFileContext* main, DFileContext* base, LPCWSTR name, Paper** paper) {
    if (main == nullptr || name == nullptr || paper == nullptr)
        return 1;
    *paper = nullptr;
    // The WORD counter wraps from 65535 to 0, which ends the loop even if the reader never reports
    // an error.
    for (WORD n = 1; n != 0; ++n) {
        LPVOID record = nullptr;
        const WORD error = ddd_GetDataByIndexX(DDD_READ_ALL, main, base, kPaperCategory, n, &record);
        if (error != DDD_OK)
            return error;
        if (l_sameName(ddd_GetNameFromData(record), name)) {
            *paper = static_cast<Paper*>(record);
            return 0;
        }
        ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
    return DDD_ERR_NOT_FOUND;
}

// The wanted size comes in 1/256 point and is compared in 0.1 mm with the lower size of each
// record. The first record in index order within the tolerance wins, not the closest one: a record
// of 2100 x 2970 matches a request for 2105 x 2960, but not one 2111 wide.
WORD GetSameDddPaper(DFileContext* main, DFileContext* base, LONG width, LONG length, Paper** paper) {
    if (main == nullptr || paper == nullptr)
        return 1;
    *paper = nullptr;
    const LONG w = PSRealToTenthMm(width);
    const LONG l = PSRealToTenthMm(length);
    for (WORD n = 1; n != 0; ++n) {
        LPVOID record = nullptr;
        const WORD error = ddd_GetDataByIndexX(DDD_READ_ALL, main, base, kPaperCategory, n, &record);
        if (error != DDD_OK)
            return error;
        auto* p = static_cast<Paper*>(record);
        const LONG dw = LONG(p->sizeLower.width) - w;
        const LONG dl = LONG(p->sizeLower.length) - l;
        if (!qdLib_IsUsrDefPaper(p->header.id) && dw >= -kMatchTolerance && dw <= kMatchTolerance &&
            dl >= -kMatchTolerance && dl <= kMatchTolerance) {
            *paper = p;
            return 0;
        }
        ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
    return DDD_ERR_NOT_FOUND;
}

// Works in two steps: the default value of the paper size setting gives an id, and the record with
// that id is the paper. On success the caller owns it.
WORD GetDefaultDddPaper(DFileContext* main, DFileContext* base, Paper** paper) {
    if (main == nullptr || paper == nullptr)
        return 1;
    *paper = nullptr;
    Finfo* handle = cddd_ConvertHandle(main, base);
    if (handle == nullptr)
        return 4;
    DDMSLOT value = 0;
    WORD type = 0;
    WORD error = 0;
    const BOOL got = cdddGetDefaultDataInfo(handle, DDMID_PAPERSIZE, &value, &type, &error);
    // The handle is released before the result is looked at, so that the failure path does not
    // leak it.
    cddd_HandleFree(handle);
    // A failure without an error code of its own is reported as not found, so that it cannot pass
    // for success.
    if (!got)
        return error != 0 ? error : WORD(DDD_ERR_NOT_FOUND);
    LPVOID record = nullptr;
    const WORD result = ddd_GetDataByIDX(DDD_READ_ALL, main, base, kPaperCategory, WORD(value), 0, &record);
    if (result == DDD_OK)
        *paper = static_cast<Paper*>(record);
    return result;
}

// The results are margin widths, not edges: leftTop holds the left margin in width and the top one
// in length, rightBottom the right and bottom ones. A null paper fails even when no margins are
// wanted.
BOOL getMarginDefaultEx(Paper* paper, BOOL noMargins, DDD_POINT* leftTop, DDD_POINT* rightBottom) {
    if (paper == nullptr || leftTop == nullptr || rightBottom == nullptr)
        return FALSE;
    if (noMargins) {
        leftTop->width = leftTop->length = 0;
        rightBottom->width = rightBottom->length = 0;
        return TRUE;
    }
    DDD_POINT* lower = nullptr;
    DDD_POINT* upper = nullptr;
    if (ddd_GetMarginDefault(paper, &lower, &upper) != DDD_OK || lower == nullptr || upper == nullptr)
        return FALSE;
    leftTop->width = lower->width;
    leftTop->length = lower->length;
    rightBottom->width = upper->width;
    rightBottom->length = upper->length;
    return TRUE;
}

// Changes only the measures and the landscape flag; name and paper record are left to the caller.
// The margins are fetched first, so a failure leaves the form as it was.
BOOL SetPrinterFormImageableArea(PrinterForm* form, Paper* paper, WORD width, WORD length, BOOL noMargins) {
    DDD_POINT lt{}, rb{};
    if (form == nullptr || !getMarginDefaultEx(paper, noMargins, &lt, &rb))
        return FALSE;
    l_fillForm(form, width, length, lt.width, lt.length, rb.width, rb.length);
    return TRUE;
}

// The form becomes the owner of paper only when this returns TRUE. After FALSE the caller still
// has to free it, which is why callers add l_freePaper to the failing case.
BOOL SetPrinterForm(Paper* paper, PrinterForm* form, BOOL noMargins) {
    if (paper == nullptr || form == nullptr)
        return FALSE;
    l_copyName(form->name, paper->name);
    if (!SetPrinterFormImageableArea(form, paper, paper->sizeLower.width, paper->sizeLower.length, noMargins))
        return FALSE;
    l_setPaper(form, paper);
    return TRUE;
}

// Builds the form from the custom paper record whatever the size came from, and gives that record
// to the form. The name is not set here, so callers must fill it in first. On FALSE the form is
// unchanged.
BOOL AdjustCustomPaper(DEVDATA* pdev, WORD width, WORD length, PrinterForm* form) {
    Paper* custom = l_paperById(pdev, kCustomPaperId);
    DDD_POINT lt{}, rb{};
    if (custom == nullptr || !getMarginDefaultEx(custom, l_noMargins(pdev), &lt, &rb)) {
        l_freePaper(&custom);
        return FALSE;
    }
    LONG left = lt.width, top = lt.length, right = rb.width, bottom = rb.length;
    const LONG maxW = custom->imageableUpper.width;
    const LONG maxL = custom->imageableUpper.length;
    // If the sheet is wider than the largest imageable width plus both margins, the area is
    // centred and the margins grow. With a maximum of 2970, margins of 50 and a width of 3201,
    // left becomes (231 + 1) / 2 = 116 and right 115: the odd tenth goes to the left. The length
    // is treated the same way below.
    if (left + maxW + right < width) {
        left = (width - maxW + 1) / 2;
        right = width - maxW - left;
    }
    if (top + maxL + bottom < length) {
        top = (length - maxL + 1) / 2;
        bottom = length - maxL - top;
    }
    const LONG unit = LONG(ddd_GetPrinterInfo_orderedItem_Indirect(pdev->dddMain, 10, 2, 0));
    // What the size exceeds a multiple of unit by is added to the right and bottom margins: width
    // 2105 with unit 10 and a right margin of 50 gives 55, so the right edge lies at 2050. The
    // test also keeps a unit of 0 out of the modulo.
    if (unit > 1) {
        right += width % unit;
        bottom += length % unit;
    }
    l_fillForm(form, width, length, left, top, right, bottom);
    l_setPaper(form, custom);
    return TRUE;
}

// Turns the form only if the orientation field is marked as set and asks for landscape. It does
// not look at the landscape flag, so a second call would turn the form again.
void AdjustPrinterFormLandscape(DEVDATA* pdev, PrinterForm* form) {
    if ((DDMS_GetUlong(pdev, DDMID_FIELDS) & DM_ORIENTATION) == 0 ||
        DDMS_GetShort(pdev, DDMID_ORIENTATION) != 2)
        return;
    // The fields are overwritten one after the other, so the old values must be kept. The old
    // right edge becomes the top: a 2100 x 2970 sheet with left 40, top 30, right 2050, bottom
    // 2900 becomes 2970 x 2100 with left 30, top 50, right 2900, bottom 2060.
    const PrinterForm old = *form;
    form->left = old.top;
    form->top = old.width - old.right;
    form->right = old.bottom;
    form->bottom = old.width - old.left;
    form->width = old.length;
    form->length = old.width;
    form->landscape = 1;
}

BOOL GetDefaultPrinterForm(DEVDATA* pdev, PrinterForm* form) {
    Paper* paper = nullptr;
    if (GetDefaultDddPaper(pdev->dddMain, pdev->dddBase, &paper) != 0 || paper == nullptr)
        return FALSE;
    if (!SetPrinterForm(paper, form, l_noMargins(pdev))) {
        l_freePaper(&paper);
        return FALSE;
    }
    return TRUE;
}

// Tries the sources in a fixed order: form name, explicit width or length, paper size number, then
// the default paper. A form missing from the database leads on to the next source, but any other
// lookup error ends with FALSE instead of choosing a different paper.
BOOL GetCurForm(DEVDATA* pdev, PrinterForm* form) {
    const DWORD fields = DDMS_GetUlong(pdev, DDMID_FIELDS);
    if (fields & DM_FORMNAME) {
        LPCWSTR name = DDMS_GetPStr(pdev, DDMID_FORMNAME);
        FORM_INFO_1W entry{};
        WCHAR entryName[32];
        const WORD found = name != nullptr && name[0] != 0
                               ? GetDatabaseFormsByName(pdev->printer, name, &entry, entryName)
                               : WORD(FORM_NOT_IN_DATABASE);
        if (found == FORM_FOUND) {
            Paper* paper = nullptr;
            // The result can be ignored: without a matching record paper stays NULL, and
            // l_formFromDatabase then applies the custom rule.
            GetDddPaperByFormName(pdev->dddMain, pdev->dddBase, entryName, &paper);
            return l_formFromDatabase(pdev, entry, entryName, paper, form);
        }
        if (found != FORM_NOT_IN_DATABASE)
            return FALSE;
    }
    if (fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) {
        const WORD width = DDMS_GetShort(pdev, DDMID_PAPERWIDTH);
        const WORD length = DDMS_GetShort(pdev, DDMID_PAPERLENGTH);
        Paper* paper = nullptr;
        GetSameDddPaper(pdev->dddMain, pdev->dddBase, TenthMmToPSReal(width), TenthMmToPSReal(length),
                        &paper);
        // A fixed paper within the tolerance replaces the requested size by its own: a request for
        // 2105 gives a form 2100 wide if that is the paper's width.
        if (paper != nullptr && !IsCustomDddPaper(paper)) {
            return SetPrinterForm(paper, form, l_noMargins(pdev)) || (l_freePaper(&paper), FALSE);
        }
        // Of a variable-size match only the name is kept; AdjustCustomPaper loads the record it
        // needs and uses the requested size.
        if (paper != nullptr) {
            l_copyName(form->name, paper->name);
            l_freePaper(&paper);
        } else {
            l_copyName(form->name, nullptr);
        }
        return AdjustCustomPaper(pdev, width, length, form);
    }
    if (fields & DM_PAPERSIZE) {
        const WORD id = DDMS_GetShort(pdev, DDMID_PAPERSIZE);
        Paper* paper = l_paperById(pdev, id);
        if (paper != nullptr && !IsCustomDddPaper(paper))
            return SetPrinterForm(paper, form, l_noMargins(pdev)) || (l_freePaper(&paper), FALSE);
        l_freePaper(&paper);
        FORM_INFO_1W entry{};
        WCHAR entryName[32];
        // A number that names no fixed paper in the description is taken as the 1-based position
        // of a form in the spooler's enumeration.
        const WORD found = GetDatabaseFormsByID(pdev->printer, id, &entry, entryName);
        if (found == FORM_FOUND)
            return l_formFromDatabase(pdev, entry, entryName, nullptr, form);
        if (found != FORM_NOT_IN_DATABASE)
            return FALSE;
    }
    return GetDefaultPrinterForm(pdev, form);
}

// An output paper chosen explicitly comes first; otherwise the output follows the current form,
// and the default paper is the last resort. current must not have been turned to landscape yet,
// since its size is compared with paper limits and copied.
BOOL GetOutForm(DEVDATA* pdev, PrinterForm* current, PrinterForm* output) {
    const WORD outputPaper = DDMS_GetShort(pdev, DDMID_OUTPUTPAPERSIZE);
    if (outputPaper != kOutputFollowsInput) {
        Paper* paper = l_paperById(pdev, outputPaper);
        if (paper == nullptr)
            return FALSE;
        FORM_INFO_1W entry{};
        WCHAR entryName[32];
        // If the spooler has a form of the same name, its size is used instead of the one in the
        // record, while the margins still come from the record.
        const WORD found = GetDatabaseFormsByName(pdev->printer, paper->name, &entry, entryName);
        if (found == FORM_FOUND) {
            l_copyName(output->name, paper->name);
            const BOOL done = SetPrinterFormImageableArea(output, paper, WORD(entry.Size.cx / 100),
                                                          WORD(entry.Size.cy / 100), l_noMargins(pdev));
            if (!done) {
                l_freePaper(&paper);
                return FALSE;
            }
            l_setPaper(output, paper);
            return TRUE;
        }
        if (found != FORM_NOT_IN_DATABASE) {
            l_freePaper(&paper);
            return FALSE;
        }
        if (!IsCustomDddPaper(paper))
            return SetPrinterForm(paper, output, l_noMargins(pdev)) || (l_freePaper(&paper), FALSE);
        l_freePaper(&paper); // a custom record without a database form: the next rule
    }

    Paper* named = nullptr;
    GetDddPaperByFormName(pdev->dddMain, pdev->dddBase, current->name, &named);
    if (named != nullptr) {
        const WORD w = WORD(PSRealToTenthMm(current->width));
        const WORD l = WORD(PSRealToTenthMm(current->length));
        // The paper of the current form can be fed only if it has a command and, when its size is
        // variable, if the current size lies within its limits.
        if (IsValidCommand(named) && (!IsCustomDddPaper(named) || IsValidSize(named, w, l))) {
            const PrinterForm copy = *current;
            output->paperRecord = nullptr;
            *output = copy;
            // The copy also brought over the current form's record pointer. It must be replaced by
            // a record of the output's own, or FreeFormPapers would free the same record twice.
            output->paperRecord = named;
            return TRUE;
        }
        l_freePaper(&named);
        // Without a command of its own the default paper is fed, in either size case;
        // replaced tells that it stands in for a requested paper that fits on it.
        if (!GetDefaultPrinterForm(pdev, output))
            return FALSE;
        // A current form of 1480 x 2100 on a default paper of 2100 x 2970 gives 1; one of 2970 x
        // 4200 gives 0.
        output->replaced = current->width <= output->width && current->length <= output->length ? 1 : 0;
        return TRUE;
    }
    // Reached when the description has no paper of the current form's name. A user-defined size is
    // then fed as custom paper in the current form's size, again with a record of its own.
    if (DDMS_GetShort(pdev, DDMID_PAPERSIZE) == kUserDefinedPaperSize) {
        Paper* custom = l_paperById(pdev, kCustomPaperId);
        if (custom == nullptr)
            return FALSE;
        const PrinterForm copy = *current;
        *output = copy;
        output->paperRecord = custom;
        return TRUE;
    }
    if (!GetDefaultPrinterForm(pdev, output))
        return FALSE;
    // Unlike above, the flag is set here without comparing the sizes.
    output->replaced = 1;
    return TRUE;
}

// The order matters: GetOutForm needs the finished current form in portrait, so the turn comes
// last and touches only the current form. Both forms must hold either NULL or a record they own on
// entry, because setting a new record frees the old one. After FALSE a form may already own a
// record, which FreeFormPapers releases.
BOOL SetFormMetrics(DEVDATA* pdev) {
    if (!GetCurForm(pdev, &pdev->currentForm))
        return FALSE;
    if (!GetOutForm(pdev, &pdev->currentForm, &pdev->outputForm))
        return FALSE;
    AdjustPrinterFormLandscape(pdev, &pdev->currentForm);
    return TRUE;
}

void FreeFormPapers(DEVDATA* pdev) {
    l_freePaper(&pdev->outputForm.paperRecord);
    l_freePaper(&pdev->currentForm.paperRecord);
}

// A paper is custom when its lower and upper sizes differ in either direction. NULL counts as not
// custom, so callers test for it separately.
int IsCustomDddPaper(const Paper* paper) {
    return paper != nullptr && (paper->sizeLower.width != paper->sizeUpper.width ||
                                paper->sizeLower.length != paper->sizeUpper.length);
}

// Both limits are inclusive, and width and length are not tried the other way round.
int IsValidSize(const Paper* paper, WORD width, WORD length) {
    return paper != nullptr && width >= paper->sizeLower.width && width <= paper->sizeUpper.width &&
           length >= paper->sizeLower.length && length <= paper->sizeUpper.length;
}

// A portraitArg of 0xFFFF marks a paper without a command to feed it.
int IsValidCommand(const Paper* paper) {
    return paper != nullptr && paper->portraitArg != 0xFFFF;
}

// True as soon as one side is larger than the paper's lower size; an equal size does not count.
int IsCutSize(const Paper* paper, WORD width, WORD length) {
    return paper != nullptr && (width > paper->sizeLower.width || length > paper->sizeLower.length);
}
