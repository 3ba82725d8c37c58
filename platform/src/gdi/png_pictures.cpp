// Bitmaps written as 24-bit PNG pictures through libpng, for people to look at and for
// tests to compare.
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "gdi/memory_canvas.h"

using namespace kavplat::gdi;

KAVPLAT_API BOOL KavPlat_SaveBitmapPng(HBITMAP hbm, const char* hostPath) {
    std::shared_ptr<GdiObject> o = find_object(hbm);
    Canvas c;
    if (!o || o->kind != GdiObject::Kind::Bitmap || !open_canvas(static_cast<Bitmap&>(*o), c)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(hostPath ? std::fopen(hostPath, "wb") : nullptr, &std::fclose);
    if (!file) {
        close_canvas(c);
        SetLastError(hostPath ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        close_canvas(c);
        png_destroy_write_struct(&png, nullptr);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // One row at a time as red, green, blue bytes, top row first.
    const size_t width = size_t(c.width()), height = size_t(c.height());
    std::vector<png_byte> rgb(width * 3);
    if (setjmp(png_jmpbuf(png))) {
        close_canvas(c);
        png_destroy_write_struct(&png, &info);
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast and small for pictures of flat colours: zlib level 1, each row filtered
    // against the row above (its matches find the rows and runs that repeat).
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    // Pixels of 24 or 32 bits without bit fields are blue, green, red bytes as they lie.
    const bool bgr = (c.bits == 24 || c.bits == 32) && c.palType != PAL_BITFIELDS;
    for (size_t y = 0; y < height; ++y) {
        if (bgr) {
            const size_t step = c.bits / 8;
            const BYTE* in = c.row(LONG(y));
            for (size_t x = 0; x < width; ++x, in += step) {
                png_byte* p = &rgb[x * 3];
                p[0] = in[2];
                p[1] = in[1];
                p[2] = in[0];
            }
        } else {
            for (size_t x = 0; x < width; ++x) {
                const ULONG colour = canvas_colour(c, c.raw(LONG(x), LONG(y)));
                png_byte* p = &rgb[x * 3];
                p[0] = png_byte(colour >> 16);
                p[1] = png_byte(colour >> 8);
                p[2] = png_byte(colour);
            }
        }
        png_write_row(png, rgb.data());
    }
    close_canvas(c);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
