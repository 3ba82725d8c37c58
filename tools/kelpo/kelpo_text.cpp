// Text on the page raster. Glyph blocks become cairo paths (outlines) or rectangles of
// their ink pixels (bitmaps), filled without anti-aliasing in the text colour that the
// render loop set as cr's source; device-font strings are drawn from the outlines of the
// faces on this machine that stand in for the printer's own (docs/kelpo.md, "Device
// fonts").
#include "kelpo_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <iconv.h>

#include <cmath>
#include <cstring>
#include <string_view>

#include "kelpo_decode.h"

namespace kavkelpo {

namespace {

// The flags share one 32-bit head with the size, and the size masks differ by kind. Bit 21 is the
// float flag for an outline but still part of the size for a bitmap, so a head may be split only
// after kBitmapBit has been tested.
constexpr uint32_t kBitmapBit = 1u << 22;
constexpr uint32_t kCompressedBit = 1u << 25;
constexpr uint32_t kFloatBit = 1u << 21;
constexpr uint32_t kBitmapSize = 0x003FFFFFu;
constexpr uint32_t kOutlineSize = 0x0003FFFFu;
// Head of a bitmap block: the flag word at 0, the origin as two floats at 4 and 8, height at 12,
// width at 14, bytes per row at 16. The pixel rows begin at 18; byte 17 is not read.
constexpr size_t kBitmapHead = 18;
// Head of an outline block: the flag word at 0, the point count at 4 and the type code count at 6.
// The points follow, then the type codes.
constexpr size_t kOutlineHead = 8;
// A position or origin farther out than this lies on no page.
constexpr double kFarthest = 1e6;
// What the glyph memory holds at most, in bytes of decoded shapes.
constexpr uint64_t kMemoryBytes = 64ull << 20;
// The outline type codes of a glyph block.
constexpr unsigned kMove = 1, kLine = 2, kBezier = 4, kClose = 5, kEnd = 6;

// Reads a big-endian number of at most four bytes. There is no bounds check, so a caller must have
// compared the block's size with at + width first.
uint32_t l_be(std::span<const uint8_t> b, size_t at, size_t width) {
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v = v << 8 | b[at + i];
    return v;
}

// The bits are assembled as a number and then copied, so the result does not depend on the host's
// byte order and no misaligned float is read. The value may be NaN or infinite; callers pass it
// through l_near.
float l_float(std::span<const uint8_t> b, size_t at) {
    const uint32_t bits = l_be(b, at, 4);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// NaN and infinities fail here too, so a coordinate that passed can be added to a position and
// handed to cairo.
bool l_near(double v) {
    return std::isfinite(v) && std::fabs(v) <= kFarthest;
}

// Adds a path header. Cairo's length counts the header itself with its points: 2 for a move or a
// line, 4 for a curve, 1 for a close. As many l_point calls as the header announces must follow,
// or cairo reads the path out of step.
void l_element(std::vector<cairo_path_data_t>& path, cairo_path_data_type_t type, int length) {
    cairo_path_data_t d{};
    d.header.type = type;
    d.header.length = length;
    path.push_back(d);
}

void l_point(std::vector<cairo_path_data_t>& path, double x, double y) {
    cairo_path_data_t d{};
    d.point.x = x;
    d.point.y = y;
    path.push_back(d);
}

// Fills shape from a bitmap block that read_glyph_block has already cut to its stated size. On
// success rows holds exactly rowBytes * h bytes and a row is wide enough for w pixels; drawGlyph
// indexes the bits on the strength of these two rules, without checks of its own.
bool l_bitmap(std::span<const uint8_t> block, uint32_t head, GlyphShape& shape, std::string& why) {
    const bool compressed = (head & kCompressedBit) != 0;
    const char* kind = compressed ? "compressed bitmap glyph" : "bitmap glyph";
    if (block.size() < kBitmapHead) {
        why = std::string(kind) + " block of " + std::to_string(block.size()) +
              " bytes is shorter than its " + std::to_string(kBitmapHead) + "-byte head";
        return false;
    }
    shape.bitmap = true;
    shape.originX = l_float(block, 4);
    shape.originY = l_float(block, 8);
    shape.h = l_be(block, 12, 2);
    shape.w = l_be(block, 14, 2);
    shape.rowBytes = block[16];
    if (!l_near(shape.originX) || !l_near(shape.originY)) {
        why = std::string(kind) + " origin " + std::to_string(shape.originX) + ", " +
              std::to_string(shape.originY) + " lies on no page";
        return false;
    }
    // Rows may be wider than the glyph but not narrower: 10 pixels need 2 bytes per row, and with
    // 1 byte the test 8 < 10 refuses the block.
    if (uint64_t(shape.rowBytes) * 8 < shape.w) {
        why = std::string(kind) + " rows of " + std::to_string(shape.rowBytes) + " bytes cannot hold " +
              std::to_string(shape.w) + " pixels";
        return false;
    }
    const uint64_t bytes = uint64_t(shape.rowBytes) * shape.h;
    const std::span<const uint8_t> bits = block.subspan(kBitmapHead);
    if (compressed) {
        std::string words;
        if (!decode_mmr(bits, shape.w, shape.h, shape.rowBytes, shape.rows, words)) {
            why = std::string(kind) + ": " + words;
            return false;
        }
        if (shape.rows.size() < bytes) {
            why = std::string(kind) + ": the decoder gave " + std::to_string(shape.rows.size()) + " of " +
                  std::to_string(bytes) + " bytes";
            return false;
        }
        // Drops whatever the decoder gave beyond the last row, so that the size counted against
        // the glyph memory is that of the glyph.
        shape.rows.resize(size_t(bytes));
        return true;
    }
    // More bytes than needed are accepted, since a block's size is a multiple of 4. With 7 rows of
    // 2 bytes, 14 bytes are needed, and a 32-byte block leaves just 32 - 18 = 14.
    if (bytes > bits.size()) {
        why = std::string(kind) + " of " + std::to_string(shape.h) + " rows of " +
              std::to_string(shape.rowBytes) + " bytes needs " + std::to_string(bytes) +
              " bytes, its block holds " + std::to_string(bits.size());
        return false;
    }
    shape.rows.assign(bits.begin(), bits.begin() + ptrdiff_t(bytes));
    return true;
}

// Turns an outline block into cairo path data. The type codes drive the loop and take points from
// the front of the point table as they need them; points left over at the end are ignored.
bool l_outline(std::span<const uint8_t> block, uint32_t head, GlyphShape& shape, std::string& why) {
    const bool asFloat = (head & kFloatBit) != 0;
    const uint32_t points = l_be(block, 4, 2), types = l_be(block, 6, 2);
    const size_t width = asFloat ? 8 : 4;
    // Two type codes share a byte, hence the rounding up. With 3 points in sixty-fourths and 5
    // codes this is 8 + 3 * 4 + 3 = 23 bytes, which fits a 24-byte block. Once this passes, the
    // point and code reads below stay inside the block.
    const uint64_t need = kOutlineHead + uint64_t(points) * width + (types + 1u) / 2;
    if (need > block.size()) {
        why = "outline glyph of " + std::to_string(points) + " points and " + std::to_string(types) +
              " type codes needs " + std::to_string(need) + " bytes, its block holds " +
              std::to_string(block.size());
        return false;
    }
    const size_t typesAt = kOutlineHead + size_t(points) * width;
    uint32_t next = 0;
    // The next point in pixels from the glyph position: floats, or sixty-fourths.
    const auto point = [&](double& x, double& y) {
        if (next >= points)
            return false;
        const size_t at = kOutlineHead + size_t(next++) * width;
        if (asFloat) {
            x = l_float(block, at);
            y = l_float(block, at + 4);
        } else {
            // The cast to int16_t restores the sign that l_be drops: 0xFFC0 becomes -64 and so -1
            // pixel.
            x = int16_t(l_be(block, at, 2)) / 64.0;
            y = int16_t(l_be(block, at + 2, 2)) / 64.0;
        }
        return l_near(x) && l_near(y);
    };
    // An upper bound: an element costs one header plus its points, so the vector does not grow
    // inside the loop.
    shape.path.reserve(size_t(points) * 2 + types);
    for (uint32_t i = 0; i < types; ++i) {
        const uint8_t byte = block[typesAt + i / 2];
        // The high nibble comes first: the byte 0x12 is a move followed by a line.
        const unsigned code = (i % 2 == 0) ? byte >> 4 : byte & 0xFu;
        // A zero count covers close and end, which are dealt with before it is tested, and the
        // unknown codes, which are refused.
        const unsigned count = code == kMove || code == kLine ? 1 : code == kBezier ? 3 : 0;
        if (code == kEnd)
            break;
        if (code == kClose) {
            l_element(shape.path, CAIRO_PATH_CLOSE_PATH, 1);
            continue;
        }
        if (count == 0) {
            why = "outline type code " + std::to_string(code) + " (code " + std::to_string(i + 1) +
                  ") is none of move, line, Bezier, close and end";
            return false;
        }
        l_element(shape.path,
                  code == kMove   ? CAIRO_PATH_MOVE_TO
                  : code == kLine ? CAIRO_PATH_LINE_TO
                                  : CAIRO_PATH_CURVE_TO,
                  int(count) + 1);
        for (unsigned k = 0; k < count; ++k) {
            double x = 0, y = 0;
            // Tested before point() so that the two failures get their own words: when point()
            // then answers false, the coordinate itself was out of range. By that time next has
            // moved on, so the number in that message counts from 1.
            if (next >= points) {
                why = "outline glyph's type codes need more than its " + std::to_string(points) + " points";
                return false;
            }
            if (!point(x, y)) {
                why = "outline point " + std::to_string(next) + " lies on no page";
                return false;
            }
            l_point(shape.path, x, y);
        }
    }
    return true;
}

} // namespace

// Reads one glyph block of either kind. When it answers false, shape may be half filled and must
// be dropped; why then says what was wrong. The minimum of 8 bytes also covers the outline counts
// that l_outline reads at 4 and 6.
bool read_glyph_block(std::span<const uint8_t> block, GlyphShape& shape, std::string& why) {
    shape = GlyphShape{};
    if (block.size() < kOutlineHead) {
        why = "glyph block of " + std::to_string(block.size()) + " bytes is shorter than its head";
        return false;
    }
    const uint32_t head = l_be(block, 0, 4);
    const bool bitmap = (head & kBitmapBit) != 0;
    const uint32_t size = head & (bitmap ? kBitmapSize : kOutlineSize);
    // The size includes the head. For example the head 0x00400020 is a bitmap of 0x20 = 32 bytes,
    // 18 of them head and 14 left for rows. Sizes under 8, not divisible by 4 or beyond the given
    // bytes are refused.
    if (size < kOutlineHead || size % 4 != 0 || size > block.size()) {
        why = "glyph block gives a size of " + std::to_string(size) + " where " +
              std::to_string(block.size()) + " bytes remain";
        return false;
    }
    // From here on the block ends where its own size says, so bytes behind it cannot pass for
    // glyph data.
    block = block.first(size);
    return bitmap ? l_bitmap(block, head, shape, why) : l_outline(block, head, shape, why);
}

// ---- device faces ---------------------------------------------------------------------------

namespace {

constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/";

// A printer face and the files of its substitute: regular, bold, italic, bold italic.
struct FaceRow {
    const char* printer;
    const char* files[4];
};

constexpr FaceRow kCourier{"Courier",
                           {"liberation2/LiberationMono-Regular.ttf", "liberation2/LiberationMono-Bold.ttf",
                            "liberation2/LiberationMono-Italic.ttf",
                            "liberation2/LiberationMono-BoldItalic.ttf"}};
constexpr FaceRow kHelvetica{"Helvetica",
                             {"liberation2/LiberationSans-Regular.ttf", "liberation2/LiberationSans-Bold.ttf",
                              "liberation2/LiberationSans-Italic.ttf",
                              "liberation2/LiberationSans-BoldItalic.ttf"}};
constexpr FaceRow kTimes{"Times Roman",
                         {"liberation2/LiberationSerif-Regular.ttf", "liberation2/LiberationSerif-Bold.ttf",
                          "liberation2/LiberationSerif-Italic.ttf",
                          "liberation2/LiberationSerif-BoldItalic.ttf"}};
// Faces that give the characters a substitute lacks, in order.
constexpr const char* kFallbacks[] = {"wqy/wqy-microhei.ttc", "dejavu/DejaVuSans.ttf"};

// The printer face of a "DA" value: bits 1 and 2 tell the face (bit 0 is the flag bit,
// bit 3 italic and the high nibble bold): 0 Courier, 1 Times Roman, 2 Helvetica and 3
// Symbol, drawn as Times Roman.
const FaceRow& l_faceRow(int font) {
    switch ((font >> 1) & 3) {
        case 1:
        case 3:
            return kTimes;
        case 2:
            return kHelvetica;
        default:
            return kCourier;
    }
}

} // namespace

// Opens FreeType and the font files on first use and keeps them until the drawer goes. It owns the
// faces it hands out; callers must not release them.
struct DeviceFaces {
    FT_Library library = nullptr;
    std::map<std::string, FT_Face> faces; // by file, nullptr for a file that does not load
    ~DeviceFaces() {
        // The faces go before the library, because FT_Done_FreeType releases the faces that still
        // belong to it and a later FT_Done_Face would touch freed memory.
        for (auto& [file, face] : faces)
            if (face != nullptr)
                FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
    FT_Face face(const char* file) {
        auto found = faces.find(file);
        if (found != faces.end())
            return found->second;
        FT_Face face = nullptr;
        const std::string path = std::string(kFontDirectory) + file;
        // The chain stops at the first failure, so FT_Done_Face runs only for a face that did open
        // but is of no use here: without outlines, without an em size to divide by, or without a
        // Unicode character map.
        if ((library != nullptr || FT_Init_FreeType(&library) == 0) &&
            FT_New_Face(library, path.c_str(), 0, &face) == 0 &&
            (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 ||
             FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)) {
            FT_Done_Face(face);
            face = nullptr;
        }
        // A failure is stored as well, so a missing file is tried once and not again for later
        // strings.
        faces[file] = face;
        return face;
    }
};

namespace {

// Cairo path steps of a FreeType outline in font units, placed by the font matrix.
struct OutlineWalk {
    cairo_t* cr;
    double x, y;      // the character's position
    double m[4];      // font units to page units
    FT_Vector last{}; // the pen, for the quadratic segments
    // Applies the linear part of the font matrix and then the character's position. No axis is
    // flipped here: FreeType's y points up, so a page whose y points down needs the flip in the
    // matrix.
    void at(const FT_Vector* v, double& px, double& py) const {
        px = x + m[0] * double(v->x) + m[2] * double(v->y);
        py = y + m[1] * double(v->x) + m[3] * double(v->y);
    }
};

int l_walkMove(const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWalk*>(user);
    double x = 0, y = 0;
    w->at(to, x, y);
    // FreeType does not report the end of a contour, so a new one closes the one before. For the
    // first contour there is no current point and cairo ignores the close; the last contour is
    // closed in drawCharacters.
    cairo_close_path(w->cr);
    cairo_move_to(w->cr, x, y);
    w->last = *to;
    return 0;
}

int l_walkLine(const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWalk*>(user);
    double x = 0, y = 0;
    w->at(to, x, y);
    cairo_line_to(w->cr, x, y);
    w->last = *to;
    return 0;
}

int l_walkCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWalk*>(user);
    double p[6];
    w->at(c1, p[0], p[1]);
    w->at(c2, p[2], p[3]);
    w->at(to, p[4], p[5]);
    cairo_curve_to(w->cr, p[0], p[1], p[2], p[3], p[4], p[5]);
    w->last = *to;
    return 0;
}

// A quadratic segment as the cubic that draws the same curve.
int l_walkConic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* w = static_cast<OutlineWalk*>(user);
    // A cubic's control points lie two thirds of the way from the end points to the quadratic's
    // control, here rounded to whole font units. Along one axis, from 0 over control 300 to 600
    // gives 200 and 400.
    const auto third = [](FT_Pos a, FT_Pos c) { return FT_Pos(std::lround(a + 2.0 / 3 * double(c - a))); };
    const FT_Vector c1{third(w->last.x, control->x), third(w->last.y, control->y)};
    const FT_Vector c2{third(to->x, control->x), third(to->y, control->y)};
    return l_walkCubic(&c1, &c2, to, user);
}

// Text of a code page as Unicode characters; false when it does not convert.
bool l_unicode(std::span<const uint8_t> text, unsigned codePage, std::u32string& out) {
    out.clear();
    const std::string from = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-32LE", from.c_str());
    if (cd == iconv_t(-1))
        return false;
    std::string in(text.begin(), text.end());
    // Four bytes of UTF-32 for an input byte, with one character to spare. A conversion needing
    // more makes iconv fail, as does a byte sequence that is invalid or cut off at the end, and
    // the text is then refused as a whole.
    std::vector<char> buffer(in.size() * 4 + 4);
    char* inAt = in.data();
    size_t inLeft = in.size();
    char* outAt = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = iconv(cd, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0)
        return false;
    const size_t n = size_t(outAt - buffer.data()) / 4;
    const auto* u = reinterpret_cast<const uint8_t*>(buffer.data());
    // UTF-32LE is put together byte by byte, whatever the host's order: AC 20 00 00 becomes
    // U+20AC.
    for (size_t i = 0; i < n; ++i)
        out.push_back(
            char32_t(u[4 * i] | u[4 * i + 1] << 8 | u[4 * i + 2] << 16 | uint32_t(u[4 * i + 3]) << 24));
    return true;
}

} // namespace

// ---- the drawer ------------------------------------------------------------------------------

TextDrawer::TextDrawer() : faces_(std::make_unique<DeviceFaces>()) {}

// Defined here because destroying faces_ needs the full DeviceFaces type, which only this source
// file has.
TextDrawer::~TextDrawer() = default;

// Claims the whole D family by its first letter; a D opcode that draw() does not know is answered
// there with false and a reason.
bool TextDrawer::handles(const std::string& op) {
    return op.size() == 2 && op[0] == 'D';
}

// Forgets the kept glyphs and the font state, so a device string fails until a face and a matrix
// are set again. keptBytes_ must be cleared along with kept_. The opened faces stay, as they do
// not depend on the job.
void TextDrawer::reset() {
    kept_.clear();
    keptBytes_ = 0;
    font_ = -1;
    std::memset(fontMatrix_, 0, sizeof fontMatrix_);
}

// Fills one shape with its glyph position at x, y in cr's units, where a bitmap pixel is one unit.
// cairo_save does not cover the current path, hence the cairo_new_path. Cairo errors stick to the
// context, so after one false the later drawings on the same cr fail too.
bool TextDrawer::drawGlyph(const GlyphShape& shape, double x, double y, cairo_t* cr) {
    cairo_save(cr);
    cairo_new_path(cr);
    if (shape.bitmap) {
        cairo_translate(cr, x + shape.originX, y + shape.originY);
        // Each run of ink pixels in a row is one rectangle.
        for (uint32_t row = 0; row < shape.h; ++row) {
            const uint8_t* bits = shape.rows.data() + size_t(row) * shape.rowBytes;
            for (uint32_t col = 0; col < shape.w;) {
                // The leftmost pixel is the highest bit. A row byte 0x6C (01101100) gives two
                // rectangles of width 2, at columns 1 and 4.
                if ((bits[col / 8] & (0x80u >> (col % 8))) == 0) {
                    ++col;
                    continue;
                }
                uint32_t end = col + 1;
                while (end < shape.w && (bits[end / 8] & (0x80u >> (end % 8))) != 0)
                    ++end;
                cairo_rectangle(cr, col, row, end - col, 1);
                col = end;
            }
        }
    } else {
        cairo_translate(cr, x, y);
        // The cast only satisfies cairo's struct, which has no const pointer; cairo_append_path
        // copies from the data and does not change it.
        cairo_path_t path{CAIRO_STATUS_SUCCESS, const_cast<cairo_path_data_t*>(shape.path.data()),
                          int(shape.path.size())};
        cairo_append_path(cr, &path);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_restore(cr);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

namespace {

// The bytes of a data part, or an empty view when they do not lie in `bytes`.
bool l_partBytes(const Part& part, std::span<const uint8_t> bytes, std::span<const uint8_t>& out) {
    // Written as a subtraction so that offset + size cannot overflow. For 100 bytes, offset 90
    // with size 20 fails because 20 > 10.
    if (part.offset > bytes.size() || part.size > bytes.size() - part.offset)
        return false;
    out = bytes.subspan(size_t(part.offset), size_t(part.size));
    return true;
}

// The memory a shape holds.
uint64_t l_bytesOf(const GlyphShape& shape) {
    return uint64_t(shape.rows.size()) + uint64_t(shape.path.size()) * sizeof(cairo_path_data_t);
}

std::string l_where(uint64_t address) {
    return "address " + std::to_string(address);
}

} // namespace

// Draws a run of glyphs that the record carries itself; nothing goes into the glyph memory. The
// first glyph stands at x, y and the others at offsets from that point, not from their neighbour.
bool TextDrawer::drawRun(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why) {
    const double x = number(item, "x"), y = number(item, "y");
    const std::vector<double> offsets = numbers(item, "offsets");
    const int mode = int(number(item, "run_mode", 1));
    std::vector<GlyphShape> shapes;
    uint64_t held = 0;
    for (const Part& part : item.parts) {
        if (std::string_view(part.name) != "glyph block")
            continue;
        std::span<const uint8_t> block;
        if (!l_partBytes(part, bytes, block)) {
            why = "glyph block past the data";
            return false;
        }
        shapes.emplace_back();
        if (!read_glyph_block(block, shapes.back(), why)) {
            why = "glyph " + std::to_string(shapes.size()) + ": " + why;
            return false;
        }
        // Bounded because a compressed block can unpack to far more than its own bytes, and the
        // whole run is held at once.
        if ((held += l_bytesOf(shapes.back())) > kMemoryBytes) {
            why = "the run's glyphs take more than " + std::to_string(kMemoryBytes >> 20) + " MB of shapes";
            return false;
        }
    }
    // Mode 3 has a pair of offsets, x and y, for a glyph; the other modes have one number. The
    // first glyph has none, so 3 glyphs need 2 numbers, or 4 in mode 3. The test for an empty run
    // keeps size() - 1 from wrapping.
    const size_t per = mode == 3 ? 2 : 1;
    if (!shapes.empty() && offsets.size() < (shapes.size() - 1) * per) {
        why = "a run of " + std::to_string(shapes.size()) + " glyphs with " + std::to_string(offsets.size()) +
              " offsets";
        return false;
    }
    // Every glyph is read before the first is drawn: a damaged run draws nothing.
    for (size_t i = 0; i < shapes.size(); ++i) {
        // With x = 100 and offsets 12, 30, mode 1 places three glyphs at 100, 112 and 130. Mode 2
        // adds the same numbers to y. In mode 3 the offsets 12, 5, 30, 0 give (112, y + 5) and
        // (130, y).
        double gx = x, gy = y;
        if (i > 0 && mode == 3) {
            gx += offsets[2 * (i - 1)];
            gy += offsets[2 * (i - 1) + 1];
        } else if (i > 0) {
            (mode == 2 ? gy : gx) += offsets[i - 1];
        }
        if (!drawGlyph(shapes[i], gx, gy, cr)) {
            why = "cairo: " + std::string(cairo_status_to_string(cairo_status(cr)));
            return false;
        }
    }
    return true;
}

// Stores a decoded glyph under an address, replacing one already there. The map and the byte count
// change only after the last check, so a refused record leaves the earlier glyph in place.
bool TextDrawer::keep(const Item& item, std::span<const uint8_t> bytes, uint64_t address, std::string& why) {
    const Part* block = part(item, "glyph block");
    std::span<const uint8_t> data;
    if (block == nullptr || !l_partBytes(*block, bytes, data)) {
        why = "no glyph block";
        return false;
    }
    GlyphShape shape;
    if (!read_glyph_block(data, shape, why))
        return false;
    auto found = kept_.find(address);
    const uint64_t before = found != kept_.end() ? l_bytesOf(found->second) : 0;
    // A replaced glyph's bytes are given back first: with 1000 kept, an old shape of 200 and a new
    // one of 500, the count becomes 1300.
    const uint64_t after = keptBytes_ - before + l_bytesOf(shape);
    if (after > kMemoryBytes) {
        why = "the glyph memory is full (" + std::to_string(kMemoryBytes >> 20) + " MB of shapes)";
        return false;
    }
    keptBytes_ = after;
    kept_[address] = std::move(shape);
    return true;
}

// Draws a kept glyph at the record's x, y. The glyph stays in memory and can be shown again, also
// on later sides, until it is replaced, moved away or reset() runs.
bool TextDrawer::show(const Item& item, uint64_t address, cairo_t* cr, std::string& why) {
    auto found = kept_.find(address);
    if (found == kept_.end()) {
        why = "no glyph is kept at " + l_where(address);
        return false;
    }
    if (!drawGlyph(found->second, number(item, "x"), number(item, "y"), cr)) {
        why = "cairo: " + std::string(cairo_status_to_string(cairo_status(cr)));
        return false;
    }
    return true;
}

// Moves a kept glyph, leaving nothing at from and dropping what lay at to.
bool TextDrawer::move(uint64_t from, uint64_t to, std::string& why) {
    auto found = kept_.find(from);
    if (found == kept_.end()) {
        why = "no glyph is kept at " + l_where(from);
        return false;
    }
    if (from == to)
        return true;
    // Taken out before the erase, which ends the life of the map's entry. The moved glyph's bytes
    // stay in keptBytes_ throughout; only an overwritten glyph's are subtracted.
    GlyphShape shape = std::move(found->second);
    kept_.erase(found);
    auto there = kept_.find(to);
    if (there != kept_.end()) {
        keptBytes_ -= l_bytesOf(there->second);
        there->second = std::move(shape);
    } else {
        kept_[to] = std::move(shape);
    }
    return true;
}

// Draws a string with a device font. It depends on state from earlier records: "DA" for the face
// and "DB" or "Db" for the matrix. It settles the face, the characters and their pen positions,
// then leaves the drawing to drawCharacters.
bool TextDrawer::drawString(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why) {
    if (font_ < 0) {
        why = "no device font is selected";
        return false;
    }
    if (fontMatrix_[0] == 0 && fontMatrix_[1] == 0 && fontMatrix_[2] == 0 && fontMatrix_[3] == 0) {
        why = "no font size is set";
        return false;
    }
    // For the value 0x34 the high nibble makes it bold, bit 3 is clear so it is upright, and bits
    // 1 and 2 give 2, Helvetica. The file index is then 1, bold.
    const bool bold = (font_ & 0xF0) >= 0x30, italic = (font_ & 0x08) != 0;
    const FaceRow& row = l_faceRow(font_);
    FT_Face face = faces_->face(row.files[(bold ? 1 : 0) + (italic ? 2 : 0)]);
    if (face == nullptr)
        face = faces_->face(row.files[0]);
    if (face == nullptr) {
        why = std::string("the substitute of device font ") + row.printer + " (" + kFontDirectory +
              row.files[0] + ") is not on this machine";
        return false;
    }
    // The characters and where each one's pen stands; NaN: after the one before.
    std::u32string characters;
    std::vector<double> at;
    // The matrix's last two values shift the whole string; drawCharacters uses only the first
    // four.
    const double x = number(item, "x") + fontMatrix_[4], y = number(item, "y") + fontMatrix_[5];
    const std::vector<double> offsets = numbers(item, "offsets");
    const bool stringA = item.op == "DC" || item.op == "Dc";
    const int how = int(number(item, stringA ? "spacing" : "along"));
    if (const Part* text = part(item, "text"); text != nullptr) {
        std::span<const uint8_t> ansi;
        if (!l_partBytes(*text, bytes, ansi) || !l_unicode(ansi, codePage_, characters)) {
            why = "the text is not in code page " + std::to_string(codePage_);
            return false;
        }
    } else {
        for (double c : numbers(item, "codes"))
            characters.push_back(char32_t(c));
    }
    if (stringA && how != 1 && how != 2) {
        why = "spacing " + std::to_string(how) + " is neither 1 (advance) nor 2 (single)";
        return false;
    }
    if (!stringA && how != 1 && how != 2) {
        why = "along " + std::to_string(how) + " is neither 1 (offsets) nor 2 (advances)";
        return false;
    }
    // along 1: offsets of the 2nd to the last character from the first; along 2: the
    // advance of each character.
    const size_t need = stringA || characters.empty() ? 0
                        : how == 1                    ? characters.size() - 1
                                                      : characters.size();
    if (offsets.size() < need) {
        why = std::to_string(characters.size()) + " characters with " + std::to_string(offsets.size()) +
              (how == 1 ? " offsets" : " advances");
        return false;
    }
    double pen = x;
    for (size_t i = 0; i < characters.size(); ++i) {
        // With x = 100: spacing 1 and an advance of 12 give 100, 112, 124; along 1 with offsets
        // 10, 25 gives 100, 110, 125; along 2 with advances 10, 25, 8 gives 100, 110, 135. Spacing
        // 2 fixes only the first character and leaves the rest to the font's own advances.
        if (stringA)
            at.push_back(how == 1 ? x + number(item, "advance") * double(i) : i == 0 ? x : NAN);
        else if (how == 1)
            at.push_back(i == 0 ? x : x + offsets[i - 1]);
        else {
            at.push_back(pen);
            pen += offsets[i];
        }
    }
    return drawCharacters(characters, at, y, face, cr, why);
}

// Collects the outlines of the whole string in one path and fills it once at the end, so a
// character that does not load leaves nothing of the string drawn. at must hold an entry for each
// character.
bool TextDrawer::drawCharacters(const std::u32string& characters, const std::vector<double>& at, double y,
                                FT_FaceRec_* face, cairo_t* cr, std::string& why) {
    static const FT_Outline_Funcs kWalk = {l_walkMove, l_walkLine, l_walkConic, l_walkCubic, 0, 0};
    cairo_save(cr);
    cairo_new_path(cr);
    double penX = 0, penY = y;
    for (size_t i = 0; i < characters.size(); ++i) {
        FT_Face from = face;
        // Index 0 means that the face lacks the character. If the fallbacks lack it too, glyph 0
        // of the first face, its missing-character shape, is drawn.
        FT_UInt glyph = FT_Get_Char_Index(face, characters[i]);
        for (const char* file : kFallbacks) {
            if (glyph != 0)
                break;
            FT_Face other = faces_->face(file);
            if (other != nullptr && (glyph = FT_Get_Char_Index(other, characters[i])) != 0)
                from = other;
        }
        // A given position also returns the pen to the base line y; without one the pen stays
        // where the previous advance left it, which may be off that line under a slanted or turned
        // matrix.
        if (!std::isnan(at[i])) {
            penX = at[i];
            penY = y;
        }
        // Unscaled loading gives the outline and its advance in font units, which the font matrix
        // alone turns into page units.
        if (FT_Load_Glyph(from, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
            from->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
            cairo_restore(cr);
            why = "character " + std::to_string(uint32_t(characters[i])) + " does not load from its face";
            return false;
        }
        // Taken from the face that supplied the glyph, since a fallback may count another number
        // of units to the em. With 1000 units, a matrix value of 50 and an advance of 600, the pen
        // moves by 30.
        const double em = from->units_per_EM;
        OutlineWalk walk{
            cr,
            penX,
            penY,
            {fontMatrix_[0] / em, fontMatrix_[1] / em, fontMatrix_[2] / em, fontMatrix_[3] / em}};
        FT_Outline_Decompose(&from->glyph->outline, &kWalk, &walk);
        cairo_close_path(cr);
        const double advance = double(from->glyph->metrics.horiAdvance);
        penX += walk.m[0] * advance;
        penY += walk.m[1] * advance;
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_restore(cr);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        why = "cairo: " + std::string(cairo_status_to_string(cairo_status(cr)));
        return false;
    }
    return true;
}

// Carries out one text record: it either changes the state kept for later records (face, matrix,
// glyph memory) or draws on cr. On false, why says what stopped it.
bool TextDrawer::draw(const Item& item, std::span<const uint8_t> bytes, cairo_t* cr, std::string& why) {
    const std::string& op = item.op;
    if (op == "DA") {
        // The mask makes the value 0 to 65535, so it cannot meet the -1 that stands for no font.
        font_ = int(number(item, "font")) & 0xFFFF;
        return true;
    }
    if (op == "DB" || op == "Db") {
        const std::vector<double> m = numbers(item, "matrix");
        if (m.size() != 6) {
            why = "a font matrix of " + std::to_string(m.size()) + " values";
            return false;
        }
        for (int i = 0; i < 6; ++i) {
            if (!l_near(m[size_t(i)])) {
                why = "font matrix value " + std::to_string(m[size_t(i)]) + " is out of range";
                return false;
            }
            fontMatrix_[i] = m[size_t(i)];
        }
        return true;
    }
    if (op == "DE" || op == "De" || op == "DF" || op == "Df")
        return drawRun(item, bytes, cr, why);
    // Granules are units of 64 bytes in the same address space that "DH", "DI" and "DJ" use
    // directly, so a glyph kept at granule 3 can be shown at address 192. The cast reads the
    // number as unsigned 16 bits: -1 is granule 65535.
    if (op == "DL")
        return keep(item, bytes, uint64_t(uint16_t(int(number(item, "granule")))) * 64, why);
    if (op == "DH")
        return keep(item, bytes, uint64_t(uint32_t(number(item, "address"))), why);
    if (op == "DM" || op == "Dm")
        return show(item, uint64_t(uint16_t(int(number(item, "granule")))) * 64, cr, why);
    if (op == "DI" || op == "Di")
        return show(item, uint64_t(uint32_t(number(item, "address"))), cr, why);
    if (op == "DJ")
        return move(uint64_t(uint32_t(number(item, "first"))), uint64_t(uint32_t(number(item, "second"))),
                    why);
    if (op == "DN")
        return move(uint64_t(uint16_t(int(number(item, "first")))) * 64,
                    uint64_t(uint16_t(int(number(item, "second")))) * 64, why);
    if (op == "DC" || op == "Dc" || op == "DD" || op == "Dd")
        return drawString(item, bytes, cr, why);
    why = "no text record " + op;
    return false;
}

} // namespace kavkelpo
