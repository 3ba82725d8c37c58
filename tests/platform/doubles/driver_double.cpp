// A graphics library for the engine's tests: it exports DrvEnableDriver with the
// lifecycle and drawing entries, fills GDIINFO and DEVINFO from the settings record,
// makes its surface and palette through the engine, and writes a line per call to a
// log the test reads: for a drawing call what it was given (path records, clip,
// brush and its realization, line attributes, transform, mix or ROP, colour
// translation, source bitmap). A step can be told to fail, and the surface's hooks
// can be chosen.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "kavplat_text.h"
#include "winapi/engine.h"
#include "winapi/gdi.h"

// extern "C" keeps the name unmangled so that a lookup by name finds it, and default visibility
// keeps it exported even when the build hides symbols. The other functions have internal linkage
// and are reached through kEntries.
#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr ULONG kPdevTag = 0x6C626444; // 'Ddbl'

// The engine holds a pointer to this block as its DHPDEV and hands it back to the later entries.
// It lives in zeroed memory from EngAllocMem and is released by EngFreeMem, so no constructor or
// destructor runs: keep its members plain values and handles. hdev is null until DrvCompletePDEV,
// surface until DrvEnableSurface.
struct Pdev {
    int serial;
    HANDLE printer;
    HDEV hdev;
    HSURF surface;
    HPALETTE palette;
};

// Guards the log, the failing step, the hooks, both counters and the shared glyph set. It is not
// recursive, and log() and fails() take it themselves, so neither may be called while it is held.
std::mutex g_lock;
std::string g_log;
std::string g_failStep;
int g_nextSerial = 1;
// The hooks of the surfaces made from now on: the drawing calls a library of the
// system hooks.
FLONG g_hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;

// One lock covers the whole append, so lines from two threads cannot mix; their order is the order
// in which the threads got the lock.
void log(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += line + "\n";
}

// The match is on the exact name, and asking does not use the setting up: the step goes on failing
// until DriverDouble_FailStep changes it.
bool fails(const char* step) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_failStep == step;
}

std::string utf8_of(LPCWSTR s) {
    return s ? kavplat::to_utf8(s) : std::string("<null>");
}

// Makes the Pdev and describes the device from the settings record. The two output buffers are
// filled only on the way to success; a failure returns null before either is touched.
DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF*, ULONG cjCaps,
                              ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                              LPWSTR pwszDeviceName, HANDLE hDriver) {
    int serial;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The number is taken before the failure check, so a call that fails uses one up as well.
        serial = g_nextSerial++;
    }
    char line[512];
    // snprintf cuts the line at 511 characters, so a very long port or device name costs the end
    // of the line, not memory past it. A null record shows as devmode=-1. The temporary strings
    // live until the call ends, which keeps their c_str() pointers valid.
    std::snprintf(line, sizeof line,
                  "EnablePDEV %d devmode=%d port=%s patterns=%u caps=%u devinfo=%u device=%s", serial,
                  pdm ? int(pdm->dmSize + pdm->dmDriverExtra) : -1, utf8_of(pwszLogAddress).c_str(), cPat,
                  cjCaps, cjDevInfo, utf8_of(pwszDeviceName).c_str());
    log(line);
    log("files " + utf8_of(EngGetDriverName(hdev)) + " " + utf8_of(EngGetPrinterDataFileName(hdev)));
    // The printer handle is required as well, because the document and drawing entries write into
    // the job through it.
    if (fails("EnablePDEV") || hDriver == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Zeroed memory is what makes hdev and surface start out null.
    auto* pdev = static_cast<Pdev*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(Pdev), kPdevTag));
    if (pdev == nullptr)
        return nullptr;
    pdev->serial = serial;
    pdev->printer = hDriver;
    // The Pdev owns this palette. The engine gets the handle through hpalDefault below, but it is
    // DrvDisablePDEV that deletes it.
    pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);

    // The record's paper (tenths of a millimetre) at its resolution.
    LONG dpi = pdm && (pdm->dmFields & DM_PRINTQUALITY) ? pdm->dmPrintQuality : 300;
    // A field of the record counts only when its bit in dmFields is set. Without the bits the page
    // is 210 by 297 mm at 300 dpi.
    LONG width = pdm && (pdm->dmFields & DM_PAPERWIDTH) ? pdm->dmPaperWidth : 2100;
    LONG length = pdm && (pdm->dmFields & DM_PAPERLENGTH) ? pdm->dmPaperLength : 2970;
    GDIINFO g{};
    g.ulVersion = 0x500;
    g.ulTechnology = DT_RASPRINTER;
    // Whole millimetres less 10 for the margins: 2100 / 10 - 10 = 200.
    g.ulHorzSize = ULONG(width / 10 - 10);
    // For a length of 2970 this is -(297000 - 10000) = -287000, stored in the unsigned field as
    // its two's complement.
    g.ulVertSize = ULONG(-(length * 100 - 10000)); // micrometres, as a negative size
    // There are 254 tenths of a millimetre to the inch, and the division drops the fraction: 2100
    // * 300 / 254 = 2480 and 2970 * 300 / 254 = 3507 pixels.
    g.szlPhysSize = {width * dpi / 254, length * dpi / 254};
    // The unprintable edge is a fifth of an inch across and a quarter down, 60 and 75 pixels at
    // 300 dpi.
    g.ptlPhysOffset = {dpi / 5, dpi / 4};
    // The printable width is the sheet less the edge on both sides: 2480 - 2 * 60 = 2360. The
    // height below follows in the same way, 3507 - 2 * 75 = 3357.
    g.ulHorzRes = ULONG(g.szlPhysSize.cx - 2 * g.ptlPhysOffset.x);
    g.ulVertRes = ULONG(g.szlPhysSize.cy - 2 * g.ptlPhysOffset.y);
    g.cBitsPixel = 24;
    g.cPlanes = 1;
    g.ulNumColors = 0xFFFFFF;
    g.ulLogPixelsX = g.ulLogPixelsY = ULONG(dpi);
    g.ulAspectX = g.ulAspectY = ULONG(dpi);
    // The diagonal of a square pixel is the side times the root of two, here in integers: 300 *
    // 1414 / 1000 = 424.
    g.ulAspectXY = ULONG(dpi * 1414 / 1000);
    g.flRaster = RC_BITBLT | RC_STRETCHBLT;
    g.flTextCaps = TC_OP_CHARACTER;
    g.ulNumPalReg = 7;
    // The copy is bounded by the smaller of the two sizes: a caller with a shorter structure gets
    // the leading fields, and one with a longer structure finds its tail as it left it. DEVINFO
    // below is copied by the same rule.
    std::memcpy(pdevcaps, &g, std::min<size_t>(cjCaps, sizeof g));
    DEVINFO d{};
    d.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_OPAQUERECT;
    // Must agree with the faces that face_of answers for, numbers 1 to 3.
    d.cFonts = 3;
    d.iDitherFormat = BMF_24BPP;
    d.hpalDefault = pdev->palette;
    std::memcpy(pdi, &d, std::min<size_t>(cjDevInfo, sizeof d));
    return reinterpret_cast<DHPDEV>(pdev);
}

// Keeps the engine's handle, which DrvEnableSurface needs for EngAssociateSurface, so this call
// has to come first.
void APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    pdev->hdev = hdev;
    log("CompletePDEV " + std::to_string(pdev->serial));
}

// Makes the device surface and ties it to the device with the chosen hooks. On each failure path
// the result is null and pdev->surface is left null too.
HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    log("EnableSurface " + std::to_string(pdev->serial));
    if (fails("EnableSurface"))
        return nullptr;
    // The Pdev pointer doubles as the surface's own handle. The size is a fixed 100 by 200,
    // whatever page size DrvEnablePDEV reported.
    pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{100, 200}, BMF_24BPP);
    if (pdev->surface == nullptr)
        return nullptr;
    FLONG hooks;
    {
        // The hooks are copied out and the lock released before the engine is called, so an entry
        // that logs during that call would not block on it.
        std::lock_guard<std::mutex> guard(g_lock);
        hooks = g_hooks;
    }
    // A surface that could not be associated is deleted here, since the engine gets null and has
    // no handle to give back.
    if (!EngAssociateSurface(pdev->surface, pdev->hdev, hooks)) {
        EngDeleteSurface(pdev->surface);
        pdev->surface = nullptr;
    }
    return pdev->surface;
}

// Undoes DrvEnableSurface alone; the palette and the block itself stay until DrvDisablePDEV.
void APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    log("DisableSurface " + std::to_string(pdev->serial));
    EngDeleteSurface(pdev->surface);
    pdev->surface = nullptr;
}

// The last call for a device. The serial and the palette handle are read from the block, so
// freeing it has to come last.
void APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    log("DisablePDEV " + std::to_string(pdev->serial));
    EngDeletePalette(pdev->palette);
    EngFreeMem(pdev);
}

// Carries nothing over from the old device to the new one: it records both serials and answers
// whether the step was told to fail.
BOOL APIENTRY DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
    log("ResetPDEV " + std::to_string(reinterpret_cast<Pdev*>(oldPdev)->serial) + " " +
        std::to_string(reinterpret_cast<Pdev*>(newPdev)->serial));
    if (fails("ResetPDEV")) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// The document entries log their call and write one line into the job.
BOOL document_step(SURFOBJ* pso, const std::string& what, const char* step) {
    // The surface must exist and carry a device handle here, unlike in drawn(), which accepts a
    // surface without one.
    auto* pdev = reinterpret_cast<Pdev*>(pso->dhpdev);
    log(what + " " + std::to_string(pdev->serial));
    // The check stands before the write, so a document step told to fail appears in the log but
    // puts nothing into the job.
    if (fails(step)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string line = what + "\n";
    DWORD written = 0;
    // A short write counts as a failure too: "StartPage" with its newline has to report 10 bytes
    // written. This result becomes the entry's own, so a broken job shows up as a failed document
    // call.
    return EngWritePrinter(pdev->printer, line.data(), DWORD(line.size()), &written) &&
           written == line.size();
}

// The step name is passed apart from the text, because the text holds the document name and job
// number and could not match a fixed step.
BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
    return document_step(pso, "StartDoc " + utf8_of(pwszDocName) + " job=" + std::to_string(dwJobId),
                         "StartDoc");
}
BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
    return document_step(pso, "StartPage", "StartPage");
}
BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
    return document_step(pso, "SendPage", "SendPage");
}
// An aborted document is told apart in the log and the job, but both kinds fail under the one step
// name "EndDoc".
BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl) {
    return document_step(pso, fl & ED_ABORTDOC ? "EndDoc abort" : "EndDoc", "EndDoc");
}

// Logs the escape with its sizes and whether each buffer was given, copies the input
// into the output as far as both reach, and answers the output size plus 1. The page
// information escape (0x5001) answers zeros: no stamp or header is ever due.
ULONG APIENTRY DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
    log("Escape " + std::to_string(iEsc) + " in=" + std::to_string(cjIn) + (pvIn ? "" : "(null)") +
        " out=" + std::to_string(cjOut) + (pvOut ? "" : "(null)") + (pso && pso->dhpdev ? "" : " nopdev"));
    // With 4 bytes in and room for 10, 4 are copied, the other 6 stay as the caller left them, and
    // the answer is 11. Without an output buffer nothing is written for either kind of escape.
    if (iEsc == 0x5001 && pvOut)
        std::memset(pvOut, 0, cjOut);
    else if (pvIn && pvOut)
        std::memcpy(pvOut, pvIn, cjIn < cjOut ? cjIn : cjOut);
    return cjOut + 1;
}

// ---- drawing entries ----

std::string hex(ULONG v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Writes each record as its flags followed by its points, in the raw 28.4 units of the path, where
// 16 is one pixel. The enumeration is restarted first, so the path can have been read before.
std::string records_of(PATHOBJ* ppo) {
    std::string out;
    PATHDATA pd;
    PATHOBJ_vEnumStart(ppo);
    bool more;
    do {
        more = PATHOBJ_bEnum(ppo, &pd) != 0;
        // The call that reports the end may still carry a last record, so the loop leaves early
        // only when that record is empty; otherwise it is written and the loop condition ends the
        // walk.
        if (pd.count == 0 && !more)
            break;
        out += " [" + hex(pd.flags);
        for (ULONG i = 0; i < pd.count; ++i)
            out += " " + std::to_string(pd.pptfx[i].x) + "," + std::to_string(pd.pptfx[i].y);
        out += "]";
    } while (more);
    return out;
}

// The bounds, like the points after them, are 28.4 values: a right edge of 160 is pixel 10.
std::string path_of(PATHOBJ* ppo) {
    if (ppo == nullptr)
        return "path=null";
    RECTFX b;
    PATHOBJ_vGetBounds(ppo, &b);
    // The longest text, with four full negative bounds, is 91 characters, so the head fits whole.
    char head[128];
    std::snprintf(head, sizeof head, "path fl=%s curves=%u bounds=%d,%d,%d,%d", hex(ppo->fl).c_str(),
                  ppo->cCurves, b.xLeft, b.yTop, b.xRight, b.yBottom);
    return head + records_of(ppo);
}

std::string rect_of(const RECTL& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string clip_of(CLIPOBJ* pco) {
    if (pco == nullptr)
        return "clip=null";
    // Indexed by the DC_* value. DC_COMPLEX is 3 and no kind has the value 2, hence the
    // placeholder; the check below keeps larger values out of the array.
    static const char* const kinds[] = {"trivial", "rect", "?", "complex"};
    std::string out = std::string("clip=") + (pco->iDComplexity <= 3 ? kinds[pco->iDComplexity] : "?") + " " +
                      rect_of(pco->rclBounds);
    if (pco->iDComplexity == DC_COMPLEX) {
        // The path is made for the caller, who owns it, so it is deleted once its records are in
        // the text.
        PATHOBJ* ppo = CLIPOBJ_ppoGetPath(pco);
        out += " region" + (ppo ? records_of(ppo) : std::string(" none"));
        EngDeletePath(ppo);
    }
    return out;
}

std::string xlate_of(XLATEOBJ* pxlo) {
    if (pxlo == nullptr)
        return "xlate=null";
    std::string out =
        "xlate=" + hex(pxlo->flXlate) + " src=" + hex(pxlo->iSrcType) + " dst=" + hex(pxlo->iDstType);
    // A translation without this flag has no table to read. Long tables are cut at 16 entries to
    // keep the line short.
    if (pxlo->flXlate & XO_TABLE) {
        out += " table";
        for (ULONG i = 0; i < pxlo->cEntries && i < 16; ++i)
            out += " " + hex(pxlo->pulXlate[i]);
    }
    // Left unset on purpose of the test below: the masks are read only after the engine has
    // answered that it filled all three.
    ULONG masks[3];
    if (pxlo->iSrcType == PAL_BITFIELDS && XLATEOBJ_cGetPalette(pxlo, XO_SRCPALETTE, 3, masks) == 3)
        out += " masks " + hex(masks[0]) + " " + hex(masks[1]) + " " + hex(masks[2]);
    return out;
}

// Indexed by the BMF_* value, 1 to 6 for the plain bitmaps. Larger values, such as compressed
// formats, are shown by number.
std::string bpp_name(ULONG format) {
    static const char* const names[] = {"?", "1bpp", "4bpp", "8bpp", "16bpp", "24bpp", "32bpp"};
    return format <= BMF_32BPP ? names[format] : "format" + std::to_string(format);
}

// Zero means that the pixels cannot be read by rows; callers take it as the sign to leave the bits
// out.
ULONG bits_of(ULONG format) {
    static const ULONG bits[] = {0, 1, 4, 8, 16, 24, 32};
    return format <= BMF_32BPP ? bits[format] : 0;
}

// A surface's kind and size, and the first bytes of row y from byte column x.
std::string surface_of(SURFOBJ* so, LONG x, LONG y) {
    if (so == nullptr)
        return "null";
    std::string out = bpp_name(so->iBitmapFormat) + " " + std::to_string(so->sizlBitmap.cx) + "x" +
                      std::to_string(so->sizlBitmap.cy) + (so->lDelta < 0 ? " bottom-up" : " top-down");
    const ULONG bits = bits_of(so->iBitmapFormat);
    // Each of these checks must pass before the row pointer is formed: a device surface has no
    // bits here, and a point outside the bitmap would lead outside its memory. In those cases the
    // text ends after the size.
    if (so->iType != STYPE_BITMAP || bits == 0 || y < 0 || y >= so->sizlBitmap.cy || x < 0 ||
        x >= so->sizlBitmap.cx)
        return out;
    // pvScan0 is the top row, and lDelta is negative for a bottom-up bitmap, so the offset has to
    // be computed as a signed value.
    const BYTE* row = static_cast<const BYTE*>(so->pvScan0) + ptrdiff_t(y) * so->lDelta;
    // The bytes that hold pixels, rounded up and without the padding at the row's end: 10 pixels
    // at 1 bit take 2 bytes. The dump stops there, so padding does not reach the log.
    const size_t rowBytes = (size_t(so->sizlBitmap.cx) * bits + 7) / 8;
    // The byte that holds pixel x: at 4 bits, x = 5 gives 5 * 4 / 8 = byte 2.
    size_t from = size_t(x) * bits / 8;
    out += " row";
    for (size_t i = from; i < rowBytes && i < from + 8; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", row[i]);
        out += b;
    }
    // The pixel at (x, y) as its value in the surface's format.
    ULONG pixel = 0;
    if (bits < 8) {
        const ULONG perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 5 is the second pixel of
        // byte 2: the shift is 8 - 4 * 2 = 0 and the mask 15, so the low half is taken; x = 4
        // shifts by 4 and takes the high half.
        pixel = (row[x / perByte] >> (8 - bits * (ULONG(x) % perByte + 1))) & ((1u << bits) - 1);
    } else {
        // The lowest byte comes first in memory: 11 22 33 at 24 bits gives 0x332211.
        for (ULONG i = 0; i < bits / 8; ++i)
            pixel |= ULONG(row[size_t(x) * (bits / 8) + i]) << (8 * i);
    }
    return out + " pixel=" + hex(pixel);
}

// The device colour of the source pixel at (x, y).
std::string device_pixel(SURFOBJ* so, XLATEOBJ* pxlo, LONG x, LONG y) {
    // Takes the pixel back out of surface_of's text, so the two must agree on the " pixel=" label;
    // the 7 below is its length. When surface_of gave no pixel, the result is empty and the
    // translation is not asked. stoul in base 16 accepts the "0x" that hex() writes.
    const std::string s = surface_of(so, x, y);
    const size_t at = s.find(" pixel=");
    if (at == std::string::npos)
        return "";
    return " device=" + hex(XLATEOBJ_iXlate(pxlo, ULONG(std::stoul(s.substr(at + 7), nullptr, 16))));
}

// The realization the double keeps for a brush: what DrvRealizeBrush was given.
struct Rbrush {
    ULONG hatch;
    ULONG format;
    ULONG serial; // which realization it is
};
// Runs on for as long as the library is loaded, so a repeated number in the log means that a brush
// kept its realization and a new number that it was realized again.
int g_nextRealization = 1;

// Describes a brush by its colour, or by the realization that DrvRealizeBrush stored for it.
std::string brush_of(const char* name, BRUSHOBJ* pbo) {
    std::string out = std::string(name) + "=";
    if (pbo == nullptr)
        return out + "null";
    if (pbo->iSolidColor != KAVPLAT_BRUSH_NOT_SOLID)
        return out + "solid " + hex(pbo->iSolidColor);
    // For a brush not yet realized the engine calls DrvRealizeBrush from inside this call. Its log
    // line therefore comes before the line of the drawing call being described, and g_lock must
    // not be held here. If the realization fails, the brush reads "unrealized".
    auto* r = static_cast<Rbrush*>(BRUSHOBJ_pvGetRbrush(pbo));
    if (r == nullptr)
        return out + "unrealized";
    return out + "realized " + std::to_string(r->serial) + " hatch=" + std::to_string(r->hatch);
}

// %g keeps six significant digits and drops trailing zeros: 2.0 becomes "2", a third becomes
// "0.333333".
std::string float_text(FLOATL f) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(f));
    return b;
}

std::string xform_of(XFORMOBJ* pxo) {
    if (pxo == nullptr)
        return "xform=null";
    XFORML m;
    ULONG kind = XFORMOBJ_iGetXform(pxo, &m);
    // The vector (10, 0) of the world in 28.4 device units.
    POINTL v{10, 0};
    // Starts at zero because the result of the call below is not checked. Under the identity
    // transform the x value is 10 * 16 = 160.
    POINTFIX fx{};
    XFORMOBJ_bApplyXform(pxo, XF_LTOFX, 1, &v, &fx);
    return "xform=" + std::to_string(kind) + " " + float_text(m.eM11) + "," + float_text(m.eM12) + "," +
           float_text(m.eM21) + "," + float_text(m.eM22) + "," + float_text(m.eDx) + "," + float_text(m.eDy) +
           " (10,0)=" + std::to_string(fx.x) + "," + std::to_string(fx.y);
}

std::string line_of(LINEATTRS* la) {
    if (la == nullptr)
        return "la=null";
    // elWidth and the style entries are unions: a geometric line holds floats in them, a cosmetic
    // one integers. Reading the wrong member would print the bits of the other type.
    const bool geometric = la->fl & LA_GEOMETRIC;
    std::string out = "la fl=" + hex(la->fl) + " join=" + std::to_string(la->iJoin) +
                      " cap=" + std::to_string(la->iEndCap) +
                      " width=" + (geometric ? float_text(la->elWidth.e) : std::to_string(la->elWidth.l)) +
                      " miter=" + float_text(la->eMiterLimit) + " style=";
    // A solid line has no entries, so nothing follows "style=".
    for (ULONG i = 0; i < la->cstyle; ++i)
        out += (i ? "," : "") + (geometric ? float_text(la->pstyle[i].e) : std::to_string(la->pstyle[i].l));
    return out;
}

std::string point_of(const POINTL* p) {
    return p ? std::to_string(p->x) + "," + std::to_string(p->y) : "null";
}

// A drawing call is logged, and written into the job (when there is one) so that a
// print road shows which calls reached the library.
BOOL drawn(SURFOBJ* pso, const std::string& line, const char* step) {
    // The line is logged, and written to the job, before the failure check, so a drawing step told
    // to fail still shows that it was called and with what.
    log(line);
    // A surface without a device handle belongs to no printer, so its call is logged and nothing
    // more.
    if (pso && pso->dhpdev) {
        const std::string text = line + "\n";
        DWORD written = 0;
        // The result is not looked at: a drawing entry fails only when the test asks for it,
        // whatever becomes of the write.
        EngWritePrinter(reinterpret_cast<Pdev*>(pso->dhpdev)->printer, const_cast<char*>(text.data()),
                        DWORD(text.size()), &written);
    }
    if (fails(step)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// Called by the engine when brush_of asks for a realization. It logs the pattern and then stores a
// small Rbrush that later drawing lines are matched against.
BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                              XLATEOBJ* pxlo, ULONG iHatch) {
    std::string line = "RealizeBrush hatch=" + std::to_string(iHatch) +
                       " target=" + (psoTarget && psoTarget->iType == STYPE_DEVICE ? "device" : "other") +
                       " mask=" + (psoMask ? "given" : "null") + " " + xlate_of(pxlo) + " pattern=";
    line += psoPattern
                ? bpp_name(psoPattern->iBitmapFormat) + " " + std::to_string(psoPattern->sizlBitmap.cx) +
                      "x" + std::to_string(psoPattern->sizlBitmap.cy) +
                      (psoPattern->fjBitmap & BMF_TOPDOWN ? " top-down" : " bottom-up")
                : "null";
    // The rows of the pattern, top row first.
    if (psoPattern && bits_of(psoPattern->iBitmapFormat)) {
        // Pixel bytes of one row, rounded up, without padding.
        const size_t rowBytes =
            (size_t(psoPattern->sizlBitmap.cx) * bits_of(psoPattern->iBitmapFormat) + 7) / 8;
        line += " bits";
        // At most 8 rows of 12 bytes are shown; at 24 bits per pixel that is the first 4 pixels of
        // each row.
        for (LONG y = 0; y < psoPattern->sizlBitmap.cy && y < 8; ++y) {
            const BYTE* row =
                static_cast<const BYTE*>(psoPattern->pvScan0) + ptrdiff_t(y) * psoPattern->lDelta;
            line += " ";
            for (size_t i = 0; i < rowBytes && i < 12; ++i) {
                char b[4];
                std::snprintf(b, sizeof b, "%02x", row[i]);
                line += b;
            }
        }
    }
    // A step told to fail returns before anything is allocated, so the brush gets no realization.
    if (!drawn(psoTarget, line, "RealizeBrush"))
        return FALSE;
    // This memory is tied to the brush and the engine disposes of it, so nothing here frees it.
    auto* r = static_cast<Rbrush*>(BRUSHOBJ_pvAllocRbrush(pbo, sizeof(Rbrush)));
    if (r == nullptr)
        return FALSE;
    // Taken only now because drawn() above locks the same mutex. It guards the counter, which
    // moves on only for realizations that succeed.
    std::lock_guard<std::mutex> guard(g_lock);
    *r = Rbrush{iHatch, psoPattern ? psoPattern->iBitmapFormat : 0, ULONG(g_nextRealization++)};
    return TRUE;
}

// The whole text is built before drawn() runs, so the enumeration of the path and any brush
// realization are over by the time the line is logged.
BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
    return drawn(pso,
                 "StrokePath " + path_of(ppo) + " " + clip_of(pco) + " " + xform_of(pxo) + " " +
                     brush_of("brush", pbo) + " origin=" + point_of(pptlBrushOrg) + " " +
                     line_of(plineattrs) + " mix=" + hex(mix),
                 "StrokePath");
}

BOOL APIENTRY DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                          MIX mix, FLONG flOptions) {
    return drawn(pso,
                 "FillPath " + path_of(ppo) + " " + clip_of(pco) + " " + brush_of("brush", pbo) +
                     " origin=" + point_of(pptlBrushOrg) + " mix=" + hex(mix) + " options=" + hex(flOptions),
                 "FillPath");
}

// The stroke's brush is labelled "pen" and the fill's "brush", so the two can be told apart; the
// single origin and mix follow the fill.
BOOL APIENTRY DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                   BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                   POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
    return drawn(pso,
                 "StrokeAndFillPath " + path_of(ppo) + " " + clip_of(pco) + " " + xform_of(pxo) + " " +
                     brush_of("pen", pboStroke) + " " + line_of(plineattrs) + " " +
                     brush_of("brush", pboFill) + " origin=" + point_of(pptlBrushOrg) +
                     " mix=" + hex(mixFill) + " options=" + hex(flOptions),
                 "StrokeAndFillPath");
}

// A null source point is sampled at (0, 0), and a null source gives "null" with no device colour.
// The ROP4 is printed raw: a plain source copy reads 0xCCCC.
BOOL APIENTRY DrvBitBlt(SURFOBJ* pso, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                        ROP4 rop4) {
    return drawn(pso,
                 "BitBlt target=" + (prclTrg ? rect_of(*prclTrg) : "null") +
                     " source=" + surface_of(psoSrc, pptlSrc ? pptlSrc->x : 0, pptlSrc ? pptlSrc->y : 0) +
                     " from=" + point_of(pptlSrc) + " mask=" + (psoMask ? "given" : "null") + "," +
                     point_of(pptlMask) + " " + clip_of(pco) + " " + xlate_of(pxlo) + " " +
                     brush_of("brush", pbo) + " origin=" + point_of(pptlBrush) + " rop4=" + hex(rop4) +
                     device_pixel(psoSrc, pxlo, pptlSrc ? pptlSrc->x : 0, pptlSrc ? pptlSrc->y : 0),
                 "BitBlt");
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* pso, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                          POINTL* pptlSrc) {
    return drawn(pso,
                 "CopyBits target=" + (prclDest ? rect_of(*prclDest) : "null") +
                     " source=" + surface_of(psoSrc, pptlSrc ? pptlSrc->x : 0, pptlSrc ? pptlSrc->y : 0) +
                     " from=" + point_of(pptlSrc) + " " + clip_of(pco) + " " + xlate_of(pxlo) +
                     device_pixel(psoSrc, pxlo, pptlSrc ? pptlSrc->x : 0, pptlSrc ? pptlSrc->y : 0),
                 "CopyBits");
}

// The source is sampled at the top left corner of its rectangle. The unnamed arguments, the colour
// adjustment and two points, do not reach the log.
BOOL APIENTRY DrvStretchBlt(SURFOBJ* pso, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            COLORADJUSTMENT*, POINTL*, RECTL* prclDest, RECTL* prclSrc, POINTL*,
                            ULONG iMode) {
    return drawn(pso,
                 "StretchBlt target=" + (prclDest ? rect_of(*prclDest) : "null") + " source=" +
                     surface_of(psoSrc, prclSrc ? prclSrc->left : 0, prclSrc ? prclSrc->top : 0) + " from=" +
                     (prclSrc ? rect_of(*prclSrc) : "null") + " mask=" + (psoMask ? "given" : "null") + " " +
                     clip_of(pco) + " " + xlate_of(pxlo) + " mode=" + std::to_string(iMode) +
                     device_pixel(psoSrc, pxlo, prclSrc ? prclSrc->left : 0, prclSrc ? prclSrc->top : 0),
                 "StretchBlt");
}

// ---- device fonts: three faces of 1000 design units, ascender 800, descender 200 ----

struct DoubleFace {
    // Must stay the first member: the name is found through a byte offset counted from the start
    // of the IFIMETRICS, and here that is also the start of the whole block.
    IFIMETRICS ifi;
    WCHAR name[LF_FACESIZE];
};

// Face 1 is fixed pitch (600 for every code); face 2's widths step with the code
// (500 + 50 * (code % 5)); face 3 is fixed at 400.
LONG face_width(ULONG iFace, HGLYPH hg) {
    // For face 2, code 65 gives 500, 66 gives 550 and 69 gives 700, the widest step. The
    // fwdMaxCharInc values in face_of have to match these widths.
    return iFace == 1 ? 600 : iFace == 2 ? LONG(500 + 50 * (hg % 5)) : 400;
}

DoubleFace* face_of(ULONG iFace) {
    // Static storage, because DrvQueryFont hands out pointers into it that the engine may keep;
    // being static also means that fields not set below are zero.
    static DoubleFace faces[3];
    static const char16_t* names[3] = {u"Double Mono", u"Double Sans", u"Double Serif"};
    static std::once_flag once;
    // The faces are filled once, by whichever thread asks first; others wait until they are
    // complete.
    std::call_once(once, [] {
        for (int i = 0; i < 3; ++i) {
            IFIMETRICS& ifi = faces[i].ifi;
            // The size covers the name as well, so a caller that copies cjThis bytes takes the
            // string that the offsets lead to.
            ifi.cjThis = sizeof(DoubleFace);
            ifi.dpwszFaceName = offsetof(DoubleFace, name);
            ifi.dpwszFamilyName = offsetof(DoubleFace, name);
            ifi.fwdUnitsPerEm = 1000;
            ifi.fwdWinAscender = 800;
            ifi.fwdWinDescender = 200;
            ifi.fwdMaxCharInc = FWORD(i == 1 ? 700 : i == 0 ? 600 : 400);
            ifi.chDefaultChar = '?';
            ifi.wcDefaultChar = u'?';
            // Copies at most LF_FACESIZE - 1 characters and writes no terminator; the zero comes
            // from the static storage.
            std::u16string(names[i]).copy(faces[i].name, LF_FACESIZE - 1);
        }
    });
    // Faces count from 1, so 1 to 3 map to the array's 0 to 2, and 0 or 4 answers null.
    return iFace >= 1 && iFace <= 3 ? &faces[iFace - 1] : nullptr;
}

PIFIMETRICS APIENTRY DrvQueryFont(DHPDEV, ULONG_PTR, ULONG iFace, ULONG_PTR* pid) {
    log("QueryFont " + std::to_string(iFace));
    if (pid)
        *pid = 0;
    DoubleFace* face = face_of(iFace);
    return face ? &face->ifi : nullptr;
}

PVOID APIENTRY DrvQueryFontTree(DHPDEV, ULONG_PTR, ULONG iFace, ULONG iMode, ULONG_PTR* pid) {
    log("QueryFontTree " + std::to_string(iFace) + " mode=" + std::to_string(iMode));
    if (pid)
        *pid = 0;
    static FD_GLYPHSET* set = nullptr;
    // Taken after the log call, which locks the same mutex. It keeps two threads from both
    // computing the set.
    std::lock_guard<std::mutex> guard(g_lock);
    if (iMode != QFT_GLYPHSET || !face_of(iFace))
        return nullptr;
    // One set of 256 codes from code page 1252 serves the three faces. It is kept for later calls;
    // if it could not be made, the next call tries again.
    if (set == nullptr)
        set = EngComputeGlyphSet(1252, 0, 256);
    return set;
}

BOOL APIENTRY DrvQueryAdvanceWidths(DHPDEV, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg, PVOID pvWidths,
                                    ULONG cGlyphs) {
    XFORML m{};
    // The checks come before the log call, so a refused query leaves no line.
    if (pfo == nullptr || !face_of(pfo->iFace) ||
        XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(pfo), &m) == DDI_ERROR)
        return FALSE;
    log("QueryAdvanceWidths " + std::to_string(pfo->iFace) + " mode=" + std::to_string(iMode) +
        " count=" + std::to_string(cGlyphs));
    auto* widths = static_cast<USHORT*>(pvWidths);
    // The width in design units times the scale gives pixels, and times 16 gives 28.4 units: 600
    // at a scale of 0.05 is 30 pixels, stored as 480.
    for (ULONG i = 0; i < cGlyphs; ++i)
        widths[i] = USHORT(std::lround(face_width(pfo->iFace, phg[i]) * double(m.eM11) * 16));
    return TRUE;
}

// Logs the string, its glyph positions, the font and the brushes. For a font with metrics it also
// compares the bitmaps in the position entries with those the font returns.
BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                         RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                         MIX mix) {
    std::string line = "TextOut face=" + std::to_string(pfo ? pfo->iFace : 0) +
                       " type=" + hex(pfo ? pfo->flFontType : 0) +
                       " uniq=" + std::to_string(pfo ? pfo->iUniq : 0);
    XFORML m{};
    if (pfo && XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(pfo), &m) != DDI_ERROR)
        line += " scale=" + float_text(m.eM11);
    // The text is cut by cGlyphs and not by a terminator.
    line += " accel=" + hex(pstro->flAccel) + " bk=" + rect_of(pstro->rclBkGround) + " text=" +
            (pstro->pwszOrg ? kavplat::to_utf8(std::u16string(pstro->pwszOrg, pstro->cGlyphs))
                            : std::string("<null>")) +
            " glyphs=";
    ULONG count = 0;
    PGLYPHPOS pgp = nullptr;
    // Sets the enumeration back to its start before the first batch is fetched; count and pgp then
    // describe that batch, and the loops below stay within it.
    STROBJ_vEnumStart(pstro);
    STROBJ_bEnum(pstro, &count, &pgp);
    for (ULONG i = 0; i < count; ++i)
        line += (i ? "," : "") + std::to_string(pgp[i].hg) + "@" + point_of(&pgp[i].ptl);
    if (pstro->ulCharInc != 0)
        line += " inc=" + std::to_string(pstro->ulCharInc);
    // A font realised from a glyph source (a TrueType face) shows its face name and the
    // first glyph's bitmap: what the library reads of it.
    if (const IFIMETRICS* ifi = pfo ? FONTOBJ_pifi(pfo) : nullptr) {
        // dpwszFaceName is an offset in bytes, so it is added to a byte pointer before the result
        // is read as characters.
        line += " ifi=" + kavplat::to_utf8(reinterpret_cast<const char16_t*>(
                              reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName));
        PVOID data = nullptr;
        HGLYPH hg = count ? pgp[0].hg : 0;
        // An answer of 1 means that the one glyph asked for was delivered; data is read only then.
        // An empty string asks for nothing.
        if (count && FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &hg, &data) == 1) {
            const GLYPHBITS* gb = static_cast<GLYPHDATA*>(data)->gdf.pgb;
            line += " bits0=" + std::to_string(gb->sizlBitmap.cx) + "x" + std::to_string(gb->sizlBitmap.cy) +
                    "@" + point_of(&gb->ptlOrigin);
            // The bits the engine put into the position entry, against the font's own.
            const GLYPHBITS* def = pgp[0].pgdf != nullptr ? pgp[0].pgdf->pgb : nullptr;
            // The fixed part up to aj, then rows padded to whole bytes: a glyph of 10 by 12 has
            // (10 + 7) / 8 = 2 bytes a row and 24 bytes of bits. The comparison thus covers size
            // and origin as well as the image.
            const size_t size =
                offsetof(GLYPHBITS, aj) + size_t((gb->sizlBitmap.cx + 7) / 8) * gb->sizlBitmap.cy;
            line += def == nullptr                    ? " def0=none"
                    : std::memcmp(def, gb, size) == 0 ? " def0=same"
                                                      : " def0=differs";
            // Every entry's bits against its own glyph's: the first that differs, if any.
            std::string defs = " defs=same";
            // Starts at 1 because entry 0 was reported above as def0.
            for (ULONG i = 1; i < count; ++i) {
                HGLYPH each = pgp[i].hg;
                PVOID eachData = nullptr;
                // A glyph that the font does not deliver has nothing to compare with, so it is
                // passed over and not counted as a difference.
                if (FONTOBJ_cGetGlyphs(pfo, FO_GLYPHBITS, 1, &each, &eachData) != 1)
                    continue;
                const GLYPHBITS* own = static_cast<GLYPHDATA*>(eachData)->gdf.pgb;
                const GLYPHBITS* put = pgp[i].pgdf != nullptr ? pgp[i].pgdf->pgb : nullptr;
                const size_t bytes =
                    offsetof(GLYPHBITS, aj) + size_t((own->sizlBitmap.cx + 7) / 8) * own->sizlBitmap.cy;
                // An entry without bits counts as differing. The search ends at the first such
                // entry, whose index goes into the line.
                if (put == nullptr || std::memcmp(put, own, bytes) != 0) {
                    defs = " defs=differs@" + std::to_string(i);
                    break;
                }
            }
            line += defs;
        }
    }
    std::string extra;
    // The extra rectangles end with one of four zeros, which stops the walk. A null pointer, or a
    // list that starts with that end mark, reads "extra=none".
    for (const RECTL* r = prclExtra; r && (r->left || r->top || r->right || r->bottom); ++r)
        extra += (extra.empty() ? "" : ";") + rect_of(*r);
    line += " " + clip_of(pco) + " extra=" + (extra.empty() ? std::string("none") : extra) +
            " opaque=" + (prclOpaque ? rect_of(*prclOpaque) : std::string("none")) + " " +
            brush_of("fore", pboFore) + " " + brush_of("back", pboOpaque) + " origin=" + point_of(pptlOrg) +
            " mix=" + hex(mix);
    return drawn(pso, line, "TextOut");
}

// The cast drops the function's signature, so the compiler cannot tell whether an entry fits the
// index it is paired with in kEntries; that pairing has to be kept right by hand.
template <typename F> PFN entry(F f) {
    return reinterpret_cast<PFN>(reinterpret_cast<void*>(f));
}

// The engine gets a pointer to this table, not a copy made here, so it has static storage. A new
// entry point has to be added here to be announced; the count follows from the array's size.
const DRVFN kEntries[] = {
    {INDEX_DrvEnablePDEV, entry(DrvEnablePDEV)},
    {INDEX_DrvCompletePDEV, entry(DrvCompletePDEV)},
    {INDEX_DrvEnableSurface, entry(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, entry(DrvDisableSurface)},
    {INDEX_DrvDisablePDEV, entry(DrvDisablePDEV)},
    {INDEX_DrvResetPDEV, entry(DrvResetPDEV)},
    {INDEX_DrvStartDoc, entry(DrvStartDoc)},
    {INDEX_DrvStartPage, entry(DrvStartPage)},
    {INDEX_DrvSendPage, entry(DrvSendPage)},
    {INDEX_DrvEndDoc, entry(DrvEndDoc)},
    {INDEX_DrvRealizeBrush, entry(DrvRealizeBrush)},
    {INDEX_DrvStrokePath, entry(DrvStrokePath)},
    {INDEX_DrvFillPath, entry(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, entry(DrvStrokeAndFillPath)},
    {INDEX_DrvBitBlt, entry(DrvBitBlt)},
    {INDEX_DrvCopyBits, entry(DrvCopyBits)},
    {INDEX_DrvStretchBlt, entry(DrvStretchBlt)},
    {INDEX_DrvTextOut, entry(DrvTextOut)},
    {INDEX_DrvQueryFont, entry(DrvQueryFont)},
    {INDEX_DrvQueryFontTree, entry(DrvQueryFontTree)},
    {INDEX_DrvQueryAdvanceWidths, entry(DrvQueryAdvanceWidths)},
    {INDEX_DrvEscape, entry(DrvEscape)},
};

} // namespace

DOUBLE_API BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    log("EnableDriver " + std::to_string(iEngineVersion) + " " + std::to_string(cj));
    // The size is checked before any field of pded is written, so a structure that is too small is
    // left alone.
    if (fails("EnableDriver") || cj < KAVPLAT_DRVENABLEDATA_MIN_SIZE) {
        EngSetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof kEntries / sizeof kEntries[0];
    // The field's type is not const, but the table is, so it must not be written through this
    // pointer.
    pded->pdrvfn = const_cast<DRVFN*>(kEntries);
    return TRUE;
}

// ---- the test's controls ----

// Every call logged so far, one line each.
DOUBLE_API const char* DriverDouble_Log() {
    // The caller's pointer leads into this copy, not into g_log, so later log lines do not disturb
    // it. It holds until the next call of this function, which replaces the text.
    static std::string copy;
    std::lock_guard<std::mutex> guard(g_lock);
    copy = g_log;
    return copy.c_str();
}

// Appends a line of another double to the log, so that the test sees both in one order.
DOUBLE_API void DriverDouble_Note(const char* line) {
    // The text becomes a std::string, so the pointer must not be null; the newline is added by
    // log().
    log(line);
}

// Clears the text alone. The serial counters, the failing step and the hooks carry on, so numbers
// after a clear do not start again at 1.
DOUBLE_API void DriverDouble_ClearLog() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log.clear();
}

// The step that fails from now on ("EnableDriver", "EnablePDEV", "EnableSurface",
// "ResetPDEV", "StartDoc", "StartPage", "SendPage", "EndDoc", and the drawing entries
// "RealizeBrush", "StrokePath", "FillPath", "StrokeAndFillPath", "BitBlt", "CopyBits",
// "StretchBlt", "TextOut"); "" for none.
DOUBLE_API void DriverDouble_FailStep(const char* step) {
    std::lock_guard<std::mutex> guard(g_lock);
    // One step is held at a time and a new name replaces the last. The text is copied, so the
    // caller's buffer need not outlive the call.
    g_failStep = step;
}

// The hooks of the surfaces enabled from now on (HOOK_*).
DOUBLE_API void DriverDouble_SetHooks(FLONG hooks) {
    std::lock_guard<std::mutex> guard(g_lock);
    // Replaces the whole set and does not add to it, so the default hooks that are still wanted
    // have to be passed again.
    g_hooks = hooks;
}
