// Pattern surfaces, colour translations and realized brushes for the brush tests, and a
// device of the sample printer whose paint records are read back through the stream
// reader in a short form that tables can compare.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brush/brush_colors.h"
#include "settings/setting_access.h"
#include "stream_writers/output_buffer.h"
#include "support/setting_values.h"
#include "../stream_writers/sample_pdev_fixture.h"

namespace brushtest {

using Bytes = std::vector<BYTE>;

// A bitmap surface over its own bytes: rows given top row first, stored top-down or
// bottom-up with the given stride (0: the row rounded up to four bytes).
struct PatternSurface {
    Bytes bits;
    SURFOBJ so{};

    PatternSurface(ULONG format, LONG width, const std::vector<Bytes>& rows, bool topDown = true,
                   LONG stride = 0) {
        static const ULONG kBits[] = {0, 1, 4, 8, 16, 24, 32};
        const ULONG bpp = format < 7 ? kBits[format] : 8;
        const LONG height = LONG(rows.size());
        if (stride == 0)
            stride = LONG((width * bpp + 31) / 32 * 4);
        bits.assign(size_t(stride) * height, 0xEE); // padding that must not reach the record
        for (LONG y = 0; y < height; ++y) {
            const size_t at = size_t(topDown ? y : height - 1 - y) * stride;
            std::copy(rows[y].begin(), rows[y].end(), bits.begin() + at);
        }
        so.sizlBitmap = SIZEL{width, height};
        so.iBitmapFormat = format;
        so.iType = STYPE_BITMAP;
        so.fjBitmap = topDown ? BMF_TOPDOWN : 0;
        so.pvBits = bits.data();
        so.cjBits = ULONG(bits.size());
        so.pvScan0 = topDown || height == 0 ? bits.data() : bits.data() + size_t(stride) * (height - 1);
        so.lDelta = topDown ? stride : -stride;
    }
};

// A translation through a table of device colours; without colours a trivial one.
struct TableXlate {
    std::vector<ULONG> colours;
    XLATEOBJ xo{};
    explicit TableXlate(std::vector<ULONG> c = {}) : colours(std::move(c)) {
        xo.flXlate = colours.empty() ? XO_TRIVIAL : XO_TABLE;
        xo.iSrcType = colours.empty() ? PAL_BGR : PAL_INDEXED;
        xo.iDstType = PAL_BGR;
        xo.cEntries = ULONG(colours.size());
        xo.pulXlate = colours.empty() ? nullptr : colours.data();
    }
};

// A realization built as DDI_DrvRealizeBrush builds it, in memory of the test, held by a
// brush object the engine did not make (so BRUSHOBJ_pvGetRbrush hands it back).
struct Realized {
    std::vector<ULONG> storage; // ULONG-aligned
    BRUSHOBJ bo{KAVPLAT_BRUSH_NOT_SOLID, nullptr, 0};
    bool ok = false;

    Realized(const SURFOBJ& pattern, const XLATEOBJ* xlate, ULONG hatch) {
        ULONG size = 0;
        if (!RealizedBrush_Size(&pattern, xlate, hatch, &size))
            return;
        storage.assign((size + 3) / 4, 0xA5A5A5A5u);
        ok = RealizedBrush_Build(record(), size, &pattern, const_cast<XLATEOBJ*>(xlate), hatch) != FALSE;
        bo.pvRbrush = storage.data();
    }
    TvkRealizedBrush* record() { return reinterpret_cast<TvkRealizedBrush*>(storage.data()); }
    // The stored rows as hexadecimal digits, row after row, stored bytes per row.
    std::string rows(size_t rowBytes) {
        const BYTE* bits = RealizedBrush_Bits(record());
        std::string out;
        for (ULONG y = 0; y < record()->height; ++y) {
            if (y != 0)
                out += '|';
            for (size_t i = 0; i < rowBytes; ++i) {
                char b[3];
                std::snprintf(b, sizeof b, "%02x", bits[y * rowBytes + i]);
                out += b;
            }
        }
        return out;
    }
};

inline std::string field(const streamtest::Decoded& d, const char* name) {
    auto it = d.fields.find(name);
    if (it == d.fields.end())
        return "?";
    std::string v = it->second;
    if (v.size() >= 2 && v.front() == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

// "#rrggbb" of a record's colour field, red first as people write colours.
inline std::string colour(const streamtest::Decoded& d) {
    char b[8];
    std::snprintf(b, sizeof b, "#%02x%02x%02x", std::stoi(field(d, "red")), std::stoi(field(d, "green")),
                  std::stoi(field(d, "blue")));
    EXPECT_EQ(field(d, "colour_kind"), "4") << d.op;
    EXPECT_EQ(field(d, "colour_reserved"), "0") << d.op;
    return b;
}

// One paint record in short: AL kind/code, AM use target colour, AQ target mode colour,
// AN target colour style at x,y, AO target colour w x h at x,y rows, AP target w x h at
// x,y pixels.
inline std::string brief(const streamtest::Decoded& d) {
    const std::string at = " at " + field(d, "x") + "," + field(d, "y");
    const std::string size = " " + field(d, "w") + "x" + field(d, "h");
    if (d.op == "AL")
        return "AL " + field(d, "code_kind") + "/" + field(d, "code");
    if (d.op == "AM")
        return "AM " + field(d, "use") + " " + field(d, "target") + " " + colour(d);
    if (d.op == "AQ")
        return "AQ " + field(d, "target") + " mode " + field(d, "mode") + " " + colour(d);
    if (d.op == "AN" || d.op == "An")
        return d.op + " " + field(d, "target") + " " + colour(d) + " style " + field(d, "style") + at;
    if (d.op == "AO" || d.op == "Ao") {
        EXPECT_EQ(field(d, "bits_per_pixel"), "1");
        return d.op + " " + field(d, "target") + " " + colour(d) + size + at + " " + field(d, "rows");
    }
    if (d.op == "AP" || d.op == "Ap") {
        EXPECT_EQ(field(d, "colour_kind"), "4");
        EXPECT_EQ(field(d, "bits_per_component"), "8");
        EXPECT_EQ(field(d, "planes"), "1");
        return d.op + " " + field(d, "target") + size + at + " " + field(d, "pixels");
    }
    return d.op;
}

class BrushPdevTest : public streamtest::SamplePdevTest {
protected:
    // The records write puts into the stream, in short, and its result in *result.
    std::vector<std::string> paint(const std::function<BOOL()>& write, BOOL* result = nullptr) {
        psinitbuf(pdev_);
        record();
        const BOOL r = write();
        if (result != nullptr)
            *result = r;
        EXPECT_TRUE(psflush(pdev_));
        std::vector<std::string> out;
        for (const streamtest::Decoded& d : streamtest::decode(written()))
            out.push_back(brief(d));
        return out;
    }
    void stampTransparency(bool on) {
        pdev_->pageControl.stampDrawing = on ? 1 : 0;
        pdev_->jobInfo.stampOnLogicalPages = on ? 1 : 0;
        pdev_->jobInfo.stampTransparent = on ? 1 : 0;
    }
    void setStampColour(DWORD rgb) {
        kavtest::setSettingNumber(301, &pdev_->settings.tvk, pdev_->printerData, rgb);
    }
};

} // namespace brushtest
