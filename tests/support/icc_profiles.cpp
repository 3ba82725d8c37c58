/*
 * Assembles ICC profiles as big-endian byte vectors. The tag builders each return one complete tag
 * element, starting with its four-character type and a zero word, and iccProfile places such
 * elements behind a 128-byte header and a tag table. The small append helpers do all the number
 * encoding, so byte order and rounding are settled in one place.
 */
#include "support/icc_profiles.h"

#include <cmath>

namespace kavtest {

namespace {

// Overwrites four bytes in place, so the vector must already reach at + 4; it serves header fields
// inside the preallocated 128 bytes.
void putU32(IccBytes& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (24 - 8 * i));
}

void appendU16(IccBytes& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void appendU32(IccBytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// Always emits four bytes: a shorter signature is padded with spaces and a longer one is cut.
void appendSig(IccBytes& out, std::string_view s) {
    for (size_t i = 0; i < 4; ++i)
        out.push_back(i < s.size() ? uint8_t(s[i]) : uint8_t(' '));
}

void appendS15(IccBytes& out, double v) {
    appendU32(out, uint32_t(int32_t(std::lround(v * 65536.0))));
}

// Builds both table types from the same 16-bit data, in the order the format fixes: input curves,
// grid, output curves.
IccBytes lutTag(const IccLut& lut, bool wide) {
    IccBytes t;
    appendSig(t, wide ? "mft2" : "mft1");
    appendU32(t, 0);
    t.push_back(lut.inputChannels);
    t.push_back(lut.outputChannels);
    t.push_back(lut.gridPoints);
    t.push_back(0);
    // The identity matrix, which the transforms do not apply.
    for (int i = 0; i < 9; ++i)
        appendU32(t, i % 4 == 0 ? 0x10000 : 0);
    auto value = [&](uint16_t v) {
        if (wide)
            appendU16(t, v);
        else
            t.push_back(uint8_t(v >> 8));
    };
    // Only the 16-bit type carries entry counts, taken from the first curve of each side, so the
    // three curves of a side must be equally long. The 8-bit type has no count field and readers
    // expect 256 entries per curve.
    if (wide) {
        appendU16(t, uint16_t(lut.input[0].size()));
        appendU16(t, uint16_t(lut.output[0].size()));
    }
    for (const auto& curve : lut.input)
        for (uint16_t v : curve)
            value(v);
    for (uint16_t v : lut.grid)
        value(v);
    for (const auto& curve : lut.output)
        for (uint16_t v : curve)
            value(v);
    return t;
}

} // namespace

IccBytes iccProfile(std::string_view deviceClass, std::string_view colourSpace, std::string_view pcs,
                    const std::vector<IccTag>& tags) {
    IccBytes p(128, 0);
    putU32(p, 8, 0x02100000); // version 2.1
    for (size_t i = 0; i < 4; ++i) {
        p[12 + i] = i < deviceClass.size() ? uint8_t(deviceClass[i]) : ' ';
        p[16 + i] = i < colourSpace.size() ? uint8_t(colourSpace[i]) : ' ';
        p[20 + i] = i < pcs.size() ? uint8_t(pcs[i]) : ' ';
        p[36 + i] = uint8_t("acsp"[i]);
    }
    // Illuminant D50 in s15.16.
    putU32(p, 68, 0x0000F6D6);
    putU32(p, 72, 0x00010000);
    putU32(p, 76, 0x0000D32D);
    appendU32(p, uint32_t(tags.size()));
    // Tag data begins after the header, the count word and 12 bytes per table entry: with two
    // tags, 132 + 24 = 156.
    size_t offset = p.size() + 12 * tags.size();
    std::vector<size_t> offsets;
    for (const IccTag& tag : tags) {
        offsets.push_back(offset);
        // Rounds the length up to a multiple of four, so 14 bytes take 16. This must agree with
        // the padding written below, or the table's offsets would miss their data.
        offset += (tag.bytes.size() + 3) & ~size_t(3);
    }
    for (size_t i = 0; i < tags.size(); ++i) {
        appendSig(p, tags[i].signature);
        appendU32(p, uint32_t(offsets[i]));
        // The table records the length without padding.
        appendU32(p, uint32_t(tags[i].bytes.size()));
    }
    for (const IccTag& tag : tags) {
        p.insert(p.end(), tag.bytes.begin(), tag.bytes.end());
        while (p.size() % 4 != 0)
            p.push_back(0);
    }
    // The total size goes in last, since it is known only once the data and padding are in place.
    putU32(p, 0, uint32_t(p.size()));
    return p;
}

IccBytes iccXyzTag(double X, double Y, double Z) {
    IccBytes t;
    appendSig(t, "XYZ ");
    appendU32(t, 0);
    appendS15(t, X);
    appendS15(t, Y);
    appendS15(t, Z);
    return t;
}

// With no entries the count is 0, which ICC defines as the identity curve.
IccBytes iccCurveTag(const std::vector<uint16_t>& entries) {
    IccBytes t;
    appendSig(t, "curv");
    appendU32(t, 0);
    appendU32(t, uint32_t(entries.size()));
    for (uint16_t v : entries)
        appendU16(t, v);
    return t;
}

IccBytes iccGammaTag(double gamma) {
    // A gamma of 2.2 is stored as 563, that is 563.2 rounded, so readers see about 2.199.
    return iccCurveTag({uint16_t(std::lround(gamma * 256.0))});
}

IccBytes iccParametricTag(uint16_t kind, const std::vector<double>& parameters) {
    IccBytes t;
    appendSig(t, "para");
    appendU32(t, 0);
    appendU16(t, kind);
    appendU16(t, 0);
    for (double v : parameters)
        appendS15(t, v);
    return t;
}

IccBytes iccParametricTag(double gamma) {
    return iccParametricTag(0, {gamma}); // Y = X ^ gamma
}

double iccS15(double v) {
    // Lets a test compute its expectation from the rounded value: 0.1 becomes 6554 / 65536, about
    // 0.100006.
    return int32_t(std::lround(v * 65536.0)) / 65536.0;
}

IccBytes iccLut16Tag(const IccLut& lut) {
    return lutTag(lut, true);
}

IccBytes iccLut8Tag(const IccLut& lut) {
    return lutTag(lut, false);
}

std::vector<uint16_t> iccIdentityCurve(size_t n) {
    std::vector<uint16_t> curve(n);
    // The divisor needs n to be at least 2. For n = 3 the entries are 0, 32768 and 65535.
    for (size_t i = 0; i < n; ++i)
        curve[i] = uint16_t(std::lround(65535.0 * double(i) / double(n - 1)));
    return curve;
}

// Each colorant tag takes one column of the matrix, so the rows are X, Y and Z. The curve's bytes
// are stored three times, once for each channel.
IccBytes iccMatrixProfile(const double colorants[3][3], const double white[3], const IccBytes& curve) {
    return iccProfile("mntr", "RGB", "XYZ",
                      {{"wtpt", iccXyzTag(white[0], white[1], white[2])},
                       {"rXYZ", iccXyzTag(colorants[0][0], colorants[1][0], colorants[2][0])},
                       {"gXYZ", iccXyzTag(colorants[0][1], colorants[1][1], colorants[2][1])},
                       {"bXYZ", iccXyzTag(colorants[0][2], colorants[1][2], colorants[2][2])},
                       {"rTRC", curve},
                       {"gTRC", curve},
                       {"bTRC", curve}});
}

} // namespace kavtest
