// What the engine area shares with the device contexts of the drawing area: the
// engine's device (behind HDEV) and the graphics libraries it has enabled.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal.h"
#include "winapi/engine.h"

namespace kavplat::engine {

// The entries of an enabled graphics library that the engine calls itself.
struct DriverEntries {
    PFN_DrvEnablePDEV enablePdev = nullptr;
    PFN_DrvCompletePDEV completePdev = nullptr;
    PFN_DrvEnableSurface enableSurface = nullptr;
    PFN_DrvDisableSurface disableSurface = nullptr;
    PFN_DrvDisablePDEV disablePdev = nullptr;
    PFN_DrvResetPDEV resetPdev = nullptr; // may be missing
    PFN_DrvStartDoc startDoc = nullptr;   // the document entries, all or none used
    PFN_DrvStartPage startPage = nullptr;
    PFN_DrvSendPage sendPage = nullptr;
    PFN_DrvEndDoc endDoc = nullptr;
    PFN_DrvEscape escape = nullptr; // may be missing
    // The drawing entries; each is called only when the surface hooked it.
    PFN_DrvRealizeBrush realizeBrush = nullptr;
    PFN_DrvStrokePath strokePath = nullptr;
    PFN_DrvFillPath fillPath = nullptr;
    PFN_DrvStrokeAndFillPath strokeAndFillPath = nullptr;
    PFN_DrvBitBlt bitBlt = nullptr;
    PFN_DrvCopyBits copyBits = nullptr;
    PFN_DrvStretchBlt stretchBlt = nullptr;
    PFN_DrvTextOut textOut = nullptr;
    // The font queries through which the engine realises device fonts.
    PFN_DrvQueryFont queryFont = nullptr;
    PFN_DrvQueryFontTree queryFontTree = nullptr;
    PFN_DrvQueryAdvanceWidths queryAdvanceWidths = nullptr;
};

// One physical device of a graphics library for one printer: HDEV is its address.
struct Device {
    std::u16string printerName;
    std::u16string driverPath; // the graphics library's Windows path
    std::u16string dataFile;   // the printer's description file
    HANDLE printer = nullptr;  // the printer handle the library was given
    bool ownsPrinter = true;   // false once a reset device has taken the handle over
    DriverEntries entries;
    std::vector<BYTE> devmode; // the engine's copy of the settings record (may be empty)
    DHPDEV dhpdev = nullptr;
    HSURF surface = nullptr; // from DrvEnableSurface
    bool completed = false;  // DrvCompletePDEV was called
    bool surfaceOn = false;  // DrvEnableSurface succeeded
    GDIINFO gdiInfo{};
    DEVINFO devInfo{};
    HSURF patterns[HS_DDI_MAX]{};
};

// Enables a device for a printer with a settings record (NULL: the printer's
// default): the library is loaded and enabled once per process, then DrvEnablePDEV,
// DrvCompletePDEV and DrvEnableSurface. NULL with the last error on failure, with
// nothing of the device left.
// With printer given (a reset during a document) the new device uses that printer handle
// instead of opening its own, so that the job open on it goes on.
std::unique_ptr<Device> enable_device(LPCWSTR printerName, const DEVMODEW* devmode, HANDLE printer = nullptr);
// DrvDisableSurface and DrvDisablePDEV as far as they were enabled; closes the printer.
void disable_device(std::unique_ptr<Device> device);

// The live device behind hdev; NULL when it is none. The device stays alive while
// the device context that owns it does.
Device* find_device(HDEV hdev);
inline HDEV handle_of(Device* d) {
    return reinterpret_cast<HDEV>(d);
}

} // namespace kavplat::engine
