// The resource container that vrzc writes (docs/resource-file.md): a set of resources
// keyed by (type, id) and its byte layout.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "diagnostics.h"

namespace vrzc {

constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kEntrySize = 16;
// Every entry's data starts on a multiple of this, so that UTF-16 text inside can be
// handed out in place.
constexpr uint32_t kDataAlignment = 4;

constexpr uint32_t kTypeString = 6; // RT_STRING

// The resources of one compilation, each with the place it came from.
class ResourceSet {
public:
    // False (with a diagnostic) when (type, id) is already taken.
    bool add(uint32_t type, uint32_t id, std::vector<uint8_t> data, const Origin& origin, Diagnostics& diag);

    struct Resource {
        std::vector<uint8_t> data;
        Origin origin;
    };
    // Sorted by (type, id), the order of the container's entries.
    const std::map<std::pair<uint32_t, uint32_t>, Resource>& resources() const { return resources_; }

private:
    std::map<std::pair<uint32_t, uint32_t>, Resource> resources_;
};

// The container's bytes; false (with a diagnostic) when it would not fit the 32-bit
// offsets of the format.
bool build_container(const ResourceSet& set, std::vector<uint8_t>& out, Diagnostics& diag);

} // namespace vrzc
