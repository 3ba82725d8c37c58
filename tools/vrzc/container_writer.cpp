/*
 * Collects compiled resources under their (type, id) keys and turns the finished set into one
 * block of bytes: header, entry table, then the data. The set is a sorted map, so the layout pass,
 * the table and the data pass all walk it in the same order, and one list of offsets serves all
 * three. Failures go to the diagnostics as well as into the return value.
 */
#include "container_writer.h"

#include <limits>

namespace vrzc {

bool ResourceSet::add(uint32_t type, uint32_t id, std::vector<uint8_t> data, const Origin& origin,
                      Diagnostics& diag) {
    // On a taken key try_emplace leaves the first resource in place, so its origin can still be
    // named in the error.
    auto [it, inserted] = resources_.try_emplace({type, id}, Resource{std::move(data), origin});
    if (!inserted) {
        diag.error(origin, "duplicate resource " + std::to_string(type) + "/" + std::to_string(id) +
                               " (first at " + describe(it->second.origin) + ")");
        return false;
    }
    return true;
}

bool build_container(const ResourceSet& set, std::vector<uint8_t>& out, Diagnostics& diag) {
    const auto& resources = set.resources();
    // Layout first, in 64 bits, so that an oversized set is refused before anything
    // is written.
    uint64_t offset = uint64_t(kHeaderSize) + uint64_t(kEntrySize) * resources.size();
    std::vector<uint32_t> offsets;
    offsets.reserve(resources.size());
    for (const auto& [key, resource] : resources) {
        // Rounds up to the next multiple of 4: with two resources the table ends at 12 + 2 * 16 =
        // 44, and if the first has 5 bytes, the second moves from 49 to 52.
        offset = (offset + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
        if (offset > std::numeric_limits<uint32_t>::max())
            break;
        offsets.push_back(uint32_t(offset));
        offset += resource.data.size();
    }
    // The end of the last resource is checked here too, as the loop tests only the starts. Past
    // this point the casts of counts and sizes to 32 bits lose nothing.
    if (offset > std::numeric_limits<uint32_t>::max() || offsets.size() != resources.size()) {
        diag.error("the resources do not fit a container (more than 4 GiB)");
        return false;
    }

    // A refused set returns before this, leaving the caller's bytes as they were.
    out.clear();
    out.reserve(size_t(offset));
    for (char c : {'V', 'R', 'Z', '1'})
        out.push_back(uint8_t(c));
    kav_append_u32le(out, kFormatVersion);
    kav_append_u32le(out, uint32_t(resources.size()));
    size_t i = 0;
    for (const auto& [key, resource] : resources) {
        kav_append_u32le(out, key.first);
        kav_append_u32le(out, key.second);
        kav_append_u32le(out, offsets[i++]);
        kav_append_u32le(out, uint32_t(resource.data.size()));
    }
    i = 0;
    for (const auto& [key, resource] : resources) {
        out.resize(offsets[i++], 0); // zero padding up to the aligned offset
        out.insert(out.end(), resource.data.begin(), resource.data.end());
    }
    return true;
}

} // namespace vrzc
