// Bounds-checked reader of the resource container (docs/resource-file.md): the bytes of
// a resource file, or the own resources a shared object of ours carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavplat::modules {

constexpr uint32_t kVrzVersion = 1;
constexpr size_t kVrzHeaderSize = 12;
constexpr size_t kVrzEntrySize = 16;
constexpr size_t kVrzDataAlignment = 4;
constexpr uint32_t kStringsPerBlock = 16;

// One resource of a checked container. The data lies inside the container's bytes.
struct VrzEntry {
    uint32_t type;
    uint32_t id;
    const uint8_t* data;
    uint32_t size;
};

// The checked index of a container. It does not own the bytes: they must outlive it.
class VrzContainer {
public:
    // Checks the header and every entry (offsets and sizes inside the bytes, data
    // aligned and behind the entry table, entries strictly sorted by (type, id)).
    // false when anything is wrong; the container then stays empty. The bytes must
    // start on a kVrzDataAlignment boundary.
    bool open(const uint8_t* data, size_t size);

    bool is_open() const { return open_; }
    const std::vector<VrzEntry>& entries() const { return entries_; }
    // NULL when (type, id) is missing.
    const VrzEntry* find(uint32_t type, uint32_t id) const;
    bool has_type(uint32_t type) const;
    // True when e is one of this container's entries (a resource handle given back).
    bool owns(const VrzEntry* e) const;

private:
    bool open_ = false;
    std::vector<VrzEntry> entries_;
};

// A string of an RT_STRING block: the index-th of its counted strings. chars points at
// the UTF-16LE units inside the block (2-byte aligned when the block is).
struct VrzString {
    const uint8_t* chars;
    uint16_t length;
};
// false when the block ends before the string does.
bool vrz_block_string(const VrzEntry& block, uint32_t index, VrzString& out);

} // namespace kavplat::modules
