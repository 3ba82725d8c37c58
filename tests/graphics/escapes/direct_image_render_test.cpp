// The direct image escape end to end: an application's JPEG handed over by ExtEscape, its
// job run through the spooler-side library of an installed machine, the printer's bytes
// rendered at 600 dpi and compared with the source picture in its destination.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "escape_fixture.h"
#include "kelpo_render.h"
#include "support/run_tool.h"

namespace {

// A picture of w x h pixels 0x00RRGGBB, top row first.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(w) + size_t(x)]; }
};

// Four quarters of clear colours (red, green, blue, yellow) with a grey band below, so
// that an exchange of red and blue and a wrong scale show; or four greys.
Picture makePicture(int w, int h, bool grey) {
    const uint32_t colours[4] = {0xD02010u, 0x20B040u, 0x1830C8u, 0xE0D020u};
    const uint32_t greys[4] = {0x303030u, 0x909090u, 0xD0D0D0u, 0x606060u};
    Picture p{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int quarter = (y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1);
            uint32_t c = grey ? greys[quarter] : colours[quarter];
            if (y >= h * 7 / 8)
                c = 0x808080u;
            p.pixels[size_t(y) * size_t(w) + size_t(x)] = c;
        }
    return p;
}

// The picture as a baseline JPEG, of full-resolution colour (no subsampled chroma, so
// that the colour edges stay where they are) or of one grey component, as an
// application's file would hold it.
std::vector<BYTE> jpegOf(const Picture& p, bool grey) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(p.w);
    info.image_height = JDIMENSION(p.h);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(p.w) * 3);
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            const uint32_t c = p.at(x, y);
            if (grey) {
                row[size_t(x)] = (unsigned char)c;
                continue;
            }
            row[3 * size_t(x)] = (unsigned char)(c >> 16);
            row[3 * size_t(x) + 1] = (unsigned char)(c >> 8);
            row[3 * size_t(x) + 2] = (unsigned char)c;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&info, &r, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<BYTE> bytes(out, out + size);
    std::free(out);
    return bytes;
}

void put32(std::vector<BYTE>& b, size_t at, DWORD v) {
    std::memcpy(b.data() + at, &v, 4);
}
void put16(std::vector<BYTE>& b, size_t at, WORD v) {
    std::memcpy(b.data() + at, &v, 2);
}

// The escape's block of a whole JPEG image in one part: part header, drawing
// description, bitmap header, the image bytes.
std::vector<BYTE> directImageBlock(const std::vector<BYTE>& jpeg, WORD w, WORD h, WORD x, WORD y, WORD destW,
                                   WORD destH) {
    constexpr size_t kDescription = 36, kBitmapHeader = 68, kBytes = 108;
    std::vector<BYTE> b(kBytes + jpeg.size(), 0);
    put32(b, 0, DWORD(b.size()));
    put32(b, 4, kDescription);
    put32(b, 8, DWORD(jpeg.size()));
    put32(b, 16, DWORD(jpeg.size()));
    put16(b, kDescription, x);
    put16(b, kDescription + 2, y);
    put16(b, kDescription + 4, destW);
    put16(b, kDescription + 6, destH);
    put16(b, kDescription + 12, w);
    put16(b, kDescription + 14, h);
    put32(b, kDescription + 16, DWORD(kBytes));
    put32(b, kDescription + 20, DWORD(kBitmapHeader));
    put32(b, kDescription + 28, 0xCC0020);
    put32(b, kBitmapHeader, 40);
    put32(b, kBitmapHeader + 4, w);
    put32(b, kBitmapHeader + 8, h);
    put16(b, kBitmapHeader + 12, 1);
    put16(b, kBitmapHeader + 14, 24);
    put32(b, kBitmapHeader + 16, 4); // JPEG
    put32(b, kBitmapHeader + 20, DWORD(jpeg.size()));
    std::memcpy(b.data() + kBytes, jpeg.data(), jpeg.size());
    return b;
}

class DirectImageRender : public escapetest::EscapeTest {
protected:
    // The job's stream run through the spooler side of an installed machine: the
    // printer's bytes.
    std::string despooled(const std::vector<BYTE>& stream) {
        const std::string spool = root() + "/direct-image.spl";
        writeHostFile(spool, std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size()));
        const std::string kavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
        const std::string machine = root() + "/installed";
        kavtest::ToolResult r = kavtest::runTool(kavrod + " install --root " + kavtest::quoted(machine));
        EXPECT_EQ(r.status, 0) << r.out;
        const std::string prn = root() + "/direct-image.prn";
        r = kavtest::runTool(kavrod + " despool --root " + kavtest::quoted(machine) +
                             " --printer 'KAV C3520' --output " + kavtest::quoted(prn) + " " +
                             kavtest::quoted(spool));
        EXPECT_EQ(r.status, 0) << r.out;
        return readHostFile(prn);
    }

    struct Printed {
        std::string job;
        int left = 0, top = 0; // the destination's corner on the page raster
        bool flagged = false;
    };
    // A page with the picture as a JPEG through the escape at (x, y) of the printable
    // area, the job through the spooler side. With turn, the image record's rotation flag
    // is set in the stream first.
    Printed print(const Picture& source, bool grey, WORD x, WORD y, WORD destW, WORD destH,
                  bool turn = false) {
        Printed out;
        const std::vector<BYTE> jpeg = jpegOf(source, grey);
        EXPECT_EQ(gate(1), 1);
        startJob();
        EXPECT_GT(esc(0x1072, directImageBlock(jpeg, WORD(source.w), WORD(source.h), x, y, destW, destH)), 0);
        out.left = GetDeviceCaps(dc_, PHYSICALOFFSETX) + x;
        out.top = GetDeviceCaps(dc_, PHYSICALOFFSETY) + y;
        EXPECT_EQ(EndPage(dc_), 1);
        EXPECT_EQ(EndDoc(dc_), 1);
        std::vector<BYTE> stream = written();
        if (turn)
            out.flagged = flagImages(stream);
        out.job = despooled(stream);
        EXPECT_FALSE(out.job.empty());
        return out;
    }
    // Sets the rotation flag of every Cq record of the stream (records of a u16 opcode,
    // a u32 length and the payload); whether there was one.
    static bool flagImages(std::vector<BYTE>& stream) {
        constexpr WORD kCq = 'C' | 'q' << 8;
        constexpr size_t kRotationFlag = 70;
        bool flagged = false;
        for (size_t at = 0; at + 6 <= stream.size();) {
            const WORD opcode = u16(stream, at);
            const DWORD length = u32(stream, at + 2);
            if (opcode == kCq && length >= kRotationFlag + 4) {
                put32(stream, at + 6 + kRotationFlag, 1);
                flagged = true;
            }
            at += 6 + size_t(length);
        }
        return flagged;
    }
};

// The rendered page compared with the source picture in its destination rectangle (dots
// of the page raster at 600 dpi, from the paper's corner): each source pixel away from a
// colour edge (the printer's JPEG smears colour over a pixel or two) against the dot at
// the centre of its cell, and the dots just outside the rectangle against white paper.
struct Comparison {
    uint64_t pixels = 0, off = 0, outsideInk = 0;
    bool colourPage = false; // what the page's start told the printer
    std::string first;
};

bool l_near(uint32_t a, uint32_t b, int tolerance) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int(a >> s & 0xFF) - int(b >> s & 0xFF)) > tolerance)
            return false;
    return true;
}

// Whether the source pixel's neighbours within two pixels all have its colour.
bool l_inside(const Picture& p, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= p.w || ny >= p.h || p.at(nx, ny) != p.at(x, y))
                return false;
        }
    return true;
}

Comparison compare(const std::string& job, const Picture& source, int left, int top, int w, int h,
                   int tolerance) {
    Comparison c;
    kavkelpo::RenderOptions options;
    options.dpi = 600;
    int sides = 0;
    const auto result = kavkelpo::render(
        {reinterpret_cast<const uint8_t*>(job.data()), job.size()}, kavkelpo::Content::Job, options,
        [&](const kavkelpo::Side& side) {
            ++sides;
            c.colourPage = side.colour;
            EXPECT_TRUE(side.notDrawn.empty()) << side.notDrawn.front();
            const unsigned char* data = cairo_image_surface_get_data(side.surface);
            const int stride = cairo_image_surface_get_stride(side.surface);
            const int rasterW = cairo_image_surface_get_width(side.surface),
                      rasterH = cairo_image_surface_get_height(side.surface);
            EXPECT_GE(rasterW, left + w + 4);
            EXPECT_GE(rasterH, top + h + 4);
            const auto dot = [&](int x, int y) {
                return reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x] & 0xFFFFFFu;
            };
            for (int sy = 0; sy < source.h; ++sy)
                for (int sx = 0; sx < source.w; ++sx) {
                    if (!l_inside(source, sx, sy))
                        continue;
                    const int x = left + int((2 * int64_t(sx) + 1) * w / (2 * int64_t(source.w)));
                    const int y = top + int((2 * int64_t(sy) + 1) * h / (2 * int64_t(source.h)));
                    ++c.pixels;
                    if (l_near(dot(x, y), source.at(sx, sy), tolerance))
                        continue;
                    if (c.off++ == 0) {
                        char words[96];
                        std::snprintf(words, sizeof words, "pixel (%d, %d): %06X where the source has %06X",
                                      sx, sy, dot(x, y), source.at(sx, sy));
                        c.first = words;
                    }
                }
            // Three dots out from each side of the rectangle: paper.
            for (int x = left - 3; x < left + w + 3; ++x)
                for (int y : {top - 3, top + h + 3})
                    c.outsideInk += dot(x, y) != 0xFFFFFFu ? 1 : 0;
            for (int y = top - 3; y < top + h + 3; ++y)
                for (int x : {left - 3, left + w + 3})
                    c.outsideInk += dot(x, y) != 0xFFFFFFu ? 1 : 0;
            return true;
        });
    EXPECT_FALSE(result.fault) << result.words;
    EXPECT_EQ(sides, 1);
    return c;
}

// A colour and a grey JPEG: the page shows the picture in its own colours (the colour
// one with red and blue where they are), and in automatic colour mode the page is a
// colour page for the colour picture only.
TEST_F(DirectImageRender, AJpegThroughTheEscapeKeepsItsRedAndBlue) {
    for (bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey JPEG" : "colour JPEG");
        const Picture source = makePicture(64, 48, grey);
        const Printed printed = print(source, grey, 300, 400, 320, 240);
        const Comparison c = compare(printed.job, source, printed.left, printed.top, 320, 240, 24);
        EXPECT_GT(c.pixels, 1000u);
        EXPECT_EQ(c.off, 0u) << c.first;
        EXPECT_EQ(c.colourPage, !grey);
    }
}

// The destination size is the picture's size on the page, whatever its scale across and
// down; without a destination size each pixel is one dot.
TEST_F(DirectImageRender, TheEscapesScaleIsTheDestinationOverTheSource) {
    const struct {
        WORD destW, destH;
        int shownW, shownH;
    } cases[] = {{320, 144, 320, 144}, {128, 240, 128, 240}, {0, 0, 64, 48}};
    const Picture source = makePicture(64, 48, false);
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.destW) + " x " + std::to_string(k.destH));
        const Printed printed = print(source, false, 300, 400, k.destW, k.destH);
        const Comparison c = compare(printed.job, source, printed.left, printed.top, k.shownW, k.shownH, 24);
        EXPECT_GT(c.pixels, 500u);
        EXPECT_EQ(c.off, 0u) << c.first;
        EXPECT_EQ(c.outsideInk, 0u) << "the picture reaches out of its destination";
    }
}

// An image flagged for the spooler side's quarter turn (no input of the graphics library
// flags one yet: the flag is set in the escape's stream) is turned for the printer and
// placed so that the page shows it as it was.
TEST_F(DirectImageRender, TheSpoolersQuarterTurnKeepsThePictureInPlace) {
    const Picture source = makePicture(96, 80, false);
    const Printed printed = print(source, false, 300, 400, 480, 400, true);
    EXPECT_TRUE(printed.flagged);
    // The image went turned: 80 pixels a row, 96 rows.
    const std::string prn = root() + "/turned.prn";
    writeHostFile(prn, printed.job);
    const kavtest::ToolResult dump = kavtest::runTool(
        std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod dump --kind kelpo " + kavtest::quoted(prn));
    ASSERT_EQ(dump.status, 0) << dump.out;
    EXPECT_NE(dump.out.find("\"op\": \"Cq\", \"page\": 1, \"x\": 300, "), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("\"w\": 80, \"h\": 96, "), std::string::npos) << dump.out;
    const Comparison c = compare(printed.job, source, printed.left, printed.top, 480, 400, 24);
    EXPECT_GT(c.pixels, 1000u);
    EXPECT_EQ(c.off, 0u) << c.first;
    EXPECT_EQ(c.outsideInk, 0u) << "the picture lies off its place";
}

} // namespace
