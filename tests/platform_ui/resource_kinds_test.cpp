// The resource kinds of the window system as vrzc compiles them: dialog templates in
// the classic layout, and the gallery template with one control of each class.
#include <gtest/gtest.h>
#include <png.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "support/machine.h"
#include "support/resource_container.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

// The resource compiler under test is run as a program of its own, found through a directory the
// build supplies.
const std::string vrzc = std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc";

// How one run of the compiler ended: its exit code, or -1 if it did not exit normally, and all it
// wrote to standard error.
struct Outcome {
    int status;
    std::string err;
};

class Vrzc : public kavtest::MachineTest {
protected:
    // Places a file below the test's own root, so that sources and outputs of different tests stay
    // apart.
    std::string path(const std::string& name) const { return (fs::path(root()) / name).string(); }
    // Returns the full path, ready for the command line and for comparison with the path in an
    // error message.
    std::string write(const std::string& name, std::string_view text) const {
        writeHostFile(path(name), text);
        return path(name);
    }
    // Goes through the shell and waits for the compiler to end. The arguments are not quoted, so
    // the paths must be free of spaces and shell characters.
    Outcome run(const std::string& args) const {
        std::string errFile = path("vrzc.err");
        int status = std::system((vrzc + " " + args + " 2>" + errFile).c_str());
        // std::system gives a wait status, not an exit code: it has to be unpacked, and a run
        // ended by a signal has no exit code at all.
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readHostFile(errFile)};
    }
};

// Each byte passes through uint8_t first, because a negative char would otherwise spread its sign
// over the higher bits. The caller must make sure that four bytes are there.
uint32_t get_u32le(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t get_u16le(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// A dialog template: the header, the caption, the font, then each control on a 4-byte
// boundary with its class as an ordinal or a name.
TEST_F(Vrzc, DialogTemplateIsLaidOutByteForByte) {
    // The first control leaves out the extended style and the second ends with one, 0x200, so both
    // forms of the line are covered.
    std::string in = write("small.dlg", "# two controls\ndialog 7\ncaption \"Hi\"\nfont 9 \"Ab\"\n"
                                        "style 0x80C00000\nexstyle 0x10\nrect 1 -2 30 40\n"
                                        "control Button 1 \"OK\" 0x50010001 3 4 20 10\n"
                                        "control my_class -1 \"\" 0x50000000 5 6 7 8 0x200\n");
    Outcome r = run("-o " + path("out.vrz") + " " + in);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string c = readHostFile(path("out.vrz"));
    // The expected bytes are built by hand here, field by field, to be compared with the
    // compiler's output as a whole.
    std::string t;
    auto u16 = [&](uint16_t v) { kavtest::putU16le(t, v); };
    auto u32 = [&](uint32_t v) { kavtest::putU32le(t, v); };
    auto text = [&](std::u16string_view s) {
        for (char16_t ch : s)
            u16(uint16_t(ch));
        u16(0);
    };
    u32(0x80C00040); // DS_SETFONT joins the style with a font
    u32(0x10);
    // The number of controls, which the compiler has to count since the source does not state it.
    u16(2);
    // The rectangle in 16-bit fields: y is -2 in the source and 0xFFFE here.
    for (uint16_t v : {1, 0xFFFE, 30, 40})
        u16(v);
    u16(0); // menu
    u16(0); // class
    text(u"Hi");
    u16(9);
    text(u"Ab"); // 36 bytes: the first item starts right here
    u32(0x50010001);
    // The extended style of the first control, 0 because its line gives none.
    u32(0);
    // Position and size come first, then the control's id, 1.
    for (uint16_t v : {3, 4, 20, 10, 1})
        u16(v);
    // 0xFFFF announces a class ordinal in place of a name, and 0x0080 is the one for Button.
    u16(0xFFFF);
    u16(0x0080);
    text(u"OK");
    u16(0); // creation data; the item ended at 66: two bytes of padding
    t += std::string(2, '\0');
    u32(0x50000000);
    u32(0x200);
    // The id -1 becomes 0xFFFF, the usual id of a control that needs none.
    for (uint16_t v : {5, 6, 7, 8, 0xFFFF})
        u16(v);
    // A class that is not one of the predefined ones is spelled out as text.
    text(u"my_class");
    text(u"");
    u16(0);
    // The container puts 28 bytes before the data: 12 of header and one 16-byte entry of type, id,
    // offset and size. With 108 bytes of template the file has 136.
    ASSERT_EQ(c.size(), 28 + t.size());
    EXPECT_EQ(get_u32le(c, 12), 5u); // type 5
    EXPECT_EQ(get_u32le(c, 16), 7u); // id 7
    EXPECT_EQ(get_u32le(c, 24), uint32_t(t.size()));
    EXPECT_EQ(c.substr(28), t);
}

TEST_F(Vrzc, GalleryTemplateNamesEachClassOnce) {
    Outcome r = run("-o " + path("out.vrz") + " " + std::string(KAV_GALLERY_DLG));
    ASSERT_EQ(r.status, 0) << r.err;
    std::string c = readHostFile(path("out.vrz"));
    ASSERT_EQ(get_u32le(c, 12), 5u);
    EXPECT_EQ(get_u32le(c, 16), 900u);
    // Walk the items as a dialog manager does and gather their classes.
    size_t at = get_u32le(c, 20);
    const size_t end = at + get_u32le(c, 24);
    const size_t begin = at;
    const uint32_t style = get_u32le(c, at);
    // The item count follows the two 32-bit styles.
    const uint16_t items = get_u16le(c, at + 8);
    auto skip_text = [&](size_t& p) {
        while (get_u16le(c, p) != 0)
            p += 2;
        p += 2;
    };
    // 18 bytes of fixed header, then one word each for the menu and the class, which this step
    // presumes to be empty.
    at += 18 + 4;
    skip_text(at); // caption
    // 0x40 is DS_SETFONT. Only then do a point size and a face name follow the caption; reading
    // them without the flag would eat into the first item.
    if (style & 0x40) {
        at += 2;
        skip_text(at);
    }
    std::map<std::string, int> classes;
    for (uint16_t i = 0; i < items; ++i) {
        // Items begin on a 4-byte boundary counted from the start of the template, not of the
        // file: an offset of 66 becomes (66 + 3) / 4 * 4 = 68.
        at = begin + (at - begin + 3) / 4 * 4;
        // Both styles, the rectangle and the id of the item have a fixed size; the class comes
        // next.
        at += 18;
        std::string name;
        if (get_u16le(c, at) == 0xFFFF) {
            // The ordinal is written as "#128" and so on, to share one map with the class names.
            name = "#" + std::to_string(get_u16le(c, at + 2));
            at += 4;
        } else {
            for (; get_u16le(c, at) != 0; at += 2)
                name += char(get_u16le(c, at));
            at += 2;
        }
        skip_text(at);
        // The word for the size of the creation data, taken to be 0; any data behind it would put
        // the walk out of step.
        at += 2;
        ++classes[name];
        // Stops the walk as soon as an item reaches past the template, before the next one is read
        // from there.
        ASSERT_LE(at, end);
    }
    // Ending exactly at the recorded size shows that no item was misread and nothing is left over.
    EXPECT_EQ(at, end);
    // #128 to #133 are the ordinals of Button, Edit, Static, ListBox, ScrollBar and ComboBox. A
    // class may occur more than once; a missing one is added by operator[] with count 0 and
    // reported by name.
    for (const char* name : {"#128", "#129", "#130", "#131", "#132", "#133", "msctls_trackbar32",
                             "msctls_updown32", "SysTabControl32", "SysTreeView32"})
        EXPECT_GE(classes[name], 1) << name;
}

TEST_F(Vrzc, BadDialogLinesAreErrorsWithFileAndLine) {
    // Each message starts with the number of the faulty line and may be just the beginning of the
    // full text. The value 70000 stands in places that are stored as 16 bits.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"caption \"x\"\n", ":1: error: a dialog source starts with \"dialog ID\""},
        {"dialog 0\n", ":1: error: a dialog source starts with"},
        {"dialog 1\ndialog 2\n", ":2: error: \"dialog\" is given twice"},
        {"dialog 1\ncaption x\n", ":2: error: expected caption \"TEXT\""},
        {"dialog 1\ncaption \"open\n", ":2: error: a quoted text is not closed"},
        {"dialog 1\nfont 8\n", ":2: error: expected font POINTS \"FACE\""},
        {"dialog 1\nrect 0 0 70000 1\n", ":2: error: expected rect X Y WIDTH HEIGHT"},
        {"dialog 1\ncontrol Button 1 OK 0 0 0 1 1\n", ":2: error: expected control CLASS ID \"TEXT\""},
        {"dialog 1\ncontrol Button 70000 \"\" 0 0 0 1 1\n", ":2: error: expected control CLASS ID"},
        {"dialog 1\nmenu 3\n", ":2: error: unknown line \"menu\""},
    };
    for (const auto& c : cases) {
        std::string in = write("bad.dlg", c.text);
        Outcome r = run("-o " + path("o.vrz") + " " + in);
        EXPECT_EQ(r.status, 1) << c.text;
        // The path exactly as it was given on the command line must stand right before the line
        // number.
        EXPECT_NE(r.err.find(in + c.message), std::string::npos) << c.text << "\n" << r.err;
        // A source with an error must not leave an output file behind.
        EXPECT_FALSE(hostFileExists(path("o.vrz"))) << c.text;
    }
}

// A PNG of the given pixels (0x00RRGGBB), as a palette picture when asked.
std::string png_of(int w, int h, const std::vector<uint32_t>& pixels, bool palette) {
    // The zeroed structure leaves no error or flags set; libpng's simplified interface also
    // requires the version to be filled in.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    std::vector<png_byte> bytes;
    std::vector<png_byte> map;
    if (palette) {
        image.format = PNG_FORMAT_RGB_COLORMAP;
        std::vector<uint32_t> colours;
        // Colours enter the palette in the order they first appear: black, white, white, black,
        // black, white gives the indexes 0, 1, 1, 0, 0, 1. An index is one byte, so there may be
        // at most 256 colours.
        for (uint32_t p : pixels) {
            size_t i = 0;
            while (i < colours.size() && colours[i] != p)
                ++i;
            if (i == colours.size())
                colours.push_back(p);
            bytes.push_back(png_byte(i));
        }
        for (uint32_t c : colours)
            map.insert(map.end(), {png_byte(c >> 16), png_byte(c >> 8), png_byte(c)});
        image.colormap_entries = png_uint_32(colours.size());
    } else {
        image.format = PNG_FORMAT_RGB;
        for (uint32_t p : pixels)
            bytes.insert(bytes.end(), {png_byte(p >> 16), png_byte(p >> 8), png_byte(p)});
    }
    // The first call has no buffer and only works out the size; the second writes into a buffer of
    // that size and sets size to what it used.
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, bytes.data(), 0,
                                          palette ? map.data() : nullptr));
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, bytes.data(), 0,
                                          palette ? map.data() : nullptr));
    out.resize(size);
    return out;
}

// A picture comes out as a packed bitmap of the fewest bits its palette needs (24
// without one), bottom row first; loaded, it shows the same pixels and keeps its id.
TEST_F(Vrzc, PicturesBecomePackedBitmapsThatLoadPixelForPixel) {
    // Three pixels by two, top row first, in six different colours.
    const std::vector<uint32_t> pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF00FF};
    // Two colours fit in 1 bit. Six need more, and 4 bits is the next depth a packed bitmap
    // offers. The last case has the same pixels without a palette and must keep 24 bits.
    const struct {
        const char* name;
        std::vector<uint32_t> pixels;
        bool palette;
        uint16_t bits;
        uint32_t colours;
    } cases[] = {
        {"two-11.png", {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF}, true, 1, 2},
        {"six-12.png", pixels, true, 4, 6},
        {"true-13.png", pixels, false, 24, 0},
    };
    for (const auto& c : cases) {
        writeHostFile(path(c.name), png_of(3, 2, c.pixels, c.palette));
        // Written straight to the host file behind the Windows path, so that LoadLibraryExW finds
        // it below.
        Outcome r = run("-o " + host(u"C:\\Windows\\pics.vrz") + " " + path(c.name));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string v = readHostFile(host(u"C:\\Windows\\pics.vrz"));
        ASSERT_EQ(get_u32le(v, 12), 2u);
        const uint32_t id = get_u32le(v, 16);
        const std::string dib = v.substr(get_u32le(v, 20), get_u32le(v, 24));
        // The data begins with the 40-byte bitmap header; the file header of a .bmp is not part of
        // a resource.
        EXPECT_EQ(get_u32le(dib, 0), 40u) << c.name;
        EXPECT_EQ(get_u32le(dib, 4), 3u);
        EXPECT_EQ(get_u32le(dib, 8), 2u); // bottom-up
        EXPECT_EQ(get_u16le(dib, 14), c.bits) << c.name;
        EXPECT_EQ(get_u32le(dib, 32), c.colours) << c.name;
        // Rows are padded to 4 bytes: three pixels take 4 bytes at 1 or 4 bits and 12 at 24 bits.
        // The three pictures therefore come to 56, 72 and 64 bytes in all.
        const size_t stride = (3 * size_t(c.bits) + 31) / 32 * 4;
        EXPECT_EQ(dib.size(), 40 + 4 * size_t(c.colours) + 2 * stride) << c.name;
        HMODULE m = LoadLibraryExW(u"C:\\Windows\\pics.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m, nullptr) << GetLastError();
        HBITMAP bm = LoadBitmapW(reinterpret_cast<HINSTANCE>(m), MAKEINTRESOURCEW(id));
        ASSERT_NE(bm, nullptr) << c.name << " " << GetLastError();
        EXPECT_EQ(KavPlat_BitmapResourceId(bm), id);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ first = SelectObject(dc, bm);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // GetPixel counts y from the top, as the source pixels do, although the rows are
                // stored bottom first.
                const uint32_t p = c.pixels[size_t(y * 3 + x)];
                EXPECT_EQ(GetPixel(dc, x, y), RGB(p >> 16, p >> 8, p)) << c.name << " at " << x << "," << y;
            }
        // The bitmap has to leave the device context before it can be deleted, so the first one is
        // put back.
        SelectObject(dc, first);
        DeleteDC(dc);
        DeleteObject(bm);
        FreeLibrary(m);
    }
    // A file name without an id, and bytes that are no PNG.
    writeHostFile(path("noid.png"), png_of(1, 1, {0}, false));
    writeHostFile(path("bad-5.png"), "not a picture");
    for (const char* name : {"noid.png", "bad-5.png"}) {
        Outcome r = run("-o " + path("o.vrz") + " " + path(name));
        EXPECT_EQ(r.status, 1) << name;
        // Errors about a picture name the file but, unlike those of a dialog source, no line.
        EXPECT_NE(r.err.find(path(name) + ": error: "), std::string::npos) << r.err;
    }
}

// A picture cut short anywhere fails to load with ERROR_INVALID_DATA; nothing behind
// the resource is read.
TEST_F(Vrzc, TruncatedPictureFailsToLoad) {
    writeHostFile(path("p-20.png"), png_of(3, 2, {1, 2, 3, 4, 5, 6}, true));
    Outcome r = run("-o " + path("p.vrz") + " " + path("p-20.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string v = readHostFile(path("p.vrz"));
    const std::string dib = v.substr(get_u32le(v, 20), get_u32le(v, 24));
    // The whole bitmap has 72 bytes: 40 of header, 24 of palette and 8 of pixels. The cuts leave
    // nothing, half a header, a header alone, one byte of the palette, and all but the last pixel
    // byte.
    for (size_t keep : {size_t(0), size_t(20), size_t(40), size_t(41), dib.size() - 1}) {
        // The container is rebuilt around the shortened data, so its own entry is consistent and
        // the damage lies within the picture.
        writeHostFile(host(u"C:\\Windows\\cut.vrz"),
                      kavtest::resourceContainer({{2, 20, dib.substr(0, keep)}}));
        HMODULE m = LoadLibraryExW(u"C:\\Windows\\cut.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m, nullptr) << GetLastError();
        SetLastError(0);
        EXPECT_EQ(LoadBitmapW(reinterpret_cast<HINSTANCE>(m), MAKEINTRESOURCEW(20)), nullptr) << keep;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << keep;
        SetLastError(0);
        // An id the module does not hold must fail as well and set some error; which one is left
        // open.
        EXPECT_EQ(LoadBitmapW(reinterpret_cast<HINSTANCE>(m), MAKEINTRESOURCEW(21)), nullptr);
        EXPECT_NE(GetLastError(), DWORD(0));
        FreeLibrary(m);
    }
}

// An icon: its image (type 3) is a 24-bit packed bitmap of twice the height, colour
// rows then mask rows, bottom row first; its group (type 14) names the image.
TEST_F(Vrzc, IconsBecomeAnImageWithAMaskAndAGroup) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    // Four bytes per pixel in the order blue, green, red, alpha, so {0, 0, 255, 255} is opaque
    // red.
    image.format = PNG_FORMAT_BGRA;
    // Top row: opaque red, transparent green; bottom row: opaque blue, opaque white.
    const png_byte pixels[] = {0, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255};
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr));
    std::string png(size, '\0');
    ASSERT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, pixels, 0, nullptr));
    png.resize(size);
    writeHostFile(path("printer-7.icon.png"), png);
    Outcome r = run("-o " + path("i.vrz") + " " + path("printer-7.icon.png"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string v = readHostFile(path("i.vrz"));
    // One picture gives two resources, and both carry the id from the file name, 7.
    ASSERT_EQ(get_u32le(v, 8), 2u);
    EXPECT_EQ(get_u32le(v, 12), 3u);
    EXPECT_EQ(get_u32le(v, 16), 7u);
    EXPECT_EQ(get_u32le(v, 28), 14u);
    EXPECT_EQ(get_u32le(v, 32), 7u);
    const std::string icon = v.substr(get_u32le(v, 20), get_u32le(v, 24));
    // The second entry starts at 28, 16 bytes after the first, which puts its offset at 36 and its
    // size at 40.
    const std::string group = v.substr(get_u32le(v, 36), get_u32le(v, 40));
    EXPECT_EQ(get_u32le(icon, 4), 2u);
    EXPECT_EQ(get_u32le(icon, 8), 4u); // colour and mask
    EXPECT_EQ(get_u16le(icon, 14), 24u);
    // With 24 bits there is no palette, so the rows begin right after the 40-byte header. The
    // transparent green pixel is stored as black, and its mask bit is 0x40 because the leftmost
    // pixel has the top bit, 0x80.
    const std::string rows = icon.substr(40);
    // Colour rows of 8 bytes (bottom first: blue, white; then red and black), then mask
    // rows of 4 bytes (bottom: none; top: the second pixel).
    EXPECT_EQ(rows, std::string("\xff\0\0\xff\xff\xff\0\0"
                                "\0\0\xff\0\0\0\0\0"
                                "\0\0\0\0"
                                "\x40\0\0\0",
                                24));
    std::string expected;
    // The group's header: a reserved 0, type 1 for icons, and one image.
    for (uint16_t w : {0, 1, 1})
        kavtest::putU16le(expected, w);
    // Width 2, height 2, then the colour count and a reserved byte, both 0. The height is that of
    // the visible icon, not the doubled one in the image. The explicit length keeps the zero
    // bytes, at which the literal would otherwise end.
    expected += std::string("\x02\x02\0\0", 4);
    kavtest::putU16le(expected, 1);
    kavtest::putU16le(expected, 24);
    // The size covers the whole image resource with its header, 40 + 24 = 64 bytes; the id after
    // it is what ties the group to the image.
    kavtest::putU32le(expected, uint32_t(icon.size()));
    kavtest::putU16le(expected, 7);
    EXPECT_EQ(group, expected);
}

} // namespace
