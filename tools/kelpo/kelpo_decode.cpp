#include "kelpo_decode.h"

namespace kavkelpo {

bool decode_mmr(std::span<const uint8_t>, uint32_t, uint32_t, uint32_t, std::vector<uint8_t>&,
                std::string& why) {
    why = "MMR data are not decoded";
    return false;
}

bool decode_delta_row(std::span<const uint8_t>, uint32_t, uint32_t, std::vector<uint8_t>&, std::string& why) {
    why = "delta row data are not decoded";
    return false;
}

bool decode_zodu(std::span<const uint8_t>, uint32_t, uint32_t, uint32_t, std::vector<uint8_t>&,
                 std::string& why) {
    why = "ZODU data are not decoded";
    return false;
}

} // namespace kavkelpo
