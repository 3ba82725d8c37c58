// What the painting tests share: a window system with a TrueType face in the machine's
// Fonts folder, and the pixels of a window's backing bitmap and of PNG files.
#pragma once

#include <png.h>

#include <cstdio>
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

    // A PNG file read back with libpng (8-bit RGB expected); width 0 when unreadable.
    static Picture readPng(const std::string& path) {
        Picture p;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return p;
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(f);
            return Picture{};
        }
        png_init_io(png, f);
        png_read_info(png, info);
        const int w = int(png_get_image_width(png, info)), h = int(png_get_image_height(png, info));
        if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(f);
            return p;
        }
        std::vector<png_byte> rows(size_t(w) * size_t(h) * 3);
        std::vector<png_bytep> rowPointers(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            rowPointers[size_t(y)] = &rows[size_t(y) * size_t(w) * 3];
        png_read_image(png, rowPointers.data());
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        p.width = w;
        p.height = h;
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
