// PNG files through libpng's simplified reader, JPEG files through the IJG 6b
// interface of libjpeg, both into one 24-bit picture, handed to the device context in
// the depth its pixels need.
#include "image_input.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include <jerror.h>
#include <jpeglib.h>

#include "../read_file.h"
#include "byte_order.h"
#include "kavplat_memory.h"
#include "kavrod.h"

namespace kavrod {

namespace {

constexpr tools::InputKind kImageFile{size_t(256) << 20, "an image file"};
// The most pixels a picture may have, and the most per side (the image records of the
// command stream count pixels and rows in 16 bits).
constexpr uint64_t kMaxPixels = uint64_t(1) << 25;
constexpr uint64_t kMaxSide = 65535;

std::string l_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool l_endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool l_tooLarge(uint64_t w, uint64_t h) {
    return w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels;
}

// The refusal of a picture of w x h pixels, after "cannot print FILE: it ".
std::string l_sizeWords(uint64_t w, uint64_t h) {
    return "is " + std::to_string(w) + " x " + std::to_string(h) +
           " pixels, where kavrod print takes at most " + std::to_string(kMaxSide) + " a side and " +
           std::to_string(kMaxPixels) + " in all";
}

// The size of a picture, checked before its rows are made: zero, or (written) left as
// they come for a decoder that writes every row's pixels, its padding zeroed after it.
bool l_size(ImageInput& image, uint64_t w, uint64_t h, std::string& error, bool written = false) {
    if (l_tooLarge(w, h)) {
        error = l_sizeWords(w, h);
        return false;
    }
    image.width = LONG(w);
    image.height = LONG(h);
    if (written)
        image.rows.resize(image.stride() * size_t(h));
    else
        image.rows.assign(image.stride() * size_t(h), 0);
    return true;
}

// The padding bytes at the end of each row: zero, as the bitmap's rows carry them.
void l_zeroPadding(ImageInput& image) {
    const size_t used = size_t(image.width) * 3, stride = image.stride();
    if (used == stride)
        return;
    for (size_t y = 0; y < size_t(image.height); ++y)
        std::memset(&image.rows[stride * y + used], 0, stride - used);
}

// A large picture's fresh rows mapped beside the decoding (kavplat_memory.h); stop (or
// the end of the object) joins the mapping before the rows may go.
class RowFaulting {
public:
    RowFaulting() = default;
    RowFaulting(const RowFaulting&) = delete;
    RowFaulting& operator=(const RowFaulting&) = delete;
    ~RowFaulting() { stop(); }

    void start(BYTE* rows, size_t size) {
        if (mapping_ == nullptr)
            mapping_ = KavPlat_StartPageMapping(rows, size);
    }
    void stop() {
        KavPlat_EndPageMapping(mapping_);
        mapping_ = nullptr;
    }

private:
    KAVPLAT_PAGE_MAPPING* mapping_ = nullptr;
};

// The CRC-32 of PNG chunks, a byte at a time from a table.
constexpr auto kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        table[n] = c;
    }
    return table;
}();

uint32_t l_crc(std::string_view data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data)
        crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// libpng's simplified reader takes the samples of a 16-bit PNG that names no gamma and no
// colour space as linear light, and encodes them for 8-bit output: the picture comes out
// pale. Such files hold sRGB values like every other PNG without those chunks (that is
// what the programs that write them mean), so an "sRGB" chunk is put in front of the
// first chunk after IHDR. Other files stay as they are.
enum class SrgbChunk { None, Needed, Unknown };
constexpr size_t kPngSignature = 8, kPngHeaderEnd = kPngSignature + 8 + 13 + 4;

// Whether the file that begins with these bytes needs that chunk; Unknown when they end
// before its first image data (a part of a file only).
SrgbChunk l_srgbChunk(std::string_view bytes, bool whole) {
    const std::span<const uint8_t> file{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    if (bytes.size() < kPngHeaderEnd)
        return whole ? SrgbChunk::None : SrgbChunk::Unknown;
    if (bytes.compare(kPngSignature + 4, 4, "IHDR") != 0 || kav_u32be(file, kPngSignature) != 13 ||
        uint8_t(bytes[kPngSignature + 8 + 8]) != 16)
        return SrgbChunk::None;
    for (size_t at = kPngHeaderEnd; at + 8 <= bytes.size();) {
        const uint32_t length = kav_u32be(file, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (type == "gAMA" || type == "sRGB" || type == "iCCP")
            return SrgbChunk::None;
        if (type == "IDAT" || type == "IEND")
            return SrgbChunk::Needed;
        if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4)
            break;
        at += 8 + size_t(length) + 4;
    }
    return whole ? SrgbChunk::Needed : SrgbChunk::Unknown;
}

std::string l_withSrgbChunk(const std::string& bytes) {
    const std::string chunk = std::string("sRGB") + '\0'; // perceptual intent
    const uint32_t crc = l_crc(chunk);
    std::string out = bytes.substr(0, kPngHeaderEnd);
    out += std::string("\0\0\0\1", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(crc >> shift);
    return out + bytes.substr(kPngHeaderEnd);
}

// The picture of a PNG image whose reading has begun; png is freed. False when its
// picture data does not decode (error is then left to the caller, who has the bytes to
// tell why) or its size is too large (said in error).
bool l_finishPng(png_image& png, ImageInput& image, std::string& error) {
    if (!l_size(image, png.width, png.height, error)) {
        png_image_free(&png);
        return false;
    }
    png.format = PNG_FORMAT_BGR;
    const png_color white{255, 255, 255};
    if (!png_image_finish_read(&png, &white, image.rows.data(), png_int_32(image.stride()), nullptr)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

bool l_isCritical(std::string_view type) {
    return type[0] >= 'A' && type[0] <= 'Z';
}

// A PNG file cut short after `size` bytes, and where: in its header chunk (type IHDR), in
// its picture data (IDAT, or any chunk after it), or before its picture data.
std::string l_pngCutShort(size_t size, std::string_view type, bool sawData) {
    const std::string where = type == "IHDR"   ? "inside its header"
                              : type == "IDAT" ? "inside its picture data"
                              : sawData        ? "inside its picture data"
                                               : "before its picture data";
    return "it is cut short (it ends after " + std::to_string(size) + " bytes, " + where + ")";
}

// Whether the header (IHDR) gives a picture PNG has: its size and its pixels' colour type
// and bit depth, and the one compression and filter method; empty when it does, else why
// not (after "it is not a readable PNG image: ", or the size that kavrod print refuses).
std::string l_pngHeaderFault(std::span<const uint8_t> file, size_t data, bool& tooLarge) {
    const uint32_t width = kav_u32be(file, data), height = kav_u32be(file, data + 4);
    const unsigned depth = file[data + 8], colour = file[data + 9];
    // The bit depths of each colour type: grey, palette, and the rest (RGB, grey and RGB
    // with alpha).
    const bool lowDepth = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    const bool highDepth = depth == 8 || depth == 16;
    const bool depthOk = colour == 0   ? lowDepth || depth == 16
                         : colour == 3 ? lowDepth
                                       : (colour == 2 || colour == 4 || colour == 6) && highDepth;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return "its header gives a picture of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, which no picture has";
    if (l_tooLarge(width, height)) {
        tooLarge = true;
        return l_sizeWords(width, height);
    }
    if (!depthOk)
        return "its header gives pixels of colour type " + std::to_string(colour) + " at " +
               std::to_string(depth) + " bits, which PNG does not have";
    if (file[data + 10] != 0 || file[data + 11] != 0 || file[data + 12] > 1)
        return "its header names a compression, filter or interlace method that PNG does not have";
    return {};
}

// Why libpng could not read a PNG file, in words of our own, told from the file's
// structure: its signature, then chunk by chunk (each inside the file, a critical one
// matching its checksum, the header first and valid, no critical chunk that PNG does not
// define, picture data before the end). A file whose structure is sound has damaged
// picture data, or (begun false) a damaged chunk in front of it. The phrase follows
// "cannot print FILE: it ".
std::string l_pngFault(std::string_view bytes, bool begun) {
    const std::string_view signature("\x89PNG\r\n\x1A\n", kPngSignature);
    const std::string notReadable = "is not a readable PNG image: ";
    if (bytes.size() < kPngSignature && bytes == signature.substr(0, bytes.size()))
        return notReadable + l_pngCutShort(bytes.size(), "", false);
    if (bytes.substr(0, kPngSignature) != signature) {
        // The signature holds a line end and a byte with the eighth bit, which a copy in text
        // mode changes.
        if (bytes.substr(1, 3) == "PNG" && (bytes[0] == '\x89' || bytes[0] == '\x09'))
            return notReadable +
                   "its first 8 bytes, the PNG signature, were changed the way a copy that converts line "
                   "ends changes them: copy the file again in binary mode";
        return notReadable + "it does not begin with the PNG signature, so it holds some other kind of data";
    }
    const std::span<const uint8_t> file{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    bool sawHeader = false, sawData = false, sawEnd = false;
    for (size_t at = kPngSignature; at < bytes.size();) {
        if (bytes.size() - at < 12)
            return notReadable + l_pngCutShort(bytes.size(), sawHeader ? "" : "IHDR", sawData);
        const uint32_t length = kav_u32be(file, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        if (!std::all_of(type.begin(), type.end(),
                         [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
            return notReadable + "it is damaged (at byte " + std::to_string(at) + ", where a chunk begins)";
        if (length > bytes.size() - at - 12)
            return notReadable + l_pngCutShort(bytes.size(), sawHeader ? type : "IHDR", sawData);
        const std::string_view name = type == "IHDR"   ? "its header"
                                      : type == "IDAT" ? "its picture data"
                                                       : type;
        if (l_isCritical(type) &&
            l_crc(bytes.substr(at + 4, 4 + size_t(length))) != kav_u32be(file, at + 8 + size_t(length)))
            return notReadable + "it is damaged (the checksum of " + std::string(name) + " at byte " +
                   std::to_string(at) + " does not match its bytes)";
        if (!sawHeader) {
            if (type != "IHDR" || length != 13)
                return notReadable + "it is damaged (it does not begin with its header)";
            bool tooLarge = false;
            if (std::string fault = l_pngHeaderFault(file, at + 8, tooLarge); !fault.empty())
                return tooLarge ? fault : notReadable + fault;
            sawHeader = true;
        } else if (type == "IDAT") {
            sawData = true;
        } else if (type == "IEND") {
            sawEnd = true;
            break;
        } else if (l_isCritical(type) && type != "PLTE") {
            return notReadable + "it holds a chunk \"" + std::string(type) +
                   "\" that PNG does not define and that a reader must not leave out";
        }
        at += 12 + size_t(length);
    }
    // A file that stops at a chunk's end, with no end chunk after it, was cut there.
    if (!sawEnd && (begun || !sawData))
        return notReadable + l_pngCutShort(bytes.size(), sawData ? "IDAT" : "", sawData);
    if (!sawData)
        return notReadable + "it is damaged (it holds no picture data)";
    return notReadable + (begun ? "it is damaged (its picture data cannot be decoded)"
                                : "it is damaged (a chunk in front of its picture data cannot be read)");
}

bool l_readPng(const std::string& given, ImageInput& image, std::string& error) {
    const bool needed = l_srgbChunk(given, true) == SrgbChunk::Needed;
    const std::string changed = needed ? l_withSrgbChunk(given) : std::string();
    const std::string& bytes = needed ? changed : given;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        error = l_pngFault(given, false);
        return false;
    }
    if (l_finishPng(png, image, error))
        return true;
    if (error.empty())
        error = l_pngFault(given, true);
    return false;
}

// libjpeg's errors end the decoding by a jump back to l_decodeJpeg, never by a return.
// What went wrong is kept as libjpeg's codes, told in words of our own: the error's code
// and its first number, whether a warning came (damaged data that libjpeg decodes on),
// and whether the data ended early (libjpeg then reads on as if the image ended there).
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    int code;
    int number;
    bool warned;
    bool endedEarly;
};

void l_jpegExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->code = info->err->msg_code;
    errors->number = info->err->msg_parm.i[0];
    std::longjmp(errors->back, 1);
}

void l_jpegMessage(j_common_ptr info, int level) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level >= 0)
        return;
    errors->warned = true;
    errors->endedEarly = errors->endedEarly || info->err->msg_code == JWRN_JPEG_EOF;
}

// Why a JPEG file cannot be read, after "cannot print FILE: it ".
std::string l_jpegFault(const JpegErrors& errors, size_t size) {
    const std::string notReadable = "is not a readable JPEG image: ";
    switch (errors.code) {
        case JERR_NO_SOI:
            return notReadable +
                   "it does not begin with a JPEG start of image, so it holds some other kind of data";
        case JERR_BAD_PRECISION:
            return "is a JPEG image of " + std::to_string(errors.number) +
                   "-bit samples, which kavrod print cannot decode (it decodes JPEG images of 8-bit samples)";
        case JERR_SOF_UNSUPPORTED:
        case JERR_ARITH_NOTIMPL:
        case JERR_NOT_COMPILED:
            return "is a JPEG image coded in a way that kavrod print cannot decode (such as lossless or "
                   "hierarchical JPEG); it decodes baseline and progressive JPEG images";
        default:
            break;
    }
    if (errors.endedEarly)
        return notReadable + "it is cut short (it ends after " + std::to_string(size) +
               " bytes, before its picture data)";
    return notReadable + "it is damaged (its markers break the JPEG format)";
}

constexpr int kExifMarker = JPEG_APP0 + 1;

// The orientation of an Exif block (APP1 "Exif\0\0", then a TIFF header and its first
// directory): tag 0x0112, 1 to 8; 1 when there is none or it cannot be read.
int l_exifOrientation(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        if (m->marker != kExifMarker || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0)
            continue;
        const uint8_t* tiff = m->data + 6;
        const size_t size = m->data_length - 6;
        const bool little = tiff[0] == 'I' && tiff[1] == 'I';
        if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
            return 1;
        const std::span<const uint8_t> block(tiff, size);
        const auto u16 = [&](size_t at) -> uint32_t {
            return little ? kav_u16le(block, at) : kav_u16be(block, at);
        };
        const auto u32 = [&](size_t at) { return little ? kav_u32le(block, at) : kav_u32be(block, at); };
        const uint32_t directory = u32(4);
        if (directory > size || size - directory < 2)
            return 1;
        const uint32_t count = u16(directory);
        for (uint32_t n = 0; n < count; ++n) {
            const size_t entry = directory + 2 + size_t(n) * 12;
            if (entry + 12 > size)
                return 1;
            // A SHORT of count 1, held in the entry itself.
            if (u16(entry) == 0x0112 && u16(entry + 2) == 3 && u32(entry + 4) == 1) {
                const uint32_t value = u16(entry + 8);
                return value >= 1 && value <= 8 ? int(value) : 1;
            }
        }
        return 1;
    }
    return 1;
}

// The picture turned upright as its Exif orientation says: 2 mirrored, 3 turned half
// round, 4 flipped, 5 transposed, 6 turned a quarter clockwise, 7 transversed, 8 a
// quarter anticlockwise.
void l_orient(ImageInput& image, int orientation) {
    if (orientation <= 1)
        return;
    const LONG w = image.width, h = image.height;
    const bool swap = orientation >= 5;
    ImageInput turned;
    turned.width = swap ? h : w;
    turned.height = swap ? w : h;
    turned.rows.assign(turned.stride() * size_t(turned.height), 0);
    for (LONG y = 0; y < turned.height; ++y)
        for (LONG x = 0; x < turned.width; ++x) {
            LONG sx = x, sy = y;
            switch (orientation) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = h - 1 - x;
                    break;
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;
                default:
                    sx = w - 1 - y;
                    sy = x;
                    break; // 8
            }
            std::memcpy(&turned.rows[turned.stride() * size_t(y) + size_t(x) * 3],
                        &image.rows[image.stride() * size_t(sy) + size_t(sx) * 3], 3);
        }
    image.width = turned.width;
    image.height = turned.height;
    image.rows = std::move(turned.rows);
}

// The decoding itself, with no object of its own that a jump would leave behind; the
// decompressor is destroyed on every way out. 0, or 1 with libjpeg's error in errors,
// or 2 for a colour space without a conversion to RGB.
int l_decodeJpeg(const std::string& bytes, ImageInput& image, JpegErrors& errors, RowFaulting& faulting,
                 std::string& error) {
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = l_jpegExit;
    errors.manager.emit_message = l_jpegMessage;
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    jpeg_save_markers(&info, kExifMarker, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    // Read while the saved markers live (until the decompression ends).
    const int orientation = l_exifOrientation(info);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return 2;
    }
    info.out_color_space = JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&info);
    if (!l_size(image, info.output_width, info.output_height, error, true)) {
        jpeg_destroy_decompress(&info);
        return 3;
    }
    faulting.start(image.rows.data(), image.rows.size());
    jpeg_start_decompress(&info);
    // Every row is written: a file cut short ends in rows the library makes up.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.rows.data() + image.stride() * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    faulting.stop();
    l_zeroPadding(image);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    l_orient(image, orientation);
    return 0;
}

bool l_readJpeg(const std::string& bytes, ImageInput& image, std::string& error) {
    JpegErrors errors{};
    RowFaulting faulting; // joined before the rows can go, also after a jump
    switch (l_decodeJpeg(bytes, image, errors, faulting, error)) {
        case 0:
            if (errors.endedEarly)
                image.warning = "is cut short (it ends after " + std::to_string(bytes.size()) +
                                " bytes, before its picture does)";
            else if (errors.warned)
                image.warning = "is damaged (its coded picture data breaks the JPEG format in places)";
            return true;
        case 1:
            error = l_jpegFault(errors, bytes.size());
            return false;
        case 2:
            error = "is a CMYK JPEG image, which kavrod print cannot turn into RGB";
            return false;
        default:
            return false;
    }
}

} // namespace

bool read_image_input(const std::string& path, ImageInput& image, std::string& error) {
    image = ImageInput{};
    image.where = "'" + path + "'";
    std::string bytes;
    if (!tools::read_file(path, kImageFile, bytes, error)) {
        error = "cannot read the image " + image.where + ": " + error;
        return false;
    }
    return decode_image_input(bytes, l_endsWith(l_lower(path), ".png"), image.where, image, error);
}

bool decode_png_file(const std::string& path, const std::string& where, ImageInput& image) {
    std::string reason, error;
    const int fd = tools::open_input(path, kImageFile, reason);
    if (fd < 0)
        return false;
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return false;
    }
    // Enough of the file to see the chunks in front of its image data.
    constexpr size_t kFront = 64 * 1024;
    std::string front(kFront, '\0');
    front.resize(std::fread(front.data(), 1, kFront, file));
    const bool whole = std::feof(file) != 0;
    if (std::ferror(file) != 0 || l_srgbChunk(front, whole) != SrgbChunk::None ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    image = ImageInput{};
    image.where = where;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    const bool ok = png_image_begin_read_from_stdio(&png, file) != 0 && l_finishPng(png, image, error);
    std::fclose(file);
    if (ok)
        return true;
    // A file that does not decode is read whole and decoded again from its bytes, so that
    // its fault is told in the same words as for the same bytes from standard input (the
    // reader of a file knows only that a read failed, not that the data ended).
    png_image_free(&png);
    image = ImageInput{};
    return false;
}

bool is_png_signature(std::string_view bytes) {
    return bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8);
}

bool is_jpeg_signature(std::string_view bytes) {
    return bytes.substr(0, 3) == "\xFF\xD8\xFF";
}

bool decode_image_input(const std::string& bytes, bool png, const std::string& where, ImageInput& image,
                        std::string& error) {
    image = ImageInput{};
    image.where = where;
    if (bytes.size() > kImageFile.maxBytes) {
        error = "cannot read the image " + where + ": " +
                tools::too_large(kImageFile, std::to_string(bytes.size()));
        return false;
    }
    if (png ? l_readPng(bytes, image, error) : l_readJpeg(bytes, image, error))
        return true;
    error = "cannot print " + where + ": it " + error;
    return false;
}

namespace {

// A device-independent bitmap header with room for a full colour table.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

RGBQUAD l_quad(BYTE blue, BYTE green, BYTE red) {
    return RGBQUAD{blue, green, red, 0};
}

// The picture as the bitmap handed to the device context, in the depth its pixels need:
// at most two colours as 1 bit a pixel with those two in the colour table, grey pixels
// (blue, green and red alike) as 8 bits with a grey table, anything else as it is (24
// bits). The printer's colour judgement then sees a grey picture as grey, and a
// black-and-white one goes as the 1-bit image it is. The rows are made only when the
// depth changes; otherwise bits stays empty and the picture's own rows are used.
WORD l_handedDepth(const ImageInput& image, DibInfo& info, std::vector<BYTE>& bits) {
    const size_t w = size_t(image.width), h = size_t(image.height), stride = image.stride();
    const auto colourAt = [&](size_t x, size_t y) {
        const BYTE* p = &image.rows[stride * y + 3 * x];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    // The first two colours seen, and how many there are (3 stands for more).
    uint32_t seen[2] = {0, 0};
    size_t colours = 0;
    bool grey = true;
    for (size_t y = 0; y < h && (grey || colours <= 2); ++y)
        for (size_t x = 0; x < w && (grey || colours <= 2); ++x) {
            const uint32_t c = colourAt(x, y);
            grey = grey && (c & 0xFF) == (c >> 8 & 0xFF) && (c & 0xFF) == c >> 16;
            const bool known = (colours > 0 && seen[0] == c) || (colours > 1 && seen[1] == c);
            if (!known && colours <= 2) {
                if (colours < 2)
                    seen[colours] = c;
                ++colours;
            }
        }
    if (colours <= 2) {
        // The lower value first: black before white, as a 1-bit grey PNG holds them.
        if (colours == 1)
            seen[1] = seen[0];
        else if (seen[1] < seen[0])
            std::swap(seen[0], seen[1]);
        for (int i = 0; i < 2; ++i)
            info.colours[i] = l_quad(BYTE(seen[i]), BYTE(seen[i] >> 8), BYTE(seen[i] >> 16));
        const size_t out = (w + 31) / 32 * 4;
        bits.assign(out * h, 0);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                if (colourAt(x, y) != seen[0])
                    bits[out * y + x / 8] |= BYTE(0x80 >> (x % 8));
        info.header.biClrUsed = 2;
        return 1;
    }
    if (grey) {
        for (int v = 0; v < 256; ++v)
            info.colours[v] = l_quad(BYTE(v), BYTE(v), BYTE(v));
        const size_t out = (w + 3) & ~size_t(3);
        bits.assign(out * h, 0);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                bits[out * y + x] = image.rows[stride * y + 3 * x];
        info.header.biClrUsed = 256;
        return 8;
    }
    return 24;
}

} // namespace

bool draw_image_page(HDC dc, const ImageInput& image, std::string& error) {
    const int64_t areaW = GetDeviceCaps(dc, HORZRES), areaH = GetDeviceCaps(dc, VERTRES);
    if (areaW <= 0 || areaH <= 0) {
        error = image.where + ": the printer reports no imageable area";
        return false;
    }
    // The larger of the two fits decides: the whole width, or the whole height.
    int64_t w = areaW, h = areaH;
    if (int64_t(image.width) * areaH <= int64_t(image.height) * areaW)
        w = std::max<int64_t>(1, int64_t(image.width) * areaH / image.height);
    else
        h = std::max<int64_t>(1, int64_t(image.height) * areaW / image.width);
    DibInfo info{};
    std::vector<BYTE> bits;
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = image.width;
    info.header.biHeight = -image.height; // top row first
    info.header.biPlanes = 1;
    info.header.biBitCount = l_handedDepth(image, info, bits);
    info.header.biCompression = BI_RGB;
    const int rows = StretchDIBits(dc, int((areaW - w) / 2), int((areaH - h) / 2), int(w), int(h), 0, 0,
                                   image.width, image.height, bits.empty() ? image.rows.data() : bits.data(),
                                   reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    if (rows != image.height) {
        error = image.where + " cannot be drawn: " + error_words(GetLastError());
        return false;
    }
    return true;
}

} // namespace kavrod
