// What the sources of the drawing area share: the device-context table and the faces
// of the machine's Fonts folder.
#pragma once

#include <string>
#include <vector>

#include "internal.h"

namespace kavplat::gdi {

// ---- device contexts ----------------------------------------------------------------

enum class DcKind {
    Display,      // CreateDCW / CreateICW of the display, freed with DeleteDC
    ScreenWindow, // GetDC(NULL), given back with ReleaseDC
    Printer,      // CreateDCW / CreateICW of a printer, with a device of the engine
    Memory        // CreateCompatibleDC: a bitmap to copy from
};
// True when hdc is a live device context (of any kind).
bool dc_is_live(HDC hdc);

// ---- fonts --------------------------------------------------------------------------

// One face of a font file, as the enumeration hands it out.
struct Face {
    ENUMLOGFONTW logFont;
    TEXTMETRICW metrics;
    DWORD fontType;
    // A TrueType face: the host file that holds it and its index in that file.
    std::string hostFile;
    long faceIndex = 0;
};

// The faces of the current machine's Fonts folder in enumeration order (files by name
// without case, faces in file order). Files are read again only when they changed.
std::vector<Face> machine_faces();
// The device's own faces of a printer context (its library's DrvQueryFont, faces 1 to
// cFonts), with their metrics at an em of 10 points; none for any other context.
std::vector<Face> device_faces(HDC hdc);
// The whole of a font file (at most the size the Fonts folder reads); false when it
// cannot be read or is empty.
bool read_font_file(const std::string& hostPath, std::string& bytes);

} // namespace kavplat::gdi
