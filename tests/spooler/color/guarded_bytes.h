// Bytes that end at the end of a readable page, with an unreadable page after them, so
// that a read past their end faults in the test.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "winapi/windows.h"

namespace colortest {

class GuardedBytes {
public:
    explicit GuardedBytes(const std::vector<BYTE>& bytes) {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        EXPECT_LE(bytes.size(), page_);
        void* base = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(base, MAP_FAILED);
        base_ = static_cast<BYTE*>(base);
        EXPECT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
        data_ = base_ + page_ - bytes.size();
        if (!bytes.empty())
            std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~GuardedBytes() { munmap(base_, 2 * page_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    LPCBYTE data() const { return data_; }

private:
    size_t page_ = 0;
    BYTE* base_ = nullptr;
    BYTE* data_ = nullptr;
};

} // namespace colortest
