// Edit fields: a setting shown as a whole number, a fixed-point number (in the sheet's
// unit where it is a length), a text or a password; what is typed is checked against the
// field's character tables and turned into a setting value, bad input is refused with
// the field's message.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/password_scramble.h"
#include "common/resource_service.h"
#include "common/trace_log.h"
#include "controls/ui_controls.h"
#include "framework/ui_apply.h"
#include "helpers/ui_common.h"
#include "helpers/ui_common_text.h"
#include "framework/ui_dispatch.h"
#include "framework/ui_helpers.h"
#include "framework/ui_page_tables.h"
#include "framework/ui_tables.h"
#include "helpers/ui_units.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "settings/typed_values.h"

namespace {

// The kind passed with the dialog and control id whenever keep data is added, looked up or removed
// here. The three calls must agree on it, or a field's block is not found again and is never
// freed.
constexpr int kKeepEdit = 0;
constexpr UINT kCaption = 265;
constexpr WORD kMailAddress = 5147;
constexpr DWORD kSignChars = 7;
constexpr int kMessageChars = 512;
// Lists of string resource ids, each ended by 0, from which local_GetCodeTable builds the
// characters a number field accepts. Number fields use these two lists instead of the ones in
// their EditInfo.
const DWORD kNumberOneByte[] = {9219, 0};
const DWORD kNumberTwoByte[] = {9233, 0};

// Without this flag a field is a number. The choice runs through showing, reading and committing,
// and only text fields get keep data from uiEditSetActive.
bool isText(const EditInfo* edit) {
    return (edit->flags & UI_EDIT_TEXT) != 0;
}
// The scrambled flag counts only together with the text flag; on a number field it has no effect
// here.
bool isPassword(const EditInfo* edit) {
    return isText(edit) && (edit->flags & UI_EDIT_SCRAMBLED) != 0;
}

// Cuts the string at chars characters; the extra element is for the terminator. A missing string
// and an empty one both come back as empty text, so callers cannot tell them apart.
std::u16string loadString(UINT id, int chars) {
    std::vector<WCHAR> buffer(size_t(chars) + 1, 0);
    if (qdlib_LoadString(uiGetDlgHInst(nullptr), id, buffer.data(), chars + 1) <= 0)
        return {};
    return buffer.data();
}

// The multibyte form of a wide text in the ANSI code page; false when it cannot be made.
bool toMultiByte(LPCWSTR text, std::string& out) {
    // A null text converts like an empty one. The converted block belongs to this function and is
    // freed once copied. Callers test the result for empty and compare its size with byte limits,
    // so the length must not count a terminator.
    LPSTR mb = nullptr;
    DWORD length = 0;
    if (!uiComWideCharToMultiByte(text != nullptr ? text : u"", &mb, &length))
        return false;
    out.assign(mb, length);
    qdlib_MemFree(mb);
    return true;
}

// A new block holding a copy of the text.
LPWSTR copyText(LPCWSTR text) {
    // The caller owns the block and frees it with qdlib_MemFree. A null text gives a block with an
    // empty text, so a null result means only that the memory could not be had.
    const size_t n = text != nullptr ? std::char_traits<char16_t>::length(text) : 0;
    auto* copy = static_cast<LPWSTR>(qdlib_MemAlloc((n + 1) * sizeof(WCHAR)));
    if (copy == nullptr)
        return nullptr;
    if (n != 0)
        std::memcpy(copy, text, n * sizeof(WCHAR));
    copy[n] = 0;
    return copy;
}

// Puts text into a keep-data buffer of chars characters, cut to fit; a missing buffer
// stays missing.
void putBuffer(LPWSTR buffer, DWORD chars, LPCWSTR text) {
    if (buffer == nullptr || chars == 0)
        return;
    // At most chars - 1 characters are copied, which leaves room for the terminator: a buffer of
    // 33 takes 32. A null text empties the buffer.
    const size_t n =
        std::min<size_t>(text != nullptr ? std::char_traits<char16_t>::length(text) : 0, chars - 1);
    if (n != 0)
        std::memcpy(buffer, text, n * sizeof(WCHAR));
    buffer[n] = 0;
}

std::u16string controlText(HWND control, DWORD maxChars) {
    // Room for maxChars + 1 characters and the terminator. A text over the limit therefore still
    // comes back one character too long, and callers can see that by comparing its size with the
    // limit; with a buffer of exactly maxChars it would look like a fitting text.
    std::vector<WCHAR> buffer(size_t(maxChars) + 2, 0);
    GetWindowTextW(control, buffer.data(), int(buffer.size()));
    return buffer.data();
}

// The stored text of a password decoded; the stored form itself when it does not decode.
std::u16string decodedPassword(LPCWSTR stored) {
    LPWSTR plain = nullptr;
    // Mode 2 decodes and mode 1, in scrambled(), encodes. An empty stored text is not decoded,
    // matching scrambled(), which stores an empty password as empty text. A decoded result without
    // characters also falls back to the stored form.
    if (stored != nullptr && *stored != 0 && qdlib_EncodeOrDecodeData(2, stored, &plain) &&
        plain != nullptr) {
        std::u16string s = plain;
        qdlib_MemFree(plain);
        if (!s.empty())
            return s;
    }
    return stored != nullptr ? stored : u"";
}

// The scrambled form of a password; false on failure.
bool scrambled(LPCWSTR plain, std::u16string& out) {
    // plain may point into out itself, as in uiEditKillChange, so out must not be touched before
    // the encoding has finished reading plain. An empty password stays empty and is not encoded.
    if (plain == nullptr || *plain == 0) {
        out.clear();
        return true;
    }
    LPWSTR coded = nullptr;
    if (!qdlib_EncodeOrDecodeData(1, plain, &coded) || coded == nullptr)
        return false;
    out = coded;
    qdlib_MemFree(coded);
    return true;
}

HWND controlOf(uiMsgInfo* info, const UiIdTbl* row) {
    return GetDlgItem(info->dialog, row->controlId);
}

// The re-entry guard of the commit on change: one per sheet, on the sheet's thread.
thread_local std::vector<const uiData*> t_enchangeSheets;
// Looks for the sheet by its data pointer. uiEditEnChange asks this before it creates an
// EnchangeGuard, so a sheet is not entered twice.
bool enchangeBusy(const uiData* data) {
    return std::find(t_enchangeSheets.begin(), t_enchangeSheets.end(), data) != t_enchangeSheets.end();
}
// Marks a sheet as busy for the lifetime of the object; the destructor clears the mark on
// whichever way the block is left. It removes the entry by value rather than the last one, so the
// marks of other sheets on the same thread stay in place.
struct EnchangeGuard {
    const uiData* data;
    explicit EnchangeGuard(const uiData* d) : data(d) { t_enchangeSheets.push_back(d); }
    ~EnchangeGuard() {
        auto it = std::find(t_enchangeSheets.begin(), t_enchangeSheets.end(), data);
        if (it != t_enchangeSheets.end())
            t_enchangeSheets.erase(it);
    }
};

// The largest stored value of a number type; false for a type that is no number.
bool typeMaximum(WORD type, long long& maximum) {
    switch (type) {
        case DDM_TYPE_SHORT:
            maximum = 32767;
            return true;
        case DDM_TYPE_WORD:
            maximum = 65535;
            return true;
        case DDM_TYPE_BYTE:
            maximum = 255;
            return true;
        case DDM_TYPE_LONG:
        case DDM_TYPE_INT:
            maximum = INT_MAX;
            return true;
        case DDM_TYPE_FLAG:
        case DDM_TYPE_DWORD:
            maximum = 0xFFFFFFFFll;
            return true;
        default:
            return false;
    }
}

} // namespace

// ---- Character tables -----------------------------------------------------------------------

LPBYTE local_GetCodeTable(const DWORD* ids) {
    // Joins the strings named by the ids and reads them as one list of hexadecimal bytes. "41,5A"
    // becomes 41 5A followed by zero bytes. The caller owns the block and frees it with
    // qdlib_MemFree; CodeTable does this. Null means either no list or no memory, which CodeTable
    // keeps apart.
    if (ids == nullptr)
        return nullptr;
    std::u16string joined;
    // The comma after each string keeps its last value from running into the first value of the
    // next. An empty string adds only a separator, and a separator without digits before it yields
    // no byte.
    for (const DWORD* id = ids; *id != 0; ++id) {
        joined += loadString(*id, 256);
        joined += u',';
    }
    // Four zero values because the longest table entry takes four bytes; the readers stop at an
    // entry whose first byte is zero.
    joined += u"0,0,0,0";
    if (joined.size() > UI_CODE_TABLE_CHARS) {
        Logout_OutputString(u"local_GetCodeTable: character table text longer than 257 characters, cut");
        joined.resize(UI_CODE_TABLE_CHARS);
    }
    // Hexadecimal values separated by single characters; blanks and tabs before a
    // separator are skipped; each value keeps its low byte.
    std::vector<BYTE> bytes;
    size_t i = 0;
    while (i < joined.size()) {
        DWORD value = 0;
        bool digits = false;
        for (; i < joined.size(); ++i) {
            const char16_t c = joined[i];
            int d = -1;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            if (d < 0)
                break;
            // Only the low byte survives, so a two-byte code has to be written as two values:
            // "81,40" gives 81 40, while "8140" gives just 40.
            value = value * 16 + DWORD(d);
            digits = true;
        }
        while (i < joined.size() && (joined[i] == u' ' || joined[i] == u'\t'))
            ++i;
        if (digits)
            bytes.push_back(BYTE(value & 0xFF));
        // Whatever character stands here is consumed as the separator, whether it is a comma or
        // not. A value must therefore begin directly after its separator. A prefix such as in
        // "0x41" would read as the two values 0 and 41, and the 0 ends the table.
        if (i < joined.size())
            ++i; // the separator
    }
    // A table cut short still ends in a zero entry.
    for (int n = 0; n < 4; ++n)
        bytes.push_back(0);
    // The size includes the closing zeros; the readers get no length and depend on those zeros to
    // stop inside the block.
    auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(bytes.size()));
    if (block != nullptr)
        std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

namespace {

// Owns one table for the length of a check. It has three states: no list, a failed load, or a
// loaded table. The four lookup functions read bytes without testing it, so failed must be tested
// before they are called.
struct CodeTable {
    LPBYTE bytes = nullptr;
    bool none = true; // no list: no check of this kind
    bool failed = false;
    explicit CodeTable(const DWORD* ids) {
        if (ids == nullptr)
            return;
        none = false;
        bytes = local_GetCodeTable(ids);
        failed = bytes == nullptr;
    }
    ~CodeTable() { qdlib_MemFree(bytes); }
    // Copying is ruled out because both objects would free the same block.
    CodeTable(const CodeTable&) = delete;
    CodeTable& operator=(const CodeTable&) = delete;
};

// The table holds pairs of first and last byte, both included: 41 5A accepts 41 to 5A. A list that
// is present but empty accepts nothing, whereas no list at all accepts everything. A range cannot
// start at 0, since that ends the table.
bool local_Is1ByteStr(const CodeTable& t, BYTE c) {
    if (t.none)
        return true;
    for (const BYTE* p = t.bytes; p[0] != 0; p += 2)
        if (c >= p[0] && c <= p[1])
            return true;
    return false;
}
// Here the table is a plain row of single forbidden bytes, not ranges, so it is walked one byte at
// a time. The answer is true when the byte is not in it.
bool local_Is1ByteNotInhibitStr(const CodeTable& t, BYTE c) {
    if (t.none)
        return true;
    for (const BYTE* p = t.bytes; p[0] != 0; ++p)
        if (c == p[0])
            return false;
    return true;
}
// Four bytes make one range: high and low byte of the first code, then of the last. 81 40 81 7E
// accepts 8140 to 817E. Codes are compared as 16-bit numbers, so a range that spans several high
// bytes takes in the low bytes between its ends as well.
bool local_Is2ByteStr(const CodeTable& t, BYTE high, BYTE low) {
    if (t.none)
        return true;
    const unsigned code = unsigned(high) << 8 | low;
    for (const BYTE* p = t.bytes; p[0] != 0; p += 4)
        if (code >= (unsigned(p[0]) << 8 | p[1]) && code <= (unsigned(p[2]) << 8 | p[3]))
            return true;
    return false;
}
// Two bytes make one forbidden code, matched exactly; ranges are not possible in this table.
bool local_Is2ByteNotInhibitStr(const CodeTable& t, BYTE high, BYTE low) {
    if (t.none)
        return true;
    for (const BYTE* p = t.bytes; p[0] != 0; p += 2)
        if (p[0] == high && p[1] == low)
            return false;
    return true;
}

// The first character of a resource string in the ANSI code page, or 0.
char firstByteOf(UINT id) {
    // Only the first character of the string counts. The result is 0 when the string is missing or
    // its first character does not make exactly one byte, and callers must treat 0 as having no
    // such sign.
    std::string mb;
    const std::u16string s = loadString(id, kSignChars);
    if (s.empty() || !toMultiByte(s.substr(0, 1).c_str(), mb) || mb.size() != 1)
        return 0;
    return mb[0];
}

// The sign and point rule of number texts, on the copy: false when the text is invalid.
bool local_NumTypeSignCheck(std::string& text, DWORD flags, DWORD decimals) {
    // Takes the sign and the point out of the text so that the character tables need to know only
    // the digits. With a sign allowed, a point and 2 decimals, "-12.50" becomes "1250", provided
    // the resource strings name these two characters. The caller's string is changed.
    if (flags & UI_EDIT_NUMBER) {
        const char minus = firstByteOf(9239);
        const char plus = firstByteOf(9240);
        if (!text.empty() && ((minus != 0 && text[0] == minus) || (plus != 0 && text[0] == plus))) {
            // When neither flag is set, the sign stays in the text and the one-byte tables decide
            // whether it passes.
            if (flags & UI_EDIT_SIGN_ALLOWED)
                text.erase(0, 1);
            else if (flags & UI_EDIT_SIGN_INVALID)
                return false;
        }
    }
    if (flags & UI_EDIT_POINT) {
        const char point = firstByteOf(9241);
        const size_t at = point != 0 ? text.find(point) : std::string::npos;
        if (at != std::string::npos) {
            // A second point is refused. Too many decimals are refused as well, unless the field
            // cuts them: with 2 decimals, "1.234" has 5 - 1 - 1 = 3 characters after the point and
            // fails.
            if (text.find(point, at + 1) != std::string::npos)
                return false;
            if (!(flags & UI_EDIT_CUT_DECIMALS) && text.size() - at - 1 > (decimals & 0xFFFF))
                return false;
            text.erase(at, 1);
        }
    }
    // A text made of nothing but a sign or a point is empty by now and is refused.
    return !text.empty();
}

} // namespace

int uiIsStr(LPCWSTR text, const DWORD* oneByte, const DWORD* twoByte, const DWORD* inhibitOneByte,
            const DWORD* inhibitTwoByte, DWORD flags, DWORD decimals) {
    // The check runs on the ANSI form because the tables hold code page bytes. Empty text is
    // settled by its flag alone; then sign and point are removed, and what is left is tested
    // character by character against the allowed and forbidden lists. Returns 1 for a valid text
    // and 0 otherwise, including when a conversion or a table load fails.
    std::string mb;
    if (!toMultiByte(text, mb))
        return 0;
    if (mb.empty())
        return (flags & UI_EDIT_EMPTY_VALID) ? 1 : 0;
    if ((flags & (UI_EDIT_NUMBER | UI_EDIT_POINT)) && !local_NumTypeSignCheck(mb, flags, decimals))
        return 0;
    CodeTable one(oneByte), two(twoByte), inhibitOne(inhibitOneByte), inhibitTwo(inhibitTwoByte);
    // Must come before the loop: the lookups would otherwise read through a null pointer. Text
    // that cannot be checked counts as invalid.
    if (one.failed || two.failed || inhibitOne.failed || inhibitTwo.failed)
        return 0;
    // The double-byte blank counts two blank bytes.
    std::string wideBlank;
    const std::u16string blank = loadString(9236, 2);
    if (!blank.empty())
        toMultiByte(blank.substr(0, 1).c_str(), wideBlank);
    size_t blanks = 0;
    for (size_t i = 0; i < mb.size(); ++i) {
        const BYTE c = BYTE(mb[i]);
        // Whether a byte leads a pair depends on the system's ANSI code page. In a single-byte
        // code page no byte does, and only the one-byte lists apply.
        if (IsDBCSLeadByte(c)) {
            if (i + 1 >= mb.size())
                return 0; // a lead byte without its trail byte
            const BYTE low = BYTE(mb[i + 1]);
            if (!local_Is2ByteStr(two, c, low) || !local_Is2ByteNotInhibitStr(inhibitTwo, c, low))
                return 0;
            if (wideBlank.size() == 2 && BYTE(wideBlank[0]) == c && BYTE(wideBlank[1]) == low)
                blanks += 2;
            // Steps over the trail byte, which must not be judged as a character of its own.
            ++i;
            continue;
        }
        if (!local_Is1ByteStr(one, c) || !local_Is1ByteNotInhibitStr(inhibitOne, c))
            return 0;
        if (c == ' ' || (c >= 0x09 && c <= 0x0D))
            ++blanks;
    }
    // Blanks are counted in bytes to match mb.size(). One double-byte blank and one space give 2 +
    // 1 = 3 blanks in 3 bytes, so the text is blank throughout and is refused.
    if ((flags & UI_EDIT_NO_BLANKS_ONLY) && blanks == mb.size())
        return 0;
    return 1;
}

// ---- Numbers --------------------------------------------------------------------------------

int uiNumtoStr(LPWSTR* out, DWORD decimals, BOOL signedFlag, WORD valueType, LPCVOID value) {
    // With decimals the value is a fixed-point number held as an integer: 1250 with 2 decimals
    // stands for 12.50. Without them the value is written as it is, and signedFlag plays no part.
    // On success the caller frees *out with qdlib_MemFree; on failure *out stays null once the
    // arguments have been accepted.
    if (out == nullptr || value == nullptr)
        return 0;
    *out = nullptr;
    if ((decimals & 0xFFFF) != 0)
        return uiCom_FloatNumtoStr(out, decimals & 0xFFFF, signedFlag, UI_FLOAT_FIXED,
                                   LONG(cdmDmConvertINT(valueType, value)));
    WCHAR text[24] = {};
    if (cdmDmConvertStr(valueType, value, text, 24) == nullptr)
        return 0;
    *out = copyText(text);
    return *out != nullptr ? 1 : 0;
}

int uiEditGetFloatData(LPCWSTR text, LONG* value, DWORD decimals, DWORD flags) {
    // Reads a decimal text into an integer scaled by the number of decimals: "12.5" with 2
    // decimals has its fraction filled up to "50" and gives 12 * 100 + 50 = 1250. Sign and point
    // are the fixed characters '-', '+' and '.', not those from the resource strings. *value is
    // written only on success.
    if (text == nullptr || value == nullptr)
        return 0;
    decimals &= 0xFFFF;
    // Nine decimals keep the later product within a long long: the whole part is at most INT_MAX
    // and the scale at most 1000000000, which gives about 2.1e18.
    if (decimals > 9)
        return 0;
    std::u16string s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == u'-' || s[0] == u'+')) {
        negative = s[0] == u'-';
        s.erase(0, 1);
    }
    const size_t point = s.find(u'.');
    std::u16string whole = s.substr(0, point);
    std::u16string fraction = point == std::u16string::npos ? u"" : s.substr(point + 1);
    if (fraction.find(u'.') != std::u16string::npos)
        return 0;
    // No digit at all is no number; ".5" reads as 0.5.
    if (whole.empty() && fraction.empty())
        return 0;
    auto digitsOnly = [](const std::u16string& t) {
        return std::all_of(t.begin(), t.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    };
    if (!digitsOnly(whole) || !digitsOnly(fraction))
        return 0;
    if (fraction.size() > decimals) {
        if (!(flags & UI_EDIT_CUT_DECIMALS))
            return 0;
        fraction.resize(decimals);
    }
    while (fraction.size() < decimals)
        fraction += u'0';
    long long scale = 1;
    for (DWORD i = 0; i < decimals; ++i)
        scale *= 10;
    long long integer = 0;
    for (char16_t c : whole) {
        integer = integer * 10 + (c - u'0');
        // Tested after each digit, so a very long row of digits is refused before the sum can
        // overflow.
        if (integer > INT_MAX)
            return 0;
    }
    long long frac = 0;
    for (char16_t c : fraction)
        frac = frac * 10 + (c - u'0');
    // Pulls the first decimal digit down to 0 or 5. With 1 decimal, "12.3" has q = 3 and ends as
    // 120, and "12.8" has q = 8 and ends as 125. The digits 0 and 5 stay as they are.
    if ((flags & UI_EDIT_HALF_STEPS) && decimals >= 1) {
        const long long step = scale / 10;
        const long long q = frac / step;
        if (q >= 1 && q <= 4)
            frac -= q * step;
        else if (q >= 6 && q <= 9)
            frac += (5 - q) * step;
    }
    const long long result = integer * scale + frac;
    // The limit is applied before the sign, so the range is symmetric and the lowest result is
    // -2147483647.
    if (result > INT_MAX)
        return 0;
    *value = LONG(negative ? -result : result);
    return 1;
}

// ---- Unit and number format -------------------------------------------------------------------

void uiEdit_GetFormat(HWND dialog, WORD settingId, const EditInfo* edit, LPDWORD decimals, LPDWORD flags) {
    // Starts from the decimals and flags in the field's table and replaces them only for numbers
    // shown in the sheet's unit. A null edit gives 0 for both, and either output may be null.
    // Without sheet data the unit is taken as metric.
    DWORD d = edit != nullptr && edit->num != nullptr ? (edit->num->decimals & 0xFFFF) : 0;
    DWORD f = edit != nullptr ? edit->flags : 0;
    if (edit != nullptr && (f & UI_EDIT_SHEET_UNIT) && !(f & UI_EDIT_TEXT)) {
        uiData* data = uiGetUiData(dialog);
        const WORD unit = data != nullptr ? uiData_GetDspUnit(data) : UI_UNIT_METRIC;
        DWORD unitDecimals = 0;
        if (uiGetMmInchDotPos(settingId, unit, &unitDecimals)) {
            d = unitDecimals;
            // For these three settings the unit also decides whether a point is used: in inches
            // they are read and written with one, otherwise as whole numbers. Reading and showing
            // both call this function, which keeps the two in step.
            if (settingId == 268 || settingId == 269 || settingId == 324) {
                if (unit == UI_UNIT_INCHES)
                    f |= UI_EDIT_POINT;
                else
                    f &= ~DWORD(UI_EDIT_POINT);
            }
        }
    }
    if (decimals != nullptr)
        *decimals = d;
    if (flags != nullptr)
        *flags = f;
}

// TRUE means the setting is one of the lengths listed below, even if the sheet is not in inches
// and the value passes unchanged. FALSE means the setting is not handled here, and the callers
// that need a conversion take that as failure. decimals and flags are filled only in the TRUE case
// and may be null.
BOOL uiEdit_ChangeMMorInch(HWND dialog, WORD direction, WORD settingId, WORD /*valueType*/, LONG value,
                           LONG* out, const EditInfo* edit, LPDWORD decimals, LPDWORD flags) {
    if (out == nullptr)
        return FALSE;
    *out = value;
    // These settings carry their length in the low 16 bits, and only that half is converted. The
    // two under whole use the full 32 bits.
    const bool low16 =
        settingId == 268 || settingId == 269 || settingId == 324 || (settingId >= 1825 && settingId <= 1828);
    const bool whole = settingId == 460 || settingId == 461;
    if (!low16 && !whole)
        return FALSE;
    uiEdit_GetFormat(dialog, settingId, edit, decimals, flags);
    uiData* data = uiGetUiData(dialog);
    if (data == nullptr || uiData_GetDspUnit(data) != UI_UNIT_INCHES)
        return TRUE;
    auto convert = [&](LONG v) {
        return direction == UI_UNIT_TO_MM ? uiInchToMMByDdmId(v, settingId) : uiMMToInchByDdmId(v, settingId);
    };
    if (whole) {
        *out = convert(value);
    } else {
        // The low half is converted as a signed number and the high half is kept. If the high half
        // is 0000 or FFFF, the value is an ordinary 16-bit number and the result is sign-extended:
        // -5 arrives as FFFFFFFB, and its low half FFFB is read as -5 again.
        const LONG converted = convert(LONG(SHORT(value & 0xFFFF)));
        *out = LONG((DWORD(value) & 0xFFFF0000u) | (DWORD(converted) & 0xFFFFu));
        // A value that fits in 16 bits stays signed.
        if ((DWORD(value) & 0xFFFF0000u) == 0 || (DWORD(value) & 0xFFFF0000u) == 0xFFFF0000u)
            *out = LONG(SHORT(converted));
    }
    return TRUE;
}

// Finds how the current page shows a number setting. The first matching row wins, and rows with
// text fields are passed over. With byShownIds a row matches on any id it can show, otherwise only
// on the one it shows now. When nothing matches, the outputs are left as they were.
BOOL uiEdit_FindEditFormat(HWND page, WORD settingId, BOOL byShownIds, LPDWORD decimals, LPWORD flags) {
    uiData* data = uiGetUiData(page);
    if (data == nullptr || decimals == nullptr || flags == nullptr)
        return FALSE;
    const UiIdTbl* rows = nullptr;
    DWORD count = 0;
    if (!uiGetControlTblPtrAndNum(page, data->dspDlgNo, &rows, &count) || rows == nullptr)
        return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        const UiIdTbl& row = rows[i];
        const EditInfo* edit = nullptr;
        // An edit row without its table (served by its own handler) shows whole numbers
        // as stored.
        const bool plainEdit =
            row.type == UI_CTL_EDIT &&
            (row.typeParam == nullptr || static_cast<const EditTbl*>(row.typeParam)->info == nullptr);
        if (row.type == UI_CTL_EDIT && !plainEdit)
            edit = static_cast<const EditTbl*>(row.typeParam)->info;
        else if (row.type == UI_CTL_COMBOBOX && row.typeParam != nullptr &&
                 (static_cast<const UiLbCbTbl*>(row.typeParam)->flags & UI_LBCB_EDITABLE))
            edit = static_cast<const UiLbCbTbl*>(row.typeParam)->edit;
        // A plain edit has no EditInfo, so it must be let through before edit is looked at.
        if (!plainEdit && (edit == nullptr || isText(edit)))
            continue;
        bool shows = false;
        if (byShownIds) {
            for (DWORD d = 0; d < row.dspInfoNum && !shows; ++d)
                shows = row.dspInfo[d].id == settingId;
        } else {
            shows = uiTab_GetNowFuncID(page, &row) == settingId;
        }
        if (!shows)
            continue;
        *decimals = 0;
        *flags = 0;
        if (plainEdit)
            return TRUE;
        // The field's own flags are not asked for: the caller gets a different set, which only
        // says whether the value is converted and whether it is a length.
        uiEdit_GetFormat(page, settingId, edit, decimals, nullptr);
        if (edit->num != nullptr && edit->num->convert)
            *flags |= UI_EDIT_CONVERTED;
        if (edit->flags & UI_EDIT_SHEET_UNIT)
            *flags |= UI_EDIT_LENGTH;
        return TRUE;
    }
    return FALSE;
}

// ---- Keep data -------------------------------------------------------------------------------

uiEditKeepData* uiEditGetKeepData(HWND dialog, int controlId) {
    // Null is a normal answer: uiEditSetActive adds the block for text fields only, and it is gone
    // after uiEditFreeEditData. Callers have to test for it.
    return static_cast<uiEditKeepData*>(uiTabGetCtlKeepDataX(kKeepEdit, dialog, DWORD(controlId), dialog));
}

BOOL uiEditFreeEditData(uiMsgInfo* info, const UiIdTbl* row) {
    if (info == nullptr || row == nullptr)
        return FALSE;
    uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId);
    if (keep == nullptr)
        return TRUE;
    // The block is taken out of the keep data before it is freed, so that no later lookup returns
    // freed memory. A field without keep data counts as success, so calling this twice does no
    // harm, but a pointer fetched earlier is dead afterwards.
    uiTabDelCtlKeepDataX(kKeepEdit, info->dialog, DWORD(row->controlId), info->dialog);
    qdlib_MemFree(keep->accepted);
    qdlib_MemFree(keep->shown);
    qdlib_MemFree(keep);
    return TRUE;
}

namespace {

// The stored text of the row's shown setting (a pointer into the record), or NULL.
LPCWSTR storedText(uiMsgInfo* info, const UiIdTbl* row) {
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    if (dm == nullptr || dm->valueType != DDM_TYPE_STRING)
        return nullptr;
    // For a string setting the value slot holds the address of the text. Callers copy from it at
    // once, since the record can be renewed by the next write.
    return reinterpret_cast<LPCWSTR>(dm->value);
}

// Writes a text straight into the setting (no constraint check) and renews the row's value.
bool putSettingText(uiMsgInfo* info, const UiIdTbl* row, LPCWSTR text) {
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    if (dm == nullptr || text == nullptr)
        return false;
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(text);
    // The size is in bytes and includes the terminator: "ab" gives (2 + 1) * 2 = 6.
    const DWORD size = DWORD((std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR));
    if (ddm_SetValue(dm->settingId, info->devmode, info->printerData, DDM_TYPE_STRING, size, &slot) != DDM_OK)
        return false;
    return uiTabDmDataRenewalData(info, dm) != FALSE;
}

} // namespace

// ---- Showing ----------------------------------------------------------------------------------

BOOL uiEditSetNowDataToControl(uiMsgInfo* info, const UiIdTbl* row, const EditInfo* edit) {
    // Turns the stored value into the text in the control. A number first goes through the
    // setting's own conversion, then into the sheet's unit, and is then formatted;
    // uiEditKillChange undoes these steps in the opposite order. If a step fails with FALSE, the
    // control keeps its old text.
    if (info == nullptr || row == nullptr || edit == nullptr)
        return FALSE;
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    HWND control = controlOf(info, row);
    if (dm == nullptr || control == nullptr)
        return FALSE;
    std::u16string shown;
    if (isText(edit)) {
        LPCWSTR stored = dm->valueType == DDM_TYPE_STRING ? reinterpret_cast<LPCWSTR>(dm->value) : nullptr;
        shown = isPassword(edit) ? decodedPassword(stored) : std::u16string(stored != nullptr ? stored : u"");
    } else {
        LONG value = LONG(cdmDmConvertINT(dm->valueType, &dm->value));
        if (edit->num != nullptr && edit->num->convert) {
            LONG converted = 0;
            // Mode 2 goes from the stored to the shown value, mode 1 in uiEditKillChange goes
            // back. If the conversion fails here, the stored value is shown.
            if (uiCalcSetData(2, dm->settingId, nullptr, &dm->value, &converted))
                value = converted;
        }
        DWORD decimals = 0, flags = 0;
        uiEdit_GetFormat(info->dialog, dm->settingId, edit, &decimals, &flags);
        if (flags & UI_EDIT_SHEET_UNIT) {
            LONG converted = 0;
            // A field with the sheet unit flag must belong to a setting that uiEdit_ChangeMMorInch
            // knows, otherwise it is never filled.
            if (!uiEdit_ChangeMMorInch(info->dialog, UI_UNIT_TO_SHEET, dm->settingId, dm->valueType, value,
                                       &converted, edit, nullptr, nullptr))
                return FALSE;
            value = converted;
        }
        LPWSTR text = nullptr;
        if (flags & UI_EDIT_POINT) {
            if (!uiCom_FloatNumtoStr(&text, decimals, (flags & UI_EDIT_SIGN_ALLOWED) != 0,
                                     flags | UI_FLOAT_FIXED, value))
                return FALSE;
        } else if (!uiNumtoStr(&text, decimals, (flags & UI_EDIT_SIGN_ALLOWED) != 0, DDM_TYPE_LONG, &value)) {
            return FALSE;
        }
        shown = text;
        qdlib_MemFree(text);
    }
    // The control can send EN_CHANGE before this call returns, so uiEditEnChange may run while
    // keep->shown still holds the previous text.
    SetWindowTextW(control, shown.c_str());
    if (uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId))
        putBuffer(keep->shown, keep->shownChars, shown.c_str());
    if (info->permission) {
        WORD action = 0;
        uiCheckFuncConst(info->dialog, row, &action);
    }
    return TRUE;
}

BOOL uiEditSetActive(uiMsgInfo* info, const UiIdTbl* row, const EditInfo* edit) {
    if (info == nullptr || row == nullptr || edit == nullptr)
        return FALSE;
    HWND control = controlOf(info, row);
    if (control == nullptr)
        return FALSE;
    // The limit holds only for what the user enters, not for text set by the program, which is why
    // the length is tested again when the control is read.
    SendMessageW(control, row->type == UI_CTL_COMBOBOX ? CB_LIMITTEXT : EM_LIMITTEXT, edit->maxLength, 0);
    // Old keep data goes before the text is set. The EN_CHANGE this causes then finds no keep
    // data, and uiEditEnChange returns without writing the setting.
    uiEditFreeEditData(info, row);
    const BOOL shown = uiEditSetNowDataToControl(info, row, edit);
    if (!isText(edit))
        return shown;
    auto* keep = static_cast<uiEditKeepData*>(qdlib_MemAlloc(sizeof(uiEditKeepData)));
    if (keep == nullptr)
        return FALSE;
    // The busy marks in the block must start at zero, or messages and commits would be held back
    // from the start.
    std::memset(keep, 0, sizeof *keep);
    // For a password the accepted text is the scrambled form, which needs more room than the typed
    // one; its buffer is sized from maxLength * 2. Plain text needs only its characters and the
    // terminator.
    const DWORD accepted = isPassword(edit) ? DWORD(KRPEncryptAndBinToB64BuffSize(int(edit->maxLength) * 2))
                                            : edit->maxLength + 1;
    keep->accepted = static_cast<LPWSTR>(qdlib_MemAlloc(size_t(accepted) * sizeof(WCHAR)));
    keep->acceptedChars = keep->accepted != nullptr ? accepted : 0;
    keep->shown = static_cast<LPWSTR>(qdlib_MemAlloc((size_t(edit->maxLength) + 2) * sizeof(WCHAR)));
    keep->shownChars = keep->shown != nullptr ? edit->maxLength + 2 : 0;
    const std::u16string text = controlText(control, edit->maxLength);
    putBuffer(keep->shown, keep->shownChars, text.c_str());
    // The accepted value is the stored form: the setting itself (scrambled for a password).
    LPCWSTR stored = storedText(info, row);
    putBuffer(keep->accepted, keep->acceptedChars, stored != nullptr ? stored : u"");
    // Zero means the block was taken over. Otherwise it still belongs to this function and is
    // freed here.
    if (uiTabAddCtlKeepDataX(kKeepEdit, info->dialog, DWORD(row->controlId), info->dialog, keep) != 0) {
        qdlib_MemFree(keep->accepted);
        qdlib_MemFree(keep->shown);
        qdlib_MemFree(keep);
        return FALSE;
    }
    // If only a buffer is missing, the block stays registered with a length of 0 for that buffer,
    // and putBuffer passes over it.
    return keep->accepted != nullptr && keep->shown != nullptr;
}

// ---- Reading the input ---------------------------------------------------------------------------

int uiEditGetInputData(uiMsgInfo* info, const UiIdTbl* row, LONG* value, LPWSTR* text, const EditInfo* edit,
                       BOOL validate) {
    // Reads the control without writing the setting. A valid text comes back in *text, which the
    // caller frees; a valid number comes back in *value as shown, still in the sheet's unit. A
    // number that can be read is not compared with the range here: that is left to the write.
    // Without validate the character tables are skipped, but the length limit and the reading of
    // the number still apply.
    if (info == nullptr || row == nullptr || value == nullptr || text == nullptr || edit == nullptr)
        return UI_EDIT_ERROR;
    *text = nullptr;
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    HWND control = controlOf(info, row);
    if (dm == nullptr || control == nullptr)
        return UI_EDIT_ERROR;
    LONG minimum = 0;
    // Text limits are compared with the length in ANSI bytes, and a character may take two of
    // them, hence twice maxLength as the starting maximum.
    LONG maximum = isText(edit) ? LONG(edit->maxLength * 2) : INT_MAX;
    uiGetMinMax(info, row, &minimum, &maximum);
    const std::u16string typed = controlText(control, edit->maxLength);
    std::string mb;
    if (!toMultiByte(typed.c_str(), mb))
        return UI_EDIT_ERROR;
    bool valid = typed.size() <= edit->maxLength;
    if (isText(edit)) {
        if (valid && validate) {
            const EditStr* s = edit->str;
            valid = uiIsStr(typed.c_str(), s ? s->oneByte : nullptr, s ? s->twoByte : nullptr,
                            s ? s->inhibitOneByte : nullptr, s ? s->inhibitTwoByte : nullptr, edit->flags,
                            0) != 0;
            // An allowed empty text is exempt from the minimum; otherwise a minimum of 1 would
            // refuse it in spite of its flag.
            if (valid && !(mb.empty() && (edit->flags & UI_EDIT_EMPTY_VALID)))
                valid = LONG(mb.size()) >= minimum && LONG(mb.size()) <= maximum;
        }
        if (!valid)
            return UI_EDIT_INVALID;
        *text = copyText(typed.c_str());
        return *text != nullptr ? UI_EDIT_VALID : UI_EDIT_ERROR;
    }
    DWORD decimals = 0, flags = 0;
    uiEdit_GetFormat(info->dialog, dm->settingId, edit, &decimals, &flags);
    if (valid && validate)
        valid =
            uiIsStr(typed.c_str(), kNumberOneByte, kNumberTwoByte, nullptr, nullptr, flags, decimals) != 0;
    if (valid) {
        // Fields with a point are read from the wide text as scaled numbers, the others from the
        // ANSI bytes as plain whole numbers.
        if (flags & UI_EDIT_POINT) {
            valid = uiEditGetFloatData(typed.c_str(), value, decimals, flags) != 0;
        } else {
            DWORD number = 0;
            valid = uiComAtoDW(mb.c_str(), &number) != 0;
            *value = LONG(number);
        }
    }
    if (valid)
        return UI_EDIT_VALID;
    // An invalid number goes on as the maximum + 1 in shown form, so that the write
    // reports the range; the sum is kept from wrapping.
    LONG shownMax = maximum;
    // The maximum takes the same two conversions, in the same order, as a value being shown.
    // uiEditKillChange does not use this number; it builds its own maximum + 1 in stored form.
    if (edit->num != nullptr && edit->num->convert) {
        DDMSLOT slot = DDMSLOT(DWORD(maximum));
        LONG converted = 0;
        if (uiCalcSetData(2, dm->settingId, nullptr, &slot, &converted))
            shownMax = converted;
    }
    if (flags & UI_EDIT_SHEET_UNIT) {
        LONG converted = 0;
        if (uiEdit_ChangeMMorInch(info->dialog, UI_UNIT_TO_SHEET, dm->settingId, dm->valueType, shownMax,
                                  &converted, edit, nullptr, nullptr))
            shownMax = converted;
    }
    *value = shownMax < INT_MAX ? shownMax + 1 : shownMax;
    return UI_EDIT_INVALID;
}

// ---- Messages ---------------------------------------------------------------------------------

BOOL uiEditErrMsgWindow(uiMsgInfo* info, const UiIdTbl* row, const EditInfo* edit) {
    // TRUE means that the box was really shown, and the caller moves the focus only then. FALSE
    // covers a field without a message, missing keep data, a box already open and a text that
    // could not be made.
    if (info == nullptr || row == nullptr || edit == nullptr || edit->str == nullptr ||
        edit->str->messageId == UI_NONE)
        return FALSE;
    uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId);
    if (keep == nullptr || keep->msgBusy)
        return FALSE;
    LONG minimum = 0;
    LONG maximum = LONG(edit->maxLength * 2);
    uiGetMinMax(info, row, &minimum, &maximum);
    CdmSelectItemInfo* selInfo = uiGetNowSelInfo(info->dialog, row);
    LPCWSTR name = selInfo != nullptr && selInfo->funcName != nullptr ? selInfo->funcName : u"";
    const int id = edit->str->messageId;
    LPWSTR text = nullptr;
    int made = 0;
    // The number and order of the arguments belong to the message, so a new id with placeholders
    // needs its own case; the default loads the string without filling anything in. Message 425
    // also gets half the maximum: 64 is passed as 64, 64 and 32.
    switch (id) {
        case 425:
            made = uiMakeMsg(nullptr, &text, kMessageChars, UINT(id), name, int(minimum), int(maximum),
                             int(maximum), int(maximum / 2));
            break;
        case 445:
        case 447:
        case 743:
            made = uiMakeMsg(nullptr, &text, kMessageChars, UINT(id), name, int(minimum), int(maximum));
            break;
        case 737:
            made = uiMakeMsg(nullptr, &text, kMessageChars, UINT(id), name, int(maximum));
            break;
        case 738:
            // For this setting the message names 1 as the lowest length, whatever uiGetMinMax
            // gave.
            if (row->dspInfoNum != 0 && row->dspInfo[0].id == kMailAddress)
                minimum = 1;
            made = uiMakeMsg(nullptr, &text, kMessageChars, UINT(id), name, int(minimum), int(maximum));
            break;
        default: {
            const std::u16string plain = loadString(UINT(id), 256);
            text = plain.empty() ? nullptr : copyText(plain.c_str());
            made = text != nullptr;
            break;
        }
    }
    if (!made || text == nullptr)
        return FALSE;
    // Set before the box opens, because the box takes the focus and the resulting EN_KILLFOCUS can
    // lead back here. The nested call then sees the mark and returns FALSE instead of opening a
    // second box.
    keep->msgBusy = 1;
    uiMsgWindow(info->dialog, int(kCaption), nullptr, MB_OK | MB_ICONEXCLAMATION, UI_NONE, text);
    // The box may have ended the page's tables; the keep data is looked up again.
    if (uiEditKeepData* again = uiEditGetKeepData(info->dialog, row->controlId))
        again->msgBusy = 0;
    qdlib_MemFree(text);
    return TRUE;
}

// ---- Committing --------------------------------------------------------------------------------

int uiEditKillChange(uiMsgInfo* info, UINT /*message*/, const UiIdTbl* row, const EditInfo* edit,
                     BOOL validate) {
    // Commits the field: reads and checks the input, turns it back into stored form, writes it
    // with uiSetRightData and then brings control and keep data into line. UI_EDIT_REFUSED is the
    // only result for which uiEditKillActive holds the page.
    if (info == nullptr || row == nullptr || edit == nullptr)
        return UI_EDIT_ERROR;
    HWND control = controlOf(info, row);
    if (control == nullptr)
        return UI_EDIT_ERROR;
    if (!IsWindowEnabled(control))
        return UI_EDIT_UNCHANGED;
    uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId);
    // uiEditEnChange has written the text as it was typed, without the character check, so the
    // last accepted text is put back first. With "abc" accepted and "ab?" typed, the setting
    // returns to "abc"; if '?' is forbidden, "abc" is also what the control shows again.
    if (isText(edit) && keep != nullptr && keep->accepted != nullptr)
        putSettingText(info, row, keep->accepted);
    // Fetched only now, because putting back the accepted text renews the row's value.
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    if (dm == nullptr)
        return UI_EDIT_ERROR;

    LONG value = 0;
    LPWSTR text = nullptr;
    const int input = uiEditGetInputData(info, row, &value, &text, edit, validate);
    if (input == UI_EDIT_ERROR)
        return UI_EDIT_ERROR;
    if (input == UI_EDIT_INVALID && isText(edit)) {
        // Invalid text is never written: with its message the field takes the focus back;
        // without one (none named, or a box already up) it is refused silently.
        if (uiEditErrMsgWindow(info, row, edit)) {
            SetFocus(control);
            uiEditSetNowDataToControl(info, row, edit);
            uiSetUpDateMsgInfo(info, 1, nullptr, row);
        } else {
            uiEditSetNowDataToControl(info, row, edit);
        }
        return UI_EDIT_REFUSED;
    }

    DDMSLOT slot = 0;
    // Declared outside the branch because slot may point into this string, and it has to live
    // until uiSetRightData has run.
    std::u16string storedForm;
    if (isText(edit)) {
        storedForm = text;
        qdlib_MemFree(text);
        if (isPassword(edit) && !scrambled(storedForm.c_str(), storedForm))
            return UI_EDIT_ERROR;
        slot = reinterpret_cast<DDMSLOT>(storedForm.c_str());
    } else if (input == UI_EDIT_INVALID) {
        // The write of the maximum + 1 makes the engine tell the range; where that sum
        // does not fit the setting's type, the input is refused here.
        LONG minimum = 0, maximum = INT_MAX;
        long long typeMax = 0;
        uiGetMinMax(info, row, &minimum, &maximum);
        // Worked out in long long, since INT_MAX + 1 would overflow. A WORD setting with maximum
        // 65535 gives 65536, which does not fit, and is refused here; a BYTE setting with maximum
        // 100 gives 101, which fits and goes on to the write.
        if (!typeMaximum(dm->valueType, typeMax) || (long long)maximum + 1 > typeMax) {
            uiEditSetNowDataToControl(info, row, edit);
            SetFocus(control);
            return UI_EDIT_REFUSED;
        }
        slot = DDMSLOT(DWORD(maximum + 1));
    } else {
        DWORD flags = 0;
        uiEdit_GetFormat(info->dialog, dm->settingId, edit, nullptr, &flags);
        // The reverse of showing: first from the sheet's unit to mm, then from the shown to the
        // stored value. Swapping the two would convert a number that is not in the expected form.
        if (flags & UI_EDIT_SHEET_UNIT) {
            LONG mm = 0;
            if (!uiEdit_ChangeMMorInch(info->dialog, UI_UNIT_TO_MM, dm->settingId, dm->valueType, value, &mm,
                                       edit, nullptr, nullptr))
                return UI_EDIT_ERROR;
            value = mm;
        }
        if (edit->num != nullptr && edit->num->convert) {
            DDMSLOT shownSlot = DDMSLOT(DWORD(value));
            LONG stored = 0;
            if (!uiCalcSetData(1, dm->settingId, nullptr, &shownSlot, &stored))
                return UI_EDIT_ERROR;
            value = stored;
        }
        // Going through DWORD keeps the sign from spreading into the upper part of a wider slot.
        slot = DDMSLOT(DWORD(value));
        // In the width of the setting's type.
        switch (dm->valueType) {
            case DDM_TYPE_SHORT:
            case DDM_TYPE_WORD:
                // A SHORT of -5 arrives as FFFFFFFB and leaves as FFFB.
                slot &= 0xFFFF;
                break;
            case DDM_TYPE_BYTE:
                slot &= 0xFF;
                break;
            default:
                break;
        }
    }

    LPWORD ids = nullptr;
    // The list of changed ids goes to uiSetUpDateMsgInfo when the value was set and is freed here
    // in the other cases.
    const int result = uiSetRightData(info, nullptr, dm, nullptr, &slot, &ids);
    if (result == UI_SET_DONE) {
        if (isText(edit) && keep != nullptr) {
            // The new stored form becomes the text that the next commit falls back to; without
            // this, leaving the field again would put the old value back.
            putBuffer(keep->accepted, keep->acceptedChars, storedForm.c_str());
            const std::u16string typed = controlText(control, edit->maxLength);
            putBuffer(keep->shown, keep->shownChars, typed.c_str());
        }
        uiSetUpDateMsgInfo(info, 1, ids, row);
        return UI_EDIT_SET;
    }
    uiFreeChangedIds(ids);
    // A valid input equal to the setting leaves the control's text alone: "007" stays as typed
    // when the setting is already 7.
    if (result == UI_SET_SAME && input == UI_EDIT_VALID)
        return UI_EDIT_UNCHANGED;
    uiEditSetNowDataToControl(info, row, edit);
    // An invalid input is refused even if the write reports no change, so that the user is kept in
    // the field.
    if (result == UI_SET_NOT_SET || input == UI_EDIT_INVALID) {
        SetFocus(control);
        return UI_EDIT_REFUSED;
    }
    return result == UI_SET_SAME ? UI_EDIT_UNCHANGED : UI_EDIT_ERROR;
}

BOOL uiEditEnChange(uiMsgInfo* info, const UiIdTbl* row, const EditInfo* edit) {
    // Follows the typing in text fields: the text goes into the setting at once, without the
    // character tables, and uiEditKillChange judges it later from the accepted text. Numbers are
    // left until the commit, since a half-typed number means little.
    if (info == nullptr || row == nullptr || edit == nullptr || !isText(edit))
        return FALSE;
    uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId);
    HWND control = controlOf(info, row);
    uiDmData* dm = uiGetNowDmData(info->dialog, row);
    if (keep == nullptr || control == nullptr || dm == nullptr)
        return FALSE; // its own SetWindowText before the keep data exists
    LONG minimum = 0;
    LONG maximum = LONG(edit->maxLength * 2);
    uiGetMinMax(info, row, &minimum, &maximum);
    const std::u16string typed = controlText(control, edit->maxLength);
    std::string mb;
    if (!toMultiByte(typed.c_str(), mb))
        return FALSE;
    if (typed.size() > edit->maxLength || LONG(mb.size()) > maximum) {
        // The keystroke is undone.
        if (keep->shown != nullptr && typed != keep->shown)
            SetWindowTextW(control, keep->shown);
        return TRUE;
    }
    std::u16string storedForm = typed;
    if (isPassword(edit) && !scrambled(typed.c_str(), storedForm))
        return FALSE;
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(storedForm.c_str());
    LPWORD ids = nullptr;
    const int result = uiSetRightData(info, nullptr, dm, nullptr, &slot, &ids);
    if (result == UI_SET_DONE) {
        uiSetUpDateMsgInfo(info, 1, ids, row);
        putBuffer(keep->shown, keep->shownChars, typed.c_str());
    } else {
        uiFreeChangedIds(ids);
        // The shown text moves on only when the setting holds what was typed. After a failed write
        // it keeps the earlier text, to which an overlong entry is then reset.
        if (result == UI_SET_SAME)
            putBuffer(keep->shown, keep->shownChars, typed.c_str());
    }
    uiData* data = uiGetUiData(info->dialog);
    // The full check runs only while the user is in the field, not when the program sets the text.
    // The commit can rewrite the control and so lead back here; the busy mark ends that after one
    // round, and as it belongs to the sheet it also holds back other fields changed on the way.
    if ((edit->flags & UI_EDIT_CHECK_ON_CHANGE) && data != nullptr && !enchangeBusy(data) &&
        IsWindowEnabled(control) && GetFocus() == control) {
        EnchangeGuard guard(data);
        uiEditKillChange(info, WM_COMMAND, row, edit, TRUE);
    }
    return TRUE;
}

INT_PTR uiEditKillActive(uiMsgInfo* info, UINT message, WPARAM, LPARAM lParam, const UiIdTbl* row,
                         const EditTbl*, const EditInfo* edit, BOOL validate) {
    if (info == nullptr || row == nullptr || edit == nullptr)
        return 0;
    // lParam is a notification header only for WM_NOTIFY, so the message is tested first. On
    // PSN_RESET nothing is committed.
    if (message == WM_NOTIFY && lParam != 0 && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_RESET)
        return 0;
    // Cancel of a sub-dialog skips every check.
    if (info->buttonKind == 2)
        return 0;
    // 1 keeps the page or dialog open, 0 lets it go. A commit that ends in UI_EDIT_ERROR does not
    // hold the user.
    return uiEditKillChange(info, WM_NOTIFY, row, edit, validate) == UI_EDIT_REFUSED ? 1 : 0;
}

// Returns 0 for the notifications it handles and 1 for the rest. The pointers are not tested here;
// uiEdit has done that.
INT_PTR uiEditCommand(uiMsgInfo* info, WPARAM wParam, const UiIdTbl* row, const EditInfo* edit) {
    switch (HIWORD(wParam)) {
        case EN_KILLFOCUS: {
            uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId);
            // A text field without keep data is not yet active or already released, and is not
            // committed. Number fields have none to begin with and go ahead. A nonzero spinBusy
            // also holds the commit back.
            const bool hasKeep = keep != nullptr || !isText(edit);
            if (hasKeep && (keep == nullptr || keep->spinBusy == 0) && info->buttonKind != 2)
                uiEditKillChange(info, WM_COMMAND, row, edit,
                                 (edit->checkMask & UI_EDIT_CHECK_KILLFOCUS) != 0);
            return 0;
        }
        case EN_CHANGE:
            uiEditEnChange(info, row, edit);
            return 0;
        default:
            return 1;
    }
}

INT_PTR uiEdit(uiMsgInfo* info, UINT message, WPARAM wParam, LPARAM lParam, const UiIdTbl* row,
               const void* typeParam) {
    // Routes the page's messages for one field. Setting active fills the control and builds the
    // keep data, the notifications between commit the input, and the closing ones free the keep
    // data.
    const auto* table = static_cast<const EditTbl*>(typeParam);
    if (info == nullptr || row == nullptr || table == nullptr || table->info == nullptr)
        return 0;
    const EditInfo* edit = table->info;
    switch (message) {
        case WM_NOTIFY: {
            if (lParam == 0)
                return 0;
            switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
                case PSN_SETACTIVE:
                    uiEditSetActive(info, row, edit);
                    return 0;
                case PSN_KILLACTIVE: {
                    // The local keep is the answer to the notification, not the keep data. The
                    // commit needs the accepted text, so it must run before the keep data is
                    // freed.
                    const INT_PTR keep = uiEditKillActive(info, message, wParam, lParam, row, table, edit,
                                                          (edit->checkMask & UI_EDIT_CHECK_KILLACTIVE) != 0);
                    uiEditFreeEditData(info, row);
                    return keep;
                }
                case PSN_APPLY:
                    // Nothing is committed here: Windows sends PSN_KILLACTIVE to the active page
                    // before PSN_APPLY, and the input was handled then.
                    uiEditFreeEditData(info, row);
                    return 0;
                case PSN_RESET:
                    uiEditKillActive(info, message, wParam, lParam, row, table, edit, FALSE);
                    uiEditFreeEditData(info, row);
                    return 0;
                default:
                    return 0;
            }
        }
        case WM_COMMAND:
            return uiEditCommand(info, wParam, row, edit);
        case UI_MSG_UPDATE:
            // A number is shown afresh on any update. A text field is skipped when the update came
            // from its own row, because setting the text again would disturb the caret while the
            // user types.
            if (!isText(edit)) {
                uiEditSetNowDataToControl(info, row, edit);
            } else if (info->updateIdTbl != row) {
                if (uiEditKeepData* keep = uiEditGetKeepData(info->dialog, row->controlId)) {
                    LPCWSTR stored = storedText(info, row);
                    // Without this the next commit would put the old accepted text back over the
                    // value that the other field has just brought about.
                    putBuffer(keep->accepted, keep->acceptedChars, stored != nullptr ? stored : u"");
                }
                uiEditSetNowDataToControl(info, row, edit);
            }
            return 0;
        case UI_MSG_OK_CHECK:
            // The same commit as when the page is left, but with its own check flag, and the keep
            // data stays because the dialog may remain open.
            return uiEditKillActive(info, message, wParam, lParam, row, table, edit,
                                    (edit->checkMask & UI_EDIT_CHECK_OK) != 0);
        case UI_MSG_RESET:
            uiEditSetNowDataToControl(info, row, edit);
            return 0;
        default:
            return 0;
    }
}
