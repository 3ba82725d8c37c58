// Owners that free what a call handed out when they go out of scope: blocks of
// qdlib_MemAlloc, registry keys, handles and settings records. An owner is used like
// std::unique_ptr (get, reset, release) and also lends its slot to the out argument of
// the call that makes the thing (out()), which is how the Windows calls hand things out.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "qdlib/qdlib_memory.h"
#include "settings/default_settings.h"
#include "winapi/windows.h"

// Owns one value of T (a pointer or handle; T{} is "none") and gives it to Free.
template <class T, auto Free> class qdlib_Owned {
public:
    qdlib_Owned() = default;
    qdlib_Owned(std::nullptr_t) {}
    explicit qdlib_Owned(T value) : value_(value) {}
    qdlib_Owned(qdlib_Owned&& other) noexcept : value_(other.release()) {}
    qdlib_Owned& operator=(qdlib_Owned&& other) noexcept {
        reset(other.release());
        return *this;
    }
    qdlib_Owned(const qdlib_Owned&) = delete;
    qdlib_Owned& operator=(const qdlib_Owned&) = delete;
    ~qdlib_Owned() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != T{}; }
    friend bool operator==(const qdlib_Owned& owner, std::nullptr_t) { return owner.value_ == T{}; }
    // Element i of an owned block.
    auto& operator[](size_t i) const requires std::is_pointer_v<T> { return value_[i]; }
    // The slot for a call's out argument; what the owner held is freed first.
    T* out() {
        reset();
        return &value_;
    }
    T release() { return std::exchange(value_, T{}); }
    void reset(T value = T{}) {
        if (value_ != T{})
            Free(value_);
        value_ = value;
    }

private:
    T value_{};
};

// A block of qdlib_MemAlloc: a string, a record, a buffer.
template <class T> using qdlib_Block = qdlib_Owned<T*, qdlib_MemFree>;
// A registry key (RegCloseKey).
using qdlib_Key = qdlib_Owned<HKEY, RegCloseKey>;
// A handle that CloseHandle closes and whose "none" is NULL (a token, an event); not a
// file handle, whose "none" is INVALID_HANDLE_VALUE.
using qdlib_Handle = qdlib_Owned<HANDLE, CloseHandle>;
// A settings record of dmCreateTVKDEVMODE.
using qdlib_SettingsRecord = qdlib_Owned<TVKDEVMODE*, dmDeleteTVKDEVMODE>;
