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
    // The rows as red, green, blue bytes, top row first.
    const size_t width = size_t(c.width()), height = size_t(c.height());
    std::vector<png_byte> rgb(width * height * 3);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const ULONG colour = canvas_colour(c, kavplat::engine::get_pixel(*c.so, LONG(x), LONG(y)));
            png_byte* p = &rgb[(y * width + x) * 3];
            p[0] = png_byte(colour >> 16);
            p[1] = png_byte(colour >> 8);
            p[2] = png_byte(colour);
        }
    close_canvas(c);
    std::unique_ptr<FILE, int (*)(FILE*)> file(hostPath ? std::fopen(hostPath, "wb") : nullptr, &std::fclose);
    if (!file) {
        SetLastError(hostPath ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::vector<png_bytep> rows(height);
    for (size_t y = 0; y < height; ++y)
        rows[y] = &rgb[y * width * 3];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast and still small for pictures of flat colours: zlib level 1 with run-length
    // matches, each row filtered against the row above.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file.get()) != 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return TRUE;
}
