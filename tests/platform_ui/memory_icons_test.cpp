// Icons and pictures from a module's resources (compiled by vrzc) and the built-in
// icons: shared per module and id, drawn with their masks into memory contexts, their
// resource ids readable, logged, and nothing left behind.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kavplat_draw_log.h"
#include "support/machine.h"
#include "support/resource_container.h"
#include "winapi/windows.h"

namespace {

// Differs from every colour of the icon and from black and white, so an untouched pixel cannot be
// mistaken for a drawn one.
constexpr COLORREF kGround = RGB(0, 255, 255);
// The same numbers stand in the names of the files that SetUp hands to vrzc; change them together.
constexpr WORD kIconId = 7, kPictureId = 9;

// Top row: red, transparent, blue; bottom row: transparent, white, green.
constexpr COLORREF kTransparent = 0xFFFFFFFF;
// RGB() leaves the top byte zero, so the marker 0xFFFFFFFF cannot be confused with the white
// pixel, 0x00FFFFFF.
const COLORREF kIcon[2][3] = {{RGB(255, 0, 0), kTransparent, RGB(0, 0, 255)},
                              {kTransparent, RGB(255, 255, 255), RGB(0, 255, 0)}};

// Expects w * h * 4 bytes, in the order blue, green, red, alpha, without padding between rows.
std::string png_bgra(int w, int h, const std::vector<png_byte>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only works out the size needed; the second call writes the data and
    // sets the size really used, to which the string is then cut.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::string out(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    out.resize(size);
    return out;
}

class MemoryIcons : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::vector<png_byte> icon;
        // A COLORREF keeps red in its low byte, so shifting by 16 gives blue first: RGB(255, 0, 0)
        // becomes 0, 0, 255, 255. A transparent pixel becomes white with alpha 0.
        for (const auto& row : kIcon)
            for (COLORREF c : row)
                icon.insert(icon.end(), {png_byte(c >> 16), png_byte(c >> 8), png_byte(c),
                                         png_byte(c == kTransparent ? 0 : 255)});
        const std::string dir = root() + "/";
        writeHostFile(dir + "printer-7.icon.png", png_bgra(3, 2, icon));
        // Two opaque pixels, red and then blue.
        writeHostFile(dir + "picture-9.png", png_bgra(2, 1, {0, 0, 255, 255, 255, 0, 0, 255}));
        const std::string cmd = std::string(KAV_TOOLS_DIR) + "/vrzc/vrzc -o " +
                                host(u"C:\\Windows\\icons.vrz") + " " + dir + "printer-7.icon.png " + dir +
                                "picture-9.png";
        // A fatal failure in SetUp skips the test body but not TearDown, which is why TearDown
        // checks module_ for null.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        module_ = LoadLibraryExW(u"C:\\Windows\\icons.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override {
        KavPlat_ResetDrawLog();
        if (module_)
            FreeLibrary(module_);
        MachineTest::TearDown();
    }
    HINSTANCE instance() const { return reinterpret_cast<HINSTANCE>(module_); }

    struct Surface {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ first = nullptr;
        // No pen or brush is put back, because these tests never select one; a test that does must
        // restore it before calling this.
        void release() {
            SelectObject(dc, first);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
    };
    Surface surface(DWORD bits, int w, int h, COLORREF ground) {
        setDword(u"ScreenBitsPerPixel", bits);
        Surface s;
        s.dc = CreateCompatibleDC(nullptr);
        s.bitmap = CreateCompatibleBitmap(nullptr, w, h);
        s.first = SelectObject(s.dc, s.bitmap);
        // The brush is handed to FillRect and never selected, so it can be deleted at once.
        HBRUSH brush = CreateSolidBrush(ground);
        const RECT all{0, 0, w, h};
        FillRect(s.dc, &all, brush);
        DeleteObject(brush);
        return s;
    }

    HMODULE module_ = nullptr;
};

TEST_F(MemoryIcons, IconDrawsWithItsMaskAtEachDepth) {
    HICON icon = LoadIconW(instance(), MAKEINTRESOURCEW(kIconId));
    ASSERT_NE(icon, nullptr) << GetLastError();
    for (DWORD bits : {16u, 24u, 32u}) {
        Surface s = surface(bits, 6, 4, kGround);
        // The 3 by 2 icon at (1, 1) leaves a margin of ground on all sides of the 6 by 4 bitmap,
        // so drawing beyond its edges would be noticed.
        ASSERT_TRUE(DrawIcon(s.dc, 1, 1, icon));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                // Outside the icon, kIcon must not be indexed; such pixels count as transparent
                // and are expected to keep the ground.
                const COLORREF own = inside ? kIcon[y - 1][x - 1] : kTransparent;
                EXPECT_EQ(GetPixel(s.dc, x, y), own == kTransparent ? kGround : own)
                    << bits << " bits at " << x << "," << y;
            }
        s.release();
    }
    // Stretched twice over, on a brush's ground; the mask or the image alone.
    struct Case {
        const char* name;
        int cx, cy;
        bool ground;
        UINT flags;
        POINT at;
        COLORREF expected;
    };
    // At 6 by 4 each icon pixel covers 2 by 2: (2, 0) comes from (1, 0), which is transparent, and
    // (5, 3) from (2, 1), which is green. The image alone is black at (0, 1) even though the PNG
    // holds white under alpha 0 there.
    const Case cases[] = {
        {"stretched: the second pixel of the top row", 6, 4, false, DI_NORMAL, {2, 0}, kGround},
        {"stretched: the last pixel", 6, 4, false, DI_NORMAL, {5, 3}, RGB(0, 255, 0)},
        {"a brush under the transparent part", 0, 0, true, DI_NORMAL, {1, 0}, RGB(0, 0, 0)},
        {"the mask alone: white where transparent", 0, 0, false, DI_MASK, {1, 0}, RGB(255, 255, 255)},
        {"the mask alone: black where drawn", 0, 0, false, DI_MASK, {0, 0}, RGB(0, 0, 0)},
        {"the image alone: black where transparent", 0, 0, false, DI_IMAGE, {0, 1}, RGB(0, 0, 0)},
    };
    for (const Case& c : cases) {
        Surface s = surface(32, 6, 4, kGround);
        HBRUSH black = c.ground ? static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)) : nullptr;
        ASSERT_TRUE(DrawIconEx(s.dc, 0, 0, icon, c.cx, c.cy, 0, black, c.flags)) << c.name;
        EXPECT_EQ(GetPixel(s.dc, c.at.x, c.at.y), c.expected) << c.name;
        s.release();
    }
    // Errors: no icon, no flags, a context that is none.
    Surface s = surface(32, 2, 2, kGround);
    // One reset is enough: the expected codes alternate, so no check can pass on the code left by
    // the one before.
    SetLastError(0);
    EXPECT_FALSE(DrawIcon(s.dc, 0, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DrawIconEx(s.dc, 0, 0, icon, 0, 0, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(DrawIcon(reinterpret_cast<HDC>(0x1234), 0, 0, icon));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    s.release();
}

TEST_F(MemoryIcons, LoadedIconsAreSharedAndKeepTheirIds) {
    HICON icon = LoadIconW(instance(), MAKEINTRESOURCEW(kIconId));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(instance(), MAKEINTRESOURCEW(kIconId)), icon);
    EXPECT_EQ(KavPlat_IconResourceId(icon), kIconId);
    // DestroyIcon on a shared icon is harmless: it stays.
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(KavPlat_IconResourceId(icon), kIconId);
    ICONINFO info{};
    // GetIconInfo makes new bitmaps that belong to the caller, so both are deleted below; the icon
    // keeps its own.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    HDC screen = GetDC(nullptr);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // With no buffer and a bit count of 0, GetDIBits only fills in the header, which is all that
    // is needed to read the size. biSize must be set beforehand.
    ASSERT_EQ(GetDIBits(screen, info.hbmColor, 0, 0, nullptr, &format, DIB_RGB_COLORS), 1);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(format.bmiHeader.biWidth, 3);
    EXPECT_EQ(format.bmiHeader.biHeight, 2);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // LoadImageW: LR_SHARED gives the shared icon, without it a new one DestroyIcon frees.
    EXPECT_EQ(LoadImageW(instance(), MAKEINTRESOURCEW(kIconId), IMAGE_ICON, 0, 0, LR_SHARED), icon);
    auto own = static_cast<HICON>(LoadImageW(instance(), MAKEINTRESOURCEW(kIconId), IMAGE_ICON, 0, 0, 0));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, icon);
    EXPECT_EQ(KavPlat_IconResourceId(own), kIconId);
    EXPECT_TRUE(DestroyIcon(own));
    // Unlike the shared icon, this one was freed by the first call, so its handle is no longer
    // valid.
    EXPECT_FALSE(DestroyIcon(own));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    auto picture =
        static_cast<HBITMAP>(LoadImageW(instance(), MAKEINTRESOURCEW(kPictureId), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(KavPlat_BitmapResourceId(picture), kPictureId);
    DeleteObject(picture);
    // What is not there, or not built.
    SetLastError(0);
    EXPECT_EQ(LoadIconW(instance(), MAKEINTRESOURCEW(99)), nullptr);
    EXPECT_NE(GetLastError(), DWORD(0));
    struct Failure {
        const char* name;
        std::function<HANDLE()> call;
        DWORD error;
    };
    // Each function returns a plain HANDLE, so that icons, cursors and bitmaps fit into one table.
    const Failure failures[] = {
        {"a name", [&] { return LoadIconW(instance(), u"printer"); }, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"from a file", [] { return LoadImageW(nullptr, u"x.ico", IMAGE_ICON, 0, 0, LR_LOADFROMFILE); },
         ERROR_NOT_SUPPORTED},
        {"a cursor", [&] { return LoadImageW(instance(), MAKEINTRESOURCEW(1), IMAGE_CURSOR, 0, 0, 0); },
         ERROR_NOT_SUPPORTED},
        {"a built-in id that is none", [] { return LoadIconW(nullptr, MAKEINTRESOURCEW(5)); },
         ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Failure& f : failures) {
        // Reset for each row, because neighbouring rows expect the same code and an old one would
        // hide a call that sets none.
        SetLastError(0);
        EXPECT_EQ(f.call(), nullptr) << f.name;
        EXPECT_EQ(GetLastError(), f.error) << f.name;
    }
}

TEST_F(MemoryIcons, DamagedIconImagesFailToLoad) {
    // A group naming an image cut short, and a group too short to name one.
    std::string group;
    // The header of an icon group: reserved 0, type 1 for icons, and one entry.
    for (uint16_t w : {0, 1, 1})
        kavtest::putU16le(group, w);
    // The length is given because the literal contains zero bytes, at which the string would
    // otherwise end. They are a width and height of 2, then two zeros.
    group += std::string("\x02\x02\0\0", 4);
    kavtest::putU16le(group, 1);
    kavtest::putU16le(group, 24);
    // The entry announces 60 bytes, while the image built below has 48. The last field, 3, is the
    // id of that image.
    kavtest::putU32le(group, 60);
    kavtest::putU16le(group, 3);
    std::string image;
    // A bitmap header of 40 bytes, 2 wide and 4 high: in an icon the height counts the picture and
    // its mask together.
    for (uint32_t v : {40u, 2u, 4u})
        kavtest::putU32le(image, v);
    kavtest::putU16le(image, 1);
    kavtest::putU16le(image, 24);
    // Two 24-bit pixels take 6 bytes, padded to 8, so only a single row of colour follows the
    // header.
    image.resize(40 + 8, '\0'); // rows need 4 * 8 + 4 * 4 bytes
    // Type 3 is an icon image and 14 an icon group. Group 3 is whole but names the short image;
    // group 4 stops after 12 bytes, in the middle of its entry.
    writeHostFile(host(u"C:\\Windows\\bad.vrz"),
                  kavtest::resourceContainer({{3, 3, image}, {14, 3, group}, {14, 4, group.substr(0, 12)}}));
    HMODULE bad = LoadLibraryExW(u"C:\\Windows\\bad.vrz", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(bad, nullptr) << GetLastError();
    // The module itself loads; the damage only comes to light when LoadIconW reads the group and
    // its image.
    for (WORD id : {3, 4}) {
        SetLastError(0);
        EXPECT_EQ(LoadIconW(reinterpret_cast<HINSTANCE>(bad), MAKEINTRESOURCEW(id)), nullptr) << id;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA)) << id;
    }
    FreeLibrary(bad);
}

TEST_F(MemoryIcons, BuiltInIconsAreSharedFiguresOnATransparentGround) {
    for (LPCWSTR id : {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_INFORMATION}) {
        // The IDI_ names are small integers cast to string pointers, so casting back gives the
        // number that the icon reports as its id.
        const DWORD number = DWORD(reinterpret_cast<ULONG_PTR>(id));
        HICON icon = LoadIconW(nullptr, id);
        ASSERT_NE(icon, nullptr) << number;
        EXPECT_EQ(LoadIconW(nullptr, id), icon) << number;
        EXPECT_EQ(KavPlat_IconResourceId(icon), number);
        Surface s = surface(32, 32, 32, kGround);
        ASSERT_TRUE(DrawIcon(s.dc, 0, 0, icon));
        // The two upper corners must stay ground, while more than 300 of the 1024 pixels must
        // change; this proves a figure on a transparent ground without fixing its shape.
        EXPECT_EQ(GetPixel(s.dc, 0, 0), kGround) << number;
        EXPECT_EQ(GetPixel(s.dc, 31, 0), kGround) << number;
        int drawn = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                drawn += GetPixel(s.dc, x, y) != kGround;
        EXPECT_GT(drawn, 300) << number;
        s.release();
    }
    // Both names stand for the same id, so the shared icon is the same too.
    EXPECT_EQ(LoadIconW(nullptr, IDI_WARNING), LoadIconW(nullptr, IDI_EXCLAMATION));
}

TEST_F(MemoryIcons, IconsAndBlitsAreLoggedAndLeaveNoObjectBehind) {
    // Loaded once outside the rounds: it is shared and stays alive, so it does not disturb the
    // count.
    HICON icon = LoadIconW(instance(), MAKEINTRESOURCEW(kIconId));
    ASSERT_NE(icon, nullptr);
    auto paint = [&] {
        Surface s = surface(32, 8, 8, kGround);
        DrawIcon(s.dc, 2, 3, icon);
        HBITMAP picture = LoadBitmapW(instance(), MAKEINTRESOURCEW(kPictureId));
        HDC source = CreateCompatibleDC(s.dc);
        HGDIOBJ first = SelectObject(source, picture);
        BitBlt(s.dc, 4, 4, 2, 1, source, 0, 0, SRCCOPY);
        // The picture must leave the source context before it can be deleted; LoadBitmapW makes a
        // new one in each round.
        SelectObject(source, first);
        DeleteDC(source);
        DeleteObject(picture);
        s.release();
    };
    // A first round before counting lets anything created once and kept settle into the baseline.
    paint();
    const DWORD objects = KavPlat_LiveGdiObjects();
    for (int i = 0; i < 100; ++i)
        paint();
    EXPECT_EQ(KavPlat_LiveGdiObjects(), objects);

    KavPlat_StartDrawLog();
    paint();
    // Only the icon and the blit are logged, in the order drawn; filling the ground adds no entry.
    ASSERT_EQ(KavPlat_DrawLogCount(), 2);
    KAVPLAT_DRAW_ENTRY e{};
    ASSERT_TRUE(KavPlat_DrawLogEntry(0, &e));
    EXPECT_EQ(e.kind, KAVPLAT_DRAW_ICON);
    EXPECT_EQ(e.resourceId, kIconId);
    EXPECT_EQ(e.rect.left, 2);
    EXPECT_EQ(e.rect.top, 3);
    // The icon's own size sets the far edges: 2 + 3 = 5 across and 3 + 2 = 5 down.
    EXPECT_EQ(e.rect.right, 5);
    EXPECT_EQ(e.rect.bottom, 5);
    ASSERT_TRUE(KavPlat_DrawLogEntry(1, &e));
    EXPECT_EQ(e.kind, KAVPLAT_DRAW_BITMAP_BLIT);
    // BitBlt is given no id; it is that of the picture selected into the source context.
    EXPECT_EQ(e.resourceId, kPictureId);
    EXPECT_EQ(e.rect.left, 4);
    // The left edge 4 plus the width 2 passed to BitBlt.
    EXPECT_EQ(e.rect.right, 6);
}

} // namespace
