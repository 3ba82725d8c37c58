#include "modules/vrz_container.h"

#include <algorithm>
#include <cstring>

namespace kavplat::modules {
namespace {

uint32_t get_u32le(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t get_u16le(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

bool entry_less(const VrzEntry& a, uint32_t type, uint32_t id) {
    return a.type < type || (a.type == type && a.id < id);
}

} // namespace

bool VrzContainer::open(const uint8_t* data, size_t size) {
    open_ = false;
    entries_.clear();
    if (!data || size < kVrzHeaderSize || std::memcmp(data, "VRZ1", 4) != 0)
        return false;
    if (reinterpret_cast<uintptr_t>(data) % kVrzDataAlignment != 0)
        return false;
    if (get_u32le(data + 4) != kVrzVersion)
        return false;
    uint64_t count = get_u32le(data + 8);
    // In 64 bits a count of up to 2^32-1 entries cannot overflow the product.
    uint64_t tableEnd = kVrzHeaderSize + count * kVrzEntrySize;
    if (tableEnd > size)
        return false;

    std::vector<VrzEntry> entries;
    entries.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = data + kVrzHeaderSize + i * kVrzEntrySize;
        uint32_t type = get_u32le(p);
        uint32_t id = get_u32le(p + 4);
        uint64_t offset = get_u32le(p + 8);
        uint64_t length = get_u32le(p + 12);
        if (offset < tableEnd || offset % kVrzDataAlignment != 0 || offset + length > size)
            return false;
        if (!entries.empty() && !entry_less(entries.back(), type, id))
            return false; // out of order, or the same (type, id) twice
        entries.push_back(VrzEntry{type, id, data + offset, uint32_t(length)});
    }
    entries_ = std::move(entries);
    open_ = true;
    return true;
}

const VrzEntry* VrzContainer::find(uint32_t type, uint32_t id) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), std::pair{type, id},
                               [](const VrzEntry& e, const std::pair<uint32_t, uint32_t>& key) {
                                   return entry_less(e, key.first, key.second);
                               });
    if (it == entries_.end() || it->type != type || it->id != id)
        return nullptr;
    return &*it;
}

bool VrzContainer::has_type(uint32_t type) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), type,
                               [](const VrzEntry& e, uint32_t t) { return e.type < t; });
    return it != entries_.end() && it->type == type;
}

bool VrzContainer::owns(const VrzEntry* e) const {
    if (entries_.empty() || !e)
        return false;
    uintptr_t first = reinterpret_cast<uintptr_t>(entries_.data());
    uintptr_t p = reinterpret_cast<uintptr_t>(e);
    return p >= first && p < first + entries_.size() * sizeof(VrzEntry) &&
           (p - first) % sizeof(VrzEntry) == 0;
}

bool vrz_block_string(const VrzEntry& block, uint32_t index, VrzString& out) {
    size_t pos = 0;
    for (uint32_t k = 0;; ++k) {
        if (block.size - pos < 2)
            return false;
        uint16_t length = get_u16le(block.data + pos);
        pos += 2;
        if ((block.size - pos) / 2 < length)
            return false;
        if (k == index) {
            out = VrzString{block.data + pos, length};
            return true;
        }
        pos += size_t(length) * 2;
    }
}

} // namespace kavplat::modules
