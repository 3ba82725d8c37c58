// Paper and form matching: the search for the model's paper that an application's paper
// number, size and form name describe, its take-over into the settings record, and the
// twenty user-defined paper slots.
#include <cstring>

#include "settings/paper_matching.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"
#include "common/resource_service.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "setting_ids.h"
#include "settings/typed_values.h"

namespace {

// The paper whose size limits l_inCustomRange uses. It is not the number a custom answer carries:
// that is CDM_PAPER_CUSTOM, 256.
constexpr WORD kCustomRangePaper = 262;
constexpr DWORD kPaperBits = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME;
constexpr DWORD kSizeBits = DM_PAPERLENGTH | DM_PAPERWIDTH;
// Characters of dmFormName with its NUL.
constexpr size_t kFormNameChars = CCHFORMNAME;
constexpr UINT kSizeFormatString = 703;
constexpr UINT kSizeFormatInchString = 9247;
constexpr int kResourceChars = 256;

// A missing name on either side counts as different, so a form without a name can't be hit by a
// key without one.
bool l_same(LPCWSTR a, LPCWSTR b) {
    return a != nullptr && b != nullptr && cdmCompare(DDM_TYPE_STRING, a, b) == 0;
}

// The spooler's forms; FALSE on any failure.
bool l_enumForms(HANDLE hPrinter, FORM_INFO_1W** forms, DWORD* count) {
    DWORD size = 0;
    *forms = nullptr;
    *count = 0;
    // After a failure the block is released and the pointer reset to null, because
    // cdmFormSearchBySize passes it to qdlib_MemFree on that path too; a stale pointer would be
    // freed twice.
    if (MyEnumForms(hPrinter, forms, &size, count) != QDLIB_FORM_OK) {
        qdlib_MemFree(*forms);
        *forms = nullptr;
        return false;
    }
    return true;
}

// The division drops the remainder: a form 215900 wide becomes 2159, and one 215950 wide becomes
// 2159 as well. The result has to fit a WORD, so 65535 is the largest width it can carry.
WORD l_formWidth(const FORM_INFO_1W& f) {
    return WORD(f.Size.cx / 100);
}
WORD l_formLength(const FORM_INFO_1W& f) {
    return WORD(f.Size.cy / 100);
}

bool l_isDescriptionPaperByName(Finfo* handle, LPCWSTR name) {
    if (name == nullptr)
        return false;
    // Only the name is filled in for this search. The cast is needed because the probe's name
    // field is not const; the string stays the caller's and is not freed here.
    PaperSizeProbe probe{0, 0, 0, const_cast<LPWSTR>(name)};
    PaperSizeProbe found{};
    WORD error = 0;
    if (!cdddSamePaper(handle, DDMID_PAPERSIZE, CDDD_SAME_PAPER_NAME, &probe, &found, &error))
        return false;
    cdddSamePaperFree(&found);
    return true;
}

// Both limits are inclusive, and width and length are each held against their own limits, so a
// sheet turned by 90 degrees is not tried. If the limits can't be read, no size is in range.
bool l_inCustomRange(Finfo* handle, WORD width, WORD length) {
    WORD minW = 0, minL = 0, maxW = 0, maxL = 0;
    if (!cdmGetPaperSize(handle, kCustomRangePaper, &minW, &minL, &maxW, &maxL))
        return false;
    return width >= minW && width <= maxW && length >= minL && length <= maxL;
}

// Copies the name so that the answer outlives the forms block it usually comes from. A name
// already in *result is overwritten, not freed, so callers pass an empty result. If the copy
// fails, the numbers are already written but the name is null.
bool l_answer(CdmPaperInfo* result, WORD id, WORD width, WORD length, LPCWSTR name) {
    result->paperId = id;
    result->width = width;
    result->length = length;
    result->name = nullptr;
    if (name != nullptr) {
        result->name = qdlib_WideDup(name);
        if (result->name == nullptr)
            return false;
    }
    return true;
}

// Finds the one form the key names or numbers, then asks cdmIsFormDataInDDD whether the
// description knows it. If only a paper of the same size is known, the search runs once more with
// that paper's name, so the answer becomes the form of that name. The last resort is the custom
// size.
bool l_formSearch(Finfo* handle, HANDLE hPrinter, const CdmPaperInfo* key, WORD method, CdmPaperInfo* result,
                  int depth) {
    // Depth 0 is the caller's search and depth 1 the repeat with the description's paper name.
    // Without this limit, a form that again matches only by size could start search after search.
    if (key == nullptr || result == nullptr || depth > 1)
        return false;
    // A search by name needs a name; otherwise only the search by number is accepted, so
    // CDM_SEARCH_BY_SIZE is refused here.
    if (method == CDM_SEARCH_BY_NAME ? key->name == nullptr : method != CDM_SEARCH_BY_NUMBER)
        return false;
    FORM_INFO_1W* forms = nullptr;
    DWORD count = 0;
    if (!l_enumForms(hPrinter, &forms, &count))
        return false;
    bool found = false;
    for (DWORD i = 0; i < count && !found; ++i) {
        // Form numbers start at 1, so the form at index 0 is hit by paper number 1, and paper
        // number 0 hits none.
        const bool hit =
            method == CDM_SEARCH_BY_NAME ? l_same(forms[i].pName, key->name) : i + 1 == key->paperId;
        if (!hit)
            continue;
        // The name is borrowed from the forms block, so the candidate must not go to
        // cdmPaperInfoFree; l_answer makes the copy that the result owns.
        const CdmPaperInfo candidate{WORD(i + 1), l_formWidth(forms[i]), l_formLength(forms[i]),
                                     forms[i].pName};
        LPWSTR paperName = nullptr;
        const int inDdd = cdmIsFormDataInDDD(handle, &candidate, &paperName);
        if (inDdd == 1) {
            found = l_answer(result, candidate.paperId, candidate.width, candidate.length, forms[i].pName);
        } else if (inDdd == 2) {
            // This key borrows paperName, which is why that string is released only after the
            // repeated search has returned.
            const CdmPaperInfo byName{0, 0, 0, paperName};
            found = l_formSearch(handle, hPrinter, &byName, CDM_SEARCH_BY_NAME, result, depth + 1);
        }
        qdlib_MemFree(paperName);
        // Reached when the description knows neither name nor size, and also when the repeated
        // search found nothing. The answer then keeps the form's size but carries number 256 and
        // no name.
        if (!found && l_inCustomRange(handle, candidate.width, candidate.length))
            found = l_answer(result, CDM_PAPER_CUSTOM, candidate.width, candidate.length, nullptr);
        break; // the first form that matches the key decides
    }
    qdlib_MemFree(forms);
    return found;
}

} // namespace

void cdmPaperInfoFree(CdmPaperInfo* info) {
    if (info != nullptr) {
        qdlib_MemFree(info->name);
        info->name = nullptr;
    }
}

WORD cdmGetMaxDefineNum() {
    return CDM_USER_PAPER_COUNT;
}

// Turns the paper's imageable limits into sheet limits by adding the margins of both sides. The
// four outputs are written only on success; on 0 they keep their old contents.
int cdmGetPaperSize(Finfo* handle, WORD paperId, LPWORD minWidth, LPWORD minLength, LPWORD maxWidth,
                    LPWORD maxLength) {
    if (handle == nullptr || minWidth == nullptr || minLength == nullptr || maxWidth == nullptr ||
        maxLength == nullptr)
        return 0;
    WORD kind = 0, error = 0;
    Paper* paper = cdddGetPaperSizeInfo(handle, DDMID_PAPERSIZE, &paperId, &kind, &error);
    if (paper == nullptr)
        return 0;
    int ok = 0;
    DDD_POINT* lower = ddd_GetImageableSizeLower(paper);
    DDD_POINT* upper = ddd_GetImageableSizeUpper(paper);
    DDD_POINT* marginLower = nullptr;
    DDD_POINT* marginUpper = nullptr;
    // ddd_GetMarginDefault reports success as 0, unlike the functions here that return 1 for it.
    if (lower != nullptr && upper != nullptr &&
        ddd_GetMarginDefault(paper, &marginLower, &marginUpper) == 0 && marginLower != nullptr &&
        marginUpper != nullptr) {
        // The same margin sum goes on the lower and the upper limit: imageable widths of 900 and
        // 3000 with margins of 50 and 50 give 1000 and 3100.
        const DWORD mw = DWORD(marginLower->width) + marginUpper->width;
        const DWORD ml = DWORD(marginLower->length) + marginUpper->length;
        *minWidth = WORD(lower->width + mw);
        *minLength = WORD(lower->length + ml);
        *maxWidth = WORD(upper->width + mw);
        *maxLength = WORD(upper->length + ml);
        ok = 1;
    }
    cdddGetPaperSizeInfoFree(paper);
    return ok;
}

// The sizes are signed here while the probes hold WORDs. A width of 40000 arrives as -25536 and is
// therefore not accepted as a custom size.
BOOL cdmCheckDmPaperUser(WORD paperId, SHORT length, SHORT width) {
    return paperId == CDM_PAPER_CUSTOM && length > 0 && width > 0;
}

// The name is tried before the size, so a candidate that matches both ways gives 1 and leaves
// *paperName null. *paperName is cleared first, which lets l_formSearch free it whatever the
// result.
int cdmIsFormDataInDDD(Finfo* handle, const CdmPaperInfo* candidate, LPWSTR* paperName) {
    if (paperName != nullptr)
        *paperName = nullptr;
    if (candidate == nullptr)
        return 0;
    if (l_isDescriptionPaperByName(handle, candidate->name))
        return 1;
    PaperSizeProbe found{};
    WORD error = 0;
    if (!cdddSamePaper(handle, DDMID_PAPERSIZE, CDDD_SAME_PAPER_SIZE, candidate, &found, &error))
        return 0;
    int result = 0;
    if (found.name != nullptr && paperName != nullptr) {
        *paperName = qdlib_WideDup(found.name);
        // A size match is of use only with a name to search on, so a nameless paper or a failed
        // copy counts as no match.
        result = *paperName != nullptr ? 2 : 0;
    }
    cdddSamePaperFree(&found);
    return result;
}

BOOL cdmFormSearch(Finfo* handle, HANDLE hPrinter, const CdmPaperInfo* key, WORD method,
                   CdmPaperInfo* result) {
    return l_formSearch(handle, hPrinter, key, method, result, 0);
}

// Takes the key's form out of a list already narrowed by size, and accepts it only if the
// description has a paper of that name. Each position must be from 1 up to the number of forms,
// since position - 1 is used as the index without a check.
BOOL cdmFormSearchFromPaperInfo(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                                const FORM_INFO_1W* forms, const DWORD* positions, DWORD count,
                                const CdmPaperInfo* key, WORD method, CdmPaperInfo* result) {
    if (forms == nullptr || positions == nullptr || key == nullptr || result == nullptr)
        return FALSE;
    if (method == CDM_SEARCH_BY_NAME) {
        // Names that begin with a user slot's name in the settings are refused, so such a paper
        // isn't mistaken for a spooler form.
        if (key->name == nullptr || cdmSearchDefineFormName(devmode, printerData, key->name, 1))
            return FALSE;
    } else if (method != CDM_SEARCH_BY_NUMBER) {
        return FALSE;
    }
    for (DWORD k = 0; k < count; ++k) {
        const DWORD position = positions[k];
        const FORM_INFO_1W& form = forms[position - 1];
        const bool hit =
            method == CDM_SEARCH_BY_NAME ? l_same(form.pName, key->name) : position == key->paperId;
        if (!hit)
            continue;
        if (l_isDescriptionPaperByName(handle, form.pName))
            return l_answer(result, WORD(position), l_formWidth(form), l_formLength(form), form.pName);
        // The collected positions are all different, so no later one can have the same number. A
        // search by name goes on instead, as another form may still match.
        if (method == CDM_SEARCH_BY_NUMBER)
            return FALSE;
    }
    return FALSE;
}

// Collects the forms of the key's size, then tries them in falling order of certainty: the one
// with the key's number, the one with its name, the first one the description knows by name. If
// forms 3 and 9 both fit and the key's number is 9, form 9 is tried before form 3.
BOOL cdmFormSearchBySize(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                         const CdmPaperInfo* key, WORD methods, CdmPaperInfo* result) {
    if (key == nullptr || result == nullptr)
        return FALSE;
    FORM_INFO_1W* forms = nullptr;
    DWORD count = 0;
    bool found = false;
    if (l_enumForms(hPrinter, &forms, &count) && count > 0) {
        auto* positions = static_cast<DWORD*>(qdlib_MemAlloc(count * sizeof(DWORD)));
        DWORD collected = 0;
        if (positions != nullptr) {
            for (DWORD i = 0; i < count; ++i)
                if (cdddIsSamePaperSize(l_formWidth(forms[i]), l_formLength(forms[i]), key->width,
                                        key->length))
                    positions[collected++] = i + 1;
            if (collected > 0 && (methods & CDM_SEARCH_BY_NUMBER) != 0)
                found = cdmFormSearchFromPaperInfo(handle, devmode, printerData, forms, positions, collected,
                                                   key, CDM_SEARCH_BY_NUMBER, result);
            if (!found && collected > 0 && (methods & CDM_SEARCH_BY_NAME) != 0 && key->name != nullptr)
                found = cdmFormSearchFromPaperInfo(handle, devmode, printerData, forms, positions, collected,
                                                   key, CDM_SEARCH_BY_NAME, result);
            // Positions were collected in ascending order, so the lowest-numbered form with a
            // known name wins here.
            for (DWORD k = 0; k < collected && !found; ++k) {
                const FORM_INFO_1W& form = forms[positions[k] - 1];
                if (l_isDescriptionPaperByName(handle, form.pName))
                    found = l_answer(result, WORD(positions[k]), l_formWidth(form), l_formLength(form),
                                     form.pName);
            }
            qdlib_MemFree(positions);
        }
    }
    qdlib_MemFree(forms);
    // This also runs when the forms could not be listed or none had the size, so a custom size
    // needs no spooler form at all.
    if (!found && l_inCustomRange(handle, key->width, key->length))
        found = l_answer(result, CDM_PAPER_CUSTOM, key->width, key->length, nullptr);
    return found;
}

// Builds a key from just those probe parts that fields marks as valid and picks the search for it.
// Once past the first check, *result holds an owned name even when the answer is FALSE, so the
// caller frees it in both cases.
BOOL local_SearchSamePaper_NT(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                              const CdmPaperInfo* probe, DWORD fields, CdmPaperInfo* result) {
    if (probe == nullptr || result == nullptr || (fields & kPaperBits) == 0)
        return FALSE;
    // For a custom size only the measures count. Left in, number 256 would be compared with form
    // positions and could hit the 256th form.
    if (cdmCheckDmPaperUser(probe->paperId, SHORT(probe->length), SHORT(probe->width)))
        fields = kSizeBits;
    if (!l_answer(result, probe->paperId, probe->width, probe->length, probe->name))
        return FALSE;
    CdmPaperInfo key{0, 0, 0, nullptr};
    WORD methods = 0;
    if ((fields & DM_PAPERSIZE) != 0) {
        key.paperId = probe->paperId;
        methods |= CDM_SEARCH_BY_NUMBER;
    }
    if ((fields & DM_FORMNAME) != 0) {
        key.name = probe->name;
        methods |= CDM_SEARCH_BY_NAME;
    }
    // One of the two size bits is enough to get here, but both measures must be positive as signed
    // numbers; otherwise the size is left out of the key.
    if ((fields & kSizeBits) != 0 && SHORT(probe->width) > 0 && SHORT(probe->length) > 0) {
        key.width = probe->width;
        key.length = probe->length;
        methods |= CDM_SEARCH_BY_SIZE;
    }
    CdmPaperInfo found{};
    bool ok = false;
    // With a size, number and name only choose among forms of that size. Without one, the number
    // is tried first and the name only if that fails.
    if ((methods & CDM_SEARCH_BY_SIZE) != 0) {
        ok = cdmFormSearchBySize(handle, hPrinter, devmode, printerData, &key, methods, &found);
    } else {
        if ((methods & CDM_SEARCH_BY_NUMBER) != 0)
            ok = cdmFormSearch(handle, hPrinter, &key, CDM_SEARCH_BY_NUMBER, &found);
        if (!ok && (methods & CDM_SEARCH_BY_NAME) != 0)
            ok = cdmFormSearch(handle, hPrinter, &key, CDM_SEARCH_BY_NAME, &found);
    }
    if (!ok)
        return FALSE;
    // The copy of the probe's name is released before the struct is overwritten. The found name
    // then belongs to *result, so found itself must not be freed.
    cdmPaperInfoFree(result);
    *result = found;
    return TRUE;
}

// Stops at the first setting that can't be read or written; those copied before it stay changed in
// devmode.
int cdmPaperInfoDefaultSet(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData, HANDLE hPrinter) {
    (void)handle;
    if (devmode == nullptr)
        return 0;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinter(hPrinter, 2));
    if (info == nullptr)
        return 0;
    int result = 0;
    if (info->pDevMode != nullptr) {
        // The defaults are copied into a block of the full record size, because the printer's own
        // record may be shorter than the one the setting functions are given.
        auto* defaults = static_cast<TVKDEVMODE*>(qdlib_MemAlloc(TVKDEVMODE_FULL_SIZE));
        if (defaults != nullptr) {
            size_t bytes = size_t(info->pDevMode->dmSize) + info->pDevMode->dmDriverExtra;
            if (bytes > TVKDEVMODE_FULL_SIZE)
                bytes = TVKDEVMODE_FULL_SIZE;
            // Never past the spooler's block, whatever the record's sizes claim.
            const auto* start = reinterpret_cast<const BYTE*>(info);
            const auto* at = reinterpret_cast<const BYTE*>(info->pDevMode);
            const SIZE_T blockSize = qdlib_MemSize(info);
            // With a block of 1000 bytes and the record at offset 300, a claimed size of 900 is
            // cut to 700. The cut is applied only if the record lies inside the block.
            if (at >= start && at < start + blockSize && bytes > SIZE_T(start + blockSize - at))
                bytes = SIZE_T(start + blockSize - at);
            std::memcpy(defaults, info->pDevMode, bytes);
            static const WORD kIds[] = {DDMID_PAPERSIZE, DDMID_PAPERLENGTH, DDMID_PAPERWIDTH, DDMID_FORMNAME};
            for (WORD id : kIds) {
                DDMSLOT slot = 0;
                WORD type = 0;
                DWORD size = 0;
                result = ddm_GetValue(id, defaults, printerData, &type, &size, &slot) == DDM_OK &&
                         ddm_SetValue(id, devmode, printerData, type, size, &slot) == DDM_OK;
                if (!result)
                    break;
            }
            qdlib_MemFree(defaults);
        }
    }
    qdlib_MemFree(info);
    return result;
}

// Reads the paper settings from the input record, searches for the matching paper and writes
// number, size, name and field bits to the driver record, or back to the input record if there is
// none.
int cdmCheckAndModifyPaper(Finfo* handle, TVKDEVMODE* driverDevmode, TVKDEVMODE* inputDevmode,
                           PrinterData* printerData, HANDLE hPrinter, DWORD fields) {
    if (inputDevmode == nullptr)
        return 0;
    // The order matters: the first three ids share their index with numbers, types and sizes in
    // the write loop below, while index 3 is the name and index 4 the flag that asks for both size
    // bits.
    static const WORD kIds[] = {DDMID_PAPERLENGTH, DDMID_PAPERWIDTH, DDMID_PAPERSIZE, DDMID_FORMNAME,
                                DDMID_PAPERWIDTHLENGTH};
    DDMSLOT values[5] = {};
    WORD types[5] = {};
    DWORD sizes[5] = {};
    for (int i = 0; i < 5; ++i)
        if (ddm_GetValue(kIds[i], inputDevmode, printerData, &types[i], &sizes[i], &values[i]) != DDM_OK)
            return 0;
    // The probe takes number, width, length, which is the reverse of the order in kIds. Its name
    // is borrowed from the setting and is not freed here.
    CdmPaperInfo probe{cdmDmConvertWORD(types[2], &values[2]), cdmDmConvertWORD(types[1], &values[1]),
                       cdmDmConvertWORD(types[0], &values[0]), reinterpret_cast<LPWSTR>(values[3])};
    const bool sizeFlag = cdmDmConvertDWORD(types[4], &values[4]) != 0;
    CdmPaperInfo result{};
    const bool found =
        local_SearchSamePaper_NT(handle, hPrinter, inputDevmode, printerData, &probe, fields, &result);
    int ok = 1;
    if (found) {
        TVKDEVMODE* target = driverDevmode != nullptr ? driverDevmode : inputDevmode;
        const WORD numbers[3] = {result.length, result.width, result.paperId};
        for (int i = 0; i < 3 && ok; ++i) {
            DDMSLOT slot = numbers[i];
            ok = ddm_SetValue(kIds[i], target, printerData, types[i], sizes[i], &slot) == DDM_OK;
        }
        if (ok && result.name != nullptr) {
            // A form name longer than the field is cut to it.
            LPWSTR name = qdlib_WideDup(result.name, kFormNameChars - 1);
            DDMSLOT slot = reinterpret_cast<DDMSLOT>(name);
            ok = name != nullptr &&
                 cdm_SetValue(DDMID_FORMNAME, target, printerData, DDM_SIZE_OF_TYPE, DDM_TYPE_STRING, &slot);
            qdlib_MemFree(name);
        }
        DDMSLOT inputFields = 0, targetFields = 0;
        WORD ti = 0, tt = 0;
        DWORD si = 0, st = 0;
        if (ok)
            ok = ddm_GetValue(DDMID_FIELDS, inputDevmode, printerData, &ti, &si, &inputFields) == DDM_OK &&
                 ddm_GetValue(DDMID_FIELDS, target, printerData, &tt, &st, &targetFields) == DDM_OK;
        if (ok) {
            // The target keeps its own bits and gains only the paper number and form name bits of
            // the input. The size bits are not taken from the input's fields but added by the two
            // conditions below.
            DWORD f = cdmDmConvertDWORD(tt, &targetFields) |
                      (cdmDmConvertDWORD(ti, &inputFields) & (DM_PAPERSIZE | DM_FORMNAME));
            if (sizeFlag)
                f |= kSizeBits;
            // A custom answer has no name, so the name setting was not rewritten above. Clearing
            // its bit keeps the old name from being read as valid, and both size bits make the
            // measures count.
            if (result.paperId == CDM_PAPER_CUSTOM)
                f = (f & ~DWORD(DM_FORMNAME)) | kSizeBits;
            DDMSLOT slot = f;
            ok = ddm_SetValue(DDMID_FIELDS, target, printerData, tt, st, &slot) == DDM_OK;
        }
    } else if (driverDevmode == nullptr) {
        // Nothing matched and the record is corrected in place, so it gets the printer's default
        // paper. With a separate driver record, that record is left as it is and the result is
        // still 1.
        ok = cdmPaperInfoDefaultSet(handle, inputDevmode, printerData, hPrinter);
    }
    // Needed without a match too, since the search leaves a copy of the probe's name in result.
    cdmPaperInfoFree(&result);
    return ok ? 1 : 0;
}

int cdmConvertPaperSize_NT(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData) {
    DDMSLOT paper = 0;
    WORD type = 0;
    DWORD size = 0;
    if (ddm_GetValue(DDMID_PAPERSIZE, devmode, printerData, &type, &size, &paper) != DDM_OK)
        return 0;
    // Room for a whole dmFormName: a description paper name may fill it.
    WCHAR name[kFormNameChars] = {};
    const WORD paperId = cdmDmConvertWORD(type, &paper);
    // User papers take the slot's default name, not the one stored in the settings; other numbers
    // are looked up in the description.
    if (qdLib_IsUsrDefPaper(paperId)) {
        if (!qdLib_GetUsrDefPap_DefaultName(qdLib_GetUsrDefPapIndex(paperId), name, int(kFormNameChars)))
            return 0;
    } else {
        PaperSizeProbe probe{paperId, 0, 0, nullptr};
        PaperSizeProbe found{};
        WORD error = 0;
        if (!cdddSamePaper(handle, DDMID_PAPERSIZE, CDDD_SAME_PAPER_ID, &probe, &found, &error))
            return 0;
        // The length is capped one short of the zeroed buffer, so the last character stays the
        // terminator. The copy must come before found is released.
        const size_t n = qdlib_UnalignedWideLength(found.name, kFormNameChars - 1);
        if (n > 0)
            std::memcpy(name, found.name, n * sizeof(WCHAR));
        cdddSamePaperFree(&found);
    }
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(&name[0]);
    if (!cdm_SetValue(DDMID_FORMNAME, devmode, printerData, DDM_SIZE_OF_TYPE, DDM_TYPE_STRING, &slot))
        return 0;
    // DM_FORMNAME alone makes the name just written the only search key; number and size are then
    // replaced by those of the form found.
    return cdmCheckAndModifyPaper(handle, nullptr, devmode, printerData, hPrinter, DM_FORMNAME);
}

// Each slot's three setting ids lie at the same distance from their bases: a match on slot 3 gives
// the first width, length and name ids plus 3. The value is compared as the given type, so it must
// point to data of that type.
BOOL cdmSearchDefineId(LPCVOID value, WORD type, LPWORD widthId, LPWORD lengthId, LPWORD nameId,
                       LPWSTR nameBuffer) {
    if (value == nullptr)
        return FALSE;
    for (WORD slot = 0; slot < CDM_USER_PAPER_COUNT; ++slot) {
        DDMSLOT id = qdLib_GetUsrDefPapID(slot);
        if (cdmCompare(type, value, &id) != 0)
            continue;
        if (widthId != nullptr)
            *widthId = WORD(DDMID_USERPAPERWIDTH_FIRST + slot);
        if (lengthId != nullptr)
            *lengthId = WORD(DDMID_USERPAPERLENGTH_FIRST + slot);
        if (nameId != nullptr)
            *nameId = WORD(DDMID_USERPAPERNAME_FIRST + slot);
        if (nameBuffer != nullptr)
            qdLib_GetUsrDefPap_DefaultName(slot, nameBuffer, CDM_USER_PAPER_NAME_CHARS);
        return TRUE;
    }
    return FALSE;
}

// Resolves the paper number to its slot's setting ids, then reads the three settings. A read that
// fails midway leaves the types read so far in *slot, so its contents count only when the result
// is TRUE.
BOOL cdmSearchDefineInfo(TVKDEVMODE* devmode, PrinterData* printerData, LPCVOID value, WORD type,
                         CdmDefinePaper* slot, LPWSTR nameBuffer) {
    WORD widthId = 0, lengthId = 0, nameId = 0;
    if (slot == nullptr || !cdmSearchDefineId(value, type, &widthId, &lengthId, &nameId, nameBuffer))
        return FALSE;
    DDMSLOT w = 0, l = 0, n = 0;
    DWORD size = 0;
    if (ddm_GetValue(widthId, devmode, printerData, &slot->widthType, &size, &w) != DDM_OK ||
        ddm_GetValue(lengthId, devmode, printerData, &slot->lengthType, &size, &l) != DDM_OK ||
        ddm_GetValue(nameId, devmode, printerData, &slot->nameType, &size, &n) != DDM_OK ||
        slot->nameType != DDM_TYPE_STRING)
        return FALSE;
    slot->width = cdmDmConvertWORD(slot->widthType, &w);
    slot->length = cdmDmConvertWORD(slot->lengthType, &l);
    const LPCWSTR name = reinterpret_cast<LPCWSTR>(n);
    size_t chars = qdlib_UnalignedWideLength(name);
    if (chars > CDM_USER_PAPER_NAME_CHARS - 1)
        chars = CDM_USER_PAPER_NAME_CHARS - 1;
    std::memcpy(slot->name, name, chars * sizeof(WCHAR));
    slot->name[chars] = 0;
    return TRUE;
}

// Compares only the beginning because cdmGetDefinePaperName puts the size after the slot name:
// slot name "Card" matches "Card 100 x 150". It matches "Cardboard" too, and upper and lower case
// differ.
int cdmSearchDefineFormName(TVKDEVMODE* devmode, PrinterData* printerData, LPCWSTR name, WORD mode) {
    if (name == nullptr || (mode != 1 && mode != 2))
        return 0;
    const size_t nameChars = qdlib_UnalignedWideLength(name);
    for (WORD slot = 0; slot < CDM_USER_PAPER_COUNT; ++slot) {
        WCHAR own[CDM_USER_PAPER_NAME_CHARS] = {};
        LPCWSTR slotName = own;
        if (mode == 1) {
            DDMSLOT v = 0;
            WORD type = 0;
            DWORD size = 0;
            if (ddm_GetValue(WORD(DDMID_USERPAPERNAME_FIRST + slot), devmode, printerData, &type, &size,
                             &v) != DDM_OK ||
                type != DDM_TYPE_STRING)
                continue;
            slotName = reinterpret_cast<LPCWSTR>(v);
        } else if (!qdLib_GetUsrDefPap_DefaultName(slot, own, CDM_USER_PAPER_NAME_CHARS)) {
            continue;
        }
        // An empty slot name would match every name.
        const size_t chars = qdlib_UnalignedWideLength(slotName);
        // Skipping slot names longer than the given name also keeps the comparison from reading
        // past its end.
        if (chars == 0 || chars > nameChars)
            continue;
        if (std::memcmp(name, slotName, chars * sizeof(WCHAR)) == 0)
            return 1;
    }
    return 0;
}

namespace {

// Decimal text of an unsigned number, optionally zero-padded to two digits.
void l_utoa(DWORD value, LPWSTR out, int minDigits = 1) {
    WCHAR digits[12];
    int n = 0;
    // Digits come out lowest first and are reversed below. The body runs at least once, so 0 gives
    // "0"; 5 with two digits yields 5, then a padding 0, and ends as "05".
    do {
        digits[n++] = WCHAR(u'0' + value % 10);
        value /= 10;
    } while (value != 0 || n < minDigits);
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    out[n] = 0;
}

// The fraction is a count of tenths or hundredths, so the padding decides its value: 8 and 5
// become "8.05" with two digits and "8.5" with one.
void l_decimal(DWORD whole, DWORD fraction, bool oneDigit, LPWSTR out) {
    l_utoa(whole, out);
    size_t n = qdlib_UnalignedWideLength(out);
    out[n++] = u'.';
    l_utoa(fraction, out + n, oneDigit ? 1 : 2);
}

} // namespace

LPWSTR cdmGetDefinePaperName(HINSTANCE hModule, TVKDEVMODE* devmode, PrinterData* printerData,
                             const CdmDefinePaper* slot, const CdmPaperUnit* unit) {
    (void)devmode;
    (void)printerData;
    if (slot == nullptr || unit == nullptr)
        return nullptr;
    WCHAR widthText[32] = {}, lengthText[32] = {};
    WCHAR format[kResourceChars] = {};
    UINT formatId = kSizeFormatString;
    if (unit->inch == 0) {
        // Tenths of a millimetre are cut to whole millimetres, not rounded: 2159 is shown as 215.
        l_utoa(slot->width / 10u, widthText);
        l_utoa(slot->length / 10u, lengthText);
    } else {
        formatId = kSizeFormatInchString;
        const bool oneDigit = unit->oneDigit != 0;
        LONG whole = 0, fraction = 0;
        qdlib_SeparatePaperSize(oneDigit, qdlib_MMToInch(slot->width), &whole, &fraction);
        l_decimal(DWORD(whole), DWORD(fraction), oneDigit, widthText);
        qdlib_SeparatePaperSize(oneDigit, qdlib_MMToInch(slot->length), &whole, &fraction);
        l_decimal(DWORD(whole), DWORD(fraction), oneDigit, lengthText);
    }
    if (qdlib_LoadString(hModule, formatId, format, kResourceChars) <= 0)
        return nullptr;
    // The size text is as long as the format and the two numbers allow.
    const size_t sizeChars = qdlib_UnalignedWideLength(format) + qdlib_UnalignedWideLength(widthText) +
                             qdlib_UnalignedWideLength(lengthText) + 1;
    auto* sizeText = static_cast<LPWSTR>(qdlib_MemAlloc(sizeChars * sizeof(WCHAR)));
    if (sizeText == nullptr)
        return nullptr;
    OrderedSprintf(sizeText, UINT(sizeChars), format, widthText, lengthText);
    WCHAR name[CDM_USER_PAPER_NAME_CHARS] = {};
    // Copies 31 characters at most, so the zeroed last one ends the name even if the slot's array
    // is full.
    std::memcpy(name, slot->name, sizeof name - sizeof(WCHAR));
    // The two extra characters are the blank and the terminator: "Card" and "100 x 150" need 4 + 1
    // + 9 + 1 = 15.
    const size_t total = qdlib_UnalignedWideLength(name) + 1 + qdlib_UnalignedWideLength(sizeText) + 1;
    auto* result = static_cast<LPWSTR>(qdlib_MemAlloc(total * sizeof(WCHAR)));
    if (result != nullptr)
        OrderedSprintf(result, UINT(total), u"%s %s", name, sizeText);
    qdlib_MemFree(sizeText);
    return result;
}
