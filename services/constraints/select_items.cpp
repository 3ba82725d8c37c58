// Selection-item lists and the constraint walk over all settings.
#include "constraints/select_items.h"

#include <cstring>
#include <vector>

#include "common/resource_service.h"
#include "constraints/constraints.h"
#include "input_bins.h"
#include "printer_data/stamps.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "settings/default_settings.h"
#include "settings/typed_values.h"

namespace {

// Characters of a name a list function hands over, and of a header name from a string.
constexpr int kItemNameChars = 256;
constexpr int kHeaderNameChars = 128;
// The stamp list's first item: no stamp.
constexpr UINT kNoStampString = 426;
// l_listFunc picks the list maker by these ids, and both face name ids share one. kStampName also
// decides in cdmCreateEnumItemData whether any names are fetched.
constexpr WORD kCopies = 12, kStampName = 298, kFaceName = 305, kFaceName2 = 358;
constexpr DWORD kTrayCustomPaper = 275;
constexpr DWORD kMaxUserPaperNames = 20;

// A copy of a (possibly unaligned) wide string in a block of its own; NULL for NULL.
LPWSTR l_copy(LPCWSTR text) {
    if (text == nullptr)
        return nullptr;
    const size_t chars = qdlib_UnalignedWideLength(text) + 1;
    auto* copy = static_cast<LPWSTR>(qdlib_MemAlloc(chars * sizeof(WCHAR)));
    // NULL comes back both for NULL text and for a failed allocation, so callers that must tell
    // the two apart also test the source pointer.
    if (copy != nullptr)
        std::memcpy(copy, text, chars * sizeof(WCHAR));
    return copy;
}

// What a list function gets: mode 4 fills the header (method, count, name string id or
// -1); mode 8 fills item n's display name, value and type.
struct ListContext {
    Finfo* handle;
    DWORD callerCount;
    LPCWSTR* callerList;
    // Set only while cdmCreateSelectItemInfo builds a list. The constraint walk leaves it null,
    // and the stamp header then counts one item.
    const CdmEnumItemData* enumData;
    HINSTANCE module;
    // Header.
    WORD method;
    DWORD count;
    int nameId;
    // Item.
    DWORD item;
    WCHAR name[kItemNameChars];
    // The number itself, or for DDM_TYPE_STRING a pointer to the text. That pointer may lead into
    // name above, so it holds only until the next item is made.
    DDMSLOT value;
    WORD type;
};

// Longer text is cut to fit: of 300 characters the first 255 are kept, followed by the terminator.
// NULL gives an empty name.
void l_setName(ListContext* c, LPCWSTR text) {
    c->name[0] = 0;
    if (text == nullptr)
        return;
    const size_t n = std::min<size_t>(qdlib_UnalignedWideLength(text), kItemNameChars - 1);
    std::memcpy(c->name, text, n * sizeof(WCHAR));
    c->name[n] = 0;
}

// The n-th name of a multi-string, or NULL.
LPCWSTR l_nthName(LPCWSTR names, DWORD n) {
    if (names == nullptr)
        return nullptr;
    // An empty name ends the multi-string. With "A\0B\0\0" and n = 1, the first pass steps over
    // "A" and its terminator, the second returns "B"; n = 2 meets the empty name and gives NULL.
    for (DWORD i = 0; *names != 0; ++i) {
        if (i == n)
            return names;
        names += qdlib_WideLength(names) + 1;
    }
    return nullptr;
}

// Describes a typed-in number instead of a choice. Items 0, 1 and 2 hold 1, the result of
// cdddGetMaxCopies and 1, all without a name; the header names no resource, so l_header takes the
// label from the description.
BOOL l_copiesList(WORD mode, ListContext* c) {
    if (mode == CDM_LOCAL_LIST_HEADER) {
        c->method = CDM_SELECT_METHOD_INPUT;
        c->count = 3;
        c->nameId = -1;
        return 1;
    }
    if (c->item > 2)
        return 0;
    c->type = DDM_TYPE_SHORT;
    c->value = c->item == 1 ? cdddGetMaxCopies(c->handle) : 1;
    c->name[0] = 0;
    return 1;
}

// The no-stamp item shifts the list by one. Three stamps give a count of 4, and item 3 reads the
// multi-string at index 2.
BOOL l_stampList(WORD mode, ListContext* c) {
    const DWORD stamps = c->enumData != nullptr ? c->enumData->count : 0;
    if (mode == CDM_LOCAL_LIST_HEADER) {
        c->method = 2;
        c->count = stamps + 1;
        c->nameId = -1;
        return 1;
    }
    c->type = DDM_TYPE_STRING;
    if (c->item == 0) {
        c->name[0] = 0;
        qdlib_LoadString(c->module, kNoStampString, c->name, kItemNameChars);
        c->value = reinterpret_cast<DDMSLOT>(u"");
        return 1;
    }
    LPCWSTR name = l_nthName(c->enumData != nullptr ? c->enumData->names : nullptr, c->item - 1);
    // Fewer names than the header promised fails this item, and with it the whole list under
    // construction.
    if (name == nullptr)
        return 0;
    l_setName(c, name);
    // Points into the context, where the next item overwrites it. This works because l_fillItem
    // copies the text before it asks for another item.
    c->value = reinterpret_cast<DDMSLOT>(c->name);
    return 1;
}

// The font names come from the caller, and so does the count. A nonzero count with a null array
// passes the header step but fails at item 0, so no list is built.
BOOL l_faceList(WORD mode, ListContext* c) {
    if (mode == CDM_LOCAL_LIST_HEADER) {
        c->method = 2;
        c->count = c->callerCount;
        c->nameId = -1;
        return 1;
    }
    if (c->callerList == nullptr || c->item >= c->callerCount)
        return 0;
    c->type = DDM_TYPE_STRING;
    l_setName(c, c->callerList[c->item]);
    c->value = reinterpret_cast<DDMSLOT>(c->name);
    return 1;
}

// Both modes share one signature: 1 means the context fields were filled, 0 that there is no such
// item. Count and items have to agree, since l_fillItem is called for each index below the count.
typedef BOOL (*ListFunc)(WORD mode, ListContext* c);

// The settings whose lists this library makes itself.
ListFunc l_listFunc(WORD settingId) {
    switch (settingId) {
        case kCopies:
            return l_copiesList;
        case kStampName:
            return l_stampList;
        case kFaceName:
        case kFaceName2:
            return l_faceList;
        default:
            return nullptr;
    }
}

// Lists in which an item may stand for a user-defined paper. cdmCreateSelectItemInfo replaces the
// names of such items after filling, provided the values are not strings.
bool l_isPaperList(WORD id) {
    return id == 8 || id == 262 || id == 1824 || (id >= 6145 && id <= 6154);
}

// Method, count and name of the setting: 1, 0 when it has none.
BOOL l_header(Finfo* handle, WORD id, ListContext* c, LPWSTR* name) {
    *name = nullptr;
    if (cdmSerchDmDataFuncTbl(id) == nullptr)
        return 0;
    if (ListFunc f = l_listFunc(id)) {
        if (f(CDM_LOCAL_LIST_HEADER, c) != 1)
            return 0;
        // A name resource that yields no text leaves the name NULL, yet the header still counts as
        // found.
        if (c->nameId != -1) {
            WCHAR text[kHeaderNameChars + 1] = {};
            if (qdlib_LoadString(c->module, UINT(c->nameId), text, kHeaderNameChars + 1) > 0)
                *name = l_copy(text);
            return 1;
        }
        // A list function that names no resource keeps the setting's own name from the
        // description, so that its label reads as every other one does.
        WORD method = 0, count = 0, error = 0;
        LPWSTR descriptionName = nullptr;
        LPVOID record = nullptr;
        // Only the name is taken here. Method and count go to locals and are dropped, because
        // those set by the list function must stay in force.
        if (cdddGetSelectItemInfo(handle, id, &method, &count, &descriptionName, &record, &error))
            *name = l_copy(descriptionName);
        if (record != nullptr)
            cdddSelectItemInfoFree(record);
        return 1;
    }
    WORD method = 0, count = 0, error = 0;
    LPWSTR descriptionName = nullptr;
    LPVOID record = nullptr;
    if (!cdddGetSelectItemInfo(handle, id, &method, &count, &descriptionName, &record, &error))
        return 0;
    c->method = method;
    c->count = count;
    *name = l_copy(descriptionName);
    // A description without a name is acceptable, but a name that could not be copied is a
    // failure. The copy is made before the record that supplied the name is released.
    const bool copied = descriptionName == nullptr || *name != nullptr;
    cdddSelectItemInfoFree(record);
    return copied ? 1 : 0;
}

// Fills item n from the list function or from the description.
BOOL l_fillItem(HANDLE, Finfo* handle, HINSTANCE module, CdmSelectItemInfo* info, ListContext* c, DWORD n) {
    CdmSelectItem& item = info->items[n];
    LPCVOID value = nullptr;
    LPCWSTR name = nullptr;
    WORD type = 0;
    IconRawData* icon = nullptr;
    GUIData* gui = nullptr;
    if (ListFunc f = l_listFunc(info->settingId)) {
        c->item = n;
        c->value = 0;
        c->type = 0;
        if (f(CDM_LOCAL_LIST_ITEM, c) == 0)
            return FALSE;
        type = c->type;
        // A numeric item with an empty name is stored with a NULL name, as happens for the copies
        // list. A string item keeps even an empty name.
        name = c->name[0] != 0 || type == DDM_TYPE_STRING ? c->name : nullptr;
        // For strings the slot already holds the text's address; for numbers the address of the
        // slot is passed, since cdmSetData below reads through a pointer.
        value = type == DDM_TYPE_STRING ? reinterpret_cast<LPCVOID>(c->value) : &c->value;
    } else {
        WORD error = 0;
        LPVOID v = nullptr;
        LPWSTR nm = nullptr;
        // Description items are numbered from 1, list items from 0. The second call may fail after
        // the first has filled gui, so the failure branch releases it too.
        if (!cdddGetSelectItemData(handle, info->settingId, WORD(n + 1), &gui, &error) ||
            !cdddGetSelectItemForDataTbl(gui, &v, &nm, &type, &icon)) {
            cdddSelectItemDataFree(&gui);
            return FALSE;
        }
        value = v;
        name = nm;
    }
    // The third item of a range keeps its name and type but gets no value; its slot stays zero
    // from the clearing done when the array was allocated.
    if (info->method == CDM_SELECT_METHOD_INPUT_RANGE && n == 2)
        value = nullptr;
    BOOL ok = TRUE;
    item.name = l_copy(name);
    if (name != nullptr && item.name == nullptr)
        ok = FALSE;
    // Stored before the value is copied, so that cleanup after a failed item knows whether the
    // slots hold strings. Each item overwrites it, so one list must keep to one type.
    info->valueType = type;
    if (ok && value != nullptr) {
        if (type == DDM_TYPE_STRING) {
            // The item owns its string, as the source belongs to the context or to gui and does
            // not outlast this call.
            item.value = reinterpret_cast<DDMSLOT>(l_copy(static_cast<LPCWSTR>(value)));
            ok = item.value != 0;
        } else {
            cdmSetData(type, &item.value, value);
        }
    }
    if (ok && icon != nullptr && icon->picture != nullptr)
        ok = cdmCreateSelectItemIcon(module, icon->picture, &item.icon, &item.palette);
    // Released last, because name, value and picture were obtained through it and are still read
    // above.
    cdddSelectItemDataFree(&gui);
    return ok;
}

} // namespace

// ---- Building and freeing ---------------------------------------------------------------

CdmSelectItemInfo* cdmCreateSelectItemInfo(HANDLE hPrinter, Finfo* handle, WORD settingId, HINSTANCE hModule,
                                           DWORD callerCount, LPCWSTR* callerList, TVKDEVMODE* devmode,
                                           PrinterData* printerData, const CdmPaperUnit* unit) {
    if (cdmSerchDmDataFuncTbl(settingId) == nullptr)
        return nullptr;
    auto* info = static_cast<CdmSelectItemInfo*>(qdlib_MemAlloc(sizeof(CdmSelectItemInfo)));
    if (info == nullptr)
        return nullptr;
    // Clearing the record lets cdmSelectInfoFree take it at any stage of a failed build.
    std::memset(info, 0, sizeof *info);
    info->settingId = settingId;
    CdmEnumItemData enumData{};
    cdmCreateEnumItemData(hPrinter, settingId, &enumData, handle);
    auto* c = new ListContext{};
    c->handle = handle;
    c->callerCount = callerCount;
    c->callerList = callerList;
    c->enumData = &enumData;
    c->module = hModule;
    // The context borrows enumData, which lives on this stack frame, so the stamp names must
    // remain until all items are filled and are destroyed only after that.
    BOOL ok = l_header(handle, settingId, c, &info->funcName);
    if (ok) {
        info->method = c->method;
        info->count = c->count;
    }
    // A count of 0 or -1 yields a valid record without an array; the count is kept for
    // cdmGetSelectItemNum.
    if (ok && info->count != 0 && info->count != DWORD(-1)) {
        info->items = static_cast<CdmSelectItem*>(qdlib_MemAlloc(info->count * sizeof(CdmSelectItem)));
        if (info->items == nullptr) {
            ok = FALSE;
        } else {
            // After a failure at item n the later items are still zero, so the free loop can run
            // over the full count.
            std::memset(info->items, 0, info->count * sizeof(CdmSelectItem));
            for (DWORD n = 0; ok && n < info->count; ++n)
                ok = l_fillItem(hPrinter, handle, hModule, info, c, n);
        }
    }
    // Runs after the fill because both edits look items up by their stored values. The second is
    // skipped if the first fails.
    if (ok && l_isPaperList(settingId) && info->valueType != DDM_TYPE_STRING)
        ok = cdmEditPaperSelectData(hModule, info->valueType, info, devmode, printerData, unit) &&
             local_EditPaperSelectData(hModule, info->valueType, info, devmode, printerData, unit);
    delete c;
    cdmDestroyEnumItemData(&enumData);
    if (!ok) {
        cdmSelectInfoFree(info);
        return nullptr;
    }
    return info;
}

// Takes finished and half-built records alike. A null item array skips the loop, which matters
// when the count is -1 or the array could not be allocated.
BOOL cdmSelectInfoFree(CdmSelectItemInfo* info) {
    if (info == nullptr)
        return TRUE;
    qdlib_MemFree(info->funcName);
    if (info->items != nullptr) {
        for (DWORD n = 0; n < info->count; ++n) {
            CdmSelectItem& item = info->items[n];
            qdlib_MemFree(item.name);
            if (item.icon != nullptr)
                DestroyIcon(item.icon);
            // Only string lists have heap pointers in their value slots; in others the slot is a
            // plain number and must not be passed to the free routine. The method is consulted
            // here as well, so it should still be the one the list was built with.
            if (info->valueType == DDM_TYPE_STRING && info->method != CDM_SELECT_METHOD_INPUT_RANGE)
                qdlib_MemFree(reinterpret_cast<LPVOID>(item.value));
        }
        qdlib_MemFree(info->items);
    }
    qdlib_MemFree(info);
    return TRUE;
}

// ---- Readers ------------------------------------------------------------------------------

LPWSTR cdmGetSelectFuncName(const CdmSelectItemInfo* info) {
    return info != nullptr ? info->funcName : nullptr;
}

CdmSelectItem* cdmGetSelectItem(const CdmSelectItemInfo* info) {
    return info != nullptr ? info->items : nullptr;
}

// -1 stands for a missing record, and also for a record whose stored count is DWORD(-1).
int cdmGetSelectItemNum(const CdmSelectItemInfo* info) {
    return info != nullptr ? int(info->count) : -1;
}

// The bounds check that the single-item readers below rely on. They turn its NULL into a NULL
// name, icon or palette, and the pointers they return still belong to the list.
CdmSelectItem* cdmGetSelectItemData(const CdmSelectItemInfo* info, int n) {
    if (info == nullptr || info->items == nullptr || n < 0 || DWORD(n) >= info->count)
        return nullptr;
    return &info->items[n];
}

LPWSTR cdmGetSelectItemName(const CdmSelectItemInfo* info, int n) {
    const CdmSelectItem* item = cdmGetSelectItemData(info, n);
    return item != nullptr ? item->name : nullptr;
}

CdmSelectItem* cdmGetSelectItemDevData(const CdmSelectItemInfo* info, int n) {
    return cdmGetSelectItemData(info, n);
}

HICON cdmGetIconHandle(const CdmSelectItemInfo* info, int n) {
    const CdmSelectItem* item = cdmGetSelectItemData(info, n);
    return item != nullptr ? item->icon : nullptr;
}

HPALETTE cdmGetPaletteHandle(const CdmSelectItemInfo* info, int n) {
    const CdmSelectItem* item = cdmGetSelectItemData(info, n);
    return item != nullptr ? item->palette : nullptr;
}

// Compares only as many characters as the given name has, so an item matches when it begins with
// that name, and the first such item wins. Searching "A4" also accepts "A4 Wide" if it comes
// earlier.
CdmSelectItem* cdmGetSelectItemDevDataByItemName(const CdmSelectItemInfo* info, LPCWSTR name) {
    if (info == nullptr || info->items == nullptr || name == nullptr)
        return nullptr;
    const size_t chars = qdlib_WideLength(name);
    for (DWORD n = 0; n < info->count; ++n) {
        LPCWSTR itemName = info->items[n].name;
        if (itemName != nullptr && qdlib_WideLength(itemName) >= chars &&
            std::memcmp(itemName, name, chars * sizeof(WCHAR)) == 0)
            return &info->items[n];
    }
    return nullptr;
}

WORD cdmGetSelMethod(const CdmSelectItemInfo* info) {
    return info != nullptr ? info->method : 0;
}

BOOL cdmSetSelMethod(CdmSelectItemInfo* info, WORD method) {
    if (info != nullptr)
        info->method = method;
    return TRUE;
}

// ---- Enumeration data ---------------------------------------------------------------------

BOOL cdmCreateEnumItemData(HANDLE hPrinter, WORD settingId, CdmEnumItemData* data, Finfo* handle) {
    // Each path returns TRUE. A failure shows only as count 0 and null names, which leaves the
    // stamp list with its no-stamp item.
    if (data == nullptr)
        return TRUE;
    data->count = 0;
    data->names = nullptr;
    if (settingId != kStampName)
        return TRUE;
    DWORD count = 0, size = 0;
    // The first call, without a buffer, asks for the size; the second fills a block of that size.
    qdStamp_GetStampList(hPrinter, nullptr, &count, &size, handle);
    if (size == 0)
        return TRUE;
    // Two extra zeroed characters guarantee the empty name at which l_nthName stops.
    auto* names = static_cast<LPWSTR>(qdlib_MemAlloc(size + 2 * sizeof(WCHAR)));
    if (names == nullptr)
        return TRUE;
    std::memset(names, 0, size + 2 * sizeof(WCHAR));
    if (qdStamp_GetStampList(hPrinter, names, &count, &size, handle) != 1) {
        qdlib_MemFree(names);
        return TRUE;
    }
    data->count = WORD(count);
    data->names = names;
    return TRUE;
}

BOOL cdmDestroyEnumItemData(CdmEnumItemData* data) {
    if (data != nullptr) {
        qdlib_MemFree(data->names);
        // Resetting the fields makes a second destroy see no names.
        data->names = nullptr;
        data->count = 0;
    }
    return TRUE;
}

// ---- Icons ----------------------------------------------------------------------------------

WORD cdmDIBNumColors(const BITMAPINFOHEADER* header) {
    if (header == nullptr)
        return 0;
    WORD bits = 0;
    if (header->biSize == 12) {
        // A core header: size, width, height, planes, bit count (16-bit fields).
        std::memcpy(&bits, reinterpret_cast<const BYTE*>(header) + 10, sizeof bits);
    } else {
        // An explicit colour count takes precedence over the one implied by the bit depth. An
        // 8-bit picture with biClrUsed = 16 has 16 table entries, not 256.
        if (header->biClrUsed != 0)
            return WORD(header->biClrUsed);
        bits = header->biBitCount;
    }
    switch (bits) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        // Other depths, such as 24 or 32 bits, have no table implied, so the pixels follow the
        // header directly.
        default:
            return 0;
    }
}

HPALETTE cdmDIBCreatePalette(const BITMAPINFOHEADER* header) {
    const WORD colours = cdmDIBNumColors(header);
    if (colours == 0)
        return nullptr;
    // LOGPALETTE already contains one entry, so the block has room for one more than is used.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + colours * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(block.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = colours;
    // The table starts where the header's own size says, which also covers headers longer than
    // BITMAPINFOHEADER.
    const BYTE* quads = reinterpret_cast<const BYTE*>(header) + header->biSize;
    for (WORD i = 0; i < colours; ++i) {
        RGBQUAD q;
        std::memcpy(&q, quads + 4 * i, sizeof q);
        // RGBQUAD stores blue first and PALETTEENTRY red first, so the channels are moved one by
        // one.
        palette->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
    }
    return CreatePalette(palette);
}

// The picture holds header, colour table, colour rows and 1-bit mask rows in sequence. On success
// the caller receives the icon and, for 256-colour pictures, a palette; once the arguments are
// accepted, a failure leaves both outputs null.
BOOL cdmCreateSelectItemIcon(HINSTANCE hModule, LPBYTE picture, HICON* icon, HPALETTE* palette) {
    if (picture == nullptr || icon == nullptr || palette == nullptr)
        return FALSE;
    *icon = nullptr;
    *palette = nullptr;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(picture);
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight <= 1)
        return FALSE;
    // The stored height covers colour rows plus mask rows: 64 means a 32-row icon. The change is
    // made in the caller's buffer, so passing the same buffer again would halve it once more.
    header->biHeight /= 2;
    const WORD colours = cdmDIBNumColors(header);
    HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    if (dc == nullptr)
        return FALSE;
    HPALETTE oldPalette = nullptr;
    BOOL ok = TRUE;
    if (header->biClrUsed == 256 || (header->biBitCount == 8 && header->biClrUsed == 0)) {
        *palette = cdmDIBCreatePalette(header);
        oldPalette = *palette != nullptr ? SelectPalette(dc, *palette, FALSE) : nullptr;
        // For a 256-colour picture a palette that cannot be made, selected or realized ends the
        // attempt; ok then prevents the bitmap from being created.
        ok = oldPalette != nullptr && RealizePalette(dc) != GDI_ERROR;
    }
    const auto* info = reinterpret_cast<const BITMAPINFO*>(picture);
    const BYTE* colourBits = picture + header->biSize + 4u * colours;
    const LONG width = header->biWidth, height = header->biHeight;
    HBITMAP bitmap = ok ? CreateDIBitmap(dc, header, 0, nullptr, info, DIB_RGB_COLORS) : nullptr;
    if (bitmap != nullptr && SetDIBits(dc, bitmap, 0, UINT(height), colourBits, info, DIB_RGB_COLORS) != 0) {
        // The display's bitmaps have 32 bits per pixel: rows of width * 4 bytes.
        const LONG colourBytes = width * 4 * height;
        std::vector<BYTE> xorBits(static_cast<size_t>(colourBytes));
        // DIB rows are padded to 4 bytes, while the mask given to CreateIcon has rows padded to 2.
        // For width 48 at 4 bits a colour row takes 24 bytes, a stored mask row 8 and an icon mask
        // row 6, so rows are copied singly and lose their padding.
        const size_t colourStride = (size_t(width) * header->biBitCount + 31) / 32 * 4;
        const BYTE* maskBits = colourBits + colourStride * size_t(height);
        const size_t maskStride = (size_t(width) + 31) / 32 * 4;
        const size_t iconMaskStride = (size_t(width) + 15) / 16 * 2;
        std::vector<BYTE> andBits(iconMaskStride * size_t(height));
        // The picture is bottom-up: its last mask row is the icon's top row.
        for (LONG y = 0; y < height; ++y)
            std::memcpy(andBits.data() + size_t(y) * iconMaskStride,
                        maskBits + size_t(height - 1 - y) * maskStride, iconMaskStride);
        // A display bitmap of another depth returns a different number of bytes, for instance half
        // at 16 bits, and then no icon is made.
        if (GetBitmapBits(bitmap, colourBytes, xorBits.data()) == colourBytes)
            *icon = CreateIcon(hModule, int(width), int(height), 1, 32, andBits.data(), xorBits.data());
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    // The old palette goes back before the DC is deleted, and before the failure branch deletes
    // the new one, which must not be selected at that time.
    if (oldPalette != nullptr)
        SelectPalette(dc, oldPalette, FALSE);
    DeleteDC(dc);
    if (*icon == nullptr) {
        if (*palette != nullptr)
            DeleteObject(*palette);
        *palette = nullptr;
        return FALSE;
    }
    return TRUE;
}

// ---- User papers ----------------------------------------------------------------------------

BOOL cdmEditPaperSelectData(HINSTANCE hModule, WORD valueType, CdmSelectItemInfo* info, TVKDEVMODE* devmode,
                            PrinterData* printerData, const CdmPaperUnit* unit) {
    if (info == nullptr)
        return FALSE;
    DWORD named = 0;
    // Stops after kMaxUserPaperNames replacements, not after that many items; items that are no
    // user paper do not count.
    for (DWORD n = 0; n < info->count && named < kMaxUserPaperNames; ++n) {
        CdmSelectItem& item = info->items[n];
        CdmDefinePaper slot{};
        WCHAR defaultName[CDM_USER_PAPER_NAME_CHARS] = {};
        if (!cdmSearchDefineInfo(devmode, printerData, &item.value, valueType, &slot, defaultName))
            continue;
        LPWSTR name = cdmGetDefinePaperName(hModule, devmode, printerData, &slot, unit);
        if (name == nullptr)
            return FALSE;
        // The old name is freed only once the new one exists, so on failure the item still has a
        // name that cdmSelectInfoFree can release.
        qdlib_MemFree(item.name);
        item.name = name;
        ++named;
    }
    return TRUE;
}

BOOL local_EditPaperSelectData(HINSTANCE hModule, WORD valueType, CdmSelectItemInfo* info,
                               TVKDEVMODE* devmode, PrinterData* printerData, const CdmPaperUnit* unit) {
    if (info == nullptr)
        return FALSE;
    // Renames only the first item with the custom paper value, from the width and length set for
    // that tray. If there is no such item, or the setting has no dimension ids, the list is left
    // as it is and counts as done.
    for (DWORD n = 0; n < info->count; ++n) {
        CdmSelectItem& item = info->items[n];
        if (cdmDmConvertDWORD(valueType, &item.value) != kTrayCustomPaper)
            continue;
        WORD widthId = 0, lengthId = 0;
        if (!ioBinLib_GetDimIdByConfigTray(info->settingId, &widthId, &lengthId))
            return TRUE;
        DWORD width = 0, length = 0;
        if (!ddm_GetNumber(widthId, devmode, printerData, &width) ||
            !ddm_GetNumber(lengthId, devmode, printerData, &length))
            return FALSE;
        CdmDefinePaper slot{};
        slot.width = WORD(width);
        slot.length = WORD(length);
        LPWSTR name = cdmGetDefinePaperName(hModule, devmode, printerData, &slot, unit);
        if (name == nullptr)
            return FALSE;
        qdlib_MemFree(item.name);
        item.name = name;
        return TRUE;
    }
    return TRUE;
}

// ---- Skip array ------------------------------------------------------------------------------

CdmSkipEntry* cdmNewSkipArray() {
    auto* array = static_cast<CdmSkipEntry*>(qdlib_MemAlloc(CDM_SKIP_ENTRIES * sizeof(CdmSkipEntry)));
    if (array != nullptr)
        std::memset(array, 0, CDM_SKIP_ENTRIES * sizeof(CdmSkipEntry));
    return array;
}

void cdmFreeSkipArray(CdmSkipEntry* array) {
    qdlib_MemFree(array);
}

// Only the marks are cleared. The ids stay, so a setting added during one walk is still skipped in
// the next.
void cdmInitSkipFlag(CdmSkipEntry* array) {
    if (array == nullptr)
        return;
    for (int i = 0; i < CDM_SKIP_ENTRIES; ++i)
        array[i].met = 0;
}

int cdmSkipAddID(CdmSkipEntry* array, WORD id, DWORD flag) {
    if (array == nullptr)
        return 0;
    for (int i = 0; i < CDM_SKIP_ENTRIES; ++i) {
        // Id 0 marks a free slot. A full array gives 0, which the constraint walk treats as an
        // error.
        if (array[i].id != 0)
            continue;
        array[i].id = id;
        array[i].met = flag;
        return 1;
    }
    return 0;
}

int cdmFindSkipDataByDdmID(CdmSkipEntry* array, WORD id, DWORD flag) {
    if (array == nullptr)
        return 0;
    for (int i = 0; i < CDM_SKIP_ENTRIES; ++i) {
        // Id 0 is refused because it would match the first free slot. A nonzero flag marks the
        // entry as met, while 0 only asks whether it is present.
        if (array[i].id != id || id == 0)
            continue;
        if (flag != 0)
            array[i].met = flag;
        return 1;
    }
    return 0;
}

// ---- Constraint walk ---------------------------------------------------------------------------

int cdmAllDataConstUpdate(HINSTANCE hModule, HANDLE hPrinter, Finfo* handle, TVKDEVMODE* devmode,
                          PrinterData* printerData, LPWORD* changedIds, HWND, CdmSkipEntry* skip,
                          LPWORD lastId) {
    // Each call walks the tables from the start and stops at the first constrained setting that is
    // not skipped. The result is 1 when none is left, 2 when one was found, and -1 on failure.
    cdmInitSkipFlag(skip);
    ConstData* data = const_AllocConstData();
    if (data == nullptr)
        return -1;
    auto* c = new ListContext{};
    c->handle = handle;
    c->module = hModule;
    int result = 1;
    for (WORD kind = 0; kind < CDM_LIST_END && result == 1; ++kind) {
        const CdmDmDataFuncEntry* list = nullptr;
        WORD count = 0, area = 0;
        if (!local_GetCdmDmDataFuncTbl(kind, &list, &count, &area))
            continue;
        for (WORD e = 0; e < count && result == 1; ++e) {
            const WORD id = list[e].id;
            LPWSTR name = nullptr;
            c->method = 0;
            if (!l_header(handle, id, c, &name))
                continue;
            qdlib_MemFree(name);
            WORD type = 0;
            DWORD size = DDM_SIZE_OF_TYPE;
            DDMSLOT value = 0;
            // An unreadable value or a method of 0 ends the whole walk, whereas a setting without
            // a header is merely passed over.
            if (ddm_GetValue(id, devmode, printerData, &type, &size, &value) != DDM_OK || c->method == 0) {
                result = -1;
                break;
            }
            // Typed-in numbers are not put to the constraint check.
            if (c->method == CDM_SELECT_METHOD_INPUT || c->method == CDM_SELECT_METHOD_INPUT_RANGE)
                continue;
            LPWORD changed = nullptr;
            if (const_UpdateConstDataX(1, hPrinter, handle, devmode, printerData, nullptr, id, type, &value,
                                       data, &changed, 0) != 0) {
                result = -1;
                break;
            }
            // The skip array is searched only for constrained settings, so its marks show which
            // listed ids were still constrained in this walk.
            if (!const_IsConstrained(data) || cdmFindSkipDataByDdmID(skip, id, 1)) {
                if (changed != nullptr)
                    GlobalFree(changed);
                continue;
            }
            // The same setting reported twice running goes into the skip array. If 12 is found in
            // two walks, the second adds it and still returns 2, and a third walk passes over it,
            // so repeated calls can get on to later settings. Without lastId no repeat is noticed.
            if (lastId != nullptr && *lastId == id && !cdmSkipAddID(skip, id, 1)) {
                if (changed != nullptr)
                    GlobalFree(changed);
                result = -1;
                break;
            }
            if (lastId != nullptr)
                *lastId = id;
            // With a result of 2 the block passes to the caller, who releases it with GlobalFree
            // as is done here. For other results *changedIds is not written.
            if (changedIds != nullptr)
                *changedIds = changed;
            else if (changed != nullptr)
                GlobalFree(changed);
            result = 2;
        }
    }
    delete c;
    const_FreeConstData(data);
    return result;
}
