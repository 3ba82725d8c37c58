// DrvEnableDriver, the table of engine entry points and their trace wrappers.
#include <cstring>

#include "common/trace_log.h"
#include "winapi/engine.h"
#include "brush/brush_colors.h"
#include "fonts/device_font_enable.h"
#include "fonts/font_queries.h"
#include "image/image_output.h"
#include "escapes/private_escapes.h"
#include "document_state/document_state.h"
#include "path/path_clip.h"
#include "entry/physical_device.h"
#include "text/text_output.h"

// Gives the graphics engine its way into the driver: DrvEnableDriver checks the engine's version
// and record, then hands back the table gadrvfn, through which the engine makes its later calls.
// Each table row points at a wrapper that writes an entry trace, passes its arguments unchanged to
// the DDI_ function of the same name, traces the result and returns it as it came. The wrappers
// hold no state of their own; the device travels as the DHPDEV or behind the SURFOBJ. Enabling
// also creates the two shared semaphores, so it must come before any device is enabled.
#define KAV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Lowest engine version accepted, not an exact match: 0x30000 passes the test in
// DDI_DrvEnableDriver and 0x10000 is refused.
constexpr ULONG kEngineVersion = 0x20000;
// Reported to the engine as it stands, whatever higher version the engine passed in.
constexpr ULONG kDriverVersion = 0x20000;
// The enable record must hold its three members.
constexpr ULONG kEnableDataMinSize = KAVPLAT_DRVENABLEDATA_MIN_SIZE;
constexpr ULONG kErrorBadDriverLevel = 119;

} // namespace

// A null gdiInfo, devInfo, hdev or printer gives a null result, and so does any later failure,
// after the partly built device is freed. The caller's devmode can change: when an application
// margin record is appended to it, its dmDriverExtra is cut from 1338 to 1328 once the 10 bytes
// are recognised.
DHPDEV DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logAddress, ULONG patternCount, HSURF* patterns,
                     ULONG gdiInfoSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                     LPWSTR deviceName, HANDLE printer) {
    // Runs ahead of the entry trace; no other wrapper here makes this call.
    Logout_SetLogoutStatus();
    Logout_InDDIFunctionTraceLog(u"DrvEnablePDEV");
    DHPDEV result = DDI_DrvEnablePDEV(devmode, logAddress, patternCount, patterns, gdiInfoSize, gdiInfo,
                                      devInfoSize, devInfo, hdev, deviceName, printer);
    // The trace shows only the low 32 bits of a pointer: 0x00007F1234567890 prints as 0x34567890.
    // The step through ULONG_PTR is needed because a 64-bit pointer cannot be cast straight to
    // unsigned. The returned handle keeps its full width.
    Logout_OutDDIFunctionTraceLog(u"DrvEnablePDEV RetValue = 0x%08X", unsigned(ULONG_PTR(result)));
    return result;
}

// Replaces the engine handle stored by DrvEnablePDEV. DrvEnableSurface associates its surface with
// the stored handle, so this call has to come before it.
void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    Logout_InDDIFunctionTraceLog(u"DrvCompletePDEV");
    DDI_DrvCompletePDEV(dhpdev, hdev);
    Logout_OutDDIFunctionTraceLog(u"DrvCompletePDEV");
}

// The old device comes first. With no document started the new device is simply made ready; within
// a job, the job's blocks change owner from old to new. FALSE means that the job could not move,
// because it was aborted, stood inside a logical page or failed the reset, and the old device
// still owns those blocks.
BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
    Logout_InDDIFunctionTraceLog(u"DrvResetPDEV");
    const BOOL result = DDI_DrvResetPDEV(oldPdev, newPdev);
    Logout_OutDDIFunctionTraceLog(u"DrvResetPDEV RetValue = %d", result);
    return result;
}

// Frees the heap that holds the device record itself, so the handle is dead afterwards. It does
// not delete the surface: DrvDisableSurface must run first, while the record can still be read.
void DrvDisablePDEV(DHPDEV dhpdev) {
    Logout_InDDIFunctionTraceLog(u"DrvDisablePDEV");
    DDI_DrvDisablePDEV(dhpdev);
    Logout_OutDDIFunctionTraceLog(u"DrvDisablePDEV RetValue");
}

// The surface is sized in pixels from the printable area of the current form. It hooks seven
// drawing calls: bit-block, stretch, copy, text, stroke, fill and stroke-and-fill. If the
// association fails, the new surface is deleted and null is returned.
HSURF DrvEnableSurface(DHPDEV dhpdev) {
    Logout_InDDIFunctionTraceLog(u"DrvEnableSurface");
    HSURF result = DDI_DrvEnableSurface(dhpdev);
    Logout_OutDDIFunctionTraceLog(u"DrvEnableSurface RetValue = 0x%08X", unsigned(ULONG_PTR(result)));
    return result;
}

// Clears the stored surface after deleting it, so a second call on the same device does nothing.
void DrvDisableSurface(DHPDEV dhpdev) {
    Logout_InDDIFunctionTraceLog(u"DrvDisableSurface");
    DDI_DrvDisableSurface(dhpdev);
    Logout_OutDDIFunctionTraceLog(u"DrvDisableSurface");
}

BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId) {
    Logout_InDDIFunctionTraceLog(u"DrvStartDoc");
    const BOOL result = DDI_DrvStartDoc(surface, documentName, jobId);
    Logout_OutDDIFunctionTraceLog(u"DrvStartDoc RetValue = %d", result);
    return result;
}

BOOL DrvStartPage(SURFOBJ* surface) {
    Logout_InDDIFunctionTraceLog(u"DrvStartPage");
    const BOOL result = DDI_DrvStartPage(surface);
    Logout_OutDDIFunctionTraceLog(u"DrvStartPage RetValue = %d", result);
    return result;
}

BOOL DrvSendPage(SURFOBJ* surface) {
    Logout_InDDIFunctionTraceLog(u"DrvSendPage");
    const BOOL result = DDI_DrvSendPage(surface);
    Logout_OutDDIFunctionTraceLog(u"DrvSendPage RetValue = %d", result);
    return result;
}

// A job can be dropped without reaching this call; DrvDisablePDEV then releases the job data that
// the device still holds.
BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags) {
    Logout_InDDIFunctionTraceLog(u"DrvEndDoc");
    const BOOL result = DDI_DrvEndDoc(surface, flags);
    Logout_OutDDIFunctionTraceLog(u"DrvEndDoc RetValue = %d", result);
    return result;
}

BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* lineAttrs, MIX mix) {
    Logout_InDDIFunctionTraceLog(u"DrvStrokePath");
    const BOOL result = DDI_DrvStrokePath(surface, path, clip, xform, brush, brushOrigin, lineAttrs, mix);
    Logout_OutDDIFunctionTraceLog(u"DrvStrokePath RetValue = %d", result);
    return result;
}

BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                 MIX mix, FLONG options) {
    Logout_InDDIFunctionTraceLog(u"DrvFillPath");
    const BOOL result = DDI_DrvFillPath(surface, path, clip, brush, brushOrigin, mix, options);
    Logout_OutDDIFunctionTraceLog(u"DrvFillPath RetValue = %d", result);
    return result;
}

// The stroke and fill brushes share one type, so swapping them in the call below would still
// compile.
BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* lineAttrs, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG options) {
    Logout_InDDIFunctionTraceLog(u"DrvStrokeAndFillPath");
    const BOOL result = DDI_DrvStrokeAndFillPath(surface, path, clip, xform, strokeBrush, lineAttrs,
                                                 fillBrush, brushOrigin, mix, options);
    Logout_OutDDIFunctionTraceLog(u"DrvStrokeAndFillPath RetValue = %d", result);
    return result;
}

// No surface hook stands for this call: the engine makes it when drawing code asks
// BRUSHOBJ_pvGetRbrush for a brush that is not yet realized.
BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                     ULONG hatch) {
    Logout_InDDIFunctionTraceLog(u"DrvRealizeBrush");
    const BOOL result = DDI_DrvRealizeBrush(brush, target, pattern, mask, xlate, hatch);
    Logout_OutDDIFunctionTraceLog(u"DrvRealizeBrush RetValue = %d", result);
    return result;
}

ULONG DrvGetGlyphMode(DHPDEV dhpdev, FONTOBJ* font) {
    Logout_InDDIFunctionTraceLog(u"DrvGetGlyphMode");
    const ULONG result = DDI_DrvGetGlyphMode(dhpdev, font);
    Logout_OutDDIFunctionTraceLog(u"DrvGetGlyphMode RetValue = %d", int(result));
    return result;
}

BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                 POINTL* sourcePoint) {
    Logout_InDDIFunctionTraceLog(u"DrvCopyBits");
    const BOOL result = DDI_DrvCopyBits(target, source, clip, xlate, targetRect, sourcePoint);
    Logout_OutDDIFunctionTraceLog(u"DrvCopyBits RetValue = %d", result);
    return result;
}

BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                   COLORADJUSTMENT* colorAdjustment, POINTL* halftoneOrigin, RECTL* targetRect,
                   RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
    Logout_InDDIFunctionTraceLog(u"DrvStretchBlt");
    const BOOL result = DDI_DrvStretchBlt(target, source, mask, clip, xlate, colorAdjustment, halftoneOrigin,
                                          targetRect, sourceRect, maskPoint, mode);
    Logout_OutDDIFunctionTraceLog(u"DrvStretchBlt RetValue = %d", result);
    return result;
}

BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
               RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush,
               POINTL* brushOrigin, ROP4 rop4) {
    Logout_InDDIFunctionTraceLog(u"DrvBitBlt");
    const BOOL result = DDI_DrvBitBlt(target, source, mask, clip, xlate, targetRect, sourcePoint, maskPoint,
                                      brush, brushOrigin, rop4);
    Logout_OutDDIFunctionTraceLog(u"DrvBitBlt RetValue = %d", result);
    return result;
}

// The engine learns how many device faces it may ask about from cFonts in the DEVINFO that
// DrvEnablePDEV fills. That count is 0 when the device has no fonts or when DDMID_TRUETYPEHANDLING
// is 1.
PIFIMETRICS DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
    Logout_InDDIFunctionTraceLog(u"DrvQueryFont");
    PIFIMETRICS result = DDI_DrvQueryFont(dhpdev, iFile, iFace, pid);
    Logout_OutDDIFunctionTraceLog(u"DrvQueryFont RetValue = 0x%08X", unsigned(ULONG_PTR(result)));
    return result;
}

PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
    Logout_InDDIFunctionTraceLog(u"DrvQueryFontTree");
    PVOID result = DDI_DrvQueryFontTree(dhpdev, iFile, iFace, iMode, pid);
    Logout_OutDDIFunctionTraceLog(u"DrvQueryFontTree RetValue = 0x%08X", unsigned(ULONG_PTR(result)));
    return result;
}

LONG DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* font, ULONG iMode, HGLYPH hg, GLYPHDATA* glyphData,
                      PVOID buffer, ULONG size) {
    Logout_InDDIFunctionTraceLog(u"DrvQueryFontData");
    const LONG result = DDI_DrvQueryFontData(dhpdev, font, iMode, hg, glyphData, buffer, size);
    Logout_OutDDIFunctionTraceLog(u"DrvQueryFontData RetValue = %d", int(result));
    return result;
}

BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* font, ULONG iMode, HGLYPH* glyphs, PVOID widths,
                           ULONG count) {
    Logout_InDDIFunctionTraceLog(u"DrvQueryAdvanceWidths");
    const BOOL result = DDI_DrvQueryAdvanceWidths(dhpdev, font, iMode, glyphs, widths, count);
    Logout_OutDDIFunctionTraceLog(u"DrvQueryAdvanceWidths RetValue = %d", result);
    return result;
}

// The two rectangles share a type, and so do the two brushes; their order has to match
// DDI_DrvTextOut, as the compiler cannot tell them apart.
BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                BRUSHOBJ* foreBrush, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, MIX mix) {
    Logout_InDDIFunctionTraceLog(u"DrvTextOut");
    const BOOL result =
        DDI_DrvTextOut(surface, string, font, clip, extra, opaque, foreBrush, opaqueBrush, brushOrigin, mix);
    Logout_OutDDIFunctionTraceLog(u"DrvTextOut RetValue = %d", result);
    return result;
}

ULONG DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inputSize, PVOID input, ULONG outputSize,
                PVOID output) {
    Logout_InDDIFunctionTraceLog(u"DrvEscape");
    const ULONG result = DDI_DrvEscape(surface, escape, inputSize, input, outputSize, output);
    // The unsigned result is traced as signed, so 0xFFFFFFFF shows as -1; the caller still
    // receives the unsigned value.
    Logout_OutDDIFunctionTraceLog(u"DrvEscape RetValue = %d", int(result));
    return result;
}

// Pastes the name into its index constant, so DrvBitBlt is paired with INDEX_DrvBitBlt and a row
// cannot carry another function's index. The casts bring differing signatures to the one type PFN
// and so hide a wrong signature from the compiler: each wrapper must match what the engine expects
// at that index.
#define KAV_ROW(name)                                                                                        \
    { INDEX_##name, reinterpret_cast<PFN>(reinterpret_cast<void*>(&name)) }
// The engine is given a pointer to this array, which is why it has static storage and outlives the
// enable call. Rows are identified by their index, not by their position.
DRVFN gadrvfn[] = {
    KAV_ROW(DrvEnablePDEV),    KAV_ROW(DrvResetPDEV),
    KAV_ROW(DrvCompletePDEV),  KAV_ROW(DrvDisablePDEV),
    KAV_ROW(DrvEnableSurface), KAV_ROW(DrvDisableSurface),
    KAV_ROW(DrvBitBlt),        KAV_ROW(DrvStretchBlt),
    KAV_ROW(DrvCopyBits),      KAV_ROW(DrvTextOut),
    KAV_ROW(DrvQueryFont),     KAV_ROW(DrvQueryFontTree),
    KAV_ROW(DrvQueryFontData), KAV_ROW(DrvQueryAdvanceWidths),
    KAV_ROW(DrvSendPage),      KAV_ROW(DrvStrokePath),
    KAV_ROW(DrvFillPath),      KAV_ROW(DrvStrokeAndFillPath),
    KAV_ROW(DrvRealizeBrush),  KAV_ROW(DrvStartPage),
    KAV_ROW(DrvStartDoc),      KAV_ROW(DrvEscape),
    KAV_ROW(DrvEndDoc),        KAV_ROW(DrvGetGlyphMode),
};
// Catches a row dropped or added by accident; change the number together with the table. The count
// given to the engine is computed separately from the array.
static_assert(sizeof gadrvfn / sizeof gadrvfn[0] == 24);

BOOL DDI_DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
    // All three refusals set the same error and leave the record untouched. The size test guards
    // the writes below, which would otherwise run past a record that is too short.
    if (engineVersion < kEngineVersion || size < kEnableDataMinSize || data == nullptr) {
        EngSetLastError(kErrorBadDriverLevel);
        return FALSE;
    }
    data->iDriverVersion = kDriverVersion;
    data->c = sizeof gadrvfn / sizeof gadrvfn[0];
    data->pdrvfn = gadrvfn;
    // Created once and kept: a repeated enable finds the handles set and reuses them.
    // DDI_DrvEnablePDEV holds hDddSemaphore while it opens the printer data file.
    if (hDddSemaphore == nullptr)
        hDddSemaphore = EngCreateSemaphore();
    if (hFontNameSemaphore == nullptr)
        hFontNameSemaphore = EngCreateSemaphore();
    // The font step decides the result. When it fails the record is already filled in, so the
    // caller must go by the return value and not by the contents.
    return EnableDriverDeviceFonts();
}

// C linkage keeps the name unmangled and default visibility exports it, so that the engine can
// find this entry by name; the other entry points are reached through the table.
KAV_EXPORT BOOL DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
    Logout_InDDIFunctionTraceLog(u"DrvEnableDriver");
    const BOOL result = DDI_DrvEnableDriver(engineVersion, size, data);
    Logout_OutDDIFunctionTraceLog(u"DrvEnableDriver RetValue = %d", result);
    return result;
}
