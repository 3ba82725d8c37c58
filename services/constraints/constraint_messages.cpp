// The texts of the constraints engine: value formats, display names of settings and
// values, the lists of conditions, solutions and settings, and the boxes that show them
// with their answers. Templates are read only by the positional formatter, within its
// buffer; names and values always travel as its text arguments.
#include <cstdarg>
#include <cstring>
#include <string>

#include "common/resource_service.h"
#include "constraints/constraints.h"
#include "helpers/ui_units.h"
#include "qdlib/ordered_sprintf.h"
#include "qdlib/paper_locale.h"
#include "qdlib/qdlib_memory.h"
#include "settings/typed_values.h"

namespace {

constexpr UINT kCaption = 265;
constexpr UINT kRangeOver = 700, kErrorValue = 701, kErrorNoValue = 724, kWarningValue = 705,
               kWarningNoValue = 725, kMixPunch = 708, kMixPunchLater = 4733, kMargin = 709, kNotOpen = 710,
               kChangeReport = 711, kKeepChanges = 712, kUserPaperMm = 703, kUserPaperInch = 9247,
               kTrayRange = 704, kListLine = 706, kSettingsSuffix = 305, kEmptyJobText = 306;
// The number of settings one list can remember in order to avoid repeats; see Named.
constexpr WORD kRemembered = 20;

// A text of at most N characters with its NUL.
template <int N> struct Text {
    // Starts out as an empty string, so l_append can be used on it straight away.
    char16_t s[N] = {};
};

HINSTANCE l_module() {
    return resource_get_hInstance();
}

// Leaves an empty string on failure. A resource that is missing or empty counts as a failure.
BOOL l_loadString(HINSTANCE module, UINT id, LPWSTR out, int capacity) {
    out[0] = 0;
    return module != nullptr && LoadStringW(module, id, out, capacity) > 0;
}

// ASCII to wide, FALSE when it does not fit.
BOOL l_widen(const char* ascii, LPWSTR out, int capacity) {
    // The closing NUL needs room too: a capacity of 32 takes at most 31 characters. The loop below
    // copies it along with the text.
    const size_t n = std::strlen(ascii);
    if (capacity <= 0 || n >= size_t(capacity))
        return FALSE;
    for (size_t i = 0; i <= n; ++i)
        out[i] = char16_t(static_cast<unsigned char>(ascii[i]));
    return TRUE;
}

SIZE_T l_length(LPCWSTR s) {
    SIZE_T n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// Appends as much of source as fits a buffer of capacity characters.
void l_append(LPWSTR out, int capacity, LPCWSTR source) {
    // out must already be a closed string. What does not fit is dropped without notice: with a
    // capacity of 5, "abc" and "de" give "abcd".
    SIZE_T n = l_length(out);
    for (SIZE_T i = 0; source[i] != 0 && n + 1 < SIZE_T(capacity); ++i)
        out[n++] = source[i];
    out[n] = 0;
}

BOOL l_isSignedType(WORD type) {
    return type == 2 || type == 4 || type == 10;
}

// Type 6, a string, is not a number here and is dealt with separately in l_format.
BOOL l_isNumberType(WORD type) {
    return l_isSignedType(type) || type == 3 || type == 5 || type == 8;
}

// Counts the decimals a divisor stands for: 1 gives 0, 10 gives 1, 100 gives 2.
int l_decimalPlaces(WORD divisor) {
    int places = 0;
    for (DWORD d = divisor; d >= 10; d /= 10)
        ++places;
    return places;
}

// Writes a value of any number type divided by a power of ten, or copies a string. -1234 with
// divisor 100 gives -12.34, or -12 when whole is set, as the remainder is dropped and not rounded.
// FALSE means that the type is unknown, the divisor is 0 or the text does not fit.
BOOL l_format(BOOL whole, WORD divisor, WORD type, LPCVOID value, BOOL pad, LPWSTR out, int capacity) {
    if (out == nullptr || capacity <= 0 || value == nullptr)
        return FALSE;
    out[0] = 0;
    if (type == 6) {
        LPCWSTR s = *static_cast<const LPCWSTR*>(value);
        // A string that is too long is refused and not cut.
        if (s == nullptr || l_length(s) >= SIZE_T(capacity))
            return FALSE;
        std::memcpy(out, s, (l_length(s) + 1) * sizeof(char16_t));
        return TRUE;
    }
    if (!l_isNumberType(type) || divisor == 0)
        return FALSE;
    // Sign, whole part and remainder of the value's magnitude.
    BOOL negative = FALSE;
    unsigned long long magnitude = 0;
    if (l_isSignedType(type)) {
        const long long v = cdmDmConvertINT(type, value);
        negative = v < 0;
        // Negating in unsigned arithmetic is defined for every value, including the smallest one.
        magnitude = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    } else {
        magnitude = cdmDmConvertDWORD(type, value);
    }
    const unsigned long long part = magnitude / divisor, rest = magnitude % divisor;
    std::string text = std::to_string(part);
    // The sign is left out when only a zero would follow it: -5 with divisor 10 gives -0.5 with
    // decimals but 0 as a whole number.
    if (negative && (divisor == 1 || !whole || part != 0))
        text.insert(0, 1, '-');
    if (divisor != 1 && !whole) {
        std::string digits = std::to_string(rest);
        // Padding keeps the zeros after the point: 1205 with divisor 100 has the remainder 5,
        // which must become "05" to give 12.05.
        if (pad && digits.size() < size_t(l_decimalPlaces(divisor)))
            digits.insert(0, size_t(l_decimalPlaces(divisor)) - digits.size(), '0');
        text += '.';
        text += digits;
    }
    return l_widen(text.c_str(), out, capacity);
}

// Formats a LONG as the signed type 4, with its decimals padded.
BOOL l_number(LONG v, WORD divisor, LPWSTR out, int capacity) {
    return l_format(FALSE, divisor, 4, &v, TRUE, out, capacity);
}

// A name cut at its first line feed, then at its first carriage return.
void l_cutName(LPWSTR name) {
    // Two passes are needed for a line end of both characters: "Name\r\nmore" first becomes
    // "Name\r" and then "Name".
    for (char16_t stop : {u'\n', u'\r'})
        for (LPWSTR p = name; *p != 0; ++p)
            if (*p == stop) {
                *p = 0;
                break;
            }
}

// out must have room for CNST_NAME_CHARS characters; a longer name is cut to fit.
BOOL l_copyName(LPCWSTR source, LPWSTR out) {
    out[0] = 0;
    if (source == nullptr)
        return FALSE;
    l_append(out, CNST_NAME_CHARS, source);
    l_cutName(out);
    return TRUE;
}

// Without a lookup this gives the name of the setting itself, and with one the name of that value.
// The name is copied into out so that the block received can be freed here.
BOOL l_nameFromDDD(const CnstContext* c, WORD id, LPCVOID lookup, LPWSTR out) {
    LPWSTR name = nullptr;
    if (ddma_GetNameFromDDD(c->ddd->mainContext, c->ddd->baseContext, id, lookup, &name) != DDD_OK ||
        name == nullptr)
        return FALSE;
    const BOOL ok = l_copyName(name, out);
    LPVOID block = name;
    ddd_Free(&block, DDD_FREE_BLOCK);
    return ok;
}

// The current value of a setting in its slot.
BOOL l_current(const CnstContext* c, WORD id, LPWORD type, DDMSLOT* slot) {
    DWORD size = 0;
    *slot = 0;
    return ddm_GetValue(id, c->devmode, c->printerData, type, &size, slot) == DDM_OK;
}

// The values of these settings are shown as numbers and not looked up by name.
BOOL l_isNumericSetting(WORD id) {
    return id == 12 || id == 263 || id == 268 || id == 269 || (id >= 274 && id <= 285) || id == 323;
}

// The size of a user-defined paper in the sheet's unit, as the text of template 703 or
// 9247.
BOOL l_userPaperSize(HINSTANCE module, const CnstContext* c, WORD slot, const WORD* unit, LPWSTR out) {
    WORD type = 0;
    DDMSLOT w = 0, l = 0;
    // The user-defined papers lie in parallel rows of settings: for slot 2 the width is 5891, the
    // length 5911 and the name, read in CnsMkMsg_MakeFunctionItemName, 5931.
    if (!l_current(c, WORD(5889 + slot), &type, &w) || !l_current(c, WORD(5909 + slot), &type, &l))
        return FALSE;
    Text<32> width, length;
    const BOOL inch = unit != nullptr && unit[0] == 1;
    if (inch) {
        const BOOL oneDecimal = unit[1] == 1;
        LONG wi = qdlib_MMToInch(LONG(cdmDmConvertDWORD(type, &w)));
        LONG li = qdlib_MMToInch(LONG(cdmDmConvertDWORD(type, &l)));
        if (oneDecimal) {
            // Drops one decimal with rounding: 827 hundredths become 83 tenths, shown as 8.3. The
            // sign test makes negative numbers round the same way.
            wi = (wi + (wi < 0 ? -5 : 5)) / 10;
            li = (li + (li < 0 ? -5 : 5)) / 10;
        }
        const WORD divisor = oneDecimal ? 10 : 100;
        if (!l_number(wi, divisor, width.s, 32) || !l_number(li, divisor, length.s, 32))
            return FALSE;
    } else if (!l_number(LONG(cdmDmConvertDWORD(type, &w) / 10), 1, width.s, 32) ||
               !l_number(LONG(cdmDmConvertDWORD(type, &l) / 10), 1, length.s, 32)) {
        return FALSE;
    }
    LPWSTR text = nullptr;
    if (!CnsMkMsg_MakeMsg(module, &text, CNST_NAME_CHARS, inch ? kUserPaperInch : kUserPaperMm, width.s,
                          length.s))
        return FALSE;
    // The size follows the name that is already in out. Until this point a failure leaves that
    // name untouched.
    l_append(out, CNST_NAME_CHARS, u" ");
    l_append(out, CNST_NAME_CHARS, text);
    qdlib_MemFree(text);
    return TRUE;
}

// The size range of a tray in whole millimetres, as the text of template 704.
BOOL l_trayRange(HINSTANCE module, const CnstContext* c, WORD category, WORD tray, LPWSTR out) {
    WORD minW = 0, minL = 0, maxW = 0, maxL = 0;
    if (cnstUtil_getTrayAcceptableSize(c->ddd, category, tray, &minW, &minL, &maxW, &maxL) != CNST_OK)
        return TRUE; // a tray without a range is named alone
    Text<16> t[4];
    // The order is that of the template's arguments: both widths first, then both lengths. It
    // differs from the order in which they are read.
    const WORD v[4] = {minW, maxW, minL, maxL};
    // Dividing by 10 drops the fraction, so 1482 is shown as 148.
    for (int i = 0; i < 4; ++i)
        if (!l_number(LONG(v[i] / 10), 1, t[i].s, 16))
            return FALSE;
    LPWSTR text = nullptr;
    if (!CnsMkMsg_MakeMsg(module, &text, CNST_NAME_CHARS, kTrayRange, t[0].s, t[1].s, t[2].s, t[3].s))
        return FALSE;
    l_append(out, CNST_NAME_CHARS, u" ");
    l_append(out, CNST_NAME_CHARS, text);
    qdlib_MemFree(text);
    return TRUE;
}

// Remembered setting ids of one list.
struct Named {
    // Used to list a setting only once, even when several records or detail bits name it.
    WORD ids[kRemembered] = {};
    WORD count = 0;
    BOOL has(WORD id) const {
        for (WORD i = 0; i < count; ++i)
            if (ids[i] == id)
                return TRUE;
        return FALSE;
    }
    void add(WORD id) {
        // When all places are taken, further ids are not remembered, so a repeat of one of those
        // would be listed again.
        if (count < kRemembered)
            ids[count++] = id;
    }
};

// One list line: the setting's name and the value's name in template 706; nothing for a
// setting whose name begins with "!". FALSE when a name or the template is missing.
BOOL l_line(HINSTANCE module, const CnstContext* c, WORD id, LPCVOID value, BOOL withSize, const WORD* unit,
            LPWSTR list) {
    Text<CNST_NAME_CHARS> name, valueName;
    if (!CnsMkMsg_MakeFunctionItemName(FALSE, module, c, name.s, id, nullptr, unit))
        return FALSE;
    // Such a setting counts as done and not as an error. It is left before its value is looked up,
    // so a value without a name does no harm here.
    if (name.s[0] == u'!')
        return TRUE;
    if (!CnsMkMsg_MakeFunctionItemName(withSize, module, c, valueName.s, id, value, unit))
        return FALSE;
    LPWSTR line = nullptr;
    if (!CnsMkMsg_MakeMsg(module, &line, CNST_LIST_CHARS, kListLine, name.s, valueName.s))
        return FALSE;
    // Lines are added to what the list already holds, and the list is cut at CNST_LIST_CHARS.
    l_append(list, CNST_LIST_CHARS, line);
    qdlib_MemFree(line);
    return TRUE;
}

// Reads the stored value and hands over its slot, which holds it in the setting's own type, as
// l_line expects.
BOOL l_currentLine(HINSTANCE module, const CnstContext* c, WORD id, BOOL withSize, const WORD* unit,
                   LPWSTR list) {
    WORD type = 0;
    DDMSLOT slot = 0;
    if (!l_current(c, id, &type, &slot))
        return FALSE;
    return l_line(module, c, id, &slot, withSize, unit, list);
}

// The condition list: the settings of the satisfied conditions of the matched
// category-7 records, with their current values.
BOOL local_MakeConstraintsItemString(HINSTANCE module, const CnstContext* c, const CnstTested* tested,
                                     const ConstData* data, const WORD* unit, Named* named, LPWSTR list) {
    for (WORD r = 0; r < data->matchedDevice.count; ++r) {
        CnstIdList ids;
        cnstInitWordArray(&ids);
        WORD kind = 0;
        const WORD e = cnstUtil_GetConditionSettings(c, data->matchedDevice.words[r], &ids, &kind);
        BOOL ok = e == CNST_OK;
        // Records of kind 4 add no lines. The tested setting is passed over as well, because the
        // message names it on its own.
        for (WORD i = 0; ok && kind != 4 && i < ids.count; ++i) {
            const WORD id = ids.words[i];
            if ((tested != nullptr && id == tested->settingId) || named->has(id))
                continue;
            named->add(id);
            ok = l_currentLine(module, c, id, data->detail != 0, unit, list);
        }
        // The array is reset before the test of ok, so a failed line does not leave its block
        // behind.
        cnstUtil_ResetWordArray(cnstRef(&ids));
        if (!ok)
            return FALSE;
    }
    return TRUE;
}

// The paper and tray lines of the detail bits.
BOOL local_MakePaperTrayConstString(HINSTANCE module, const CnstContext* c, const CnstTested* tested,
                                    const ConstData* data, const WORD* unit, Named* named, LPWSTR list) {
    // The position in this table is the bit number in detail: detail 0x5 has bits 0 and 2 set and
    // lists settings 8 and 13.
    static constexpr WORD kByBit[12] = {8, 262, 13, 265, 389, 266, 410, 411, 407, 408, 409, 333};
    for (int bit = 0; bit < 12; ++bit) {
        const WORD id = kByBit[bit];
        if ((data->detail & (1u << bit)) == 0 || (tested != nullptr && id == tested->settingId) ||
            named->has(id))
            continue;
        named->add(id);
        if (!l_currentLine(module, c, id, TRUE, unit, list))
            return FALSE;
    }
    return TRUE;
}

// The state that l_solutionLine needs between its calls, passed through the untyped user pointer
// of cnstUtil_GetSolutions. It has its own Named, so a setting may stand in both the condition
// list and the solution list.
struct SolutionWalk {
    HINSTANCE module;
    const CnstContext* context;
    const WORD* unit;
    BOOL withSize;
    Named named;
    LPWSTR list;
};

WORD l_solutionLine(LPVOID user, WORD id, WORD type, LPCVOID value) {
    auto* w = static_cast<SolutionWalk*>(user);
    (void)type;
    // These settings are changed without being shown, and a setting already listed keeps its first
    // line even if a later record gives it another value.
    if (id == 346 || id == 348 || id == 8205 || id == 391 || w->named.has(id))
        return CNST_OK;
    w->named.add(id);
    return l_line(w->module, w->context, id, value, w->withSize, w->unit, w->list) ? CNST_OK : CNST_ERR;
}

// The solution list of the matched category-7 records (onlyAction non-zero: of those
// whose action byte is that action); *found counts the records taken.
BOOL local_MakeSolutionItemString(HINSTANCE module, const CnstContext* c, const ConstData* data,
                                  const WORD* unit, WORD onlyAction, LPWSTR list, WORD* found) {
    // The walk is shared by all records, so a setting solved by two of them is listed once.
    SolutionWalk walk{module, c, unit, data->detail != 0, {}, list};
    for (WORD r = 0; r < data->matchedDevice.count; ++r) {
        WORD action = 0;
        // A first pass over the record serves only to read its action. Its callback takes no value
        // and answers 3, so here only CNST_ERR counts as a failure.
        if (onlyAction != 0) {
            // The action byte first: a record of another action adds nothing.
            if (cnstUtil_GetSolutions(
                    c, data->matchedDevice.words[r], [](LPVOID, WORD, WORD, LPCVOID) -> WORD { return 3; },
                    nullptr, &action) == CNST_ERR)
                return FALSE;
            if (action != onlyAction)
                continue;
        }
        // Counts the record itself, even if all of its lines are then left out.
        if (found != nullptr)
            ++*found;
        if (cnstUtil_GetSolutions(c, data->matchedDevice.words[r], l_solutionLine, &walk, nullptr) != CNST_OK)
            return FALSE;
    }
    return TRUE;
}

// The settings list of the listed settings with their current values.
BOOL local_MakeConditionEnum_AcceptNoMessage(HINSTANCE module, const CnstContext* c, const WORD* ids,
                                             WORD count, const WORD* unit, LPWSTR list) {
    // This list starts afresh, unlike the condition and solution lists, which are added to. An
    // empty list is still a success.
    list[0] = 0;
    for (WORD i = 0; i < count; ++i) {
        const WORD id = ids[i];
        BOOL repeat = FALSE;
        // Compares with all earlier ids instead of using Named, so its limit does not apply here.
        for (WORD j = 0; j < i && !repeat; ++j)
            repeat = ids[j] == id;
        if (repeat || id == 346 || id == 348 || id == 8205 || id == 443)
            continue;
        if (!l_currentLine(module, c, id, FALSE, unit, list))
            return FALSE;
    }
    return TRUE;
}

// As above, but a list without any line counts as a failure.
BOOL local_MakeConditionEnum(HINSTANCE module, const CnstContext* c, const WORD* ids, WORD count,
                             const WORD* unit, LPWSTR list) {
    return local_MakeConditionEnum_AcceptNoMessage(module, c, ids, count, unit, list) && list[0] != 0;
}

// The names of the tested setting and value.
BOOL l_testedNames(HINSTANCE module, const CnstContext* c, const CnstTested* t, const WORD* unit,
                   LPWSTR setting, LPWSTR value) {
    // value stays empty when the change carries no value, and the callers then choose a text
    // without it.
    value[0] = 0;
    if (!CnsMkMsg_MakeFunctionItemName(FALSE, module, c, setting, t->settingId, nullptr, unit))
        return FALSE;
    if (t->value == nullptr)
        return TRUE;
    // The tested value in a slot, so that it is read safely in the setting's own type.
    DDMSLOT slot = 0;
    if (t->valueType == 6) {
        // For a string the slot takes the string pointer, not the characters.
        slot = *static_cast<const DDMSLOT*>(t->value);
    } else {
        // Other values are widened to a DWORD first. Windows stores the low bytes first, so a WORD
        // 5 reads as 5 whether the setting's own type has two or four bytes.
        const DWORD v = cdmDmConvertDWORD(t->valueType, t->value);
        std::memcpy(&slot, &v, sizeof v);
    }
    return CnsMkMsg_MakeFunctionItemName(FALSE, module, c, value, t->settingId, &slot, unit);
}

// The error (warning FALSE) or warning text.
BOOL cnsMkMsg_MakeConfirm7or8(BOOL warning, HINSTANCE module, const CnstContext* c, const CnstTested* t,
                              LPCWSTR before, LPCWSTR after, const ConstData* data, const WORD* unit,
                              LPWSTR* text) {
    Text<CNST_NAME_CHARS> setting, value;
    Text<CNST_LIST_CHARS> conditions, solutions;
    Named named;
    if (!l_testedNames(module, c, t, unit, setting.s, value.s) ||
        !local_MakeConstraintsItemString(module, c, t, data, unit, &named, conditions.s))
        return FALSE;
    // The conditions are put together in a fixed order: those of the records, the prepared line,
    // then paper and trays. The shared named keeps the last group from repeating the first.
    if (before != nullptr)
        l_append(conditions.s, CNST_LIST_CHARS, before);
    if (data->detail != 0 && !local_MakePaperTrayConstString(module, c, t, data, unit, &named, conditions.s))
        return FALSE;
    if (warning) {
        // Only a warning lists solutions. An error refuses the change, so after is not used for
        // it.
        if (!local_MakeSolutionItemString(module, c, data, unit, 0, solutions.s, nullptr))
            return FALSE;
        if (after != nullptr)
            l_append(solutions.s, CNST_LIST_CHARS, after);
    }
    // There are four templates, for error or warning and with or without a value. Their arguments
    // differ in number and must stay in the order given here.
    if (t->value != nullptr)
        return warning ? CnsMkMsg_MakeMsg(module, text, 0, kWarningValue, setting.s, value.s, conditions.s,
                                          solutions.s)
                       : CnsMkMsg_MakeMsg(module, text, 0, kErrorValue, setting.s, value.s, conditions.s);
    return warning ? CnsMkMsg_MakeMsg(module, text, 0, kWarningNoValue, setting.s, conditions.s, solutions.s)
                   : CnsMkMsg_MakeMsg(module, text, 0, kErrorNoValue, setting.s, conditions.s);
}

// The margin text: the first condition naming setting 267 or 320 names the margin value.
BOOL cnsMkMsg_ConfirmMargin(HINSTANCE module, const CnstContext* c, const CnstTested* t,
                            const ConstData* data, const WORD* unit, LPWSTR* text) {
    // 0 means that no margin setting has been found yet; the search ends at the first one.
    WORD marginId = 0;
    for (WORD r = 0; r < data->matchedDevice.count && marginId == 0; ++r) {
        CnstIdList ids;
        cnstInitWordArray(&ids);
        const WORD e = cnstUtil_GetConditionSettings(c, data->matchedDevice.words[r], &ids, nullptr);
        for (WORD i = 0; e == CNST_OK && i < ids.count && marginId == 0; ++i)
            if (ids.words[i] == 267 || ids.words[i] == 320)
                marginId = ids.words[i];
        cnstUtil_ResetWordArray(cnstRef(&ids));
        if (e != CNST_OK)
            return FALSE;
    }
    // Without a margin setting no text is made, and l_confirm then answers no without a box.
    if (marginId == 0)
        return FALSE;
    Text<CNST_NAME_CHARS> setting, value, margin;
    Text<CNST_LIST_CHARS> solutions;
    WORD type = 0;
    DDMSLOT slot = 0;
    // The message shows the margin as it is stored now, next to the value that was asked for.
    if (!l_testedNames(module, c, t, unit, setting.s, value.s) || !l_current(c, marginId, &type, &slot) ||
        !CnsMkMsg_MakeFunctionItemName(FALSE, module, c, margin.s, marginId, &slot, unit) ||
        !local_MakeSolutionItemString(module, c, data, unit, 0, solutions.s, nullptr))
        return FALSE;
    return CnsMkMsg_MakeMsg(module, text, 0, kMargin, setting.s, value.s, margin.s, solutions.s);
}

int l_box(HWND owner, HINSTANCE module, LPCWSTR text, UINT style) {
    Text<CNST_NAME_CHARS> caption;
    // The result is not needed: without a caption the box appears with an empty title.
    l_loadString(module, kCaption, caption.s, CNST_NAME_CHARS);
    return MessageBoxW(owner, text, caption.s, style);
}

// A confirmation: OK answers yes, anything else (and a text that cannot be made) no.
WORD l_confirm(HWND owner, HINSTANCE module, LPWSTR text, WORD yes, WORD no) {
    if (text == nullptr)
        return no;
    // Closing the box or pressing Esc counts as Cancel and so as no. The text belongs to this
    // function and is freed after the box.
    const int answer = l_box(owner, module, text, MB_OKCANCEL | MB_ICONINFORMATION);
    qdlib_MemFree(text);
    return answer == IDOK ? yes : no;
}

// A refusal: the box when its text could be made, the answer in any case.
WORD l_refuse(HWND owner, HINSTANCE module, LPWSTR text, WORD answer) {
    // Takes over the text like l_confirm, so callers must not use or free it afterwards.
    if (text != nullptr) {
        l_box(owner, module, text, MB_OK | MB_ICONEXCLAMATION);
        qdlib_MemFree(text);
    }
    return answer;
}

} // namespace

// Pads the decimals: 1205 with divisor 100 gives 12.05.
BOOL local_ValueToString(BOOL whole, WORD divisor, WORD valueType, LPCVOID value, LPWSTR out, int capacity) {
    return l_format(whole, divisor, valueType, value, TRUE, out, capacity);
}

// Does not pad the decimals. The call for setting values uses only divisors 1 and 10, where the
// remainder has a single digit at most and padding would change nothing.
BOOL cnstUtil_ValueToString(BOOL whole, WORD divisor, WORD valueType, LPCVOID value, LPWSTR out,
                            int capacity) {
    return l_format(whole, divisor, valueType, value, FALSE, out, capacity);
}

// Loads a template and fills it into a new block, which the caller frees with qdlib_MemFree. *text
// is null after every failure, so callers may test the pointer instead of the result. The
// arguments passed in this code are all wide strings; numbers are turned into text before the
// call.
BOOL CnsMkMsg_MakeMsg(HINSTANCE module, LPWSTR* text, int size, UINT templateId, ...) {
    if (text == nullptr)
        return FALSE;
    *text = nullptr;
    // size counts characters with the NUL and limits both the template and the result; 0 selects
    // the large message size.
    if (size <= 0)
        size = CNST_MSG_CHARS;
    std::u16string format(SIZE_T(size), u'\0');
    if (!l_loadString(module, templateId, format.data(), size))
        return FALSE;
    auto* out = static_cast<LPWSTR>(qdlib_MemAlloc(SIZE_T(size) * sizeof(char16_t)));
    if (out == nullptr)
        return FALSE;
    out[0] = 0;
    va_list args;
    va_start(args, templateId);
    const int length = OrderedVSprintf(out, UINT(size), format.c_str(), args);
    va_end(args);
    // A text that fills the buffer may have been cut, so it is refused: with a size of 100, 98
    // characters pass and 99 do not.
    if (length < 0 || length >= size - 1) {
        qdlib_MemFree(out);
        return FALSE;
    }
    *text = out;
    return TRUE;
}

// Without a value this gives the setting's name, otherwise the name of the value. The value must
// be in the type in which the setting is stored, and out must hold CNST_NAME_CHARS characters.
// Special cases come before the general lookup, so their order matters.
BOOL CnsMkMsg_MakeFunctionItemName(BOOL withSize, HINSTANCE module, const CnstContext* context, LPWSTR out,
                                   WORD settingId, LPCVOID value, const WORD* unit) {
    if (out == nullptr || context == nullptr || context->ddd == nullptr)
        return FALSE;
    out[0] = 0;
    if (value == nullptr) {
        if (!l_nameFromDDD(context, settingId, nullptr, out))
            return FALSE;
        if (settingId == 327 || settingId == 328) {
            Text<CNST_NAME_CHARS> suffix;
            if (!l_loadString(module, kSettingsSuffix, suffix.s, CNST_NAME_CHARS))
                return FALSE;
            l_append(out, CNST_NAME_CHARS, suffix.s);
        }
        return TRUE;
    }
    WORD type = 0;
    DDMSLOT current = 0;
    // The stored value is read only to learn the type; the name is made from the value that was
    // passed in.
    if (!l_current(context, settingId, &type, &current))
        return FALSE;
    // 268 and 269 are kept in tenths, so 125 is shown as 12.5; the other numbers are shown as they
    // are.
    if (l_isNumericSetting(settingId))
        return cnstUtil_ValueToString(FALSE, settingId == 268 || settingId == 269 ? 10 : 1, type, value, out,
                                      CNST_NAME_CHARS);
    if (settingId == 5129) {
        LPCWSTR s = *static_cast<const LPCWSTR*>(value);
        // An empty string has a text of its own in the resources, so the list does not show a
        // blank.
        if (s == nullptr || s[0] == 0)
            return l_loadString(module, kEmptyJobText, out, CNST_NAME_CHARS);
        return l_copyName(s, out);
    }
    const WORD number = cdmDmConvertWORD(type, value);
    // User-defined papers carry a name the user gave, kept in the settings and not in the
    // description. For 262 the value 267 is left out of this test and takes the normal lookup.
    if ((settingId == 8 || (settingId == 262 && number != 267)) && qdLib_IsUsrDefPaper(number)) {
        const WORD slot = qdLib_GetUsrDefPapIndex(number);
        WORD nameType = 0;
        DDMSLOT name = 0;
        if (!l_current(context, WORD(5929 + slot), &nameType, &name) || nameType != 6 ||
            !l_copyName(reinterpret_cast<LPCWSTR>(name), out))
            return FALSE;
        // The size of such a paper is added even when withSize is FALSE.
        return l_userPaperSize(module, context, slot, unit, out);
    }
    // Strings are looked up by the string itself, all other types by a pointer to the value.
    const LPCVOID lookup = type == 6 ? *static_cast<const LPCWSTR*>(value) : value;
    if (!l_nameFromDDD(context, settingId, lookup, out))
        return FALSE;
    if (!withSize)
        return TRUE;
    // The excluded values 15 and 258 are named without a range. 13, 265 and 389 use category 5 for
    // it, and 266 uses category 6.
    if ((settingId == 13 && number != 15) || (settingId == 265 && number != 258) || settingId == 389)
        return l_trayRange(module, context, 5, number, out);
    if (settingId == 266)
        return l_trayRange(module, context, 6, number, out);
    return TRUE;
}

BOOL cnsMkMsg_ConfirmUpdatedDEVMODE(LPWSTR* text, HINSTANCE module, const CnstContext* context,
                                    const WORD* settingIds, WORD count, UINT templateId, const WORD* unit) {
    if (text == nullptr)
        return FALSE;
    *text = nullptr;
    if (context == nullptr || (count > 0 && settingIds == nullptr))
        return FALSE;
    Text<CNST_LIST_CHARS> list;
    if (!local_MakeConditionEnum_AcceptNoMessage(module, context, settingIds, count, unit, list.s))
        return FALSE;
    // Without a template, or with nothing to list, the bare list is returned below. The result may
    // then be an empty text with TRUE, and the caller still has to free it.
    if (list.s[0] != 0 && templateId != CNST_TEMPLATE_NONE)
        return CnsMkMsg_MakeMsg(module, text, 0, templateId, list.s);
    auto* out = static_cast<LPWSTR>(qdlib_MemAlloc(CNST_MSG_CHARS * sizeof(char16_t)));
    if (out == nullptr)
        return FALSE;
    out[0] = 0;
    l_append(out, CNST_MSG_CHARS, list.s);
    *text = out;
    return TRUE;
}

// Shows the message that belongs to the action of the constraint state and returns the answer: 9
// goes on with the change, 3 and 10 drop it, and 1 stands for missing arguments or an action
// without a message.
WORD constDDD_ActionConfirmMsg(HWND owner, const CnstContext* context, const CnstTested* tested,
                               LPCWSTR textBefore, LPCWSTR textAfter, WORD solutionCount,
                               const CnstSolutionEntry* solutions, const ConstData* data) {
    (void)solutionCount;
    (void)solutions;
    if (context == nullptr || tested == nullptr || data == nullptr)
        return 1;
    WORD unit[2] = {0, 0};
    uiSheet_GetPaperSizeUnit(owner, unit);
    const HINSTANCE module = l_module();
    // Stays null when a text cannot be made. The results of the text functions need no test, since
    // l_refuse and l_confirm still give their refusing answer then.
    LPWSTR text = nullptr;
    switch (data->action) {
        case CNST_ACTION_NONE:
        case CNST_ACTION_SILENT:
        // Nothing is shown at this point; cnstDDD_MsgConstraintsCHANGE_CONFIRM reports these
        // changes after the write.
        case CNST_ACTION_SILENT_REPORT:
            return 9;
        case CNST_ACTION_ERROR:
            cnsMkMsg_MakeConfirm7or8(FALSE, module, context, tested, textBefore, textAfter, data, unit,
                                     &text);
            return l_refuse(owner, module, text, 3);
        case CNST_ACTION_WARNING:
        case CNST_ACTION_BUTTON_WARNING:
            cnsMkMsg_MakeConfirm7or8(TRUE, module, context, tested, textBefore, textAfter, data, unit, &text);
            // OK gives 9 for both kinds of warning. They differ only in the answer for Cancel, 3
            // or 10.
            return l_confirm(owner, module, text, 9, data->action == CNST_ACTION_WARNING ? 3 : 10);
        case CNST_ACTION_MARGIN:
            cnsMkMsg_ConfirmMargin(module, context, tested, data, unit, &text);
            return l_confirm(owner, module, text, 9, 3);
        case CNST_ACTION_NOT_OPEN: {
            Text<CNST_NAME_CHARS> setting, value;
            Text<CNST_LIST_CHARS> conditions;
            Named named;
            if (l_testedNames(module, context, tested, unit, setting.s, value.s) &&
                local_MakeConstraintsItemString(module, context, tested, data, unit, &named, conditions.s))
                CnsMkMsg_MakeMsg(module, &text, 0, kNotOpen, setting.s, conditions.s);
            return l_refuse(owner, module, text, 10);
        }
        case 10:
        case 11:
        case 12:
        // All four are plain refusals: 10 and 11 share one template, 12 and 13 the other.
        case 13: {
            Text<CNST_NAME_CHARS> setting, value;
            if (l_testedNames(module, context, tested, unit, setting.s, value.s))
                CnsMkMsg_MakeMsg(module, &text, 0, data->action <= 11 ? kMixPunch : kMixPunchLater, setting.s,
                                 value.s);
            return l_refuse(owner, module, text, 3);
        }
        default:
            return 1;
    }
}

WORD cnstMsg_ConfirmRangeOver(HWND owner, const CnstContext* context, WORD divisor, BOOL whole,
                              WORD settingId, LPCWSTR name, WORD valueType, LONG minimum, LONG maximum,
                              const WORD* unit) {
    (void)valueType;
    if (context == nullptr)
        return 1;
    const HINSTANCE module = l_module();
    Text<CNST_NAME_CHARS> shown, low, high;
    // The fixed ranges bring a label of their own; for the others the setting's name is used.
    if (name != nullptr && name[0] != 0)
        l_copyName(name, shown.s);
    else if (!CnsMkMsg_MakeFunctionItemName(FALSE, module, context, shown.s, settingId, nullptr, unit))
        return 1;
    // The ends are numbers of their own: the message data's type tells only their origin.
    if (!local_ValueToString(whole, divisor, 4, &minimum, low.s, CNST_NAME_CHARS) ||
        !local_ValueToString(whole, divisor, 4, &maximum, high.s, CNST_NAME_CHARS))
        return 1;
    LPWSTR text = nullptr;
    if (!CnsMkMsg_MakeMsg(module, &text, 0, kRangeOver, shown.s, low.s, high.s))
        return 1;
    // The box has only an OK button, so there is no answer to look at, and the value counts as
    // refused.
    l_refuse(owner, module, text, 3);
    return 3;
}

// Answers 4 on every path, because the change has already been written and this is only a report
// of what came with it.
WORD cnstDDD_MsgConstraintsCHANGE_CONFIRM(HWND owner, const CnstContext* context, const CnstTested* tested,
                                          const ConstData* data) {
    (void)tested;
    if (context == nullptr || data == nullptr)
        return 4;
    WORD unit[2] = {0, 0};
    uiSheet_GetPaperSizeUnit(owner, unit);
    const HINSTANCE module = l_module();
    Text<CNST_LIST_CHARS> list;
    WORD found = 0;
    // Only records with this action are listed. If there are none, or all their lines are hidden,
    // no box appears.
    if (!local_MakeSolutionItemString(module, context, data, unit, CNST_ACTION_SILENT_REPORT, list.s,
                                      &found) ||
        found == 0 || list.s[0] == 0)
        return 4;
    LPWSTR text = nullptr;
    if (CnsMkMsg_MakeMsg(module, &text, 0, kChangeReport, list.s))
        l_refuse(owner, module, text, 4);
    return 4;
}

BOOL cnsMkMsg_MakePOSTERMessage(WORD kind, HINSTANCE module, const CnstContext* context,
                                const CnstTested* tested, const WORD* settings, const WORD* unit,
                                LPWSTR* text) {
    // Indexed by kind - 16, and the template numbers run backwards: 16 uses 716 and 19 uses 713.
    static constexpr UINT kTemplates[4] = {716, 715, 714, 713};
    if (text == nullptr)
        return FALSE;
    *text = nullptr;
    if (context == nullptr || settings == nullptr || kind < 16 || kind > 19)
        return FALSE;
    WORD count = 0;
    // The list has no count of its own and ends at the first 0, so it must be closed with one.
    while (settings[count] != 0)
        ++count;
    Text<CNST_LIST_CHARS> list;
    if (!local_MakeConditionEnum(module, context, settings, count, unit, list.s))
        return FALSE;
    // Kinds 18 and 19 show the list alone; 16 and 17 also name the tested setting and value, and
    // so need tested.
    if (kind >= 18)
        return CnsMkMsg_MakeMsg(module, text, 0, kTemplates[kind - 16], list.s);
    Text<CNST_NAME_CHARS> setting, value;
    return tested != nullptr && l_testedNames(module, context, tested, unit, setting.s, value.s) &&
           CnsMkMsg_MakeMsg(module, text, 0, kTemplates[kind - 16], setting.s, value.s, list.s);
}

// Answers 0 when the box was shown and 1 when it was not. cnst_HardCheckPOSTER turns these into
// going on and dropping the change.
WORD cnstMsg_POSTERMessage(WORD kind, HWND owner, const CnstContext* context, const CnstTested* tested,
                           const WORD* settings, const WORD* unit) {
    const HINSTANCE module = l_module();
    LPWSTR text = nullptr;
    // Every poster kind is a report with an OK button.
    if ((kind & 0x10) == 0 ||
        !cnsMkMsg_MakePOSTERMessage(kind, module, context, tested, settings, unit, &text))
        return 1;
    l_refuse(owner, module, text, 0);
    return 0;
}

// Lists the given settings with their current values and asks whether to keep them: 0 for OK, 8
// for Cancel, 1 when the question could not be put.
WORD const_ShowChengeDevmodeConfirm(HWND owner, Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData,
                                    const WORD* settingIds, WORD count) {
    if (ddd == nullptr || devmode == nullptr || printerData == nullptr ||
        (count > 0 && settingIds == nullptr))
        return 1;
    const CnstContext context{ddd, devmode, printerData, nullptr};
    WORD unit[2] = {0, 0};
    uiSheet_GetPaperSizeUnit(owner, unit);
    const HINSTANCE module = l_module();
    Text<CNST_LIST_CHARS> list;
    if (!local_MakeConditionEnum_AcceptNoMessage(module, &context, settingIds, count, unit, list.s))
        return 1;
    // With nothing to list there is nothing to ask, so this counts as a yes without a box.
    if (list.s[0] == 0)
        return 0;
    LPWSTR text = nullptr;
    if (!CnsMkMsg_MakeMsg(module, &text, 0, kKeepChanges, list.s))
        return 1;
    return l_confirm(owner, module, text, 0, 8);
}
