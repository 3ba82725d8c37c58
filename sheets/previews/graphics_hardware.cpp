// The graphics-mode and printer hardware pictures.
#include "previews/graphics_hardware.h"

#include <cstring>

#include "ddd/ddd_access.h"
#include "framework/ui_page_tables.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "constraints/select_items.h"

namespace {

// Keyed by setting 271 alone. The picture number ends the table, not the key, so a lookup of key 0
// runs to the end and finds nothing.
constexpr BmpKeyRow kGray[] = {{1, 903},   {513, 901}, {769, 902},  {8, 902},           {264, 903},
                               {776, 902}, {257, 901}, {1288, 902}, {0, BMP_NO_PICTURE}};

// The ACCT tables are keyed by setting 271 × 65536 + setting 390: one row set per value
// group of setting 271.
constexpr DWORD K(DWORD s271, DWORD s390) {
    // Setting 390 must fit in 16 bits, or it would run into the half of setting 271. For example,
    // K(257, 4) is 16842756.
    return s271 << 16 | s390;
}
// The pictures follow the order 0, 1, 4, 2, 8, 6 of setting 390, not numeric order: in the group
// for 8, the third picture, 942, belongs to value 4 and the fourth, 935, to value 2.
#define ACCT_ROWS(s, a, b, c, d, e, f)                                                                       \
    {K(s, 0), a}, {K(s, 1), b}, {K(s, 4), c}, {K(s, 2), d}, {K(s, 8), e}, {                                  \
        K(s, 6), f                                                                                           \
    }
// Has no rows for values 3 and 9 of setting 390, nor for groups such as 264 or 513 of setting 271.
// Such a pair gives no picture, and bmp_MakeLayerGraphics then fails.
constexpr BmpKeyRow kColorAcct[] = {
    ACCT_ROWS(1, 906, 912, 943, 936, 922, 931),    ACCT_ROWS(257, 906, 912, 943, 936, 922, 931),
    ACCT_ROWS(8, 905, 911, 942, 935, 921, 932),    ACCT_ROWS(769, 905, 911, 942, 935, 921, 932),
    ACCT_ROWS(1032, 907, 913, 944, 937, 923, 930), {0, BMP_NO_PICTURE}};
// Extends the order of ACCT_ROWS with values 9 and 3, in that order.
#define AUTO_ROWS(s, a, b, c, d, e, f, g, h)                                                                 \
    {K(s, 0), a}, {K(s, 1), b}, {K(s, 4), c}, {K(s, 2), d}, {K(s, 8), e}, {K(s, 6), f}, {K(s, 9), g}, {      \
        K(s, 3), h                                                                                           \
    }
// Groups 257 and 513 are written out because they have no rows for values 1 and 8 of setting 390.
// Group 1032 lacks 9 and 3.
constexpr BmpKeyRow kAutoAcct[] = {AUTO_ROWS(1, 900, 909, 940, 926, 925, 947, 1015, 1333),
                                   AUTO_ROWS(264, 900, 909, 940, 926, 925, 947, 1015, 1333),
                                   AUTO_ROWS(8, 898, 908, 939, 919, 918, 946, 1014, 1332),
                                   AUTO_ROWS(769, 898, 908, 939, 919, 918, 946, 1014, 1332),
                                   AUTO_ROWS(776, 898, 908, 939, 919, 918, 946, 1014, 1332),
                                   AUTO_ROWS(1288, 898, 908, 939, 919, 918, 946, 1014, 1332),
                                   {K(257, 0), 897},
                                   {K(257, 4), 938},
                                   {K(257, 2), 924},
                                   {K(257, 6), 945},
                                   {K(257, 9), 1013},
                                   {K(257, 3), 1331},
                                   {K(513, 0), 897},
                                   {K(513, 4), 938},
                                   {K(513, 2), 924},
                                   {K(513, 6), 945},
                                   {K(513, 9), 1013},
                                   {K(513, 3), 1331},
                                   {K(1032, 0), 899},
                                   {K(1032, 1), 910},
                                   {K(1032, 4), 941},
                                   {K(1032, 2), 948},
                                   {K(1032, 8), 920},
                                   {K(1032, 6), 933},
                                   {0, BMP_NO_PICTURE}};
// Keyed by setting 293. Value 2 is absent because the callers send it to the ACCT tables.
constexpr BmpKeyRow kColorOther[] = {{1, 896}, {3, 915}, {4, 917}, {0, BMP_NO_PICTURE}};
constexpr BmpKeyRow kAutoOther[] = {{1, 895}, {3, 914}, {4, 916}, {0, BMP_NO_PICTURE}};

int l_lookup(const BmpKeyRow* table, DWORD key) {
    int id = BMP_NO_PICTURE;
    return local_SearchBmpTbl(table, key, &id) ? id : BMP_NO_PICTURE;
}

// Colour can be chosen when one of setting 270's items has the device value 2.
int l_colourAvailable(HWND dialog, BOOL* available) {
    const uiSelInfoTbl* record = uiTabGetUiSelInfoTblPtr(dialog, 270);
    if (record == nullptr || record->selInfo == nullptr)
        return BMP_ERR_FAILURE;
    *available = FALSE;
    const int n = cdmGetSelectItemNum(record->selInfo);
    for (int i = 0; i < n; ++i) {
        const CdmSelectItem* item = cdmGetSelectItemDevData(record->selInfo, i);
        // Only the low 16 bits of the item's value are compared. Null items are passed over, and
        // an empty list leaves the answer FALSE.
        if (item != nullptr && WORD(item->value) == 2)
            *available = TRUE;
    }
    return BMP_OK;
}

// Builds a number from little-endian bytes, so the data needs no alignment: bytes 0x10 0x27 give
// 0x2710, or 10000. The count must not exceed 4, as a shift by 32 bits is undefined for a DWORD.
DWORD l_le(const BYTE* p, WORD bytes) {
    DWORD v = 0;
    for (WORD i = 0; i < bytes; ++i)
        v |= DWORD(p[i]) << (8 * i);
    return v;
}

} // namespace

// Returns 1 for the first row with the key. On a miss it returns 0 and leaves *id as it was, which
// is why l_lookup presets it.
int local_SearchBmpTbl(const BmpKeyRow* table, DWORD key, int* id) {
    for (const BmpKeyRow* row = table; row->bitmapId != BMP_NO_PICTURE; ++row)
        if (row->key == key) {
            *id = row->bitmapId;
            return 1;
        }
    return 0;
}

int local_SearchGrayTbl(const GraphicsValues* v) {
    return l_lookup(kGray, v->s271);
}
int local_SearchColorTbl_ACCT(const GraphicsValues* v) {
    return l_lookup(kColorAcct, K(v->s271, v->s390));
}
int local_SearchColorTbl_NonACCT(const GraphicsValues* v) {
    return l_lookup(kColorOther, v->s293);
}
int local_SearchColorTbl(const GraphicsValues* v) {
    return v->s293 == 2 ? local_SearchColorTbl_ACCT(v) : local_SearchColorTbl_NonACCT(v);
}
int local_SearchAutoTbl_ACCT(const GraphicsValues* v) {
    return l_lookup(kAutoAcct, K(v->s271, v->s390));
}
int local_SearchAutoTbl_NonACCT(const GraphicsValues* v) {
    return l_lookup(kAutoOther, v->s293);
}
// Without selectable colour, the picture comes from the colour table instead: setting 293 at 3
// gives 914 when colour is available and 915 when it is not. The flag has no effect when setting
// 293 is 2.
int local_SearchAutoTbl(BOOL colourAvailable, const GraphicsValues* v) {
    if (v->s293 == 2)
        return local_SearchAutoTbl_ACCT(v);
    return colourAvailable ? local_SearchAutoTbl_NonACCT(v) : local_SearchColorTbl_NonACCT(v);
}

int bmp_MakeLayerGraphics(HINSTANCE module, HWND window, int /*controlId*/, TVKDEVMODE* devmode,
                          uiBmpLayer** list, HPALETTE* palette) {
    if (list != nullptr)
        *list = nullptr;
    if (module == nullptr || window == nullptr || devmode == nullptr || list == nullptr || palette == nullptr)
        return BMP_ERR_ARGUMENT;
    HWND dialog = GetParent(window);
    TVKDEVMODE* sheetDevmode = nullptr;
    PrinterData* printerData = nullptr;
    if (!uiGetDdmPrtDataByHDlg(dialog, &sheetDevmode, &printerData))
        return BMP_ERR_FAILURE;
    DWORD v[4] = {};
    // v[i] receives the setting kIds[i], and the positional initialiser of values relies on this
    // order.
    static constexpr WORD kIds[4] = {270, 271, 390, 293};
    for (int i = 0; i < 4; ++i)
        if (!ddm_GetNumber(kIds[i], devmode, printerData, &v[i]))
            return BMP_ERR_SETTING;
    const GraphicsValues values{WORD(v[0]), WORD(v[1]), WORD(v[2]), WORD(v[3])};
    int id = BMP_NO_PICTURE;
    switch (values.colorMode) {
        case 1:
            id = local_SearchGrayTbl(&values);
            break;
        case 2:
            id = local_SearchColorTbl(&values);
            break;
        case 0:
        case 3: {
            BOOL available = FALSE;
            // The item list is consulted only when the answer matters, so a missing record for
            // setting 270 is no error while setting 293 is 2.
            if (values.s293 != 2 && l_colourAvailable(dialog, &available) != BMP_OK)
                return BMP_ERR_FAILURE;
            id = local_SearchAutoTbl(available, &values);
            break;
        }
        default:
            return BMP_ERR_FAILURE;
    }
    if (id == BMP_NO_PICTURE)
        return BMP_ERR_FAILURE;
    HBITMAP bitmap = nullptr;
    if (const int loaded = bmp_LoadBitmap(module, window, DWORD(id), palette, &bitmap); loaded != BMP_OK)
        return loaded;
    return bmp_SingleLayerList(bitmap, list);
}

// ---- Hardware ------------------------------------------------------------------------------

int CheckOptionFuncID(const ConditionEntry* condition, int controlId, DWORD capabilities) {
    const WORD id = condition->item.settingId;
    if (controlId == 1310)
        return (id >= 4097 && id <= 4362) || id == 5123 ? 1 : 0;
    return id == 4114 && (capabilities & (1u << 20)) != 0 ? 0 : 1;
}

// Returns 0 when the condition holds, 1 when it does not and -1 when the setting cannot be read.
// Missing data and unknown types return 1 directly, before the inversion for comparison 2, so a
// "not equal" test does not succeed on them.
int CheckCondition(const ConditionEntry* condition, int /*controlId*/, BYTE comparison, TVKDEVMODE* devmode,
                   PrinterData* printerData) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(condition->item.settingId, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return -1;
    const DevmodeValue& want = condition->item.value;
    const auto* data = static_cast<const BYTE*>(want.data);
    bool equal = false;
    switch (type) {
        case 1:
        case 4:
        case 5:
            if (data == nullptr || want.size < 1)
                return 1;
            // At most four bytes are used; shorter data is widened with zeros, so the single byte
            // 5 equals a slot of 5.
            equal = DWORD(slot) == l_le(data, want.size < 4 ? want.size : 4);
            break;
        case 2:
        case 3:
            if (data == nullptr || want.size < 1)
                return 1;
            equal = WORD(slot) == WORD(l_le(data, want.size < 2 ? want.size : 2));
            break;
        case 8:
            if (data == nullptr || want.size < 1)
                return 1;
            equal = BYTE(slot) == data[0];
            break;
        case 6: {
            // For this type the slot holds the address of a string instead of a number.
            const auto* have = reinterpret_cast<LPCWSTR>(slot);
            if (data == nullptr || have == nullptr)
                return 1;
            // The description's string, NUL-ended or as long as its data.
            const size_t chars = want.size / sizeof(WCHAR);
            size_t i = 0;
            equal = true;
            for (; i < chars; ++i) {
                WCHAR c;
                // Copied out because the description's data may not be aligned for WCHAR.
                std::memcpy(&c, data + i * sizeof(WCHAR), sizeof c);
                if (c != have[i]) {
                    equal = false;
                    break;
                }
                if (c == 0)
                    break;
            }
            // Data without a NUL must also end where the setting's string ends: four bytes holding
            // "A3" match "A3" but not "A3+". With no data characters, only an empty string
            // matches.
            if (equal && i == chars && have[i] != 0)
                equal = false;
            break;
        }
        default:
            return 1;
    }
    // Comparison 2 means "not equal"; every other value tests for equality.
    if (comparison == 2)
        equal = !equal;
    return equal ? 0 : 1;
}

// Returns 1 if the picture is to be shown, 0 if not and -1 if a setting cannot be read. Link 2
// joins an entry to the next as an alternative, 3 and 4 end a group, and other links require the
// next entry as well. One fulfilled group is enough. With links 2, 1, 3, the entries A, B, C mean
// (A or B) and C. An empty list always shows.
int bmp_EvaluateConditions(const ConditionEntry* conditions, WORD count, int controlId, DWORD capabilities,
                           TVKDEVMODE* devmode, PrinterData* printerData) {
    if (count == 0)
        return 1;
    bool last = false;
    for (WORD i = 0; i < count; ++i) {
        const ConditionEntry& c = conditions[i];
        if (!CheckOptionFuncID(&c, controlId, capabilities)) {
            last = false;
        } else {
            const int tested = CheckCondition(&c, controlId, c.item.op, devmode, printerData);
            if (tested < 0)
                return -1;
            last = tested == 0;
        }
        const BYTE link = c.link;
        if (last) {
            // The whole group has held up to its end, so later groups are not tested and their
            // settings are not read.
            if (link == 3 || link == 4)
                return 1;
            if (link == 2) {
                // Skip the other alternatives of this chain, landing on its last member.
                WORD j = i;
                // If A holds in (A or B) and C, j stops at B, whose link is 1. The loop then goes
                // on with C, and B is never tested.
                while (j < count && conditions[j].link == 2)
                    ++j;
                if (j >= count)
                    return 1;
                if (conditions[j].link == 3 || conditions[j].link == 4)
                    return 1;
                i = j;
            }
            continue;
        }
        // A failed alternative does not decide the group yet; the next member of the chain may
        // still hold.
        if (link == 2)
            continue;
        // Move to the end of the group and go on after it.
        WORD j = i;
        // One required entry failed, so the rest of its group cannot matter. If the entry itself
        // ends the group, j stays at i and the next group follows.
        while (j < count && conditions[j].link != 3 && conditions[j].link != 4)
            ++j;
        if (j < count)
            i = j;
    }
    // Reached when the list runs out without a fulfilled group end. The last entry tested then
    // decides.
    return last ? 1 : 0;
}

// Appends one picture and keeps an empty row behind the last layer. On failure the list, its
// capacity and its count are unchanged, and a bitmap already made is deleted.
int AddDispList(HWND window, HDC /*dc*/, const BYTE* packedDib, DWORD x, DWORD y, uiBmpLayer** list,
                DWORD* capacity, DWORD* count, HPALETTE* palette) {
    HBITMAP bitmap = nullptr;
    if (bmp_CreateDIBitmap(nullptr, window, packedDib, palette, &bitmap) != BMP_OK)
        return BMP_ERR_BITMAP;
    // Room is needed for the new layer and the empty row. With a capacity of 10, nine layers fit;
    // adding the tenth finds 9 + 2 > 10 and grows the list to 15. The allocation is asked for one
    // less than the capacity, here 14.
    if (*count + 2 > *capacity) {
        uiBmpLayer* grown = bmp_AllocLayerList(*capacity + 5 - 1);
        if (grown == nullptr) {
            DeleteObject(bitmap);
            return BMP_ERR_MEMORY;
        }
        std::memcpy(grown, *list, sizeof(uiBmpLayer) * *count);
        // Only the old array is freed. Its bitmap handles now belong to the grown list and must
        // stay valid.
        qdlib_MemFree(*list);
        *list = grown;
        *capacity += 5;
    }
    (*list)[*count] = {bitmap, x, y};
    ++*count;
    (*list)[*count] = {};
    return BMP_OK;
}

// Walks the image conditions and stacks a layer for each one that holds, in record order. *list
// stays null on every failure. If no condition holds, the result is still BMP_OK, with a list to
// which nothing was added.
int bmp_MakeLayerHardware(HWND window, HWND dialog, int controlId, TVKDEVMODE* devmode,
                          PrinterData* printerData, uiBmpLayer** list, HPALETTE* palette) {
    if (list != nullptr)
        *list = nullptr;
    if (window == nullptr || dialog == nullptr || devmode == nullptr || list == nullptr || palette == nullptr)
        return BMP_ERR_ARGUMENT;
    Finfo* ddd = uiGetCFileInfoByHDlg(dialog);
    if (ddd == nullptr)
        return BMP_ERR_FAILURE;
    // The layers are made for the screen, whatever window shows them.
    HDC dc = GetDC(nullptr);
    if (dc == nullptr)
        return BMP_ERR_FAILURE;
    DWORD capacity = 10;
    DWORD count = 0;
    uiBmpLayer* layers = bmp_AllocLayerList(capacity - 1);
    if (layers == nullptr) {
        ReleaseDC(nullptr, dc);
        return BMP_ERR_MEMORY;
    }
    // Read once for all records; CheckOptionFuncID looks at bit 20.
    const DWORD capabilities = ddd_GetPrinterInfo_orderedItem_Indirect(ddd->mainContext, 26, 4, 0);
    int result = BMP_OK;
    // Records are numbered from 1, and a read result of 2 marks the end. The loop also stops after
    // the first record that sets an error.
    for (WORD n = 1; result == BMP_OK; ++n) {
        LPVOID record = nullptr;
        const WORD read = ddd_GetDataByIndexX(DDD_READ_ALL, ddd->mainContext, ddd->baseContext,
                                              DDD_KIND_IMCONDITION, n, &record);
        if (read == 2)
            break;
        if (read != 0 || record == nullptr) {
            result = BMP_ERR_RECORD;
            break;
        }
        const auto* condition = static_cast<const ImCondition*>(record);
        const int shown = bmp_EvaluateConditions(condition->conditions, condition->conditionsCount, controlId,
                                                 capabilities, devmode, printerData);
        // No break here: the record must still reach its ddd_Free below, and the loop condition
        // then ends the walk.
        if (shown < 0) {
            result = BMP_ERR_SETTING;
        } else if (shown == 1) {
            WORD x = 0;
            WORD y = 0;
            LPBYTE image = nullptr;
            const WORD got =
                ddd_GetImageFromImageCondition(ddd->mainContext, ddd->baseContext, record, &x, &y, &image);
            // Only a result of 1 is an error. Any other nonzero result, or a null image, just
            // means that this record adds no layer.
            if (got == 1) {
                result = BMP_ERR_RECORD;
            } else if (got == 0 && image != nullptr) {
                AddDispList(window, dc, image, x, y, &layers, &capacity, &count, palette);
                // The image block is released once AddDispList has made its bitmap. ddd_Free takes
                // the address of an LPVOID, hence the extra variable.
                LPVOID block = image;
                ddd_Free(&block, 0);
            }
        }
        ddd_Free(&record, DDD_KIND_IMCONDITION);
    }
    ReleaseDC(nullptr, dc);
    if (result != BMP_OK) {
        // Layers collected before the error are released here, since the caller gets no list to
        // free.
        bmp_FreeBitmap(layers);
        return result;
    }
    *list = layers;
    return BMP_OK;
}
