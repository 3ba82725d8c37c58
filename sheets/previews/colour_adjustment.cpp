// Recolouring the sample's palette with brightness, saturation and contrast.
#include "previews/colour_adjustment.h"

#include <cstring>

#include "cil/cil.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"

// Entries 0 and 1 and those from 128 up lie outside the range, so they keep the sample's own
// colours.
const LccRange AllData[1] = {{3, 2, 127}};
// The ranges meet without gap or overlap: 2 to 97, 98 to 113 and 114 to 127 cover the same 126
// entries as AllData. A new range must go before the zero row, where the walk in bmp_MakeLayerLCC
// stops.
const LccRange ObjectData[4] = {{2, 2, 97}, {0, 98, 113}, {1, 114, 127}, {0, 0, 0}};

namespace {

// Brightness, saturation and contrast of each object kind.
constexpr WORD wDDMIDTEXT[3] = {275, 279, 283};
constexpr WORD wDDMIDGRAPH[3] = {276, 280, 284};
constexpr WORD wDDMIDIMAGE[3] = {277, 281, 285};
constexpr WORD wDDMIDALL[3] = {274, 278, 282};
constexpr WORD kColourMode = 270;
constexpr WORD kEachObject = 1314;

LccBlock* l_block(HWND dialog) {
    uiData* data = uiGetUiData(dialog);
    return data != nullptr ? static_cast<LccBlock*>(data->colorPreview) : nullptr;
}

} // namespace

// Builds the new block completely before touching the old one, so a failure leaves the dialog's
// previous block in place. On success the resource stays loaded, because the block's dib points
// into it.
int bmp_InitLCC(HINSTANCE module, HWND dialog) {
    if (module == nullptr || dialog == nullptr)
        return BMP_ERR_ARGUMENT;
    uiData* data = uiGetUiData(dialog);
    if (data == nullptr)
        return BMP_ERR_FAILURE;
    HGLOBAL resource = nullptr;
    const BYTE* dib = LoadBitmapResource(module, LCC_SAMPLE_BITMAP, &resource);
    if (dib == nullptr)
        return BMP_ERR_BITMAP;
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof header);
    const DWORD colours = bmp_DibColorCount(&header);
    // The sample must be an 8-bit picture of at least 128 colours: entries up to 127 are
    // rewritten.
    if (header.biBitCount != 8 || colours < 128 || colours > 256) {
        UnloadBitmapResource(resource);
        return BMP_ERR_BITMAP;
    }
    auto* block = static_cast<LccBlock*>(qdlib_MemAlloc(sizeof(LccBlock)));
    // Only the header and colour table are duplicated, at four bytes an entry: a 40-byte header
    // with 256 colours needs 1064 bytes. The pixels are read from the resource.
    auto* copy = static_cast<BYTE*>(qdlib_MemAlloc(header.biSize + colours * 4));
    if (block == nullptr || copy == nullptr) {
        qdlib_MemFree(block);
        qdlib_MemFree(copy);
        UnloadBitmapResource(resource);
        return BMP_ERR_MEMORY;
    }
    std::memcpy(copy, dib, header.biSize + colours * 4);
    *block = {resource, copy, dib, colours};
    // Releasing an earlier call's block must come before the assignment, or the block just built
    // would be the one freed.
    bmp_EndLCC(dialog);
    data->colorPreview = block;
    return BMP_OK;
}

void bmp_EndLCC(HWND dialog) {
    bmp_FreeLCC(uiGetUiData(dialog));
}

// dib needs no release of its own, as it points into the resource. Clearing the pointer makes a
// second call do nothing.
void bmp_FreeLCC(uiData* data) {
    auto* block = data != nullptr ? static_cast<LccBlock*>(data->colorPreview) : nullptr;
    if (block == nullptr)
        return;
    UnloadBitmapResource(block->resource);
    qdlib_MemFree(block->copy);
    qdlib_MemFree(block);
    data->colorPreview = nullptr;
}

// Writes to values only after all four reads succeed, and leaves first and last to the caller.
int GetLCCValue(WORD kind, TVKDEVMODE* devmode, PrinterData* printerData, LccValues* values) {
    const WORD* ids = nullptr;
    switch (kind) {
        case 0:
            ids = wDDMIDTEXT;
            break;
        case 1:
            ids = wDDMIDGRAPH;
            break;
        case 2:
            ids = wDDMIDIMAGE;
            break;
        case 3:
            ids = wDDMIDALL;
            break;
        default:
            return BMP_ERR_FAILURE;
    }
    DWORD v[4] = {};
    if (!ddm_GetNumber(ids[0], devmode, printerData, &v[0]) ||
        !ddm_GetNumber(ids[1], devmode, printerData, &v[1]) ||
        !ddm_GetNumber(ids[2], devmode, printerData, &v[2]) ||
        !ddm_GetNumber(kColourMode, devmode, printerData, &v[3]))
        return BMP_ERR_SETTING;
    // The cut to 16 bits keeps the sign: -5 is stored as 0xFFFB, which ChangeInfoHeaderLCC reads
    // back as SHORT -5.
    values->brightness = WORD(v[0]);
    values->saturation = WORD(v[1]);
    values->contrast = WORD(v[2]);
    values->colorMode = WORD(v[3]);
    return BMP_OK;
}

// Reads the colours from dib and writes to copy, so each paint starts from the untouched sample
// and adjustments do not add up. The caller must keep last below the table's colour count; the
// minimum of 128 in bmp_InitLCC covers index 127.
int ChangeInfoHeaderLCC(const LccValues* values, BYTE* copy, const BYTE* dib) {
    if (values == nullptr || copy == nullptr || dib == nullptr || values->last < values->first)
        return BMP_ERR_ARGUMENT;
    DWORD headerSize = 0;
    std::memcpy(&headerSize, dib, sizeof headerSize);
    const DWORD n = DWORD(values->last - values->first + 1);
    // One allocation holds n source triples, n converted triples and n grey bytes. For entries 2
    // to 127, n is 126: converted starts at byte 378, grey at 756, and the total is 882.
    auto* bgr = static_cast<BYTE*>(qdlib_MemAlloc(n * 3 * 2 + n));
    if (bgr == nullptr)
        return BMP_ERR_MEMORY;
    BYTE* converted = bgr + n * 3;
    BYTE* grey = converted + n * 3;
    const BYTE* table = dib + headerSize;
    for (DWORD i = 0; i < n; ++i)
        std::memcpy(bgr + i * 3, table + (values->first + i) * 4, 3);
    // Preloaded so that the original colours remain when all three values are zero or the
    // parameter cannot be created.
    std::memcpy(converted, bgr, n * 3);
    // The values are signed: -100 to 100.
    const int brightness = SHORT(values->brightness);
    const int saturation = SHORT(values->saturation);
    const int contrast = SHORT(values->contrast);
    if (brightness != 0 || saturation != 0 || contrast != 0) {
        LCCParam param{};
        if (cil_Create_LCC_Param_sBGR(&param, brightness, saturation, contrast) == 0)
            cil_LCC_Conv_sBGR(&param, bgr, converted, n);
    }
    if (values->colorMode == 1) {
        cil_ColorToFlatGray(converted, grey, n, 1);
        for (DWORD i = 0; i < n; ++i)
            converted[i * 3] = converted[i * 3 + 1] = converted[i * 3 + 2] = grey[i];
    }
    BYTE* out = copy + headerSize;
    for (DWORD i = 0; i < n; ++i)
        std::memcpy(out + (values->first + i) * 4, converted + i * 3, 3);
    qdlib_MemFree(bgr);
    return BMP_OK;
}

int LCC_Conv(const LccRange* range, TVKDEVMODE* devmode, PrinterData* printerData, LccValues* values,
             HWND dialog) {
    LccBlock* block = l_block(dialog);
    if (range == nullptr || values == nullptr || block == nullptr)
        return BMP_ERR_ARGUMENT;
    values->first = range->first;
    values->last = range->last;
    if (const int read = GetLCCValue(range->kind, devmode, printerData, values); read != BMP_OK)
        return read;
    // Flat grey drops the colour anyway. If brightness and contrast are also zero, the colour
    // conversion is then skipped.
    if (values->colorMode == 1)
        values->saturation = 0;
    return ChangeInfoHeaderLCC(values, block->copy, block->dib);
}

int bmp_MakeLayerLCC(HINSTANCE module, HWND window, HWND dialog, int /*controlId*/, TVKDEVMODE* devmode,
                     uiBmpLayer** list, HPALETTE* palette) {
    if (module == nullptr || dialog == nullptr || devmode == nullptr || list == nullptr || palette == nullptr)
        return BMP_ERR_ARGUMENT;
    *list = nullptr;
    TVKDEVMODE* sheetDevmode = nullptr;
    PrinterData* printerData = nullptr;
    if (!uiGetDdmPrtDataByHDlg(dialog, &sheetDevmode, &printerData))
        return BMP_ERR_FAILURE;
    DWORD each = 0;
    if (!ddm_GetNumber(kEachObject, devmode, printerData, &each))
        return BMP_ERR_SETTING;
    LccBlock* block = l_block(dialog);
    if (block == nullptr)
        return BMP_ERR_FAILURE;
    LccValues values{};
    if (each == 1) {
        for (const LccRange* r = ObjectData; r->last != 0; ++r)
            if (const int done = LCC_Conv(r, devmode, printerData, &values, dialog); done != BMP_OK)
                return done;
    } else if (const int done = LCC_Conv(&AllData[0], devmode, printerData, &values, dialog);
               done != BMP_OK) {
        return done;
    }
    // The palette is built from the rewritten table, so this must follow the conversions.
    HPALETTE made = CreateDIBPalette(block->copy);
    if (made == nullptr)
        return BMP_ERR_FAILURE;
    DWORD headerSize = 0;
    std::memcpy(&headerSize, block->dib, sizeof headerSize);
    // Header and colours come from the copy, pixels from the resource just past its own table, at
    // byte 1064 for a 40-byte header and 256 colours.
    HBITMAP bitmap =
        ConvertDIBToDDB(window, block->copy, block->dib + headerSize + block->colours * 4, &made);
    uiBmpLayer* layers = bitmap != nullptr ? bmp_AllocLayerList(1) : nullptr;
    if (layers == nullptr) {
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        DeleteObject(made);
        return bitmap == nullptr ? BMP_ERR_FAILURE : BMP_ERR_MEMORY;
    }
    layers[0] = {bitmap, 0, 0};
    *list = layers;
    // The caller's old palette is replaced only once everything has succeeded; on a failure it
    // keeps its handle.
    if (*palette != nullptr)
        DeleteObject(*palette);
    *palette = made;
    return BMP_OK;
}
