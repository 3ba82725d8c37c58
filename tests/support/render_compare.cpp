/*
 * Compares a rendered cairo surface with a stored PNG, pixel by pixel on the colour bytes.
 * matches_golden either rewrites the stored picture or loads it, checks the sizes and then builds
 * a difference image while it counts mismatches. png_matches_golden only loads a file and hands it
 * over. Files go to failDir only when the sizes or pixels differ.
 */
#include "support/render_compare.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kavtest {

namespace {

namespace fs = std::filesystem;

// Reads the pixel as a native 32-bit word, so the colour is 0xRRGGBB on either byte order. The top
// byte is masked off because it is alpha in ARGB32 and undefined in RGB24.
uint32_t l_pixel(cairo_surface_t* s, int x, int y) {
    uint32_t v;
    std::memcpy(&v,
                cairo_image_surface_get_data(s) + size_t(y) * size_t(cairo_image_surface_get_stride(s)) +
                    4 * size_t(x),
                4);
    return v & 0xFFFFFF;
}

// Only the exact value 1 switches updating on.
bool l_updating() {
    const char* v = std::getenv("KAV_UPDATE_GOLDEN");
    return v != nullptr && std::strcmp(v, "1") == 0;
}

} // namespace

std::string golden_path(const std::string& name) {
    return std::string(KAV_SOURCE_DIR) + "/tests/golden/" + name;
}

::testing::AssertionResult matches_golden(cairo_surface_t* picture, const std::string& name,
                                          const std::string& failDir) {
    if (picture == nullptr || cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS)
        return ::testing::AssertionFailure() << "no rendered picture for " << name;
    // Pending drawing must reach the image memory before the pixels are read directly.
    cairo_surface_flush(picture);
    const std::string path = golden_path(name);
    // This comes before the golden picture is loaded, so a new picture can be written where none
    // exists yet.
    if (l_updating()) {
        if (cairo_surface_write_to_png(picture, path.c_str()) != CAIRO_STATUS_SUCCESS)
            return ::testing::AssertionFailure() << "cannot write the golden picture " << path;
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    cairo_surface_t* golden = cairo_image_surface_create_from_png(path.c_str());
    // Frees the golden surface on every return below, including the early failures.
    struct Release {
        cairo_surface_t* s;
        ~Release() { cairo_surface_destroy(s); }
    } release{golden};
    if (cairo_surface_status(golden) != CAIRO_STATUS_SUCCESS)
        return ::testing::AssertionFailure()
               << "no golden picture " << path << " (KAV_UPDATE_GOLDEN=1 writes it)";
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    const int gw = cairo_image_surface_get_width(golden), gh = cairo_image_surface_get_height(golden);
    // Only the stem of the name is used: page.png gives page-rendered.png and page-diff.png
    // directly under failDir.
    const std::string base = (fs::path(failDir) / fs::path(name).stem()).string();
    const std::string rendered = base + "-rendered.png", diff = base + "-diff.png";
    // Pictures of different size have no pixel-to-pixel match, so only the rendered one is saved.
    if (w != gw || h != gh) {
        cairo_surface_write_to_png(picture, rendered.c_str());
        return ::testing::AssertionFailure()
               << name << ": the picture is " << w << " x " << h << ", the golden one " << gw << " x " << gh
               << "; rendered: " << rendered;
    }
    cairo_surface_t* d = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    uint64_t differing = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t a = l_pixel(picture, x, y), b = l_pixel(golden, x, y);
            uint32_t out;
            if (a != b) {
                // The scan runs row by row, so the reported position is the leftmost mismatch of
                // the topmost differing row.
                if (differing++ == 0)
                    firstX = x, firstY = y;
                out = 0xFF0000;
            } else {
                // The golden picture faded towards white.
                out = 0;
                // Each channel becomes a quarter of itself plus three quarters white: 0 turns into
                // 191, 100 into 216, and 255 stays 255.
                for (int c = 0; c < 3; ++c)
                    out |= ((((b >> (8 * c)) & 0xFF) + 3 * 255) / 4) << (8 * c);
            }
            std::memcpy(cairo_image_surface_get_data(d) +
                            size_t(y) * size_t(cairo_image_surface_get_stride(d)) + 4 * size_t(x),
                        &out, 4);
        }
    // Cairo has to be told that the pixels were written behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(d);
    if (differing == 0) {
        cairo_surface_destroy(d);
        return ::testing::AssertionSuccess();
    }
    cairo_surface_write_to_png(picture, rendered.c_str());
    cairo_surface_write_to_png(d, diff.c_str());
    cairo_surface_destroy(d);
    return ::testing::AssertionFailure()
           << name << ": " << differing << " pixels differ, the first at (" << firstX << ", " << firstY
           << "); rendered: " << rendered << ", difference: " << diff;
}

::testing::AssertionResult png_matches_golden(const std::string& pngFile, const std::string& name,
                                              const std::string& failDir) {
    cairo_surface_t* picture = cairo_image_surface_create_from_png(pngFile.c_str());
    // Cairo returns a surface object even when loading fails, so the status is tested, not the
    // pointer. Checking here lets the message name the unreadable file.
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return ::testing::AssertionFailure() << "cannot read the rendered picture " << pngFile;
    }
    ::testing::AssertionResult r = matches_golden(picture, name, failDir);
    cairo_surface_destroy(picture);
    return r;
}

} // namespace kavtest
