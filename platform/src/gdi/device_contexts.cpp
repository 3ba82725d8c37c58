// Device contexts. A device context is a token in a table. One of the display has no
// surface yet, and what is asked of it (font enumeration) does not depend on which
// context asks. One of a printer owns a device of the engine (the physical device its
// graphics library enabled); calls on it are serialised by its own mutex, and its
// document events (gdi/document_events.h) run outside that mutex, before or after the
// library's entry they bracket.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/engine_internal.h"
#include "gdi/document_events.h"
#include "gdi/drawing_state.h"
#include "gdi/memory_canvas.h"
#include "gdi_internal.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"
#include "winapi/user.h"
#include "winapi/spooler.h"

namespace kavplat::gdi {

namespace {

struct Dc {
    explicit Dc(DcKind k) : kind(k) {}
    const DcKind kind;
    std::mutex mutex;                       // serialises the calls on this context
    std::unique_ptr<engine::Device> device; // printers only; NULL once deleted
    bool inDocument = false;                // between StartDocW and EndDoc/AbortDoc
    bool pageOpen = false;                  // between StartPage and EndPage
    DWORD jobId = 0;
    std::unique_ptr<DrawingState> drawing;  // printers only
    std::shared_ptr<Bitmap> bitmap;         // memory contexts: the selected bitmap
    std::unique_ptr<DocumentEvents> events; // printers only
};

std::mutex g_dcMutex;
// Never destroyed: a context left open at exit keeps its library and printer handle, which
// the module and spooler tables, destroyed before it, could no longer release.
std::unordered_map<uintptr_t, std::shared_ptr<Dc>>& g_dcs =
    *new std::unordered_map<uintptr_t, std::shared_ptr<Dc>>;
// Tokens look like no pointer and no handle of the other areas.
uintptr_t g_nextDc = 0xDC000004u;

HDC new_dc(std::shared_ptr<Dc> dc) {
    std::lock_guard<std::mutex> lock(g_dcMutex);
    uintptr_t token = g_nextDc;
    g_nextDc += 4;
    g_dcs.emplace(token, std::move(dc));
    return reinterpret_cast<HDC>(token);
}

// The live context hdc; NULL when it is none. The context stays usable while the
// caller holds it, even when another thread deletes it meanwhile.
std::shared_ptr<Dc> find_dc(HDC hdc) {
    std::lock_guard<std::mutex> lock(g_dcMutex);
    auto it = g_dcs.find(reinterpret_cast<uintptr_t>(hdc));
    return it == g_dcs.end() ? nullptr : it->second;
}

// Removes hdc when it is a live context of that kind.
std::shared_ptr<Dc> drop_dc(HDC hdc, DcKind kind) {
    std::lock_guard<std::mutex> lock(g_dcMutex);
    auto it = g_dcs.find(reinterpret_cast<uintptr_t>(hdc));
    if (it == g_dcs.end() || it->second->kind != kind)
        return nullptr;
    std::shared_ptr<Dc> dc = std::move(it->second);
    g_dcs.erase(it);
    return dc;
}

// A printer context is made between CREATEDCPRE and CREATEDCPOST: the device is enabled
// with the record the library hands out, else with the application's. A context that
// cannot be made is deleted for the library too (CREATEDCPOST with no context, then
// DELETEDC), so that it forgets what it kept for it.
HDC create_dc(LPCWSTR driver, LPCWSTR device, const DEVMODEW* devmode, BOOL ic) {
    if (driver && iequals(driver, u"DISPLAY"))
        return new_dc(std::make_shared<Dc>(DcKind::Display));
    auto events = std::make_unique<DocumentEvents>();
    if (device != nullptr && *device != 0)
        events->open(device);
    DEVMODEW* handed = nullptr;
    DOCEVENT_CREATEDCPRE pre{const_cast<LPWSTR>(driver), const_cast<LPWSTR>(device),
                             const_cast<DEVMODEW*>(devmode), ic};
    if (events->raise(nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof handed, &handed) ==
        DOCUMENTEVENT_FAILURE) {
        keep_event_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::unique_ptr<engine::Device> d = engine::enable_device(device, handed ? handed : devmode);
    HDC hdc = nullptr;
    DocumentEvents* ev = events.get();
    std::shared_ptr<Dc> keep; // the events outlive a context deleted at once by another thread
    if (d) {
        auto dc = std::make_shared<Dc>(DcKind::Printer);
        dc->device = std::move(d);
        dc->drawing = std::make_unique<DrawingState>();
        dc->events = std::move(events);
        keep = dc;
        hdc = new_dc(std::move(dc));
    }
    const DWORD error = GetLastError();
    ev->raise(hdc, DOCUMENTEVENT_CREATEDCPOST, sizeof handed, &handed);
    if (hdc == nullptr)
        ev->raise(nullptr, DOCUMENTEVENT_DELETEDC);
    SetLastError(error);
    return hdc;
}

// The printer context hdc, with its events; NULL with ERROR_INVALID_HANDLE when it is none.
std::shared_ptr<Dc> printer_dc(HDC hdc) {
    std::shared_ptr<Dc> dc = find_dc(hdc);
    if (dc && dc->kind == DcKind::Printer && dc->events)
        return dc;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// A page event, raised unless the library itself starts or ends the page during another
// event of the context (its stamp sheet at ENDDOC): a page of its own raises none.
void page_event(Dc& dc, HDC hdc, int event) {
    if (!dc.events->running())
        dc.events->raise(hdc, event);
}

// The printer context hdc with its lock held (into lock); NULL with
// ERROR_INVALID_HANDLE when hdc is not a live printer context.
std::shared_ptr<Dc> lock_printer_dc(HDC hdc, std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<Dc> dc = find_dc(hdc);
    if (dc && dc->kind == DcKind::Printer) {
        lock = std::unique_lock<std::mutex>(dc->mutex);
        if (dc->device)
            return dc;
        lock.unlock();
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// The data type of a job a device context opens: the graphics library's own stream.
constexpr const char16_t* kDeviceDatatype = KAVPLAT_STREAM_DATATYPE;

// The device's surface as the library's document entries take it; NULL when the
// device has no surface or the library lacks the document entries.
SURFOBJ* document_surface(engine::Device& d) {
    const engine::DriverEntries& e = d.entries;
    if (!e.startDoc || !e.startPage || !e.sendPage || !e.endDoc) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    SURFOBJ* so = d.surface ? EngLockSurface(d.surface) : nullptr;
    if (so == nullptr)
        SetLastError(ERROR_INVALID_HANDLE);
    return so;
}

// Ends the document of dc as an abort: the library hears ED_ABORTDOC, the job is deleted.
void abort_document(Dc& dc) {
    engine::Device& d = *dc.device;
    if (SURFOBJ* so = document_surface(d)) {
        d.entries.endDoc(so, ED_ABORTDOC);
        EngUnlockSurface(so);
    }
    AbortPrinter(d.printer);
    dc.inDocument = false;
    dc.pageOpen = false;
    dc.jobId = 0;
}

// The printer context hdc with its lock held, when it is in a document (inDocument) or
// out of one; NULL with the last error otherwise.
std::shared_ptr<Dc> lock_document_dc(HDC hdc, std::unique_lock<std::mutex>& lock, bool inDocument);

int printer_caps(const GDIINFO& g, int index) {
    auto millimetres = [](ULONG size) {
        LONG v = LONG(size);
        return v < 0 ? -v / 1000 : v; // a negative size is in micrometres
    };
    switch (index) {
        case DRIVERVERSION:
            return int(g.ulVersion);
        case TECHNOLOGY:
            return int(g.ulTechnology);
        case HORZSIZE:
            return millimetres(g.ulHorzSize);
        case VERTSIZE:
            return millimetres(g.ulVertSize);
        case HORZRES:
            return int(g.ulHorzRes);
        case VERTRES:
            return int(g.ulVertRes);
        case BITSPIXEL:
            return int(g.cBitsPixel);
        case PLANES:
            return int(g.cPlanes);
        case NUMCOLORS:
            return g.cBitsPixel * g.cPlanes > 8 ? -1 : int(g.ulNumColors);
        case RASTERCAPS:
            return int(g.flRaster);
        case TEXTCAPS:
            return int(g.flTextCaps);
        case ASPECTX:
            return int(g.ulAspectX);
        case ASPECTY:
            return int(g.ulAspectY);
        case ASPECTXY:
            return int(g.ulAspectXY);
        case LOGPIXELSX:
            return int(g.ulLogPixelsX);
        case LOGPIXELSY:
            return int(g.ulLogPixelsY);
        case SIZEPALETTE:
            return int(g.ulNumPalReg);
        case PHYSICALWIDTH:
            return g.szlPhysSize.cx;
        case PHYSICALHEIGHT:
            return g.szlPhysSize.cy;
        case PHYSICALOFFSETX:
            return g.ptlPhysOffset.x;
        case PHYSICALOFFSETY:
            return g.ptlPhysOffset.y;
        default:
            return 0;
    }
}

std::shared_ptr<Dc> lock_document_dc(HDC hdc, std::unique_lock<std::mutex>& lock, bool inDocument) {
    std::shared_ptr<Dc> dc = lock_printer_dc(hdc, lock);
    if (dc && dc->inDocument != inDocument) {
        lock.unlock();
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return dc;
}

int display_caps(int index) {
    switch (index) {
        case TECHNOLOGY:
            return DT_RASDISPLAY;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        case BITSPIXEL:
            return int(screen_bits());
        case PLANES:
            return 1;
        case NUMCOLORS:
            return -1;
        default:
            return 0;
    }
}

} // namespace

bool dc_is_live(HDC hdc) {
    return find_dc(hdc) != nullptr;
}

std::shared_ptr<Bitmap> memory_bitmap(HDC hdc, bool& isMemory) {
    std::shared_ptr<Dc> dc = find_dc(hdc);
    isMemory = dc && dc->kind == DcKind::Memory;
    if (!isMemory)
        return nullptr;
    std::lock_guard<std::mutex> lock(dc->mutex);
    return dc->bitmap;
}

bool select_memory_bitmap(HDC hdc, std::shared_ptr<Bitmap> bitmap, HGDIOBJ& previous) {
    std::shared_ptr<Dc> dc = find_dc(hdc);
    if (!dc || dc->kind != DcKind::Memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> lock(dc->mutex);
    previous = dc->bitmap ? dc->bitmap->handle : nullptr;
    dc->bitmap = std::move(bitmap);
    return true;
}

bool with_memory_drawing(HDC hdc, const std::function<bool(std::shared_ptr<Bitmap>&, DrawingState&)>& fn,
                         bool& isMemory) {
    std::shared_ptr<Dc> dc = find_dc(hdc);
    isMemory = dc && dc->kind == DcKind::Memory;
    if (!isMemory)
        return false;
    std::lock_guard<std::mutex> lock(dc->mutex);
    return fn(dc->bitmap, *dc->drawing);
}

bool with_drawing(HDC hdc, const std::function<bool(engine::Device&, DrawingState&)>& fn) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_printer_dc(hdc, lock);
    return dc && fn(*dc->device, *dc->drawing);
}

} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR, const DEVMODEW* pdm) {
    return create_dc(pwszDriver, pwszDevice, pdm, FALSE);
}

KAVPLAT_API HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR, const DEVMODEW* pdm) {
    return create_dc(pszDriver, pszDevice, pdm, TRUE);
}

KAVPLAT_API HDC WINAPI CreateCompatibleDC(HDC) {
    auto dc = std::make_shared<Dc>(DcKind::Memory);
    dc->bitmap = default_bitmap();
    dc->drawing = std::make_unique<DrawingState>();
    return new_dc(std::move(dc));
}

KAVPLAT_API BOOL WINAPI DeleteDC(HDC hdc) {
    // The library hears DELETEDC while the context still works; its events are closed
    // with the context's last reference.
    if (std::shared_ptr<Dc> printer = find_dc(hdc); printer && printer->events)
        printer->events->raise(hdc, DOCUMENTEVENT_DELETEDC);
    std::shared_ptr<Dc> dc = drop_dc(hdc, DcKind::Display);
    if (!dc)
        dc = drop_dc(hdc, DcKind::Memory);
    if (!dc)
        dc = drop_dc(hdc, DcKind::Printer);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    forget_selected_palette(hdc);
    std::lock_guard<std::mutex> lock(dc->mutex);
    if (dc->device && dc->inDocument)
        abort_document(*dc);
    kavplat::engine::disable_device(std::move(dc->device));
    return TRUE;
}

namespace kavplat::gdi {
namespace {

// The reset itself, with the record to use.
HDC reset_dc(HDC hdc, const DEVMODEW* lpdm) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_printer_dc(hdc, lock);
    if (!dc)
        return nullptr;
    kavplat::engine::Device& old = *dc->device;
    if (old.entries.resetPdev == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    // During a document the new device writes into the job open on the old one's handle.
    std::unique_ptr<kavplat::engine::Device> fresh =
        kavplat::engine::enable_device(old.printerName.c_str(), lpdm, dc->inDocument ? old.printer : nullptr);
    if (!fresh)
        return nullptr;
    SetLastError(ERROR_SUCCESS);
    if (!old.entries.resetPdev(old.dhpdev, fresh->dhpdev)) {
        DWORD e = GetLastError();
        kavplat::engine::disable_device(std::move(fresh));
        SetLastError(e != ERROR_SUCCESS ? e : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (dc->inDocument) {
        fresh->ownsPrinter = old.ownsPrinter;
        old.ownsPrinter = false;
    }
    kavplat::engine::disable_device(std::move(dc->device));
    dc->device = std::move(fresh);
    return hdc;
}

} // namespace
} // namespace kavplat::gdi

// The reset runs between RESETDCPRE and RESETDCPOST, with the record the library hands
// out, else the application's; RESETDCPOST comes also after a failed reset, so that the
// library frees what it handed out.
KAVPLAT_API HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
    std::shared_ptr<Dc> dc = printer_dc(hdc);
    if (!dc)
        return nullptr;
    const DEVMODEW* asked = lpdm;
    DEVMODEW* handed = nullptr;
    if (dc->events->raise(hdc, DOCUMENTEVENT_RESETDCPRE, sizeof asked, &asked, sizeof handed, &handed) ==
        DOCUMENTEVENT_FAILURE) {
        keep_event_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC result = reset_dc(hdc, handed ? handed : lpdm);
    const DWORD error = GetLastError();
    dc->events->raise(hdc, DOCUMENTEVENT_RESETDCPOST, sizeof handed, &handed);
    SetLastError(error);
    return result;
}

namespace kavplat::gdi {
namespace {

// Runs one of the library's document entries on the context's surface; a failure
// aborts the document and keeps the library's error (else ERROR_PRINT_CANCELLED).
template <class Step> bool document_step(Dc& dc, Step step) {
    engine::Device& d = *dc.device;
    SURFOBJ* so = document_surface(d);
    if (so == nullptr)
        return false;
    SetLastError(ERROR_SUCCESS);
    const bool ok = step(d.entries, so);
    EngUnlockSurface(so);
    if (!ok) {
        const DWORD e = GetLastError();
        abort_document(dc);
        SetLastError(e != ERROR_SUCCESS ? e : ERROR_PRINT_CANCELLED);
    }
    return ok;
}

// The printer context hdc, locked, in a document with a page open (pageOpen) or not.
std::shared_ptr<Dc> lock_page_dc(HDC hdc, std::unique_lock<std::mutex>& lock, bool pageOpen) {
    std::shared_ptr<Dc> dc = lock_document_dc(hdc, lock, true);
    if (dc && dc->pageOpen != pageOpen) {
        lock.unlock();
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return dc;
}

} // namespace
} // namespace kavplat::gdi

namespace kavplat::gdi {
namespace {

// The printer context hdc, when it can start a document; NULL with the last error else.
std::shared_ptr<Dc> document_ready(HDC hdc, const DOCINFOW* lpdi) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_document_dc(hdc, lock, false);
    if (!dc)
        return nullptr;
    if (lpdi == nullptr || lpdi->cbSize < int(sizeof(DOCINFOW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The library must take documents before the spooler opens a job for one.
    SURFOBJ* probe = document_surface(*dc->device);
    if (probe == nullptr)
        return nullptr;
    EngUnlockSurface(probe);
    return dc;
}

int start_document(HDC hdc, const DOCINFOW* lpdi) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_document_dc(hdc, lock, false);
    if (!dc)
        return SP_ERROR;
    kavplat::engine::Device& d = *dc->device;
    std::u16string document = lpdi->lpszDocName ? lpdi->lpszDocName : u"";
    std::u16string output = lpdi->lpszOutput ? lpdi->lpszOutput : u"";
    std::u16string datatype =
        lpdi->lpszDatatype && *lpdi->lpszDatatype ? lpdi->lpszDatatype : kDeviceDatatype;
    DOC_INFO_1W info{document.data(), output.empty() ? nullptr : output.data(), datatype.data()};
    const DWORD jobId = StartDocPrinterW(d.printer, 1, reinterpret_cast<LPBYTE>(&info));
    if (jobId == 0)
        return SP_ERROR;
    dc->inDocument = true;
    dc->jobId = jobId;
    LPWSTR name = lpdi->lpszDocName ? document.data() : nullptr;
    const bool started = document_step(*dc, [&](const kavplat::engine::DriverEntries& e, SURFOBJ* so) {
        return e.startDoc(so, name, jobId) != 0;
    });
    return started ? int(jobId) : SP_ERROR;
}

} // namespace
} // namespace kavplat::gdi

// STARTDOC comes before the spooler's job and the library's DrvStartDoc, STARTDOCPOST
// after them. A failure of STARTDOC starts nothing; one of STARTDOCPOST aborts the
// document just started (the library would send its job data there, and a user who
// cancels there cancels the job).
KAVPLAT_API int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
    std::shared_ptr<Dc> dc = document_ready(hdc, lpdi);
    if (!dc)
        return SP_ERROR;
    const DOCINFOW* info = lpdi;
    if (dc->events->raise(hdc, DOCUMENTEVENT_STARTDOC, sizeof info, &info) == DOCUMENTEVENT_FAILURE) {
        keep_event_error(ERROR_PRINT_CANCELLED);
        return SP_ERROR;
    }
    const int job = start_document(hdc, lpdi);
    if (job == SP_ERROR)
        return SP_ERROR;
    if (dc->events->raise(hdc, DOCUMENTEVENT_STARTDOCPOST, sizeof info, &info) == DOCUMENTEVENT_FAILURE) {
        keep_event_error(ERROR_PRINT_CANCELLED);
        const DWORD error = GetLastError();
        AbortDoc(hdc);
        SetLastError(error);
        return SP_ERROR;
    }
    return job;
}

KAVPLAT_API int WINAPI StartPage(HDC hdc) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_page_dc(hdc, lock, false);
    if (!dc)
        return SP_ERROR;
    lock.unlock();
    page_event(*dc, hdc, DOCUMENTEVENT_STARTPAGE);
    if (!(dc = lock_page_dc(hdc, lock, false)))
        return SP_ERROR;
    StartPagePrinter(dc->device->printer);
    if (!document_step(
            *dc, [](const kavplat::engine::DriverEntries& e, SURFOBJ* so) { return e.startPage(so) != 0; }))
        return SP_ERROR;
    dc->pageOpen = true;
    return 1;
}

KAVPLAT_API int WINAPI EndPage(HDC hdc) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_page_dc(hdc, lock, true);
    if (!dc)
        return SP_ERROR;
    lock.unlock();
    page_event(*dc, hdc, DOCUMENTEVENT_ENDPAGE);
    if (!(dc = lock_page_dc(hdc, lock, true)))
        return SP_ERROR;
    dc->pageOpen = false;
    if (!document_step(
            *dc, [](const kavplat::engine::DriverEntries& e, SURFOBJ* so) { return e.sendPage(so) != 0; }))
        return SP_ERROR;
    EndPagePrinter(dc->device->printer);
    return 1;
}

KAVPLAT_API int WINAPI EndDoc(HDC hdc) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_document_dc(hdc, lock, true);
    if (!dc)
        return SP_ERROR;
    // The library may draw and print a sheet of its own here, so the context is free.
    lock.unlock();
    dc->events->raise(hdc, DOCUMENTEVENT_ENDDOC);
    if (!(dc = lock_document_dc(hdc, lock, true)))
        return SP_ERROR;
    // A page still open is ended first, as an application that forgot EndPage expects.
    const bool pageOpen = dc->pageOpen;
    dc->pageOpen = false;
    if (!document_step(*dc, [&](const kavplat::engine::DriverEntries& e, SURFOBJ* so) {
            return (!pageOpen || e.sendPage(so)) && e.endDoc(so, 0);
        }))
        return SP_ERROR;
    dc->inDocument = false;
    dc->jobId = 0;
    const bool ended = EndDocPrinter(dc->device->printer);
    lock.unlock();
    if (ended)
        dc->events->raise(hdc, DOCUMENTEVENT_ENDDOCPOST);
    return ended ? 1 : SP_ERROR;
}

KAVPLAT_API int WINAPI AbortDoc(HDC hdc) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_document_dc(hdc, lock, true);
    if (!dc)
        return SP_ERROR;
    lock.unlock();
    dc->events->raise(hdc, DOCUMENTEVENT_ABORTDOC);
    if (!(dc = lock_document_dc(hdc, lock, true)))
        return SP_ERROR;
    abort_document(*dc);
    return 1;
}

KAVPLAT_API int WINAPI GetDeviceCaps(HDC hdc, int index) {
    std::shared_ptr<Dc> dc = find_dc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (dc->kind == DcKind::Memory && index == BITSPIXEL) {
        // The selected bitmap's depth; the first bitmap counts as monochrome.
        std::lock_guard<std::mutex> lock(dc->mutex);
        Canvas c;
        const int bits = dc->bitmap && open_canvas(*dc->bitmap, c) ? int(c.bits) : 1;
        close_canvas(c);
        return bits;
    }
    if (dc->kind != DcKind::Printer)
        return display_caps(index);
    std::lock_guard<std::mutex> lock(dc->mutex);
    return dc->device ? printer_caps(dc->device->gdiInfo, index) : 0;
}

KAVPLAT_API BOOL KavPlat_GetDeviceInfo(HDC hdc, GDIINFO* gdiInfo, DEVINFO* devInfo) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_printer_dc(hdc, lock);
    if (!dc)
        return FALSE;
    if (gdiInfo)
        *gdiInfo = dc->device->gdiInfo;
    if (devInfo)
        *devInfo = dc->device->devInfo;
    return TRUE;
}

KAVPLAT_API void* KavPlat_GetDevicePdev(HDC hdc) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_printer_dc(hdc, lock);
    return dc ? dc->device->dhpdev : nullptr;
}

// The screen's context: that of no window, or of the desktop window (the whole screen).
KAVPLAT_API HDC WINAPI GetDC(HWND hWnd) {
    if (hWnd != nullptr && hWnd != GetDesktopWindow()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return new_dc(std::make_shared<Dc>(DcKind::ScreenWindow));
}

KAVPLAT_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    if (hWnd != nullptr && hWnd != GetDesktopWindow())
        return 0;
    return drop_dc(hDC, DcKind::ScreenWindow) ? 1 : 0;
}

KAVPLAT_API int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput,
                                 LPSTR lpOutData) {
    std::unique_lock<std::mutex> lock;
    std::shared_ptr<Dc> dc = lock_printer_dc(hdc, lock);
    if (!dc)
        return 0;
    if (cjInput < 0 || cjOutput < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    kavplat::engine::Device& d = *dc->device;
    if (!d.entries.escape) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    SURFOBJ* so = d.surface ? EngLockSurface(d.surface) : nullptr;
    if (so == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The buffers go to the library as the application gave them; the library checks them.
    const ULONG result = d.entries.escape(so, ULONG(iEscape), ULONG(cjInput), const_cast<LPSTR>(lpInData),
                                          ULONG(cjOutput), lpOutData);
    EngUnlockSurface(so);
    return int(result);
}

KAVPLAT_API int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut) {
    return ExtEscape(hdc, iEscape, cjIn, pvIn, 0, static_cast<LPSTR>(pvOut));
}
