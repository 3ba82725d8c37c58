// A PNG photo printed with kavrod print in colour and in grey, with lossless (ZODU) and
// JPEG compression, rendered at the printer's 600 dpi and compared with the source fitted
// to the imageable area as kavrod print fits it (the whole width or the whole height,
// centred). The test reports the mean absolute difference and the PSNR of each road.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kelpo_render.h"
#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
constexpr int kPhotoW = 238, kPhotoH = 160;

using kavtest::quoted;

// A photo-like picture: smooth light, soft shapes, fine detail and sharp edges; in grey,
// each pixel its light, written as an RGB file as many programs write grey pictures.
std::vector<uint32_t> makePhoto(const std::string& path, bool grey = false) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPhotoW, kPhotoH);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, kPhotoW, kPhotoH);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.35, 0.55, 0.9);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.95, 0.8, 0.5);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    const double blobs[3][6] = {
        {60, 80, 45, 0.8, 0.2, 0.1}, {160, 60, 35, 0.1, 0.6, 0.2}, {190, 120, 30, 0.9, 0.9, 0.2}};
    for (const auto& b : blobs) {
        cairo_pattern_t* g = cairo_pattern_create_radial(b[0], b[1], 0, b[0], b[1], b[2]);
        cairo_pattern_add_color_stop_rgba(g, 0, b[3], b[4], b[5], 1);
        cairo_pattern_add_color_stop_rgba(g, 1, b[3], b[4], b[5], 0);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
    cairo_rectangle(cr, 20, 130, 80, 20);
    cairo_fill(cr);
    for (int i = 0; i < 12; ++i) {
        cairo_set_source_rgb(cr, i % 2, i % 2, i % 2);
        cairo_rectangle(cr, 120 + i * 3, 135, 3, 15);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    if (grey) {
        unsigned char* rows = cairo_image_surface_get_data(s);
        for (int y = 0; y < kPhotoH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(rows + y * cairo_image_surface_get_stride(s));
            for (int x = 0; x < kPhotoW; ++x) {
                const uint32_t c = row[x];
                const uint32_t light = (77 * (c >> 16 & 0xFF) + 151 * (c >> 8 & 0xFF) + 28 * (c & 0xFF)) >> 8;
                row[x] = light << 16 | light << 8 | light;
            }
        }
        cairo_surface_mark_dirty(s);
    }
    EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS);
    std::vector<uint32_t> pixels(size_t(kPhotoW) * kPhotoH);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < kPhotoH; ++y)
        std::memcpy(&pixels[size_t(y) * kPhotoW], data + y * cairo_image_surface_get_stride(s),
                    size_t(kPhotoW) * 4);
    cairo_surface_destroy(s);
    return pixels;
}

struct Difference {
    double mad = 0;  // mean absolute difference of a sample, 0 to 255
    double psnr = 0; // dB
    int sides = 0;
    bool colour = false; // a colour page
    std::vector<std::string> notDrawn;
};

class KelpoPhoto : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_EQ(run(kKavrod + " install --root " + quoted(root())).status, 0);
        // The printer's default settings record, which the job prints with too.
        ASSERT_EQ(run(kKavrod + " settings --root " + quoted(root()) +
                      " --printer 'KAV C3520' --save-devmode " + quoted(file("default.devmode")))
                      .status,
                  0);
        const auto caps = run(kKavrod + " devcaps --root " + quoted(root()) +
                              " --printer 'KAV C3520' --devmode " + quoted(file("default.devmode")));
        ASSERT_EQ(caps.status, 0) << caps.err;
        const nlohmann::json gdi = nlohmann::json::parse(caps.out)["gdiinfo"];
        areaW_ = gdi["ulHorzRes"], areaH_ = gdi["ulVertRes"];
        offsetX_ = gdi["ptlPhysOffset"]["x"], offsetY_ = gdi["ptlPhysOffset"]["y"];
        ASSERT_EQ(gdi["ulLogPixelsX"], 600);
        photo_ = makePhoto(file("photo.png"));
        greyPhoto_ = makePhoto(file("grey-photo.png"), true);
    }
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }
    kavtest::ToolResult run(const std::string& command) {
        return kavtest::runTool(command, file("stderr.txt"));
    }

    // Prints the photo with the settings, renders the job at 600 dpi and compares the
    // fitted area: colour against the source's colours, grey against its light
    // ((77 R + 151 G + 28 B) >> 8, the spooler side's grey).
    Difference printAndCompare(const std::string& settings, bool grey, bool greyPhoto = false) {
        Difference d;
        const std::vector<uint32_t>& photo = greyPhoto ? greyPhoto_ : photo_;
        const std::string prn = file("photo.prn");
        const auto printed =
            run(kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' --devmode " +
                quoted(file("default.devmode")) + " " + settings + " --output " + quoted(prn) + " " +
                quoted(file(greyPhoto ? "grey-photo.png" : "photo.png")));
        EXPECT_EQ(printed.status, 0) << printed.err;
        const std::string job = readHostFile(prn);
        // kavrod print's fit: the whole width or the whole height, centred.
        int64_t w = areaW_, h = areaH_;
        if (int64_t(kPhotoW) * areaH_ <= int64_t(kPhotoH) * areaW_)
            w = std::max<int64_t>(1, int64_t(kPhotoW) * areaH_ / kPhotoH);
        else
            h = std::max<int64_t>(1, int64_t(kPhotoH) * areaW_ / kPhotoW);
        const int64_t left = offsetX_ + (areaW_ - w) / 2, top = offsetY_ + (areaH_ - h) / 2;
        kavkelpo::RenderOptions options;
        options.dpi = 600;
        const auto result = kavkelpo::render(
            {reinterpret_cast<const uint8_t*>(job.data()), job.size()}, kavkelpo::Content::Job, options,
            [&](const kavkelpo::Side& side) {
                ++d.sides;
                d.colour = side.colour;
                d.notDrawn.insert(d.notDrawn.end(), side.notDrawn.begin(), side.notDrawn.end());
                const unsigned char* data = cairo_image_surface_get_data(side.surface);
                const int stride = cairo_image_surface_get_stride(side.surface);
                EXPECT_GE(cairo_image_surface_get_width(side.surface), left + w);
                EXPECT_GE(cairo_image_surface_get_height(side.surface), top + h);
                double sum = 0, squares = 0;
                uint64_t samples = 0;
                for (int64_t y = 0; y < h; ++y) {
                    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + (top + y) * stride) + left;
                    const uint32_t* source = &photo[size_t((2 * y + 1) * kPhotoH / (2 * h)) * kPhotoW];
                    for (int64_t x = 0; x < w; ++x) {
                        const uint32_t s = source[(2 * x + 1) * kPhotoW / (2 * w)], r = row[x];
                        const int sr = int(s >> 16 & 0xFF), sg = int(s >> 8 & 0xFF), sb = int(s & 0xFF);
                        const int light = (77 * sr + 151 * sg + 28 * sb) >> 8;
                        const int want[3] = {grey ? light : sr, grey ? light : sg, grey ? light : sb};
                        const int got[3] = {int(r >> 16 & 0xFF), int(r >> 8 & 0xFF), int(r & 0xFF)};
                        for (int c = 0; c < 3; ++c) {
                            const double e = got[c] - want[c];
                            sum += std::abs(e);
                            squares += e * e;
                        }
                        samples += 3;
                    }
                }
                d.mad = sum / double(samples);
                const double mse = squares / double(samples);
                d.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
                return true;
            });
        EXPECT_FALSE(result.fault) << result.words;
        return d;
    }

    std::vector<uint32_t> photo_, greyPhoto_; // 0x00RRGGBB
    int64_t areaW_ = 0, areaH_ = 0, offsetX_ = 0, offsetY_ = 0;
};

// The bounds: ZODU is lossless, so only the printer road's colour handling and the
// rounding of the picture's place part it from its source; JPEG at the spooler's quality
// (83) adds its loss and is held to a lower PSNR. A grey photo in automatic colour goes
// as 8-bit grey (lossless whatever the compression asked) on a monochrome page.
TEST_F(KelpoPhoto, ColourAndGreyPhotosMatchTheirSource) {
    const struct {
        const char* name;
        const char* settings;
        bool grey, greyPhoto;
        double maxMad, minPsnr;
    } roads[] = {
        {"colour ZODU", "--set colour_mode=colour --set compression=1", false, false, 0.1, 41.0},
        {"colour JPEG", "--set colour_mode=colour --set compression=2", false, false, 1.5, 38.0},
        {"grey ZODU", "--set colour_mode=monochrome --set compression=1", true, false, 0.1, 41.0},
        {"grey JPEG", "--set colour_mode=monochrome --set compression=2", true, false, 1.5, 38.0},
        {"grey-photo automatic", "--set colour_mode=auto --set compression=2", true, true, 0.1, 41.0},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        const Difference d = printAndCompare(road.settings, road.grey, road.greyPhoto);
        EXPECT_EQ(d.sides, 1);
        if (road.greyPhoto) {
            EXPECT_FALSE(d.colour) << "a grey photo makes a monochrome page";
        }
        EXPECT_TRUE(d.notDrawn.empty()) << d.notDrawn.front();
        std::printf("photo %s: mean absolute difference %.3f (at most %.1f), PSNR %.2f dB (at least %.1f)\n",
                    road.name, d.mad, road.maxMad, d.psnr, road.minPsnr);
        const std::string key = std::string(road.name).replace(std::string(road.name).find(' '), 1, "_");
        RecordProperty(key + "_mad", std::to_string(d.mad));
        RecordProperty(key + "_psnr", std::to_string(d.psnr));
        EXPECT_LE(d.mad, road.maxMad);
        EXPECT_GE(d.psnr, road.minPsnr);
    }
}

} // namespace
