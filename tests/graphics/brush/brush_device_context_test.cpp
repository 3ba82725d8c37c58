// Brushes and raster operations of figures filled through a device context of the sample
// printer: each brush kind, realized by the engine through the library, gives its paint
// records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "../stream_writers/sample_pdev_fixture.h"

namespace {

// A packed DIB (header, colour table, bottom-up rows padded to 4 bytes) of one byte per
// row and pixel row as given.
std::vector<BYTE> packedDib(LONG width, LONG height, WORD bits, const std::vector<RGBQUAD>& colours,
                            const std::vector<BYTE>& rows) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    // The colour table holds just the entries given, so their count must be stated: left at 0, an
    // 8-bit DIB would be taken to have 256 entries and its rows looked for too far on. With two
    // colours the rows start at byte 40 + 2 * 4 = 48.
    h.biClrUsed = DWORD(colours.size());
    std::vector<BYTE> dib(sizeof h + colours.size() * sizeof(RGBQUAD));
    std::memcpy(dib.data(), &h, sizeof h);
    if (!colours.empty())
        std::memcpy(dib.data() + sizeof h, colours.data(), colours.size() * sizeof(RGBQUAD));
    dib.insert(dib.end(), rows.begin(), rows.end());
    return dib;
}

// Prints one page per call to fill and reduces what was written to its paint records, which names
// and at turn into strings that a table of cases can compare.
class BrushDeviceContext : public streamtest::SamplePdevTest {
protected:
    // The paint records of one filled rectangle drawn with the brush and raster operation.
    std::vector<streamtest::Decoded> fill(HBRUSH brush, int rop2) {
        record();
        DOCINFOW info{sizeof(DOCINFOW), u"Brushes", nullptr, nullptr, 0};
        EXPECT_GT(StartDocW(dc_, &info), 0) << GetLastError();
        EXPECT_GT(StartPage(dc_), 0) << GetLastError();
        // Without a pen the rectangle has no outline, so the paint records come from the brush
        // alone.
        SelectObject(dc_, GetStockObject(NULL_PEN));
        HGDIOBJ old = SelectObject(dc_, brush);
        SetROP2(dc_, rop2);
        EXPECT_TRUE(Rectangle(dc_, 100, 100, 300, 200)) << GetLastError();
        // The brush must leave the device context before DeleteObject below, which fails on a
        // selected object. fill deletes the brush it is given, so a caller passes a fresh one each
        // time.
        SelectObject(dc_, old);
        EXPECT_GT(EndPage(dc_), 0) << GetLastError();
        EXPECT_GT(EndDoc(dc_), 0) << GetLastError();
        DeleteObject(brush);
        std::vector<streamtest::Decoded> paint;
        // The stream is decoded only after EndDoc. Just AL to AQ in capitals are kept, in stream
        // order; other records of the page are dropped.
        for (const streamtest::Decoded& d : streamtest::decode(written()))
            if (d.op.size() == 2 && d.op[0] == 'A' && std::strchr("LMNOPQ", d.op[1]) != nullptr)
                paint.push_back(d);
        return paint;
    }
    static std::string names(const std::vector<streamtest::Decoded>& rs) {
        std::string out;
        for (const auto& d : rs)
            out += d.op + " ";
        return out;
    }
    // Looks only at the first record of that name. A missing record or field gives a text in
    // brackets, so a failed comparison shows which of the two was absent.
    static std::string at(const std::vector<streamtest::Decoded>& rs, const std::string& op,
                          const std::string& name) {
        for (const auto& d : rs)
            if (d.op == op) {
                auto it = d.fields.find(name);
                return it != d.fields.end() ? it->second : "(none)";
            }
        return "(no " + op + ")";
    }
};

TEST_F(BrushDeviceContext, EachBrushKindGivesItsPaintRecords) {
    // RGBQUAD stores blue first, so entry 0 is red 0x11, green 0x22, blue 0x33 and entry 1 is pure
    // red. Each row is two pixels and two bytes of padding.
    const std::vector<BYTE> eightBit =
        packedDib(2, 2, 8, {{0x33, 0x22, 0x11, 0}, {0, 0, 0xFF, 0}}, {0, 1, 0, 0, 1, 0, 0, 0});
    // 8 x 8 one-bit rows: a checker of the two colours.
    std::vector<BYTE> rows;
    for (int y = 0; y < 8; ++y)
        rows.insert(rows.end(), {BYTE(y % 2 ? 0x55 : 0xAA), 0, 0, 0});
    const std::vector<BYTE> oneBit = packedDib(8, 8, 1, {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}}, rows);
    struct Case {
        const char* what;
        HBRUSH brush;
        int rop2;
        std::string records;
        std::vector<std::array<std::string, 3>> fields; // {record, field, value}
    };
    // The expected AL code is the number of the raster operation: 13 for R2_COPYPEN, 7 for
    // R2_XORPEN. Two-colour brushes give an AQ ahead of the hatch or pattern record; for the hatch
    // its red of 255 fits the context's default white background.
    const Case cases[] = {
        {"solid red, copy pen",
         CreateSolidBrush(RGB(0xFF, 0, 0)),
         R2_COPYPEN,
         "AL AM ",
         {{"AL", "code_kind", "1"},
          {"AL", "code", "13"},
          {"AM", "target", "2"},
          {"AM", "red", "255"},
          {"AM", "blue", "0"}}},
        {"solid red, xor pen", CreateSolidBrush(RGB(0xFF, 0, 0)), R2_XORPEN, "AL AM ", {{"AL", "code", "7"}}},
        {"cross hatch in blue",
         CreateHatchBrush(HS_CROSS, RGB(0, 0, 0xFF)),
         R2_COPYPEN,
         "AL AQ AN ",
         {{"AN", "style", "6"}, {"AN", "blue", "255"}, {"AN", "red", "0"}, {"AQ", "red", "255"}}},
        {"eight-bit pattern",
         CreateDIBPatternBrushPt(eightBit.data(), DIB_RGB_COLORS),
         R2_COPYPEN,
         "AL AP ",
         {{"AP", "w", "2"}, {"AP", "h", "2"}, {"AP", "target", "2"}}},
        {"one-bit pattern",
         CreateDIBPatternBrushPt(oneBit.data(), DIB_RGB_COLORS),
         R2_COPYPEN,
         "AL AQ AO ",
         {{"AO", "w", "8"}, {"AO", "h", "8"}, {"AQ", "red", "255"}, {"AO", "red", "0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.brush, nullptr);
        const auto paint = fill(c.brush, c.rop2);
        // The whole sequence must match, so an extra, missing or reordered paint record fails,
        // while only the listed fields are compared.
        EXPECT_EQ(names(paint), c.records);
        for (const auto& [op, name, value] : c.fields)
            EXPECT_EQ(at(paint, op, name), value) << op << " " << name;
    }
}

} // namespace
