/*
 * Turns the raw bytes of a resource container into a sorted index and answers lookups from it.
 * Opening checks the whole entry table into a local list and publishes it only at the end, so a
 * failed open leaves no entries. Both lookups are binary searches that rely on the strict order
 * checked there. Entries point into the caller's bytes, and reopening invalidates entry pointers
 * handed out before.
 */
#include "modules/vrz_container.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "byte_order.h"

namespace kavplat::modules {
namespace {

bool entry_less(const VrzEntry& a, uint32_t type, uint32_t id) {
    return a.type < type || (a.type == type && a.id < id);
}

} // namespace

bool VrzContainer::open(const uint8_t* data, size_t size) {
    open_ = false;
    entries_.clear();
    if (!data || size < kVrzHeaderSize || std::memcmp(data, "VRZ1", 4) != 0)
        return false;
    // Offsets are checked for alignment relative to the start, so only an aligned start makes each
    // data pointer aligned in memory.
    if (reinterpret_cast<uintptr_t>(data) % kVrzDataAlignment != 0)
        return false;
    const std::span<const uint8_t> bytes(data, size);
    uint32_t version = 0;
    uint32_t entryCount = 0;
    if (!kav_get_u32le(bytes, 4, &version) || version != kVrzVersion || !kav_get_u32le(bytes, 8, &entryCount))
        return false;
    uint64_t count = entryCount;
    // In 64 bits a count of up to 2^32-1 entries cannot overflow the product.
    uint64_t tableEnd = kVrzHeaderSize + count * kVrzEntrySize;
    // Keeps the reserve and the reads below within the real size: 2 entries need 12 + 2 * 16 = 44
    // bytes.
    if (tableEnd > size)
        return false;

    std::vector<VrzEntry> entries;
    entries.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = size_t(kVrzHeaderSize + i * kVrzEntrySize);
        uint32_t type = 0, id = 0, entryOffset = 0, entryLength = 0;
        kav_get_u32le(bytes, at, &type);
        kav_get_u32le(bytes, at + 4, &id);
        kav_get_u32le(bytes, at + 8, &entryOffset);
        kav_get_u32le(bytes, at + 12, &entryLength);
        const uint64_t offset = entryOffset;
        const uint64_t length = entryLength;
        // The sum is taken in 64 bits, so two large 32-bit fields cannot wrap past the check.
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
    // Compared as integers, since e may point anywhere; the remainder rejects an address inside an
    // entry.
    return p >= first && p < first + entries_.size() * sizeof(VrzEntry) &&
           (p - first) % sizeof(VrzEntry) == 0;
}

// Strings have no index table, so each earlier one is skipped by its length. With lengths 2, 0 and
// 1, index 2 reads its length at byte 8 and its characters start at byte 10.
bool vrz_block_string(const VrzEntry& block, uint32_t index, VrzString& out) {
    const std::span<const uint8_t> bytes(block.data, block.size);
    size_t pos = 0;
    for (uint32_t k = 0;; ++k) {
        uint16_t length = 0;
        if (!kav_get_u16le(bytes, pos, &length))
            return false;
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
