// Reading machine settings for the base area's answers (locale, user, version,
// code page, clock) without touching the caller's last error.
#include "base/base_internal.h"

namespace kavplat::base {

namespace {
// Keeps the caller's last error across a registry read.
class LastErrorKeeper {
public:
    LastErrorKeeper() : saved_(GetLastError()) {}
    ~LastErrorKeeper() { SetLastError(saved_); }
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

private:
    DWORD saved_;
};
} // namespace

DWORD setting_dword_or(const char16_t* name, DWORD fallback) {
    LastErrorKeeper keep;
    DWORD value = 0;
    return setting_dword(name, value) ? value : fallback;
}

std::optional<DWORD> setting_dword_opt(const char16_t* name) {
    LastErrorKeeper keep;
    DWORD value = 0;
    if (!setting_dword(name, value))
        return std::nullopt;
    return value;
}

std::optional<ULONGLONG> setting_qword_opt(const char16_t* name) {
    LastErrorKeeper keep;
    ULONGLONG value = 0;
    if (!setting_qword(name, value))
        return std::nullopt;
    return value;
}

std::optional<std::u16string> setting_string_opt(const char16_t* name) {
    LastErrorKeeper keep;
    std::u16string value;
    if (!setting_string(name, value))
        return std::nullopt;
    return value;
}

} // namespace kavplat::base
