// Text on a printer context. The selected font is realised as one of the device's own
// faces when its face name is one (the library's DrvQueryFont, faces 1 to cFonts of
// its DEVINFO): a FONTOBJ whose transform scales the face's design units to the
// font's em height in device pixels. The glyphs' handles come from the face's glyph
// set, their advances from DrvQueryAdvanceWidths (or the caller's spacing array), and
// the string goes to DrvTextOut when the surface hooked it.
#include <cmath>
#include <string>
#include <vector>

#include "gdi/drawing_state.h"
#include "gdi/gdi_internal.h"

namespace kavplat::gdi {
namespace {

constexpr int kDefaultPoints = 10;

bool fail(DWORD error) {
    SetLastError(error);
    return false;
}

bool same_face(LPCWSTR a, LPCWSTR b) {
    for (;; ++a, ++b) {
        const auto fold = [](WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c; };
        if (fold(*a) != fold(*b))
            return false;
        if (*a == 0)
            return true;
    }
}

LPCWSTR face_of(const IFIMETRICS* ifi) {
    return reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFaceName);
}

// The device face of the font (the first face for the default font): its index, or 0.
ULONG device_face(engine::Device& d, const LOGFONTW& lf, const IFIMETRICS** metrics) {
    if (d.entries.queryFont == nullptr)
        return 0;
    for (ULONG face = 1; face <= d.devInfo.cFonts; ++face) {
        ULONG_PTR id = 0;
        const IFIMETRICS* ifi = d.entries.queryFont(d.dhpdev, 0, face, &id);
        if (ifi != nullptr && (lf.lfFaceName[0] == 0 || same_face(face_of(ifi), lf.lfFaceName))) {
            *metrics = ifi;
            return face;
        }
    }
    return 0;
}

// The realisation of the selected font for the context's device, made when the font
// or the device changed. False with ERROR_NOT_SUPPORTED when the font is none of the
// device's faces.
bool realize(engine::Device& d, DrawingState& s, const IFIMETRICS** metrics) {
    const IFIMETRICS* ifi = nullptr;
    const LOGFONTW& lf = s.font->logFont;
    const ULONG face = device_face(d, lf, &ifi);
    if (face == 0 || ifi->fwdUnitsPerEm <= 0)
        return fail(ERROR_NOT_SUPPORTED);
    *metrics = ifi;
    if (s.realized && s.realizedFor == s.font && s.realizedDevice == d.dhpdev && s.realizedFace == face)
        return true;
    // A negative height is the em height, a positive one the cell height.
    const double cell = double(ifi->fwdWinAscender) + ifi->fwdWinDescender;
    double em = lf.lfHeight < 0   ? -double(lf.lfHeight)
                : lf.lfHeight > 0 ? (cell > 0 ? lf.lfHeight * ifi->fwdUnitsPerEm / cell : lf.lfHeight)
                                  : double(d.gdiInfo.ulLogPixelsY) * kDefaultPoints / 72;
    const double scale = em / ifi->fwdUnitsPerEm;
    const FLOATL e = FLOATL(scale);
    engine::FontHolder font = engine::font_of(FO_TYPE_DEVICE, face, XFORML{e, 0, 0, e, 0, 0});
    if (!font)
        return false;
    font->sizLogResPpi = SIZEL{LONG(d.gdiInfo.ulLogPixelsX), LONG(d.gdiInfo.ulLogPixelsY)};
    font->cxMax = ULONG(std::lround(ifi->fwdMaxCharInc * scale));
    s.realized = std::move(font);
    s.realizedFor = s.font;
    s.realizedDevice = d.dhpdev;
    s.realizedFace = face;
    s.realizedScale = scale;
    return true;
}

// The glyph handle of a character in the face's glyph set; the default character's
// when the set has none for it.
HGLYPH glyph_of(const FD_GLYPHSET* set, const IFIMETRICS* ifi, WCHAR c) {
    if (set != nullptr)
        for (ULONG r = 0; r < set->cRuns; ++r) {
            const WCRUN& run = set->awcrun[r];
            if (c >= run.wcLow && c - run.wcLow < run.cGlyphs)
                return run.phg != nullptr ? run.phg[c - run.wcLow] : HGLYPH(c);
        }
    return c == ifi->wcDefaultChar ? HGLYPH(ifi->chDefaultChar) : glyph_of(set, ifi, ifi->wcDefaultChar);
}

// A string laid out in the realised font: glyph handles, origins relative to the
// start of the baseline, and the advance in 28.4.
struct Layout {
    std::vector<HGLYPH> glyphs;
    std::vector<LONG> x; // 28.4
    LONG advance = 0;    // 28.4
    LONG ascent = 0, descent = 0;
};

bool lay_out(engine::Device& d, DrawingState& s, const IFIMETRICS* ifi, std::u16string_view text,
             const INT* dx, Layout& out) {
    const FD_GLYPHSET* set = nullptr;
    if (d.entries.queryFontTree != nullptr) {
        ULONG_PTR id = 0;
        set = static_cast<const FD_GLYPHSET*>(
            d.entries.queryFontTree(d.dhpdev, 0, s.realizedFace, QFT_GLYPHSET, &id));
    }
    for (WCHAR c : text)
        out.glyphs.push_back(glyph_of(set, ifi, c));
    std::vector<USHORT> widths(out.glyphs.size());
    if (dx == nullptr && !out.glyphs.empty()) {
        if (d.entries.queryAdvanceWidths == nullptr ||
            !d.entries.queryAdvanceWidths(d.dhpdev, s.realized.get(), QAW_GETWIDTHS, out.glyphs.data(),
                                          widths.data(), ULONG(widths.size())))
            return fail(ERROR_NOT_SUPPORTED);
    }
    for (size_t i = 0; i < out.glyphs.size(); ++i) {
        out.x.push_back(out.advance);
        out.advance += dx != nullptr ? LONG(dx[i]) * 16 : LONG(widths[i]);
    }
    out.ascent = LONG(std::lround(ifi->fwdWinAscender * s.realizedScale));
    out.descent = LONG(std::lround(ifi->fwdWinDescender * s.realizedScale));
    return true;
}

bool text_out(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
    if (text == nullptr && count != 0)
        return fail(ERROR_INVALID_PARAMETER);
    return with_drawing(hdc, [&](engine::Device& d, DrawingState& s) {
        const IFIMETRICS* ifi = nullptr;
        if (!realize(d, s, &ifi))
            return false;
        const std::u16string_view string(text != nullptr ? text : u"", count);
        Layout layout;
        if (!lay_out(d, s, ifi, string, dx, layout))
            return false;
        SURFOBJ* so = d.surface ? EngLockSurface(d.surface) : nullptr;
        if (so == nullptr)
            return fail(ERROR_INVALID_HANDLE);
        if (!(engine::surface_hooks(d.surface) & HOOK_TEXTOUT) || d.entries.textOut == nullptr)
            return true;
        bool empty = false;
        engine::ClipHolder clip = make_clip(s, *so, empty);
        if (empty)
            return true;
        if (!clip)
            return false;
        // The reference point is the top left of the cell; glyphs sit on its baseline.
        const POINTFIX origin = to_device(s, LONG(x), LONG(y));
        const LONG left = (origin.x + 8) >> 4, top = (origin.y + 8) >> 4;
        std::vector<GLYPHPOS> positions;
        for (size_t i = 0; i < layout.glyphs.size(); ++i)
            positions.push_back(GLYPHPOS{layout.glyphs[i], nullptr,
                                         POINTL{left + ((layout.x[i] + 8) >> 4), top + layout.ascent}});
        const RECTL background{left, top, left + ((layout.advance + 8) >> 4), top + layout.ascent + layout.descent};
        engine::StrobjHolder strobj = engine::strobj_of(std::move(positions), std::u16string(string),
                                                        SO_HORIZONTAL | (dx ? 0 : SO_FLAG_DEFAULT_PLACEMENT), 0,
                                                        background);
        if (!strobj)
            return false;
        Brush fore, back;
        fore.colour = s.textColour;
        back.colour = s.bkColour;
        CallBrush foreBrush, backBrush;
        RECTL opaque{};
        bool withOpaque = false;
        if ((options & ETO_OPAQUE) && rect != nullptr) {
            opaque = device_box(s, rect->left, rect->top, rect->right, rect->bottom);
            withOpaque = true;
        } else if (s.bkMode == OPAQUE && !layout.glyphs.empty()) {
            opaque = background;
            withOpaque = true;
        }
        if (!make_brush(d, so, fore, foreBrush) || (withOpaque && !make_brush(d, so, back, backBrush)))
            return false;
        POINTL brushOrigin{0, 0};
        return d.entries.textOut(so, strobj.get(), s.realized.get(), clip.get(), nullptr,
                                 withOpaque ? &opaque : nullptr, foreBrush.brush.get(),
                                 withOpaque ? backBrush.brush.get() : nullptr, &brushOrigin, 0x0D0D) != 0;
    });
}

LONG scaled(double designUnits, double scale) {
    return LONG(std::lround(designUnits * scale));
}

// A device face's text metrics at a scale from design units to pixels.
TEXTMETRICW text_metrics(const IFIMETRICS* ifi, double scale) {
    TEXTMETRICW tm{};
    tm.tmAscent = scaled(ifi->fwdWinAscender, scale);
    tm.tmDescent = scaled(ifi->fwdWinDescender, scale);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = tm.tmHeight - scaled(ifi->fwdUnitsPerEm, scale);
    tm.tmExternalLeading = scaled(ifi->fwdMacLineGap, scale);
    tm.tmAveCharWidth = scaled(ifi->fwdAveCharWidth, scale);
    tm.tmMaxCharWidth = scaled(ifi->fwdMaxCharInc, scale);
    tm.tmWeight = ifi->usWinWeight;
    tm.tmDigitizedAspectX = ifi->ptlAspect.x;
    tm.tmDigitizedAspectY = ifi->ptlAspect.y;
    tm.tmFirstChar = ifi->wcFirstChar;
    tm.tmLastChar = ifi->wcLastChar;
    tm.tmDefaultChar = ifi->wcDefaultChar;
    tm.tmBreakChar = ifi->wcBreakChar;
    tm.tmItalic = (ifi->fsSelection & FM_SEL_ITALIC) ? 1 : 0;
    tm.tmUnderlined = (ifi->fsSelection & FM_SEL_UNDERSCORE) ? 1 : 0;
    tm.tmStruckOut = (ifi->fsSelection & FM_SEL_STRIKEOUT) ? 1 : 0;
    // The family in the high nibble; TMPF_FIXED_PITCH set for a variable pitch.
    tm.tmPitchAndFamily =
        BYTE((ifi->jWinPitchAndFamily & 0xF0) | ((ifi->flInfo & FM_INFO_CONSTANT_WIDTH) ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = ifi->jWinCharSet;
    return tm;
}

// Sets one of the context's text colours; the colour before, CLR_INVALID for a
// context that is not one.
COLORREF set_colour(HDC hdc, COLORREF DrawingState::*member, COLORREF color) {
    COLORREF previous = CLR_INVALID;
    with_drawing(hdc, [&](engine::Device&, DrawingState& s) {
        previous = s.*member;
        s.*member = color & 0xFFFFFF;
        return true;
    });
    return previous;
}

} // namespace

std::vector<Face> device_faces(HDC hdc) {
    std::vector<Face> faces;
    const DWORD error = GetLastError();
    with_drawing(hdc, [&](engine::Device& d, DrawingState&) {
        if (d.entries.queryFont == nullptr)
            return true;
        for (ULONG n = 1; n <= d.devInfo.cFonts; ++n) {
            ULONG_PTR id = 0;
            const IFIMETRICS* ifi = d.entries.queryFont(d.dhpdev, 0, n, &id);
            if (ifi == nullptr || ifi->fwdUnitsPerEm <= 0)
                continue;
            const double scale = double(d.gdiInfo.ulLogPixelsY) * kDefaultPoints / 72 / ifi->fwdUnitsPerEm;
            Face face{};
            face.metrics = text_metrics(ifi, scale);
            face.fontType = DEVICE_FONTTYPE;
            LOGFONTW& lf = face.logFont.elfLogFont;
            std::u16string_view(face_of(ifi)).substr(0, LF_FACESIZE - 1).copy(lf.lfFaceName, LF_FACESIZE - 1);
            lf.lfHeight = face.metrics.tmHeight;
            lf.lfWidth = face.metrics.tmAveCharWidth;
            lf.lfWeight = LONG(ifi->usWinWeight);
            lf.lfCharSet = ifi->jWinCharSet;
            lf.lfPitchAndFamily = ifi->jWinPitchAndFamily;
            std::u16string_view(lf.lfFaceName).copy(face.logFont.elfFullName, LF_FACESIZE - 1);
            faces.push_back(face);
        }
        return true;
    });
    SetLastError(error);
    return faces;
}

} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    if (lptm == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return with_drawing(hdc, [&](kavplat::engine::Device& d, DrawingState& s) {
        const IFIMETRICS* ifi = nullptr;
        if (!realize(d, s, &ifi))
            return false;
        *lptm = text_metrics(ifi, s.realizedScale);
        return true;
    });
}

KAVPLAT_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    return set_colour(hdc, &DrawingState::textColour, color);
}

KAVPLAT_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    return set_colour(hdc, &DrawingState::bkColour, color);
}

KAVPLAT_API int WINAPI SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int previous = 0;
    with_drawing(hdc, [&](kavplat::engine::Device&, DrawingState& s) {
        previous = s.bkMode;
        s.bkMode = mode;
        return true;
    });
    return previous;
}

KAVPLAT_API BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    if (c < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return text_out(hdc, x, y, 0, nullptr, lpString, UINT(c), nullptr);
}

KAVPLAT_API BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                    UINT c, const INT* lpDx) {
    return text_out(hdc, x, y, options, lprect, lpString, c, lpDx);
}

KAVPLAT_API BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    if (psizl == nullptr || c < 0 || (lpString == nullptr && c != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return with_drawing(hdc, [&](kavplat::engine::Device& d, DrawingState& s) {
        const IFIMETRICS* ifi = nullptr;
        Layout layout;
        if (!realize(d, s, &ifi) ||
            !lay_out(d, s, ifi, std::u16string_view(lpString != nullptr ? lpString : u"", size_t(c)), nullptr, layout))
            return false;
        *psizl = SIZEL{(layout.advance + 8) >> 4, layout.ascent + layout.descent};
        return true;
    });
}
