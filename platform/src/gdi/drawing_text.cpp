// Text on a printer context. The selected font is realised as one of the device's own
// faces when its face name is one (the library's DrvQueryFont, faces 1 to cFonts of
// its DEVINFO): a FONTOBJ whose transform scales the face's design units to the
// font's em height in device pixels; the glyphs' handles come from the face's glyph
// set, their advances from DrvQueryAdvanceWidths. Any other font is realised as a
// TrueType face of the Fonts folder: handles are the face's glyph indices, advances
// its own, and the position entries carry each glyph's bitmap. A character the face
// lacks is taken from the first other face of the folder that has it (a fallback face,
// realised at the same em): the string then goes to the library in parts, one at each
// change of face, each with the FONTOBJ of its own face. A character no face has keeps
// the face's missing glyph and is counted for the context. The caller's spacing array
// overrides the advances, and the string goes to DrvTextOut when the surface hooked it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gdi/drawing_state.h"
#include "gdi/gdi_internal.h"
#include "gdi/memory_canvas.h"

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

// A TrueType realisation of the selected font, kept while the font stays selected.
bool realize_truetype_font(engine::Device& d, DrawingState& s, const IFIMETRICS** metrics) {
    if (s.realized && s.realizedFor == s.font && s.realizedDevice == d.dhpdev && s.realizedFace == 0 &&
        s.trueType.metrics != nullptr) {
        *metrics = s.trueType.metrics;
        return true;
    }
    const LOGFONTW& lf = s.font->logFont;
    Face face;
    if (!choose_truetype_face(lf, face))
        return fail(ERROR_NOT_SUPPORTED);
    TrueTypeInfo info;
    engine::FontHolder font =
        realize_truetype(face, lf, d.gdiInfo.ulLogPixelsX, d.gdiInfo.ulLogPixelsY, info);
    if (!font)
        return false;
    s.fallbacks.clear();
    s.fallbacksListed = false;
    s.trueTypeFace = face;
    s.realized = std::move(font);
    s.trueType = info;
    s.realizedFor = s.font;
    s.realizedDevice = d.dhpdev;
    s.realizedFace = 0;
    s.realizedScale = info.scaleY;
    *metrics = info.metrics;
    return true;
}

// The turn of a logical font's escapement (tenths of a degree, counter-clockwise on the
// page); an '@' face keeps its own direction.
struct Turn {
    bool rotated = false;
    double c = 1, s = 0;
};
Turn turn_of(const LOGFONTW& lf, bool vertical) {
    Turn t;
    if (vertical || lf.lfEscapement % 3600 == 0)
        return t;
    const double a = double(lf.lfEscapement % 3600) / 10.0 * 3.14159265358979323846 / 180.0;
    t.rotated = true;
    t.c = std::cos(a);
    t.s = std::sin(a);
    return t;
}

// The simulations of the device face that give the font the bold or italic it asks for
// and the face lacks, as far as the face allows them (its FONTSIM).
FLONG device_simulations(const IFIMETRICS* ifi, const LOGFONTW& lf) {
    if (ifi->dpFontSim == 0)
        return 0;
    FONTSIM sim;
    std::memcpy(&sim, reinterpret_cast<const BYTE*>(ifi) + ifi->dpFontSim, sizeof sim);
    const bool bold =
        lf.lfWeight >= FW_SEMIBOLD && ifi->usWinWeight < FW_SEMIBOLD && (ifi->fsSelection & FM_SEL_BOLD) == 0;
    const bool italic = lf.lfItalic != 0 && (ifi->fsSelection & FM_SEL_ITALIC) == 0;
    if (bold && italic && sim.dpBoldItalic != 0)
        return FO_SIM_BOLD | FO_SIM_ITALIC;
    return (bold && sim.dpBold != 0 ? FO_SIM_BOLD : 0) | (italic && sim.dpItalic != 0 ? FO_SIM_ITALIC : 0);
}

// The realisation of the selected font for the context's device, made when the font
// or the device changed: a device face when the font names one, else a TrueType face.
// False with ERROR_NOT_SUPPORTED when neither has the font.
bool realize(engine::Device& d, DrawingState& s, const IFIMETRICS** metrics) {
    // The TrueType realisation kept for this font and device stands: the device's faces
    // are the same as when it was made.
    if (s.realized && s.realizedFor == s.font && s.realizedDevice == d.dhpdev && s.realizedFace == 0 &&
        s.trueType.metrics != nullptr) {
        *metrics = s.trueType.metrics;
        return true;
    }
    const IFIMETRICS* ifi = nullptr;
    const LOGFONTW& lf = s.font->logFont;
    const ULONG face = device_face(d, lf, &ifi);
    if (face == 0)
        return realize_truetype_font(d, s, metrics);
    if (ifi->fwdUnitsPerEm <= 0)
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
    const Turn turn = turn_of(lf, false);
    engine::FontHolder font = engine::font_of(
        FO_TYPE_DEVICE | device_simulations(ifi, lf), face,
        XFORML{FLOATL(e * turn.c), FLOATL(-e * turn.s), FLOATL(e * turn.s), FLOATL(e * turn.c), 0, 0});
    if (!font)
        return false;
    font->sizLogResPpi = SIZEL{LONG(d.gdiInfo.ulLogPixelsX), LONG(d.gdiInfo.ulLogPixelsY)};
    font->cxMax = ULONG(std::lround(ifi->fwdMaxCharInc * scale));
    s.fallbacks.clear();
    s.fallbacksListed = false;
    s.realized = std::move(font);
    s.trueType = TrueTypeInfo{};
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
// start of the baseline, and the advance in 28.4. A glyph of a fallback face has that
// face's index in the state's fallbacks (-1: the realised face).
struct Layout {
    std::vector<HGLYPH> glyphs;
    std::vector<int> face;
    std::vector<LONG> x; // 28.4
    LONG advance = 0;    // 28.4
    LONG ascent = 0, descent = 0;
    DWORD missing = 0;        // characters no face has
    std::vector<LONG> widths; // the glyphs' own advances, 28.4, while laid out

    // Empty again, its vectors keeping their memory.
    void clear() {
        glyphs.clear();
        face.clear();
        x.clear();
        widths.clear();
        advance = ascent = descent = 0;
        missing = 0;
    }
};

bool is_high_surrogate(WCHAR c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool is_low_surrogate(WCHAR c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The distinct keys met in one string, each with the number it was given when first
// met: a string repeats few glyphs, and a search of a list of them would cost a
// comparison per distinct glyph for every character.
class FirstSeen {
public:
    // No key met; the table keeps its memory (its slots of before are stale by their mark).
    void clear() {
        count_ = 0;
        if (++mark_ == 0) {
            // The marks went round: no old slot may look current.
            std::fill(slots_.begin(), slots_.end(), Slot{});
            mark_ = 1;
        }
    }
    // The number of key; a key met for the first time gets `next` and `added` is set.
    size_t number_of(uint64_t key, size_t next, bool& added) {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        for (size_t at = slot_of(key);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            const bool used = slot.mark == mark_;
            if (used && slot.key == key) {
                added = false;
                return slot.number;
            }
            if (!used) {
                slot = Slot{key, next, mark_};
                ++count_;
                added = true;
                return next;
            }
        }
    }

private:
    struct Slot {
        uint64_t key = 0;
        size_t number = 0;
        uint32_t mark = 0; // the table's mark when the slot was taken; 0 never
    };
    size_t slot_of(uint64_t key) const {
        return size_t((key * 0x9E3779B97F4A7C15ull) >> 40) & (slots_.size() - 1);
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        for (const Slot& slot : old) {
            if (slot.mark != mark_)
                continue;
            size_t at = slot_of(slot.key);
            while (slots_[at].mark == mark_)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
    uint32_t mark_ = 1;
};

// The first fallback face of a TrueType realisation that has the character: its index
// in s.fallbacks with the glyph in hg, or -1. The faces are listed when first needed and
// each is realised at the realisation's em when first tried; one that cannot be
// realised (its file is damaged) is passed over.
int fallback_for(const engine::Device& d, DrawingState& s, WCHAR c, HGLYPH& hg) {
    if (!s.fallbacksListed) {
        for (Face& face : fallback_faces(s.font->logFont, s.trueTypeFace))
            s.fallbacks.push_back(DrawingState::Fallback{std::move(face), false, nullptr, TrueTypeInfo{}});
        s.fallbacksListed = true;
    }
    for (size_t i = 0; i < s.fallbacks.size(); ++i) {
        DrawingState::Fallback& f = s.fallbacks[i];
        if (!f.tried) {
            f.tried = true;
            LOGFONTW lf = s.font->logFont;
            const std::u16string name =
                (s.trueType.vertical ? u"@" : u"") + std::u16string(f.face.logFont.elfLogFont.lfFaceName);
            std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), WCHAR(0));
            name.copy(lf.lfFaceName, LF_FACESIZE - 1);
            const double upem = s.trueType.metrics->fwdUnitsPerEm;
            const DWORD error = GetLastError();
            f.font = realize_truetype_at(f.face, lf, d.gdiInfo.ulLogPixelsX, d.gdiInfo.ulLogPixelsY,
                                         upem * s.trueType.scaleX, upem * s.trueType.scaleY, f.info);
            SetLastError(error);
        }
        if (!f.font)
            continue;
        hg = truetype_glyph_index(f.info.source, c);
        if (hg != 0)
            return int(i);
    }
    return -1;
}

FONTOBJ* font_of_face(DrawingState& s, int face) {
    return face < 0 ? s.realized.get() : s.fallbacks[size_t(face)].font.get();
}

// The advances of the glyphs of the last few realisations used, kept from string to
// string by the realisation's iUniq, which no other realisation takes in the life of
// the process: each glyph's advance is asked of its realisation once.
class KeptAdvances {
public:
    LONG advance(FONTOBJ* font, HGLYPH hg) {
        if (font == nullptr || font->iUniq == 0 || hg >= kGlyphs)
            return ask(font, hg);
        // A string's glyphs are mostly of one realisation: the one met last is tried first.
        Kept* kept = last_ != nullptr && last_->uniq == font->iUniq ? last_ : nullptr;
        if (kept == nullptr)
            for (Kept& k : kept_)
                if (k.uniq == font->iUniq)
                    kept = &k;
        if (kept == nullptr) {
            kept = &kept_[next_];
            next_ = (next_ + 1) % kept_.size();
            kept->uniq = font->iUniq;
            kept->widths.clear();
        }
        last_ = kept;
        if (hg >= kept->widths.size())
            kept->widths.resize(std::min<size_t>(kGlyphs, std::max<size_t>(hg + 1, 2 * kept->widths.size())),
                                kUnknown);
        LONG& width = kept->widths[hg];
        if (width == kUnknown)
            width = ask(font, hg);
        return width;
    }

private:
    static constexpr HGLYPH kGlyphs = 0x10000; // a TrueType face's glyph indices
    static constexpr LONG kUnknown = LONG(0x80000000u);
    static LONG ask(FONTOBJ* font, HGLYPH hg) {
        PVOID data = nullptr;
        return FONTOBJ_cGetGlyphs(font, FO_HGLYPHS, 1, &hg, &data) == 1 ? static_cast<GLYPHDATA*>(data)->fxD
                                                                        : 0;
    }
    struct Kept {
        ULONG uniq = 0;
        std::vector<LONG> widths;
    };
    std::array<Kept, 4> kept_;
    size_t next_ = 0;
    Kept* last_ = nullptr;
};

// The thread's kept advances. Reached through a call of its own, so that a string's loop
// holds their address: worked out inline, the library's thread-local address can be
// asked again glyph by glyph.
[[gnu::noinline]] KeptAdvances& kept_advances() {
    thread_local KeptAdvances kept;
    return kept;
}

// Glyph handles and advances of a TrueType realisation, a character the face lacks
// from its first fallback face that has it; a glyph it cannot load advances by nothing.
// The glyphs of a vertical face advance by the em. A character beyond the Basic
// Multilingual Plane (a surrogate pair) is two missing glyphs and one missing character.
// Without withWidths (the caller's spacing stands for them) the advances are not asked.
void lay_out_truetype(const engine::Device& d, DrawingState& s, std::u16string_view text, bool glyphIndex,
                      bool withWidths, std::vector<LONG>& widths, Layout& out) {
    const LONG em = 16 * LONG(std::lround(s.trueType.metrics->fwdUnitsPerEm * s.trueType.scaleY));
    KeptAdvances& advances = kept_advances();
    out.glyphs.reserve(text.size());
    out.face.reserve(text.size());
    widths.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const WCHAR c = text[i];
        HGLYPH hg = glyphIndex ? HGLYPH(c) : truetype_glyph_index(s.trueType.source, c);
        int face = -1;
        if (hg == 0 && !glyphIndex) {
            if (is_high_surrogate(c) || is_low_surrogate(c)) {
                if (!(is_low_surrogate(c) && i > 0 && is_high_surrogate(text[i - 1])))
                    ++out.missing;
            } else {
                HGLYPH other = 0;
                face = fallback_for(d, s, c, other);
                if (face >= 0)
                    hg = other;
                else
                    ++out.missing;
            }
        }
        out.glyphs.push_back(hg);
        out.face.push_back(face);
        if (!withWidths)
            continue;
        if (s.trueType.vertical) {
            widths.push_back(em);
            continue;
        }
        widths.push_back(advances.advance(font_of_face(s, face), hg));
    }
}

bool lay_out(engine::Device& d, DrawingState& s, const IFIMETRICS* ifi, std::u16string_view text,
             const INT* dx, bool glyphIndex, Layout& out) {
    std::vector<LONG>& widths = out.widths;
    if (s.trueType.metrics != nullptr) {
        lay_out_truetype(d, s, text, glyphIndex, dx == nullptr, widths, out);
    } else {
        const FD_GLYPHSET* set = nullptr;
        if (d.entries.queryFontTree != nullptr && !glyphIndex) {
            ULONG_PTR id = 0;
            set = static_cast<const FD_GLYPHSET*>(
                d.entries.queryFontTree(d.dhpdev, 0, s.realizedFace, QFT_GLYPHSET, &id));
        }
        for (WCHAR c : text)
            out.glyphs.push_back(glyphIndex ? HGLYPH(c) : glyph_of(set, ifi, c));
        out.face.assign(out.glyphs.size(), -1);
        std::vector<USHORT> advances(out.glyphs.size());
        if (dx == nullptr && !out.glyphs.empty()) {
            if (d.entries.queryAdvanceWidths == nullptr ||
                !d.entries.queryAdvanceWidths(d.dhpdev, s.realized.get(), QAW_GETWIDTHS, out.glyphs.data(),
                                              advances.data(), ULONG(advances.size())))
                return fail(ERROR_NOT_SUPPORTED);
        }
        widths.assign(advances.begin(), advances.end());
    }
    out.x.reserve(out.glyphs.size());
    for (size_t i = 0; i < out.glyphs.size(); ++i) {
        out.x.push_back(out.advance);
        out.advance += dx != nullptr ? LONG(dx[i]) * 16 : widths[i];
    }
    out.ascent = LONG(std::lround(ifi->fwdWinAscender * s.realizedScale));
    out.descent = LONG(std::lround(ifi->fwdWinDescender * s.realizedScale));
    return true;
}

// The fixed advance of a string (or part of one) of a fixed-pitch or vertical TrueType
// face whose glyphs all step by the same whole number of pixels (along y for a vertical
// face); 0 otherwise. advance is the part's advance in 28.4.
ULONG char_increment(const TrueTypeInfo& info, const std::vector<GLYPHPOS>& positions, LONG advance) {
    if (info.metrics == nullptr || !(info.fixedPitch || info.vertical) || positions.empty())
        return 0;
    if (positions.size() == 1)
        return advance > 0 && advance % 16 == 0 ? ULONG(advance / 16) : 0;
    const auto along = [&](size_t i) { return info.vertical ? positions[i].ptl.y : positions[i].ptl.x; };
    const LONG step = along(1) - along(0);
    for (size_t i = 2; i < positions.size(); ++i)
        if (along(i) - along(i - 1) != step)
            return 0;
    return step > 0 ? ULONG(step) : 0;
}

// The underline and strike-out rectangles of the logical font under a string, with the
// all-zero rectangle that ends them; empty when the font asks for neither.
std::vector<RECTL> extra_rectangles(const DrawingState& s, const IFIMETRICS* ifi, LONG left, LONG baseline,
                                    LONG width) {
    std::vector<RECTL> extra;
    const LOGFONTW& lf = s.font->logFont;
    const auto bar = [&](FWORD position, FWORD size) {
        const LONG top = baseline - LONG(std::lround(position * s.realizedScale));
        const LONG thickness = std::max<LONG>(1, LONG(std::lround(size * s.realizedScale)));
        extra.push_back(RECTL{left, top, left + width, top + thickness});
    };
    if (lf.lfUnderline)
        bar(ifi->fwdUnderscorePosition, ifi->fwdUnderscoreSize);
    if (lf.lfStrikeOut)
        bar(ifi->fwdStrikeoutPosition, ifi->fwdStrikeoutSize);
    if (!extra.empty())
        extra.push_back(RECTL{0, 0, 0, 0});
    return extra;
}

// The bitmaps of a string's glyphs as the engine puts them into the position entries
// (the library's glyph mode is FO_GLYPHBITS): the realisation's own glyph data, which its
// glyphs, held while the string lives, keep where they are. A glyph the font cannot draw
// has no definition.
class GlyphBitsStore {
public:
    // The tables a store fills, kept by the caller from string to string.
    struct Memory {
        FirstSeen seen;
        std::vector<GLYPHBITS*> made;
        std::vector<GLYPHDEF> definitions;
    };
    explicit GlyphBitsStore(Memory& memory) : memory_(memory) { memory_.definitions.clear(); }
    GlyphBitsStore(const GlyphBitsStore&) = delete;
    GlyphBitsStore& operator=(const GlyphBitsStore&) = delete;
    ~GlyphBitsStore() {
        if (held_ != nullptr)
            truetype_hold_glyphs(held_, false);
    }
    void fill(FONTOBJ* font, void* source, const HGLYPH* glyphs, size_t count) {
        truetype_hold_glyphs(source, true);
        held_ = source;
        // The glyphs met so far, as their bits; a string has few distinct glyphs.
        std::vector<GLYPHBITS*>& made = memory_.made;
        made.clear();
        FirstSeen& seen = memory_.seen;
        seen.clear();
        const engine::GlyphAsker asker(font);
        std::vector<GLYPHDEF>& definitions_ = memory_.definitions;
        definitions_.assign(count, GLYPHDEF{});
        for (size_t i = 0; i < count; ++i) {
            bool added = false;
            const size_t number = seen.number_of(glyphs[i], made.size(), added);
            if (added) {
                PVOID data = nullptr;
                made.push_back(asker.get(FO_GLYPHBITS, glyphs[i], &data) == 1
                                   ? static_cast<GLYPHDATA*>(data)->gdf.pgb
                                   : nullptr);
            }
            definitions_[i].pgb = made[number];
        }
    }
    GLYPHDEF* definition(size_t i) {
        std::vector<GLYPHDEF>& definitions = memory_.definitions;
        return i < definitions.size() && definitions[i].pgb != nullptr ? &definitions[i] : nullptr;
    }

private:
    Memory& memory_;
    void* held_ = nullptr;
};

// The memory a string is laid out and drawn in, kept on the thread from string to
// string so that a page's strings reuse it; a call made while the thread's memory is
// in use (one nested in a library's call) has memory of its own.
struct TextWorkMemory {
    Layout layout;
    GlyphBitsStore::Memory bits;
    bool busy = false;
};

class TextWork {
public:
    TextWork() : work_(thread_work()) {
        if (work_->busy)
            work_ = &own_.emplace();
        work_->busy = true;
        work_->layout.clear();
    }
    ~TextWork() { work_->busy = false; }
    TextWork(const TextWork&) = delete;
    TextWork& operator=(const TextWork&) = delete;

    Layout& layout() { return work_->layout; }
    GlyphBitsStore::Memory& bits() { return work_->bits; }

private:
    using Memory = TextWorkMemory;
    static Memory* thread_work() {
        thread_local Memory memory;
        return &memory;
    }
    std::optional<Memory> own_;
    Memory* work_;
};

bool text_out(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
              const INT* dx) {
    if (text == nullptr && count != 0)
        return fail(ERROR_INVALID_PARAMETER);
    if (BOOL done = FALSE; memory_text_out(hdc, x, y, options, rect, text, count, dx, done))
        return done;
    return with_drawing(hdc, [&](engine::Device& d, DrawingState& s) {
        const IFIMETRICS* ifi = nullptr;
        if (!realize(d, s, &ifi))
            return false;
        const std::u16string_view string(text != nullptr ? text : u"", count);
        const bool glyphIndex = (options & ETO_GLYPH_INDEX) != 0;
        TextWork work;
        Layout& layout = work.layout();
        if (!lay_out(d, s, ifi, string, dx, glyphIndex, layout))
            return false;
        s.missingCharacters += std::min<DWORD>(layout.missing, ~DWORD(0) - s.missingCharacters);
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
        // The reference point is the top left of the cell; glyphs sit on its baseline, the
        // glyphs of a vertical face one below the other.
        const POINTFIX origin = to_device(s, LONG(x), LONG(y));
        LONG left = (origin.x + 8) >> 4, top = (origin.y + 8) >> 4;
        const bool vertical = s.trueType.vertical;
        const LONG length = (layout.advance + 8) >> 4, cell = layout.ascent + layout.descent;
        // At an escapement the string runs along the turned baseline: a point u along it
        // and v below it lies at (u c + v s, -u s + v c) from the reference point.
        const Turn turn = turn_of(s.font->logFont, vertical);
        const auto at = [&](double u, double v) {
            return POINTL{left + LONG(std::lround(u * turn.c + v * turn.s)),
                          top + LONG(std::lround(-u * turn.s + v * turn.c))};
        };
        // The text alignment moves the reference point off the cell's top left.
        if (!vertical) {
            double du = 0, dv = 0;
            if ((s.textAlign & TA_CENTER) == TA_CENTER)
                du = -double(length / 2);
            else if ((s.textAlign & TA_CENTER) == TA_RIGHT)
                du = -double(length);
            if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
                dv = -double(layout.ascent);
            else if ((s.textAlign & TA_BASELINE) == TA_BOTTOM)
                dv = -double(cell);
            const POINTL moved = at(du, dv);
            left = moved.x;
            top = moved.y;
        }
        RECTL background = vertical ? RECTL{left, top, left + cell, top + length}
                                    : RECTL{left, top, left + length, top + cell};
        if (turn.rotated) {
            const POINTL corners[4] = {at(0, 0), at(length, 0), at(length, cell), at(0, cell)};
            background = RECTL{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
            for (const POINTL& p : corners) {
                background.left = std::min(background.left, p.x);
                background.top = std::min(background.top, p.y);
                background.right = std::max(background.right, p.x);
                background.bottom = std::max(background.bottom, p.y);
            }
        }
        const FLONG accel = (vertical       ? SO_VERTICAL
                             : turn.rotated ? 0
                                            : SO_HORIZONTAL) |
                            (dx ? 0 : SO_FLAG_DEFAULT_PLACEMENT) | (glyphIndex ? SO_GLYPHINDEX_TEXTOUT : 0);
        std::vector<RECTL> extra = vertical || turn.rotated
                                       ? std::vector<RECTL>{}
                                       : extra_rectangles(s, ifi, left, top + layout.ascent, length);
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
        // One call a part of the string in one face: the first paints the opaque
        // rectangle, the last draws the underline and strike-out.
        const size_t n = layout.glyphs.size();
        size_t begin = 0;
        do {
            size_t end = begin;
            while (end < n && layout.face[end] == layout.face[begin])
                ++end;
            const bool first = begin == 0, last = end >= n;
            const int face = n == 0 ? -1 : layout.face[begin];
            FONTOBJ* font = font_of_face(s, face);
            const TrueTypeInfo& info = face < 0 ? s.trueType : s.fallbacks[size_t(face)].info;
            GlyphBitsStore bits(work.bits());
            if (info.metrics != nullptr)
                bits.fill(font, info.source, layout.glyphs.data() + begin, end - begin);
            std::vector<GLYPHPOS> positions;
            positions.reserve(end - begin);
            for (size_t i = begin; i < end; ++i) {
                const LONG along = (layout.x[i] + 8) >> 4;
                positions.push_back(GLYPHPOS{layout.glyphs[i], bits.definition(i - begin),
                                             vertical       ? POINTL{left, top + layout.ascent + along}
                                             : turn.rotated ? at(layout.x[i] / 16.0, layout.ascent)
                                                            : POINTL{left + along, top + layout.ascent}});
            }
            const LONG from = n == 0 ? 0 : layout.x[begin];
            const LONG to = last ? layout.advance : layout.x[end];
            const LONG partStart = (from + 8) >> 4, partEnd = (to + 8) >> 4;
            const RECTL partBackground = vertical ? RECTL{left, top + partStart, left + cell, top + partEnd}
                                                  : RECTL{left + partStart, top, left + partEnd, top + cell};
            const ULONG charInc = turn.rotated ? 0 : char_increment(info, positions, to - from);
            engine::StrobjHolder strobj = engine::strobj_of(
                std::move(positions), std::u16string(string.substr(begin, end - begin)), accel, charInc,
                (first && last) || turn.rotated ? background : partBackground);
            if (!strobj)
                return false;
            POINTL brushOrigin{0, 0};
            const bool paintsOpaque = withOpaque && first;
            if (d.entries.textOut(so, strobj.get(), font, clip.get(),
                                  extra.empty() || !last ? nullptr : extra.data(),
                                  paintsOpaque ? &opaque : nullptr, foreBrush.brush.get(),
                                  paintsOpaque ? backBrush.brush.get() : nullptr, &brushOrigin, 0x0D0D) == 0)
                return false;
            begin = end;
        } while (begin < n);
        return true;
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
    tm.tmPitchAndFamily = BYTE((ifi->jWinPitchAndFamily & 0xF0) |
                               ((ifi->flInfo & FM_INFO_CONSTANT_WIDTH) ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = ifi->jWinCharSet;
    return tm;
}

// What a TrueType realisation adds to the face's metrics: widths along its own x
// scale, the line gap beyond the cell, its simulations and the logical font's lines.
void adjust_truetype_metrics(const engine::Device& d, const DrawingState& s, const IFIMETRICS* ifi,
                             TEXTMETRICW& tm) {
    const LOGFONTW& lf = s.font->logFont;
    const FLONG type = s.realized->flFontType;
    tm.tmAveCharWidth = scaled(ifi->fwdAveCharWidth, s.trueType.scaleX);
    tm.tmMaxCharWidth = LONG(s.realized->cxMax);
    const double lineGap = double(ifi->fwdMacAscender) - ifi->fwdMacDescender + ifi->fwdMacLineGap -
                           (double(ifi->fwdWinAscender) + ifi->fwdWinDescender);
    tm.tmExternalLeading = std::max<LONG>(0, scaled(lineGap, s.realizedScale));
    if (type & FO_SIM_BOLD)
        tm.tmWeight = FW_BOLD;
    if (type & FO_SIM_ITALIC)
        tm.tmItalic = 1;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    tm.tmPitchAndFamily |= TMPF_TRUETYPE | TMPF_VECTOR;
    tm.tmDigitizedAspectX = LONG(d.gdiInfo.ulLogPixelsX);
    tm.tmDigitizedAspectY = LONG(d.gdiInfo.ulLogPixelsY);
}

// Sets one of the context's text colours; the colour before, CLR_INVALID for a
// context that is not one.
COLORREF set_colour(HDC hdc, COLORREF DrawingState::*member, COLORREF color) {
    COLORREF previous = CLR_INVALID;
    bool isMemory = false;
    auto set = [&](DrawingState& s) {
        previous = s.*member;
        s.*member = color & 0xFFFFFF;
        return true;
    };
    with_memory_drawing(
        hdc, [&](std::shared_ptr<Bitmap>&, DrawingState& s) { return set(s); }, isMemory);
    if (!isMemory)
        with_drawing(hdc, [&](engine::Device&, DrawingState& s) { return set(s); });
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
    if (BOOL done = FALSE; memory_text_metrics(hdc, *lptm, done))
        return done;
    return with_drawing(hdc, [&](kavplat::engine::Device& d, DrawingState& s) {
        const IFIMETRICS* ifi = nullptr;
        if (!realize(d, s, &ifi))
            return false;
        *lptm = text_metrics(ifi, s.realizedScale);
        if (s.trueType.metrics != nullptr)
            adjust_truetype_metrics(d, s, ifi, *lptm);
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
    auto set = [&](DrawingState& s) {
        previous = std::exchange(s.bkMode, mode);
        return true;
    };
    bool isMemory = false;
    with_memory_drawing(
        hdc, [&](std::shared_ptr<Bitmap>&, DrawingState& s) { return set(s); }, isMemory);
    if (!isMemory)
        with_drawing(hdc, [&](kavplat::engine::Device&, DrawingState& s) { return set(s); });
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
    if (BOOL done = FALSE; memory_text_extent(hdc, lpString, c, *psizl, done))
        return done;
    return with_drawing(hdc, [&](kavplat::engine::Device& d, DrawingState& s) {
        const IFIMETRICS* ifi = nullptr;
        TextWork work;
        Layout& layout = work.layout();
        if (!realize(d, s, &ifi) ||
            !lay_out(d, s, ifi, std::u16string_view(lpString != nullptr ? lpString : u"", size_t(c)), nullptr,
                     false, layout))
            return false;
        *psizl = SIZEL{(layout.advance + 8) >> 4, layout.ascent + layout.descent};
        return true;
    });
}

KAVPLAT_API DWORD KavPlat_MissingCharacters(HDC hdc) {
    DWORD missing = 0;
    with_drawing(hdc, [&](kavplat::engine::Device&, DrawingState& s) {
        missing = s.missingCharacters;
        return true;
    });
    return missing;
}
