// Typed-value helpers, the favorites comparison of two settings records and the stamp
// colour table.
#include <cstring>

#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "setting_ids.h"
#include "settings/settings_merge.h"
#include "qdlib/wide_length.h"

namespace {

template <typename T> T l_load(LPCVOID p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Ids the favorites comparison leaves out.
bool l_isSkippedInFavorite(WORD id) {
    static const WORD kSingles[] = {13,  14,  17,  24,  25,  257, 258,  260, 261,
                                    266, 349, 374, 439, 442, 463, 1295, 1793};
    if ((id >= 1 && id <= 6) || id == 9 || id == 10 || (id >= 19 && id <= 22) || (id >= 365 && id <= 372) ||
        (id >= 1824 && id <= 1828))
        return true;
    for (WORD s : kSingles)
        if (s == id)
            return true;
    return false;
}

// Strings of records may lie at odd offsets: their characters are read bytewise.
int l_wcscmp(LPCWSTR a, LPCWSTR b) {
    for (size_t i = 0;; ++i) {
        const WCHAR ca = qdlib_UnalignedWideChar(a, i), cb = qdlib_UnalignedWideChar(b, i);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

template <typename T> int l_order(T a, T b) {
    return a == b ? 0 : (a > b ? 1 : -1);
}

} // namespace

WORD cdmDmConvertWORD(WORD type, LPCVOID value) {
    if (value == nullptr)
        return 0;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
        case DDM_TYPE_INT:
            return WORD(l_load<DWORD>(value) & 0xFFFFu);
        case DDM_TYPE_SHORT:
        case DDM_TYPE_WORD:
            return l_load<WORD>(value);
        case DDM_TYPE_BYTE:
            return l_load<BYTE>(value);
        default:
            return 0;
    }
}

int cdmDmConvertINT(WORD type, LPCVOID value) {
    return int(cdmDmConvertDWORD(type, value));
}

DWORD cdmDmConvertDWORD(WORD type, LPCVOID value) {
    if (value == nullptr)
        return 0;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
        case DDM_TYPE_INT:
            return l_load<DWORD>(value);
        case DDM_TYPE_SHORT:
            return DWORD(int(l_load<SHORT>(value)));
        case DDM_TYPE_WORD:
            return l_load<WORD>(value);
        case DDM_TYPE_BYTE:
            return l_load<BYTE>(value);
        default:
            return 0;
    }
}

BOOL cdmSetData(WORD type, LPVOID slot, LPCVOID value) {
    if (slot == nullptr || value == nullptr)
        return FALSE;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_DWORD:
        case DDM_TYPE_INT: {
            std::memset(slot, 0, 4);
            std::memcpy(slot, value, 4);
            return TRUE;
        }
        case DDM_TYPE_SHORT:
        case DDM_TYPE_WORD:
            std::memset(slot, 0, 4);
            std::memcpy(slot, value, 2);
            return TRUE;
        case DDM_TYPE_BYTE:
            std::memset(slot, 0, 4);
            std::memcpy(slot, value, 1);
            return TRUE;
        case DDM_TYPE_STRING: {
            // The slot holds the pointer itself: it must be pointer-sized (DDMSLOT).
            const DDMSLOT p = reinterpret_cast<DDMSLOT>(value);
            std::memcpy(slot, &p, sizeof p);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

LPWSTR cdmDmConvertStr(WORD type, LPCVOID value, LPWSTR text, DWORD capacity) {
    if (value == nullptr || text == nullptr || capacity == 0)
        return nullptr;
    long long number = 0;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_INT:
        case DDM_TYPE_LONG:
            number = l_load<int>(value);
            break;
        case DDM_TYPE_DWORD:
            // "%ld" of a 32-bit value: shown signed, as the formatter of the system does.
            number = l_load<int>(value);
            break;
        case DDM_TYPE_SHORT:
            number = l_load<SHORT>(value);
            break;
        case DDM_TYPE_WORD:
            number = l_load<WORD>(value);
            break;
        case DDM_TYPE_BYTE:
            number = l_load<BYTE>(value);
            break;
        case DDM_TYPE_STRING: {
            const LPCWSTR s = static_cast<LPCWSTR>(value);
            size_t n = qdlib_UnalignedWideLength(s);
            if (n >= capacity)
                n = capacity - 1;
            std::memcpy(text, s, n * sizeof(WCHAR));
            text[n] = 0;
            return text;
        }
        default:
            return nullptr;
    }
    char digits[24];
    int len = 0;
    const bool negative = number < 0;
    unsigned long long magnitude = negative ? 0ull - (unsigned long long)number : (unsigned long long)number;
    do {
        digits[len++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        digits[len++] = '-';
    if (DWORD(len) >= capacity)
        return nullptr;
    for (int i = 0; i < len; ++i)
        text[i] = WCHAR(digits[len - 1 - i]);
    text[len] = 0;
    return text;
}

int cdmCompare(WORD type, LPCVOID first, LPCVOID second) {
    if (first == nullptr || second == nullptr)
        return 2;
    switch (type) {
        case DDM_TYPE_FLAG:
        case DDM_TYPE_LONG:
        case DDM_TYPE_INT:
            return l_order(l_load<int>(first), l_load<int>(second));
        case DDM_TYPE_SHORT:
            return l_order(l_load<SHORT>(first), l_load<SHORT>(second));
        case DDM_TYPE_WORD:
            return l_order(l_load<WORD>(first), l_load<WORD>(second));
        case DDM_TYPE_DWORD:
            return l_order(l_load<DWORD>(first), l_load<DWORD>(second));
        case DDM_TYPE_BYTE:
            return l_order(l_load<BYTE>(first), l_load<BYTE>(second));
        case DDM_TYPE_STRING: {
            const int r = l_wcscmp(static_cast<LPCWSTR>(first), static_cast<LPCWSTR>(second));
            return r == 0 ? 0 : (r > 0 ? 1 : -1);
        }
        default:
            return 2;
    }
}

int ddm_CompFavoriteDevmode(TVKDEVMODE* first, TVKDEVMODE* second, PrinterData* printerData) {
    if (first == nullptr || second == nullptr)
        return 0;
    // Stamp settings count only when one of the records has a stamp.
    DDMSLOT name1 = 0, name2 = 0;
    WORD type = 0;
    DWORD size = 0;
    if (ddm_GetValue(DDMID_STAMPNAME, first, printerData, &type, &size, &name1) != DDM_OK)
        return 0;
    if (ddm_GetValue(DDMID_STAMPNAME, second, printerData, &type, &size, &name2) != DDM_OK)
        return 0;
    const auto isEmpty = [](DDMSLOT s) {
        return s == 0 || qdlib_UnalignedWideChar(reinterpret_cast<LPCWSTR>(s), 0) == 0;
    };
    const bool withStamp = !isEmpty(name1) || !isEmpty(name2);

    for (WORD table = 0;; ++table) {
        WORD area = 0;
        if (!dmGetDevmodeTableKind(table, &area))
            break;
        if (area == DDM_AREA_PRINTERDATA)
            continue;
        for (WORD entry = 0;; ++entry) {
            const WORD id = dmGetDevmodeDdmID(table, entry);
            if (id == 0)
                break;
            if (l_isSkippedInFavorite(id) || (!withStamp && ddm_IsStampDdmId(id)))
                continue;
            const DDMFieldEntry* field = ddm_FindFieldEntry(ddm_FindFieldRange(id), id);
            if (field != nullptr && field->type == DDM_TYPE_LOGFONT)
                continue;
            DDMSLOT v1 = 0, v2 = 0;
            WORD t1 = 0, t2 = 0;
            DWORD s1 = 0, s2 = 0;
            if (ddm_GetValue(id, first, printerData, &t1, &s1, &v1) != DDM_OK)
                return 0;
            if (ddm_GetValue(id, second, printerData, &t2, &s2, &v2) != DDM_OK)
                return 0;
            if (t1 == DDM_TYPE_LOGFONT)
                continue;
            const LPCVOID p1 = t1 == DDM_TYPE_STRING ? reinterpret_cast<LPCVOID>(v1) : &v1;
            const LPCVOID p2 = t1 == DDM_TYPE_STRING ? reinterpret_cast<LPCVOID>(v2) : &v2;
            if (cdmCompare(t1, p1, p2) != 0)
                return 0;
        }
    }
    return 1;
}

const COLORREF cdmStampColorTbl[CDM_STAMP_COLOR_COUNT] = {
    RGB(255, 51, 0),   RGB(255, 153, 51), RGB(255, 204, 0), RGB(99, 137, 101),
    RGB(51, 102, 204), RGB(141, 81, 147), RGB(0, 0, 0)};
const WORD cdmStampSelectTbl[CDM_STAMP_COLOR_COUNT + 1] = {1, 2, 3, 4, 5, 6, 7, 8};

int cdmStampColorGet(WORD selection, COLORREF* color, int index) {
    if (color == nullptr)
        return 0;
    if (index >= 0 && index < CDM_STAMP_COLOR_COUNT) {
        *color = cdmStampColorTbl[index];
        return 1;
    }
    if (index != -1)
        return 0;
    for (int i = 0; i < CDM_STAMP_COLOR_COUNT; ++i)
        if (cdmStampSelectTbl[i] == selection) {
            *color = cdmStampColorTbl[i];
            return 1;
        }
    return 0;
}
