// CCITT Group 4 decoding by libtiff, the oracle of the MMR tests: the data become the
// one strip of a bilevel TIFF (0 = white, MSB first), which libtiff decodes.
#pragma once

#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kavtest {

// The decoded rows ((width + 7) / 8 bytes each, padding bits 0), or nullopt when libtiff
// cannot decode them.
inline std::optional<std::vector<uint8_t>> decodeG4(const std::vector<uint8_t>& data, uint32_t width,
                                                    uint32_t lines) {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    static int serial = 0;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kav-g4-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".tif");
    TIFF* out = TIFFOpen(path.c_str(), "w");
    if (out == nullptr)
        return std::nullopt;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, lines);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, lines);
    std::vector<uint8_t> raw = data;
    const bool written = TIFFWriteRawStrip(out, 0, raw.data(), tmsize_t(raw.size())) == tmsize_t(raw.size());
    TIFFClose(out);
    std::optional<std::vector<uint8_t>> result;
    if (written) {
        if (TIFF* in = TIFFOpen(path.c_str(), "r")) {
            std::vector<uint8_t> rows(size_t((width + 7) / 8) * lines);
            if (TIFFReadEncodedStrip(in, 0, rows.data(), tmsize_t(rows.size())) == tmsize_t(rows.size()))
                result = rows;
            TIFFClose(in);
        }
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return result;
}

} // namespace kavtest
