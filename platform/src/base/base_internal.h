// What the files of the base area share among themselves (not exported, not used by
// other areas).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal.h"

namespace kavplat::base {

// Machine settings read without disturbing the caller's last error: the registry
// area may set it on a missing value, and a Windows call such as GetACP never does.
DWORD setting_dword_or(const char16_t* name, DWORD fallback);
std::optional<DWORD> setting_dword_opt(const char16_t* name);
std::optional<ULONGLONG> setting_qword_opt(const char16_t* name);
std::optional<std::u16string> setting_string_opt(const char16_t* name);

// Largest block any of our allocators hands out. Larger requests (usually sizes
// computed from bad input) fail with ERROR_NOT_ENOUGH_MEMORY instead of reaching
// the host allocator.
constexpr SIZE_T kMaxBlockSize = SIZE_T(1) << 32;

// Blocks handed out by one allocator, with their sizes, so that a pointer that is
// not ours is recognised without reading the memory it points to. Not locked: the
// owner guards it. Addresses are kept disguised, so that the table itself does not
// make a block the caller lost look reachable to the leak checker.
class BlockTable {
public:
    void add(void* p, SIZE_T size) {
        if (spare_.empty()) {
            blocks_[key(p)] = size;
            return;
        }
        // The entry of a removed block takes the new one, so that an entry costs no host
        // allocation of its own.
        Blocks::node_type node = std::move(spare_.back());
        spare_.pop_back();
        node.key() = key(p);
        node.mapped() = size;
        auto placed = blocks_.insert(std::move(node));
        if (!placed.inserted) {
            placed.position->second = size;
            spare_.push_back(std::move(placed.node));
        }
    }
    bool remove(const void* p) {
        SIZE_T size = 0;
        return take(p, size);
    }
    // Forgets a live block, giving its size; false when p is not one of ours.
    bool take(const void* p, SIZE_T& size) {
        auto it = blocks_.find(key(p));
        if (it == blocks_.end())
            return false;
        size = it->second;
        if (spare_.size() < kSpareEntries)
            spare_.push_back(blocks_.extract(it));
        else
            blocks_.erase(it);
        return true;
    }
    // Size of a live block; false when p is not one of ours.
    bool size_of(const void* p, SIZE_T& size) const {
        auto it = blocks_.find(key(p));
        if (it == blocks_.end())
            return false;
        size = it->second;
        return true;
    }
    bool contains(const void* p) const { return blocks_.count(key(p)) != 0; }
    size_t count() const { return blocks_.size(); }
    // Frees every block and forgets them.
    void free_all();

private:
    using Blocks = std::unordered_map<uintptr_t, SIZE_T>;
    static constexpr uintptr_t kDisguise = ~uintptr_t(0);
    static constexpr size_t kSpareEntries = 256;
    static uintptr_t key(const void* p) { return reinterpret_cast<uintptr_t>(p) ^ kDisguise; }
    static void* address(uintptr_t k) { return reinterpret_cast<void*>(k ^ kDisguise); }
    Blocks blocks_;
    std::vector<Blocks::node_type> spare_; // entries of removed blocks, for the next ones
};

// Host allocation of a block of `size` bytes (at least one byte, so that every
// block has its own address); NULL when the host has no memory.
void* host_alloc(SIZE_T size);
void* host_realloc(void* p, SIZE_T size);
void host_free(void* p);

// Whether a new block of `size` bytes may be handed out (size limit and the test's
// allocation-failure hook); sets ERROR_NOT_ENOUGH_MEMORY when not.
bool may_allocate(SIZE_T size);
// A new host block for a caller, after may_allocate; NULL with ERROR_NOT_ENOUGH_MEMORY
// when it may not be had. Not entered in any table.
void* new_block(SIZE_T size);
// Moves a block of `table` to a host block of newSize bytes (the new tail zeroed when
// asked) and leaves the table without it: the caller adds the result. On failure the
// old block stays valid and in the table, and the error is ERROR_NOT_ENOUGH_MEMORY.
void* resize_block(BlockTable& table, void* p, SIZE_T oldSize, SIZE_T newSize, bool zeroGrowth);

// Huge pages of large blocks (memory.cpp, page_mapping.cpp). A huge page is 2 MiB; its
// 4 KiB pages cost about 0.75 ms of CPU to map, so a huge page that took more than 1 ms
// from its fault to its zeroed bytes came dearer than they would have.
constexpr uintptr_t kHugePageBytes = uintptr_t(2) << 20;
constexpr double kCheapHugePageMs = 1.0;
// The calling thread's CPU time in milliseconds: what a mapping cost it, however busy
// the machine.
double thread_cpu_ms();
// Whether a huge page that took cpuMs of the thread's CPU came cheap (the test hook
// KavPlat_SetHugePageCost may stand for the measure).
bool huge_page_was_cheap(double cpuMs);
// The pages of [start, end) that are not mapped yet come as 4 KiB pages (only advice;
// start is page-aligned).
void decline_huge_pages(uintptr_t start, uintptr_t end);

} // namespace kavplat::base
