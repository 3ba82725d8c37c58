// A page of the sample printer open for DrvTextOut, called directly on its device
// surface with realised device fonts and emulated TrueType and raster fonts, and the
// records it writes read back through the stream reader.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fonts/device_font_metrics.h"
#include "document_state/document_state.h"
#include "path/path_clip.h"
#include "stream_writers/output_buffer.h"
#include "image/image_fixture.h"
#include "support/setting_values.h"
#include "text/text_output.h"

namespace texttest {

using streamtest::Decoded;

// An emulated font of the engine: metrics with a face and a family name, and for every
// glyph handle an 8 x 8 bitmap (rows of the handle's low byte) and an outline of
// `points` points (a closed square with one Bezier segment when points allows).
class EmulatedFont {
public:
    struct Look {
        std::u16string face = u"Arial";
        std::u16string family = u"Arial";
        BYTE charSet = 0;
        BYTE pitchAndFamily = 0x22; // variable pitch, Swiss
        USHORT weight = 400;
        USHORT selection = 0;
        FWORD unitsPerEm = 2048;
        double points = 10; // em size at the device's 600 dpi
        FLONG type = FO_TYPE_TRUETYPE;
        ULONG outlinePoints = 5; // move, three lines and back: 5 points
        ULONG cxMax = 50;
    };
    explicit EmulatedFont(const Look& look) : look_(look) {
        const size_t head = sizeof(IFIMETRICS);
        bytes_.assign(head + 2 * (look.face.size() + look.family.size() + 2), 0);
        auto* ifi = reinterpret_cast<IFIMETRICS*>(bytes_.data());
        ifi->cjThis = ULONG(bytes_.size());
        ifi->dpwszFaceName = PTRDIFF(head);
        ifi->dpwszFamilyName = PTRDIFF(head + 2 * (look.face.size() + 1));
        std::memcpy(bytes_.data() + ifi->dpwszFaceName, look.face.c_str(), 2 * look.face.size());
        std::memcpy(bytes_.data() + ifi->dpwszFamilyName, look.family.c_str(), 2 * look.family.size());
        ifi->jWinCharSet = look.charSet;
        ifi->jWinPitchAndFamily = look.pitchAndFamily;
        ifi->usWinWeight = look.weight;
        ifi->fsSelection = look.selection;
        ifi->fwdUnitsPerEm = look.unitsPerEm;
        ifi->fwdWinAscender = FWORD(look.unitsPerEm * 3 / 4);
        ifi->fwdWinDescender = FWORD(look.unitsPerEm / 4);
        const FLOATL scale = FLOATL(look.points * 600 / 72 / look.unitsPerEm);
        const XFORML m{scale, 0, 0, scale, 0, 0};
        const KAVPLAT_FONT_SOURCE source{this, &EmulatedFont::metrics, &EmulatedFont::glyph, nullptr};
        fo_ = KavPlat_RealizeFont(look.type, &m, &source);
        if (fo_ != nullptr)
            fo_->cxMax = look.cxMax;
    }
    ~EmulatedFont() {
        if (fo_ != nullptr)
            KavPlat_DeleteFont(fo_);
        if (path_ != nullptr)
            EngDeletePath(path_);
    }
    EmulatedFont(const EmulatedFont&) = delete;
    EmulatedFont& operator=(const EmulatedFont&) = delete;
    FONTOBJ* fo() const { return fo_; }
    // Glyph calls made, and the handle whose outline is refused (0: none).
    int calls = 0;
    HGLYPH noOutline = 0;

private:
    static const IFIMETRICS* metrics(void* context) {
        return reinterpret_cast<const IFIMETRICS*>(static_cast<EmulatedFont*>(context)->bytes_.data());
    }
    static BOOL glyph(void* context, ULONG mode, ULONG hg, GLYPHDATA* data) {
        auto* self = static_cast<EmulatedFont*>(context);
        ++self->calls;
        if (mode == FO_GLYPHBITS) {
            self->bits_.assign(sizeof(GLYPHBITS) + 8, 0);
            auto* gb = reinterpret_cast<GLYPHBITS*>(self->bits_.data());
            gb->ptlOrigin = POINTL{0, -8};
            gb->sizlBitmap = SIZEL{8, 8};
            std::memset(gb->aj, int(hg & 0xFF), 8);
            data->gdf.pgb = gb;
            return TRUE;
        }
        if (mode != FO_PATHOBJ || hg == self->noOutline)
            return FALSE;
        if (self->path_ != nullptr)
            EngDeletePath(self->path_);
        self->path_ = EngCreatePath();
        if (self->path_ == nullptr)
            return FALSE;
        const LONG s = 16 * 10;
        PATHOBJ_bMoveTo(self->path_, POINTFIX{0, 0});
        std::vector<POINTFIX> line;
        for (ULONG i = 1; i + 1 < self->look_.outlinePoints; ++i)
            line.push_back(POINTFIX{LONG(i) * s, LONG(i % 2) * -s});
        if (!line.empty())
            PATHOBJ_bPolyLineTo(self->path_, line.data(), ULONG(line.size()));
        PATHOBJ_bCloseFigure(self->path_);
        data->gdf.ppo = self->path_;
        return TRUE;
    }
    Look look_;
    std::vector<BYTE> bytes_;
    std::vector<BYTE> bits_;
    PATHOBJ* path_ = nullptr;
    FONTOBJ* fo_ = nullptr;
};

// A string of glyphs as the engine hands it over: one glyph per character (its handle
// the character), at the positions given.
struct TestString {
    STROBJ so{};
    std::vector<GLYPHPOS> glyphs;
    std::u16string text;
    TestString(std::u16string characters, const std::vector<POINTL>& at, FLONG accel = SO_HORIZONTAL,
               ULONG charInc = 0)
        : text(std::move(characters)) {
        for (size_t i = 0; i < text.size(); ++i)
            glyphs.push_back(GLYPHPOS{HGLYPH(text[i]), nullptr, at[i]});
        so.cGlyphs = ULONG(glyphs.size());
        so.flAccel = accel;
        so.ulCharInc = charInc;
        so.pgp = glyphs.data();
        so.pwszOrg = text.data();
    }
    // Characters along x from x0 at a step.
    static std::vector<POINTL> row(size_t n, LONG x0, LONG y, LONG step) {
        std::vector<POINTL> at;
        for (size_t i = 0; i < n; ++i)
            at.push_back(POINTL{x0 + LONG(i) * step, y});
        return at;
    }
};

class TextTest : public imagetest::ImageTest {
protected:
    void TearDown() override {
        for (auto& f : deviceFonts_)
            KavPlat_DeleteFont(f);
        imagetest::ImageTest::TearDown();
    }
    // After a reset: the new device's page started by a first drawing and its clip reset.
    void openPage() {
        device_ = EngLockSurface(HSURF(pdev_->surface));
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(jobCtrl_informStartDDI(pdev_), 0);
        ASSERT_TRUE(bDoClipObj(pdev_, nullptr, nullptr));
        record();
    }
    // Starts recording again, after the output buffer's earlier bytes went out.
    void record() {
        psflush(pdev_);
        streamtest::SamplePdevTest::record();
    }
    // The record names, the paint and clip records of the call left out.
    static std::string names(const std::vector<Decoded>& rs, bool all = false) {
        std::string out;
        for (const Decoded& d : rs)
            if (all || (d.op != "AL" && d.op != "AM" && d.op != "AJ" && d.op != "AK" && d.op != "AR"))
                out += d.op + " ";
        return out;
    }
    static std::vector<Decoded> only(const std::vector<Decoded>& rs, const std::string& op) {
        std::vector<Decoded> out;
        for (const Decoded& d : rs)
            if (d.op == op)
                out.push_back(d);
        return out;
    }
    static std::string field(const Decoded& d, const std::string& name) {
        auto it = d.fields.find(name);
        return it != d.fields.end() ? it->second : "(none)";
    }
    // A device face of the sample printer at an em of emPixels.
    FONTOBJ* deviceFont(ULONG face, double emPixels = 100) {
        const FLOATL scale = FLOATL(emPixels / 1000);
        const XFORML m{scale, 0, 0, scale, 0, 0};
        FONTOBJ* fo = KavPlat_RealizeDeviceFont(face, &m);
        deviceFonts_.push_back(fo);
        return fo;
    }
    BOOL textOut(FONTOBJ* font, TestString& s, RECTL* opaque = nullptr, RECTL* extra = nullptr,
                 MIX mix = 0x0D0D, ULONG colour = 0) {
        BRUSHOBJ fore{colour, nullptr, 0};
        BRUSHOBJ back{0xFFFFFF, nullptr, 0};
        POINTL origin{0, 0};
        return DDI_DrvTextOut(device_, &s.so, font, nullptr, extra, opaque, &fore, &back, &origin, mix);
    }
    const DeviceFontMetrics* metricsOf(ULONG face) const {
        return fontMetricsOf(pdev_->deviceFontMetrics[face - 1]);
    }

    std::vector<FONTOBJ*> deviceFonts_;
};

} // namespace texttest
