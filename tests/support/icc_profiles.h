// ICC profiles built from bytes for the colour-transform tests and the fuzz seeds: a
// header of a given class and spaces, a tag table with the tags' offsets and sizes, and
// the tag types the transforms read (XYZ, plain and parametric tone curves, 8-bit and
// 16-bit tables).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavtest {

using IccBytes = std::vector<uint8_t>;

struct IccTag {
    std::string signature; // four characters
    IccBytes bytes;
};

// A profile of the class ("mntr", "scnr", ...), colour space and connection space with
// the tags in order; every tag starts on a 4-byte boundary.
IccBytes iccProfile(std::string_view deviceClass, std::string_view colourSpace, std::string_view pcs,
                    const std::vector<IccTag>& tags);

// Tag "XYZ " of one s15.16 colour.
IccBytes iccXyzTag(double X, double Y, double Z);
// Tag "curv" with these entries (count = entries.size()).
IccBytes iccCurveTag(const std::vector<uint16_t>& entries);
// Tag "curv" of count 1: the gamma in 8.8 fixed point.
IccBytes iccGammaTag(double gamma);
// Tag "para": a parametric curve of the function kind with these parameters (g, a, b,
// c, d, e, f as far as given; each stored as s15.16), and one of kind 0 (a gamma).
IccBytes iccParametricTag(uint16_t kind, const std::vector<double>& parameters);
IccBytes iccParametricTag(double gamma);
// A number as an s15.16 value stores it.
double iccS15(double v);

// A three-channel table: gridPoints^3 nodes (first input channel slowest) of three
// values, and three input and three output curves of their own entry counts. 16-bit
// values for "mft2"; "mft1" stores each value's high byte (value >> 8).
struct IccLut {
    uint8_t inputChannels = 3;
    uint8_t outputChannels = 3;
    uint8_t gridPoints = 0;
    std::vector<uint16_t> input[3];
    std::vector<uint16_t> grid;
    std::vector<uint16_t> output[3];
};
IccBytes iccLut16Tag(const IccLut& lut);
IccBytes iccLut8Tag(const IccLut& lut);
// An identity curve of n entries (0 to 65535).
std::vector<uint16_t> iccIdentityCurve(size_t n);

// A matrix and tone-curve monitor profile: colorants (columns red, green, blue of X, Y,
// Z), the white point and one tone-curve tag used for all three channels.
IccBytes iccMatrixProfile(const double colorants[3][3], const double white[3], const IccBytes& curve);

} // namespace kavtest
