#include "photo.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace kavbench {
namespace {

constexpr double kPi = 3.14159265358979323846;

uint8_t l_clamp(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Tables of one coordinate for each channel: a few slow waves, so that the picture
// changes smoothly across the page and no two lines are alike.
std::vector<int> l_waves(uint32_t n, double scale, int channel) {
    std::vector<int> t(n);
    for (uint32_t i = 0; i < n; ++i) {
        const double x = double(i) / scale;
        t[i] = int(42 * std::sin(2 * kPi * x * (1.1 + 0.3 * channel) + channel) +
                   23 * std::sin(2 * kPi * x * (4.7 + channel) + 0.5) + 9 * std::sin(2 * kPi * x * 17.3));
    }
    return t;
}

void putBE16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void putBE32(std::vector<uint8_t>& b, uint32_t v) {
    putBE16(b, v >> 16);
    putBE16(b, v & 0xFFFF);
}
void setBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
void putSig(std::vector<uint8_t>& b, const char (&s)[5]) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(s[i]));
}
uint32_t s15Fixed16(double v) {
    return uint32_t(int32_t(std::lround(v * 65536.0)));
}

std::vector<uint8_t> l_xyzTag(double x, double y, double z) {
    std::vector<uint8_t> t;
    putSig(t, "XYZ ");
    putBE32(t, 0);
    putBE32(t, s15Fixed16(x));
    putBE32(t, s15Fixed16(y));
    putBE32(t, s15Fixed16(z));
    return t;
}

// A tile of detail (foliage, fabric, skin) that repeats without seams: random values on
// periodic grids of three spacings, each interpolated bilinearly, summed.
constexpr uint32_t kTile = 512;
std::vector<int> l_detail() {
    std::vector<int> tile(kTile * kTile, 0);
    uint32_t seed = 0x9E3779B9u;
    const uint32_t spacings[3] = {32, 8, 2};
    const int amplitudes[3] = {16, 9, 5};
    for (int octave = 0; octave < 3; ++octave) {
        const uint32_t step = spacings[octave];
        const uint32_t n = kTile / step;
        std::vector<int> grid(size_t(n) * n);
        for (int& g : grid) {
            seed = seed * 1664525u + 1013904223u;
            g = int(seed >> 24) - 128;
        }
        for (uint32_t y = 0; y < kTile; ++y)
            for (uint32_t x = 0; x < kTile; ++x) {
                const uint32_t x0 = x / step, y0 = y / step, x1 = (x0 + 1) % n, y1 = (y0 + 1) % n;
                const double fx = double(x % step) / step, fy = double(y % step) / step;
                const double top = grid[y0 * n + x0] * (1 - fx) + grid[y0 * n + x1] * fx;
                const double bottom = grid[y1 * n + x0] * (1 - fx) + grid[y1 * n + x1] * fx;
                tile[y * kTile + x] += int((top * (1 - fy) + bottom * fy) * amplitudes[octave] / 128);
            }
    }
    return tile;
}

struct JpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void l_jpegExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// A JPEG file decoded to RGB rows; false when it cannot be.
bool l_decodeJpeg(const char* path, std::vector<uint8_t>& rgb, uint32_t& width, uint32_t& height) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    jpeg_decompress_struct cinfo{};
    JpegError error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = l_jpegExit;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    width = cinfo.output_width;
    height = cinfo.output_height;
    rgb.resize(size_t(width) * height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return true;
}

// The landscape picture turned a quarter clockwise, scaled to cover the page and cut at
// the centre; sample (x, y) of the page comes from the turned picture's point (u, v).
std::vector<uint8_t> l_coverPage(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height) {
    // Turned: height columns, width rows; turned (u, v) is source (v, height - 1 - u).
    const double tw = height, th = width;
    const double scale = std::max(kPageWidth / tw, kPageHeight / th);
    const double offsetU = (tw - kPageWidth / scale) / 2, offsetV = (th - kPageHeight / scale) / 2;
    std::vector<uint8_t> page(size_t(kPageWidth) * kPageHeight * 3);
    auto source = [&](uint32_t u, uint32_t v, int c) {
        return int(rgb[(size_t(height - 1 - u) * width + v) * 3 + size_t(c)]);
    };
    uint8_t* p = page.data();
    for (uint32_t y = 0; y < kPageHeight; ++y) {
        const double v = std::min(offsetV + (y + 0.5) / scale - 0.5, th - 1.001);
        const uint32_t v0 = uint32_t(std::max(v, 0.0));
        const int fv = int((std::max(v, 0.0) - v0) * 256);
        for (uint32_t x = 0; x < kPageWidth; ++x) {
            const double u = std::min(offsetU + (x + 0.5) / scale - 0.5, tw - 1.001);
            const uint32_t u0 = uint32_t(std::max(u, 0.0));
            const int fu = int((std::max(u, 0.0) - u0) * 256);
            for (int c = 0; c < 3; ++c) {
                const int top = source(u0, v0, c) * (256 - fu) + source(u0 + 1, v0, c) * fu;
                const int bottom = source(u0, v0 + 1, c) * (256 - fu) + source(u0 + 1, v0 + 1, c) * fu;
                // Blue, green, red: the colour c of RGB goes to byte 2 - c.
                p[2 - c] = uint8_t((top * (256 - fv) + bottom * fv + (1 << 15)) >> 16);
            }
            p += 3;
        }
    }
    return page;
}

} // namespace

const std::vector<uint8_t>* debianPagePhoto(std::string& error) {
    static const std::vector<uint8_t> photo = [] {
        std::vector<uint8_t> rgb;
        uint32_t width = 0, height = 0;
        if (!l_decodeJpeg(kDebianPhotoPath, rgb, width, height) || width < 2 || height < 2)
            return std::vector<uint8_t>();
        return l_coverPage(rgb, width, height);
    }();
    if (photo.empty()) {
        error = std::string(kDebianPhotoPath) +
                " cannot be read (scripts/setup installs lomiri-wallpapers-20.04)";
        return nullptr;
    }
    return &photo;
}

std::vector<uint8_t> makePhoto(uint32_t width, uint32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    // Brightness carries most of the picture, as in a photo; each channel adds a milder
    // colour cast of its own that drifts across the page.
    const std::vector<int> across = l_waves(width, 2100.0, 0), down = l_waves(height, 2900.0, 1),
                           diagonal = l_waves(width + height, 1300.0, 2);
    const int base[3] = {104, 118, 132};
    std::vector<int> castAcross[3], castDown[3];
    for (int c = 0; c < 3; ++c) {
        castAcross[c] = l_waves(width, 3300.0, c + 3);
        castDown[c] = l_waves(height, 4100.0, 5 - c);
    }
    const std::vector<int> detail = l_detail();
    uint32_t noise = 0x2545F491u;
    uint8_t* p = pixels.data();
    for (uint32_t y = 0; y < height; ++y) {
        // A soft-edged disc of light and bands of shadow give the picture its shapes.
        const double dy = (double(y) - height * 0.4) / (height * 0.22);
        for (uint32_t x = 0; x < width; ++x) {
            const double dx = (double(x) - width * 0.55) / (width * 0.3);
            const double r2 = dx * dx + dy * dy;
            const int light = r2 < 1.0 ? int(60 * (1.0 - r2)) : 0;
            const int shadow = (x + y / 3) % 1700 < 240 ? -35 : 0;
            // Detail, strongest away from the light as in a scene's background, read from
            // the tile along skewed axes so that its period does not show.
            const uint32_t u = (x + y / 2) % kTile, v = (y + kTile - x / 3 % kTile) % kTile;
            const int texture = detail[size_t(v) * kTile + u] * (r2 < 1.0 ? 1 : 2);
            const int brightness =
                (4 * (across[x] + down[y]) + 2 * diagonal[x + y]) / 5 + light + shadow + texture;
            for (int c = 0; c < 3; ++c) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                const int grain = int(noise % 5) - 2;
                p[c] = l_clamp(base[c] + brightness + (castAcross[c][x] + castDown[c][y]) / 3 + grain);
            }
            p += 3;
        }
    }
    return pixels;
}

const std::vector<uint8_t>& pagePhoto() {
    static const std::vector<uint8_t> photo = makePhoto(kPageWidth, kPageHeight);
    return photo;
}

std::vector<uint8_t> makeMatrixTrcProfile() {
    // sRGB primaries adapted to D50, the connection space's white.
    struct Tag {
        char sig[5];
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> desc;
    putSig(desc, "desc");
    putBE32(desc, 0);
    const std::string name = "kavbench sRGB-like matrix/TRC";
    putBE32(desc, uint32_t(name.size() + 1));
    desc.insert(desc.end(), name.begin(), name.end());
    desc.push_back(0);
    desc.insert(desc.end(), 4 + 4 + 2 + 1 + 67, 0); // no Unicode and no Macintosh name
    std::vector<uint8_t> curve;
    putSig(curve, "curv");
    putBE32(curve, 0);
    putBE32(curve, 1);
    putBE16(curve, 0x0233); // gamma 2.2 in 8.8
    std::vector<Tag> tags = {{"desc", desc},
                             {"wtpt", l_xyzTag(0.9642, 1.0, 0.8249)},
                             {"rXYZ", l_xyzTag(0.4361, 0.2225, 0.0139)},
                             {"gXYZ", l_xyzTag(0.3851, 0.7169, 0.0971)},
                             {"bXYZ", l_xyzTag(0.1431, 0.0606, 0.7141)},
                             {"rTRC", curve},
                             {"gTRC", curve},
                             {"bTRC", curve}};
    std::vector<uint8_t> p(128, 0);
    setBE32(p, 8, 0x02100000);
    const char* words[] = {"mntr", "RGB ", "XYZ "};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            p[size_t(12 + 4 * i + k)] = uint8_t(words[i][k]);
    for (int k = 0; k < 4; ++k)
        p[size_t(36 + k)] = uint8_t("acsp"[k]);
    setBE32(p, 68, s15Fixed16(0.9642));
    setBE32(p, 72, s15Fixed16(1.0));
    setBE32(p, 76, s15Fixed16(0.8249));
    putBE32(p, uint32_t(tags.size()));
    size_t at = 128 + 4 + 12 * tags.size();
    std::vector<uint8_t> data;
    for (const Tag& t : tags) {
        putSig(p, t.sig);
        putBE32(p, uint32_t(at + data.size()));
        putBE32(p, uint32_t(t.data.size()));
        data.insert(data.end(), t.data.begin(), t.data.end());
        while (data.size() % 4 != 0)
            data.push_back(0);
    }
    p.insert(p.end(), data.begin(), data.end());
    setBE32(p, 0, uint32_t(p.size()));
    return p;
}

} // namespace kavbench
