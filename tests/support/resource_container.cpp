/*
 * Writes a resource container in two passes: the first works out where each data block will lie,
 * the second writes the entries with those offsets and then the data itself.
 */
#include "support/resource_container.h"

namespace kavtest {

void putU16le(std::string& out, uint16_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void putU32le(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

std::string resourceContainer(const std::vector<Resource>& resources) {
    std::string out = "VRZ1";
    putU32le(out, 1);
    putU32le(out, uint32_t(resources.size()));
    // The header takes 12 bytes and each entry 16.
    size_t offset = 12 + 16 * resources.size();
    std::vector<size_t> offsets;
    for (const Resource& r : resources) {
        // Rounds up to a multiple of 4: 45 becomes 48, 48 stays.
        offset = (offset + 3) / 4 * 4;
        offsets.push_back(offset);
        offset += r.data.size();
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        putU32le(out, resources[i].type);
        putU32le(out, resources[i].id);
        putU32le(out, uint32_t(offsets[i]));
        putU32le(out, uint32_t(resources[i].data.size()));
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        // Zero-fills the gap before the block.
        out.resize(offsets[i], '\0');
        out += resources[i].data;
    }
    return out;
}

} // namespace kavtest
