// What the painting tests share: a window system with a TrueType face in the machine's
// Fonts folder, and the pixels of a window's backing bitmap and of PNG files.
#pragma once

#include <png.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/window_system.h"

namespace kavtest {

struct Picture {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels; // rows top first, as RGB()
    COLORREF at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Pixels of the colour within [left, right) x [top, bottom).
    int count(const RECT& r, COLORREF colour) const {
        int n = 0;
        for (LONG y = std::max<LONG>(0, r.top); y < std::min<LONG>(height, r.bottom); ++y)
            for (LONG x = std::max<LONG>(0, r.left); x < std::min<LONG>(width, r.right); ++x)
                n += at(int(x), int(y)) == colour;
        return n;
    }
    int count(COLORREF colour) const { return count({0, 0, width, height}, colour); }
};

class PaintTest : public WindowSystemTest {
protected:
    void SetUp() override {
        WindowSystemTest::SetUp();
        const std::string fonts = host(u"C:\\Windows\\Fonts");
        writeHostFile(fonts + "/DejaVuSans.ttf",
                      readHostFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    }

    // The window's backing bitmap as painted (after painting what is invalid).
    static Picture backing(HWND h) {
        KavUi_PaintInvalid();
        Picture p;
        HBITMAP bm = KavUi_BackingBitmap(h);
        RECT c;
        GetClientRect(h, &c);
        if (!bm)
            return p;
        p.width = int(c.right);
        p.height = int(c.bottom);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = p.width;
        bi.bmiHeader.biHeight = -p.height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        std::vector<uint8_t> bytes(size_t(p.width) * size_t(p.height) * 4);
        HDC dc = CreateCompatibleDC(nullptr);
        GetDIBits(dc, bm, 0, UINT(p.height), bytes.data(), &bi, DIB_RGB_COLORS);
        DeleteDC(dc);
        for (size_t i = 0; i < bytes.size(); i += 4)
            p.pixels.push_back(RGB(bytes[i + 2], bytes[i + 1], bytes[i]));
        return p;
    }

    // A PNG file read back with libpng's simplified reader (8-bit RGB expected); width 0
    // when unreadable or of another format. The file is read whole first, so no file
    // handle crosses libpng's error road.
    static Picture readPng(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            return Picture{};
        if (image.format != PNG_FORMAT_RGB) {
            png_image_free(&image);
            return Picture{};
        }
        std::vector<png_byte> rows(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rows.data(), 0, nullptr))
            return Picture{};
        Picture p;
        p.width = int(image.width);
        p.height = int(image.height);
        p.pixels.reserve(rows.size() / 3);
        for (size_t i = 0; i < rows.size(); i += 3)
            p.pixels.push_back(RGB(rows[i], rows[i + 1], rows[i + 2]));
        return p;
    }
};

// Where the pictures for people to look at go: a folder of the build tree.
inline std::string picturesFolder() {
    return std::string(KAV_TOOLS_DIR) + "/../pictures";
}

} // namespace kavtest
