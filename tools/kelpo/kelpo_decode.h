// Decoders of the compressed data that KELPO carries (docs/compression.md): MMR and delta
// row for 1-bit bitmaps, ZODU for 8-, 24- and 32-bit images. Each checks its input and
// never reads or writes past its buffers; a damaged input gives false and the reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavkelpo {

// `lines` rows of `bytesPerLine` bytes, the first `width` bits of each the pixels (1 black).
bool decode_mmr(std::span<const uint8_t> data, uint32_t width, uint32_t lines, uint32_t bytesPerLine,
                std::vector<uint8_t>& rows, std::string& why);
bool decode_delta_row(std::span<const uint8_t> data, uint32_t lines, uint32_t bytesPerLine,
                      std::vector<uint8_t>& rows, std::string& why);
// Pixels line after line: 1 byte a pixel for 8 bits, 3 for 24 and 4 for 32 as the encoder
// took them.
bool decode_zodu(std::span<const uint8_t> data, uint32_t width, uint32_t height, uint32_t bitsPerPixel,
                 std::vector<uint8_t>& pixels, std::string& why);

} // namespace kavkelpo
