// The mixed-size preview's digits, indices and tables.
#include "previews/mixed_sizes.h"

#include <utility>

#include "settings/setting_access.h"

namespace {

// Builds the bitmap layers of the mixed-size picture from eight settings. The settings become
// small digits, the digits are packed into one index per group of tables, and each index picks a
// row that gives a bitmap id and a place. The packing and the tables must agree: a change in a
// digit's radix or order also changes the row order and the unpacking of the size index. The rows
// are collected as slots first, and only then are their bitmaps loaded into the layer list.
struct Pos {
    BYTE x;
    BYTE y;
};

// Rows run by k0, then k2, then k3, so the last four serve mixed sizes.
constexpr MixSlot kLowerPaper[8] = {{7597, 32, 31, 1}, {7598, 40, 19, 1}, {7599, 32, 31, 1},
                                    {7600, 40, 19, 1}, {7601, 32, 31, 1}, {7602, 40, 19, 1},
                                    {7599, 32, 31, 1}, {7600, 40, 19, 1}};
constexpr MixSlot kUpperPaper[8] = {{7599, 27, 26, 1}, {7600, 35, 14, 1}, {7683, 27, 26, 1},
                                    {7684, 35, 14, 1}, {7599, 27, 26, 1}, {7600, 35, 14, 1},
                                    {7685, 27, 14, 1}, {7686, 23, 14, 1}};
// Three rows for each pair of k2 and k3, picked by k7; the first of each three has id 0 and draws
// nothing. With k2 = 0, k3 = 1 and k7 = 2 the row is 5, bitmap 7506.
constexpr MixSlot kStaple[12] = {{0, 0, 0, 1},      {7505, 29, 28, 1}, {7504, 29, 42, 1}, {0, 0, 0, 1},
                                 {7505, 37, 16, 1}, {7506, 51, 16, 1}, {0, 0, 0, 1},      {7505, 30, 29, 1},
                                 {7504, 32, 42, 1}, {0, 0, 0, 1},      {7505, 38, 17, 1}, {7506, 51, 19, 1}};
// Four rows for each pair of k2 and k3, picked by k8, with id 0 where there is no punching.
constexpr MixSlot kPunch[16] = {{0, 0, 0, 1}, {7518, 30, 53, 1}, {7522, 30, 36, 1}, {7520, 30, 36, 1},
                                {0, 0, 0, 1}, {7523, 62, 17, 1}, {7527, 45, 17, 1}, {7525, 45, 17, 1},
                                {0, 0, 0, 1}, {7518, 34, 53, 1}, {7522, 34, 36, 1}, {7520, 34, 36, 1},
                                {0, 0, 0, 1}, {7523, 62, 21, 1}, {7527, 45, 21, 1}, {7525, 45, 21, 1}};

// The parts of a size index: k0, k1, k2, the variant (k4, k5) and k6.
struct SizeKey {
    WORD k0, k1, k2, variant, k6;
};
// Undoes the packing of mix_GetSearchIndex: k6 is in the low two bits, then k5, k4, k2, two bits
// of k1, and k0 on top. Index 144 gives k0 = 1, k2 = 1 and zero for the rest.
SizeKey l_split(WORD index) {
    return {WORD(index >> 7), WORD((index >> 5) & 3), WORD((index >> 4) & 1), WORD((index >> 2) & 3),
            WORD(index & 3)};
}

// The size layers are our design data, fitted to the pictures: the smaller sheet lies at
// the place of its variant; the larger sheet of a class has no lower size of its own
// without mixed sizes, and shows it greyed with them.
constexpr Pos kLowerPlace[2][4] = {{{80, 44}, {75, 57}, {80, 44}, {75, 57}},
                                   {{97, 87}, {92, 75}, {97, 87}, {92, 75}}};

MixSlot rLowerPaper(WORD i) {
    return kLowerPaper[i];
}
MixSlot rUpperPaper(WORD i) {
    return kUpperPaper[i];
}
// Without mixed sizes only the lowest bit of k1 counts, so classes 0 and 2 share bitmaps, as do 1
// and 3. With them each class and sheet has its own block of eight: index 144 gives 7619 + 8 =
// 7627 at 97, 87.
MixSlot rLowerSize(WORD i) {
    const SizeKey s = l_split(i);
    const DWORD turned = s.k6 % 2;
    const Pos p = kLowerPlace[s.k0][s.variant];
    if (s.k0 == 0) {
        if (s.k2 == 1)
            return {0, 0, 0, 1};
        return {7603u + (s.k1 & 1) * 8 + s.variant * 2 + turned, p.x, p.y, 1};
    }
    return {7619u + (s.k1 * 2 + s.k2) * 8 + s.variant * 2 + turned, p.x, p.y, 1};
}
MixSlot rLowerSizeGray(WORD i) {
    const SizeKey s = l_split(i);
    if (s.k0 == 0 || s.k2 == 0)
        return {0, 0, 0, 1};
    const Pos p = kLowerPlace[1][s.variant];
    return {7687u + s.k1 * 4 + s.variant, p.x, p.y, 1};
}
// Here rotation counts only as below 2 or not. For k0 = 1, k1 = 3 and k6 = 2 the id is 7703 + 8 +
// 6 + 1 = 7718, with x at 38.
MixSlot rUpperSize(WORD i) {
    const SizeKey s = l_split(i);
    return {7703u + s.k0 * 8 + s.k1 * 2 + (s.k6 >= 2 ? 1 : 0), BYTE(s.k1 >= 2 ? 38 : 35), 53, 1};
}
MixSlot rZSizeWhite(WORD) {
    return {7719, 52, 39, 1};
}
MixSlot rStaple(WORD i) {
    return kStaple[i];
}
MixSlot rPunch(WORD i) {
    return kPunch[i];
}

// The row functions don't check their index, so each row count here must match its array or the
// range the size index can take; mix_MakeLayerLayout relies on it as the bound.
const MixTable MixLowerPaper{8, rLowerPaper}, MixLowerSize{256, rLowerSize}, MixUpperPaper{8, rUpperPaper},
    MixLowerSizeGray{256, rLowerSizeGray}, MixUpperSize{256, rUpperSize}, MixZSizeWhite{1, rZSizeWhite},
    MixStaple{12, rStaple}, MixPunch{16, rPunch};

bool l_read(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, DWORD* value) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return false;
    *value = DWORD(slot);
    return true;
}

} // namespace

int mix_GetDDMValue(TVKDEVMODE* devmode, PrinterData* printerData, MixValues* values) {
    // The order of the ids must follow the members of MixValues, because the record is filled by
    // position. It is written only after all eight reads succeed.
    static constexpr WORD kIds[8] = {7, 328, 8, 342, 343, 437, 1329, 445};
    DWORD v[8] = {};
    for (int i = 0; i < 8; ++i)
        if (!l_read(kIds[i], devmode, printerData, &v[i]))
            return BMP_ERR_SETTING;
    *values = {WORD(v[0]), WORD(v[1]), WORD(v[2]), BYTE(v[3]), v[4], BYTE(v[5]), v[6], BYTE(v[7])};
    return BMP_OK;
}

int mix_GetSearchKey(const MixValues* v, MixDigits* d) {
    *d = {};
    WORD* k = d->k;
    k[0] = v->mixedSize != 0 ? 1 : 0;
    // k1 is the size class and k2 tells the larger sheet of the class from the smaller one.
    switch (v->paperSize) {
        case 9:
            k[1] = 0, k[2] = 0;
            break;
        case 8:
            k[1] = 0, k[2] = 1;
            break;
        case 13:
            k[1] = 1, k[2] = 0;
            break;
        case 12:
            k[1] = 1, k[2] = 1;
            break;
        case 1:
            k[1] = 2, k[2] = 0;
            break;
        case 3:
            k[1] = 2, k[2] = 1;
            break;
        case 258:
        case 283:
            k[1] = 3, k[2] = 0;
            break;
        case 257:
        case 282:
            k[1] = 3, k[2] = 1;
            break;
        default:
            // An unlisted size drops the size layers, yet k2 = 1 still lets the paper, staple and
            // punch rows be chosen.
            k[1] = MIX_NONE, k[2] = 1;
            break;
    }
    const bool portrait = v->orientation == 1;
    // The two sheets swap the roles of k4 and k5: the smaller one takes k4 from the orientation
    // and k5 from value328, the larger one the reverse. k3 also flips, so portrait is 0 for the
    // smaller sheet and 1 for the larger. Any orientation other than 1 counts as not portrait.
    if (k[2] == 0) {
        k[3] = k[4] = portrait ? 0 : 1;
        k[5] = v->value328 == 1 ? 0 : 1;
    } else {
        k[3] = portrait ? 1 : 0;
        k[5] = portrait ? 0 : 1;
        k[4] = v->value328 == 1 ? 0 : 1;
    }
    k[6] = v->rotation >= 1 && v->rotation <= 3 ? v->rotation : 0;
    k[7] = v->stapleKind == 1 ? 1 : (v->stapleKind == 2 ? 2 : 0);
    // The digit does not follow the setting's value: punchHoles 0, 2 and 1 become 1, 2 and 3, in
    // the order of the rows in kPunch.
    if (v->punchFlag == 0)
        k[8] = 0;
    else
        k[8] = v->punchHoles == 0 ? 1 : (v->punchHoles == 2 ? 2 : (v->punchHoles == 1 ? 3 : 0));
    return BMP_OK;
}

int mix_GetSearchIndex(const MixDigits* d, MixIndices* x) {
    const WORD* k = d->k;
    x->paper = WORD((k[0] * 2 + k[2]) * 2 + k[3]);
    // MIX_NONE is tested before the arithmetic, since packing it as a digit would give a
    // meaningless index.
    x->size = k[1] == MIX_NONE ? WORD(MIX_NONE)
                               : WORD(((((k[0] * 4 + k[1]) * 2 + k[2]) * 2 + k[4]) * 2 + k[5]) * 4 + k[6]);
    x->white = k[0] == 1 && k[2] == 1 && k[5] == 1 ? 0 : WORD(MIX_NONE);
    x->staple = WORD((k[2] * 2 + k[3]) * 3 + k[7]);
    x->punch = WORD((k[2] * 2 + k[3]) * 4 + k[8]);
    return BMP_OK;
}

int mix_MakeLayerLayout(WORD index, const MixTable* table, MixSlot* slots, WORD* count) {
    if (table == nullptr || slots == nullptr || count == nullptr)
        return BMP_ERR_ARGUMENT;
    // An index without a row, or a full slot array, is skipped and still returns BMP_OK, so one
    // absent element does not stop the others.
    if (index == MIX_NONE || index >= table->rows || *count >= MIX_SLOTS)
        return BMP_OK;
    // A row with id 0 takes a slot too; it is passed over when the bitmaps are loaded.
    slots[(*count)++] = table->row(index);
    return BMP_OK;
}

int mix_MakeLayerLayoutMix(const MixIndices* x, MixSlot* slots, WORD* count) {
    if (x == nullptr || slots == nullptr || count == nullptr)
        return BMP_ERR_ARGUMENT;
    // Slots, and later the layers, keep this order. The size index serves three tables, each of
    // which decides by itself whether it has a bitmap for it.
    const std::pair<WORD, const MixTable*> steps[MIX_SLOTS] = {
        {x->paper, &MixLowerPaper},   {x->size, &MixLowerSize}, {x->paper, &MixUpperPaper},
        {x->size, &MixLowerSizeGray}, {x->size, &MixUpperSize}, {x->white, &MixZSizeWhite},
        {x->staple, &MixStaple},      {x->punch, &MixPunch}};
    for (const auto& [index, table] : steps)
        mix_MakeLayerLayout(index, table, slots, count);
    return BMP_OK;
}

int mix_GetLayoutOption(TVKDEVMODE* devmode, PrinterData* printerData, MixIndices* indices) {
    MixValues values{};
    if (mix_GetDDMValue(devmode, printerData, &values) != BMP_OK)
        return BMP_ERR_SETTING;
    MixDigits digits{};
    mix_GetSearchKey(&values, &digits);
    return mix_GetSearchIndex(&digits, indices);
}

int bmp_MakeLayerMixsizeLayout(HINSTANCE module, HWND window, int /*controlId*/, TVKDEVMODE* devmode,
                               PrinterData* printerData, uiBmpLayer** list, HPALETTE* palette) {
    // Cleared before the other arguments are checked, so an early return never leaves an old
    // pointer in the caller's list.
    if (list != nullptr)
        *list = nullptr;
    if (module == nullptr || window == nullptr || devmode == nullptr || list == nullptr || palette == nullptr)
        return BMP_ERR_ARGUMENT;
    MixSlot slots[MIX_SLOTS] = {};
    WORD count = 0;
    MixIndices indices{};
    if (mix_GetLayoutOption(devmode, printerData, &indices) != BMP_OK)
        return BMP_ERR_SETTING;
    mix_MakeLayerLayoutMix(&indices, slots, &count);
    uiBmpLayer* layers = bmp_AllocLayerList(count);
    if (layers == nullptr)
        return BMP_ERR_MEMORY;
    int result = BMP_OK;
    DWORD loaded = 0;
    for (WORD i = 0; i < count; ++i) {
        if (slots[i].bitmapId == 0)
            continue;
        HBITMAP bitmap = nullptr;
        // A bitmap that fails to load does not end the loop: the rest are still tried and the
        // error is kept for the return value.
        if (bmp_LoadBitmap(module, window, slots[i].bitmapId, palette, &bitmap) != BMP_OK) {
            result = BMP_ERR_BITMAP;
            continue;
        }
        // A separate counter keeps the filled layers together at the front when slots are skipped.
        layers[loaded++] = {bitmap, slots[i].x, slots[i].y};
    }
    // With no layer at all the list is freed and *list stays null. If at least one loaded, the
    // caller receives the list even when the result is BMP_ERR_BITMAP, and so must not take that
    // code to mean there is nothing to free.
    if (loaded == 0) {
        bmp_FreeBitmap(layers);
        return result != BMP_OK ? result : BMP_ERR_FAILURE;
    }
    *list = layers;
    return result;
}
