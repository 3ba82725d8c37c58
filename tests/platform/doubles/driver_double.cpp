// A graphics library for the engine's tests: it exports DrvEnableDriver with the
// lifecycle entries, fills GDIINFO and DEVINFO from the settings record, makes its
// surface and palette through the engine, and writes a line per call to a log the
// test reads. A step can be told to fail.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "kavplat_text.h"
#include "winapi/engine.h"
#include "winapi/gdi.h"

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr ULONG kPdevTag = 0x6C626444; // 'Ddbl'

struct Pdev {
    int serial;
    HANDLE printer;
    HDEV hdev;
    HSURF surface;
    HPALETTE palette;
};

std::mutex g_lock;
std::string g_log;
std::string g_failStep;
int g_nextSerial = 1;

void log(const std::string& line) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log += line + "\n";
}

bool fails(const char* step) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_failStep == step;
}

std::string utf8_of(LPCWSTR s) {
    return s ? kavplat::to_utf8(s) : std::string("<null>");
}

DHPDEV APIENTRY DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF*, ULONG cjCaps,
                              ULONG* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                              LPWSTR pwszDeviceName, HANDLE hDriver) {
    int serial;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        serial = g_nextSerial++;
    }
    char line[512];
    std::snprintf(line, sizeof line,
                  "EnablePDEV %d devmode=%d port=%s patterns=%u caps=%u devinfo=%u device=%s", serial,
                  pdm ? int(pdm->dmSize + pdm->dmDriverExtra) : -1, utf8_of(pwszLogAddress).c_str(), cPat,
                  cjCaps, cjDevInfo, utf8_of(pwszDeviceName).c_str());
    log(line);
    log("files " + utf8_of(EngGetDriverName(hdev)) + " " + utf8_of(EngGetPrinterDataFileName(hdev)));
    if (fails("EnablePDEV") || hDriver == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* pdev = static_cast<Pdev*>(EngAllocMem(FL_ZERO_MEMORY, sizeof(Pdev), kPdevTag));
    if (pdev == nullptr)
        return nullptr;
    pdev->serial = serial;
    pdev->printer = hDriver;
    pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);

    // The record's paper (tenths of a millimetre) at its resolution.
    LONG dpi = pdm && (pdm->dmFields & DM_PRINTQUALITY) ? pdm->dmPrintQuality : 300;
    LONG width = pdm && (pdm->dmFields & DM_PAPERWIDTH) ? pdm->dmPaperWidth : 2100;
    LONG length = pdm && (pdm->dmFields & DM_PAPERLENGTH) ? pdm->dmPaperLength : 2970;
    GDIINFO g{};
    g.ulVersion = 0x500;
    g.ulTechnology = DT_RASPRINTER;
    g.ulHorzSize = ULONG(width / 10 - 10);
    g.ulVertSize = ULONG(-(length * 100 - 10000)); // micrometres, as a negative size
    g.szlPhysSize = {width * dpi / 254, length * dpi / 254};
    g.ptlPhysOffset = {dpi / 5, dpi / 4};
    g.ulHorzRes = ULONG(g.szlPhysSize.cx - 2 * g.ptlPhysOffset.x);
    g.ulVertRes = ULONG(g.szlPhysSize.cy - 2 * g.ptlPhysOffset.y);
    g.cBitsPixel = 24;
    g.cPlanes = 1;
    g.ulNumColors = 0xFFFFFF;
    g.ulLogPixelsX = g.ulLogPixelsY = ULONG(dpi);
    g.ulAspectX = g.ulAspectY = ULONG(dpi);
    g.ulAspectXY = ULONG(dpi * 1414 / 1000);
    g.flRaster = RC_BITBLT | RC_STRETCHBLT;
    g.flTextCaps = TC_OP_CHARACTER;
    g.ulNumPalReg = 7;
    std::memcpy(pdevcaps, &g, std::min<size_t>(cjCaps, sizeof g));
    DEVINFO d{};
    d.flGraphicsCaps = GCAPS_BEZIERS | GCAPS_OPAQUERECT;
    d.cFonts = 3;
    d.iDitherFormat = BMF_24BPP;
    d.hpalDefault = pdev->palette;
    std::memcpy(pdi, &d, std::min<size_t>(cjDevInfo, sizeof d));
    return reinterpret_cast<DHPDEV>(pdev);
}

void APIENTRY DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    pdev->hdev = hdev;
    log("CompletePDEV " + std::to_string(pdev->serial));
}

HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    log("EnableSurface " + std::to_string(pdev->serial));
    if (fails("EnableSurface"))
        return nullptr;
    pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), SIZEL{100, 200}, BMF_24BPP);
    if (pdev->surface == nullptr)
        return nullptr;
    if (!EngAssociateSurface(pdev->surface, pdev->hdev, HOOK_BITBLT | HOOK_TEXTOUT)) {
        EngDeleteSurface(pdev->surface);
        pdev->surface = nullptr;
    }
    return pdev->surface;
}

void APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    log("DisableSurface " + std::to_string(pdev->serial));
    EngDeleteSurface(pdev->surface);
    pdev->surface = nullptr;
}

void APIENTRY DrvDisablePDEV(DHPDEV dhpdev) {
    auto* pdev = reinterpret_cast<Pdev*>(dhpdev);
    log("DisablePDEV " + std::to_string(pdev->serial));
    EngDeletePalette(pdev->palette);
    EngFreeMem(pdev);
}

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
    auto* pdev = reinterpret_cast<Pdev*>(pso->dhpdev);
    log(what + " " + std::to_string(pdev->serial));
    if (fails(step)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string line = what + "\n";
    DWORD written = 0;
    return EngWritePrinter(pdev->printer, line.data(), DWORD(line.size()), &written) && written == line.size();
}

BOOL APIENTRY DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
    return document_step(pso, "StartDoc " + utf8_of(pwszDocName) + " job=" + std::to_string(dwJobId), "StartDoc");
}
BOOL APIENTRY DrvStartPage(SURFOBJ* pso) {
    return document_step(pso, "StartPage", "StartPage");
}
BOOL APIENTRY DrvSendPage(SURFOBJ* pso) {
    return document_step(pso, "SendPage", "SendPage");
}
BOOL APIENTRY DrvEndDoc(SURFOBJ* pso, FLONG fl) {
    return document_step(pso, fl & ED_ABORTDOC ? "EndDoc abort" : "EndDoc", "EndDoc");
}

template <typename F> PFN entry(F f) {
    return reinterpret_cast<PFN>(reinterpret_cast<void*>(f));
}

const DRVFN kEntries[] = {
    {INDEX_DrvEnablePDEV, entry(DrvEnablePDEV)},       {INDEX_DrvCompletePDEV, entry(DrvCompletePDEV)},
    {INDEX_DrvEnableSurface, entry(DrvEnableSurface)}, {INDEX_DrvDisableSurface, entry(DrvDisableSurface)},
    {INDEX_DrvDisablePDEV, entry(DrvDisablePDEV)},     {INDEX_DrvResetPDEV, entry(DrvResetPDEV)},
    {INDEX_DrvStartDoc, entry(DrvStartDoc)},           {INDEX_DrvStartPage, entry(DrvStartPage)},
    {INDEX_DrvSendPage, entry(DrvSendPage)},           {INDEX_DrvEndDoc, entry(DrvEndDoc)},
};

} // namespace

DOUBLE_API BOOL APIENTRY DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    log("EnableDriver " + std::to_string(iEngineVersion) + " " + std::to_string(cj));
    if (fails("EnableDriver") || cj < KAVPLAT_DRVENABLEDATA_MIN_SIZE) {
        EngSetLastError(ERROR_BAD_DRIVER_LEVEL);
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT4;
    pded->c = sizeof kEntries / sizeof kEntries[0];
    pded->pdrvfn = const_cast<DRVFN*>(kEntries);
    return TRUE;
}

// ---- the test's controls ----

// Every call logged so far, one line each.
DOUBLE_API const char* DriverDouble_Log() {
    static std::string copy;
    std::lock_guard<std::mutex> guard(g_lock);
    copy = g_log;
    return copy.c_str();
}

DOUBLE_API void DriverDouble_ClearLog() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_log.clear();
}

// The step that fails from now on ("EnableDriver", "EnablePDEV", "EnableSurface",
// "ResetPDEV", "StartDoc", "StartPage", "SendPage", "EndDoc"); "" for none.
DOUBLE_API void DriverDouble_FailStep(const char* step) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_failStep = step;
}
