// Fonts and strings the engine hands a library: a FONTOBJ with its transform from the
// font's design units to device pixels (a realisation keeps its iUniq for its whole
// life), and a STROBJ with the positions of its glyphs, given in one batch.
#include <string>
#include <vector>

#include "engine/engine_drawing.h"
#include "winapi/kavplat.h"

namespace kavplat::engine {
namespace {

// Holds the live fonts and strings behind FONTOBJ and STROBJ pointers and answers the font and
// string calls from them. Each call looks the caller's pointer up in a LiveSet and gives an empty
// answer when no entry is found. A font starts in font_of with its transform; KavPlat_RealizeFont
// then adds the callbacks that supply metrics and glyphs, and the destructor runs the release
// callback if there is one. A string takes over its glyphs and text in strobj_of, and its
// enumerated flag alone drives the enumeration.
struct Font {
    FONTOBJ fo{}; // first: a FONTOBJ* is the realisation's address
    ULONG uniq = 0;
    XformHolder xform;
    KAVPLAT_FONT_SOURCE source{};
    // The one glyph buffer of this font: glyph_of hands out its address, so the next glyph request
    // on the same font overwrites the earlier answer.
    GLYPHDATA glyph{};
    ~Font() {
        if (source.release != nullptr)
            source.release(source.context);
    }
};
using Fonts = LiveSet<Font>;

struct Strobj {
    STROBJ so{}; // first: a STROBJ* is the string's address
    ULONG uniq = 0;
    // so.pgp points into this vector, so it must not be resized once strobj_of has filled the
    // entry.
    std::vector<GLYPHPOS> glyphs;
    std::u16string text;
    bool enumerated = false;
};
using Strobjs = LiveSet<Strobj>;

} // namespace

void FontDeleter::operator()(FONTOBJ* pfo) const {
    Fonts::instance().destroy(pfo);
}

FontHolder font_of(FLONG type, ULONG iFace, const XFORML& designToDevice) {
    Font* font = Fonts::instance().make();
    if (font == nullptr)
        return nullptr;
    font->xform = xform_of(designToDevice);
    if (font->xform == nullptr) {
        // source is still empty here, so destroying the half-built font calls no release callback.
        Fonts::instance().destroy(font);
        return nullptr;
    }
    font->fo.iUniq = font->uniq;
    font->fo.iFace = iFace;
    font->fo.flFontType = type;
    return FontHolder(&font->fo);
}

void StrobjDeleter::operator()(STROBJ* pstro) const {
    Strobjs::instance().destroy(pstro);
}

StrobjHolder strobj_of(std::vector<GLYPHPOS> glyphs, std::u16string text, FLONG accel, ULONG charInc,
                       const RECTL& background) {
    Strobj* s = Strobjs::instance().make();
    if (s == nullptr)
        return nullptr;
    // The moves come first because the count and the pointers below must refer to the storage the
    // entry now owns.
    s->glyphs = std::move(glyphs);
    s->text = std::move(text);
    s->so.cGlyphs = ULONG(s->glyphs.size());
    s->so.flAccel = accel;
    s->so.ulCharInc = charInc;
    s->so.rclBkGround = background;
    s->so.pgp = s->glyphs.empty() ? nullptr : s->glyphs.data();
    s->so.pwszOrg = s->text.empty() ? nullptr : s->text.data();
    return StrobjHolder(&s->so);
}

} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API FONTOBJ* KavPlat_RealizeDeviceFont(ULONG iFace, const XFORML* designToDevice) {
    if (designToDevice == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return font_of(FO_TYPE_DEVICE, iFace, *designToDevice).release();
}

KAVPLAT_API FONTOBJ* KavPlat_RealizeFont(ULONG flFontType, const XFORML* designToDevice,
                                         const KAVPLAT_FONT_SOURCE* source) {
    if (designToDevice == nullptr || source == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    FontHolder holder = font_of(flFontType, 0, *designToDevice);
    if (holder == nullptr)
        return nullptr;
    // The callbacks are attached only once the font exists. After a failure above, release is not
    // called and the context stays with the caller.
    Fonts::instance().find(holder.get())->source = *source;
    return holder.release();
}

KAVPLAT_API void KavPlat_DeleteFont(FONTOBJ* pfo) {
    FontDeleter()(pfo);
}

KAVPLAT_API XFORMOBJ* APIENTRY FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
    Font* font = Fonts::instance().find(pfo);
    return font != nullptr ? font->xform.get() : nullptr;
}

KAVPLAT_API PIFIMETRICS APIENTRY FONTOBJ_pifi(FONTOBJ* pfo) {
    Font* font = Fonts::instance().find(pfo);
    if (font == nullptr || font->source.metrics == nullptr)
        return nullptr;
    return const_cast<PIFIMETRICS>(font->source.metrics(font->source.context));
}

namespace kavplat::engine {
namespace {

ULONG glyph_of(Font* font, ULONG iMode, HGLYPH hg, PVOID* ppvGlyph) {
    if (font == nullptr || font->source.glyph == nullptr)
        return 0;
    if (iMode != FO_HGLYPHS && iMode != FO_GLYPHBITS && iMode != FO_PATHOBJ)
        return 0;
    // Cleared for each request, so that fields the callback leaves alone don't carry over from the
    // previous glyph.
    font->glyph = GLYPHDATA{};
    font->glyph.hg = hg;
    if (!font->source.glyph(font->source.context, iMode, hg, &font->glyph))
        return 0;
    *ppvGlyph = &font->glyph;
    return 1;
}

} // namespace

// The font is looked up once here and get uses the stored pointer without another lookup, so the
// font must outlive the asker.
GlyphAsker::GlyphAsker(FONTOBJ* pfo) : font_(Fonts::instance().find(pfo)) {}

ULONG GlyphAsker::get(ULONG iMode, HGLYPH hg, PVOID* data) const {
    if (data == nullptr)
        return 0;
    *data = nullptr;
    return glyph_of(static_cast<Font*>(font_), iMode, hg, data);
}

} // namespace kavplat::engine

KAVPLAT_API ULONG APIENTRY FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg,
                                              PVOID* ppvGlyph) {
    Font* font = Fonts::instance().find(pfo);
    if (ppvGlyph != nullptr)
        *ppvGlyph = nullptr;
    if (cGlyph == 0 || phg == nullptr || ppvGlyph == nullptr)
        return 0;
    // Only the first handle is answered, whatever cGlyph says: a request for 5 glyphs still
    // returns at most 1.
    return glyph_of(font, iMode, phg[0], ppvGlyph);
}

KAVPLAT_API void APIENTRY STROBJ_vEnumStart(STROBJ* pstro) {
    if (Strobj* s = Strobjs::instance().find(pstro))
        s->enumerated = false;
}

// FALSE means that no further batch follows, not that the call failed; the caller has to go by
// *pc. With 12 glyphs the first call gives 12 and FALSE, the next gives 0 and a null pointer until
// STROBJ_vEnumStart resets the flag.
KAVPLAT_API BOOL APIENTRY STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos) {
    Strobj* s = Strobjs::instance().find(pstro);
    if (s == nullptr || pc == nullptr || ppgpos == nullptr) {
        if (pc != nullptr)
            *pc = 0;
        return FALSE;
    }
    // Every glyph in one batch; a second call gives none.
    *pc = s->enumerated ? 0 : ULONG(s->glyphs.size());
    *ppgpos = s->enumerated || s->glyphs.empty() ? nullptr : s->glyphs.data();
    s->enumerated = true;
    return FALSE;
}
