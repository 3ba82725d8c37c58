// A page of the sample printer open for the bit-block entries, called directly on its
// device surface, and bitmaps of every engine format built pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/image_output.h"
#include "document_state/document_state.h"
#include "path/path_clip.h"
#include "stream_writers/output_buffer.h"
#include "stream_writers/sample_pdev_fixture.h"
#include "support/setting_values.h"

namespace imagetest {

using streamtest::Decoded;

// An engine bitmap of one format, top-down or bottom-up, with the scan-line width
// given (0: the engine's own) and each pixel from pixel(x, y) in the format's value.
class Bitmap {
public:
    Bitmap(ULONG format, LONG w, LONG h, bool topDown, const std::function<ULONG(LONG, LONG)>& pixel,
           LONG stride = 0) {
        bm_ = EngCreateBitmap(SIZEL{w, h}, stride, format, topDown ? BMF_TOPDOWN : 0, nullptr);
        so_ = bm_ != nullptr ? EngLockSurface(reinterpret_cast<HSURF>(bm_)) : nullptr;
        if (so_ == nullptr)
            return;
        const ULONG bpp = format == BMF_1BPP    ? 1
                          : format == BMF_4BPP  ? 4
                          : format == BMF_8BPP  ? 8
                          : format == BMF_16BPP ? 16
                          : format == BMF_24BPP ? 24
                                                : 32;
        for (LONG y = 0; y < h; ++y) {
            BYTE* row = static_cast<BYTE*>(so_->pvScan0) + int64_t(y) * so_->lDelta;
            for (LONG x = 0; x < w; ++x) {
                const ULONG v = pixel(x, y);
                if (bpp < 8) {
                    const ULONG shift = 8 - bpp * (ULONG(x) % (8 / bpp) + 1);
                    BYTE& b = row[x / (8 / bpp)];
                    b = BYTE((b & ~(((1u << bpp) - 1) << shift)) | (v << shift));
                } else {
                    for (ULONG i = 0; i < bpp / 8; ++i)
                        row[size_t(x) * (bpp / 8) + i] = BYTE(v >> (8 * i));
                }
            }
        }
    }
    ~Bitmap() {
        if (bm_ != nullptr)
            EngDeleteSurface(reinterpret_cast<HSURF>(bm_));
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    SURFOBJ* so() const { return so_; }

private:
    HBITMAP bm_ = nullptr;
    SURFOBJ* so_ = nullptr;
};

// Colour translations as the engine hands them over.
struct Xlate {
    XLATEOBJ xo{};
    std::vector<ULONG> table;
    static Xlate identity() {
        Xlate x;
        x.xo.flXlate = XO_TRIVIAL;
        x.xo.iSrcType = x.xo.iDstType = PAL_BGR;
        return x;
    }
    static Xlate redBlue() {
        Xlate x;
        x.xo.iSrcType = PAL_RGB;
        x.xo.iDstType = PAL_BGR;
        return x;
    }
    static Xlate indexed(std::vector<ULONG> colours) {
        Xlate x;
        x.table = std::move(colours);
        x.xo.flXlate = XO_TABLE;
        x.xo.iSrcType = PAL_INDEXED;
        x.xo.iDstType = PAL_BGR;
        x.xo.cEntries = ULONG(x.table.size());
        return x;
    }
    XLATEOBJ* get() {
        xo.pulXlate = table.empty() ? nullptr : table.data();
        return &xo;
    }
};

class ImageTest : public streamtest::SamplePdevTest {
protected:
    void SetUp() override {
        streamtest::SamplePdevTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        DOCINFOW info{sizeof(DOCINFOW), u"Images", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
        ASSERT_GT(StartPage(dc_), 0) << GetLastError();
        device_ = EngLockSurface(HSURF(pdev_->surface));
        ASSERT_NE(device_, nullptr);
        // The page starts with its first drawing, and its first clip call resets the
        // printer's clip; do both here so that the tests see only what their own calls
        // write.
        ASSERT_EQ(jobCtrl_informStartDDI(pdev_), 0);
        ASSERT_TRUE(bDoClipObj(pdev_, nullptr, nullptr));
        psflush(pdev_);
        record();
    }
    void TearDown() override {
        if (dc_ != nullptr)
            AbortDoc(dc_);
        streamtest::SamplePdevTest::TearDown();
    }

    void setSetting(WORD id, DWORD value) {
        kavtest::setSettingNumber(id, &pdev_->settings.tvk, pdev_->printerData, value);
    }
    // The records written since the last record(), the output buffer flushed first.
    std::vector<Decoded> records() const {
        psflush(pdev_);
        return streamtest::decode(written());
    }
    static std::string names(const std::vector<Decoded>& rs) {
        std::string out;
        for (const Decoded& d : rs)
            out += d.op + " ";
        return out;
    }
    static const Decoded* find(const std::vector<Decoded>& rs, const std::string& op) {
        for (const Decoded& d : rs)
            if (d.op == op)
                return &d;
        return nullptr;
    }
    BOOL copy(SURFOBJ* source, XLATEOBJ* xlate, RECTL target, POINTL from = {0, 0}, CLIPOBJ* clip = nullptr) {
        return DDI_DrvCopyBits(device_, source, clip, xlate, &target, &from);
    }
    BOOL stretch(SURFOBJ* source, SURFOBJ* mask, XLATEOBJ* xlate, RECTL target, RECTL from,
                 POINTL maskAt = {0, 0}) {
        return DDI_DrvStretchBlt(device_, source, mask, nullptr, xlate, nullptr, nullptr, &target, &from,
                                 &maskAt, COLORONCOLOR);
    }
    BOOL blt(SURFOBJ* source, XLATEOBJ* xlate, RECTL target, ROP4 rop, BRUSHOBJ* brush = nullptr,
             CLIPOBJ* clip = nullptr, POINTL from = {0, 0}) {
        return DDI_DrvBitBlt(device_, source, nullptr, clip, xlate, &target, source ? &from : nullptr,
                             nullptr, brush, nullptr, rop);
    }

    SURFOBJ* device_ = nullptr;
};

// Bytes as the decoded records carry them ("\"0a0b\"").
inline std::string hexField(const std::vector<BYTE>& bytes) {
    return kavstream::json_hex(bytes);
}

} // namespace imagetest
