// Image files that kavrod print takes beside drawing scripts: a PNG or JPEG file is one
// page, the picture fitted to the imageable area as an application draws it
// (StretchDIBits of a bitmap of 24, 8 or 1 bits a pixel).
#pragma once

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "winapi/windows.h"

namespace kavrod {

// Bytes that a vector made to a size leaves as they come, for rows that a decoder then
// writes whole: a page's photo is not zero-filled before it is decoded over.
template <typename T> struct UnfilledAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UnfilledAllocator<U>; };
    UnfilledAllocator() = default;
    template <typename U> UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A decoded picture: 24-bit rows of blue, green, red, top row first, each row padded to
// a multiple of 4 bytes (zero) as a device-independent bitmap keeps it.
struct ImageInput {
    std::string where; // "'photo.png'", for messages
    LONG width = 0, height = 0;
    std::vector<BYTE, UnfilledAllocator<BYTE>> rows;
    // Set for a picture decoded from damaged data (a JPEG file that ends early prints the
    // rest grey): what is wrong, after the file's name ("is cut short (...)").
    std::string warning;
    size_t stride() const { return (size_t(width) * 3 + 3) & ~size_t(3); }
};

// Reads and decodes the file; false with a message that names it. A transparent PNG is
// laid on white paper; a 16-bit PNG that names no gamma or colour space is read as sRGB;
// a JPEG picture is turned upright as its Exif orientation says.
bool read_image_input(const std::string& path, ImageInput& image, std::string& error);

// The same for bytes already read, as a PNG image or else a JPEG image; where names them
// in messages ("'photo.png'", "standard input").
bool decode_image_input(const std::string& bytes, bool png, const std::string& where, ImageInput& image,
                        std::string& error);

// A PNG file decoded straight from the file, so that its bytes and its picture are never
// held at once. False, with nothing said, for a file that cannot be opened, read or
// decoded so: it is then read whole and decoded from its bytes (a 16-bit PNG that names
// no gamma or colour space is; a damaged file is, to be told in the words
// decode_image_input gives).
bool decode_png_file(const std::string& path, const std::string& where, ImageInput& image);

// TRUE for bytes that begin with the PNG signature, or with a JPEG start of image and
// the marker after it.
bool is_png_signature(std::string_view bytes);
bool is_jpeg_signature(std::string_view bytes);

// Draws the picture between StartPage and EndPage, as large as the imageable area lets
// it be without changing its shape, centred; false with a message. A picture of at most
// two colours goes as a 1-bit bitmap with those colours, a grey one as an 8-bit bitmap
// with a grey colour table, any other as 24 bits.
bool draw_image_page(HDC dc, const ImageInput& image, std::string& error);

} // namespace kavrod
