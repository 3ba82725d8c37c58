/*
 * Reads one registry value in two queries, the first for its size and the second for its data.
 */
#include "support/registry_values.h"

namespace kavtest {

std::optional<std::vector<BYTE>> registryValue(HKEY root, const std::u16string& path, const char16_t* name,
                                               DWORD* type) {
    HKEY key = nullptr;
    if (RegOpenKeyW(root, path.c_str(), &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD t = 0, size = 0;
    std::optional<std::vector<BYTE>> result;
    if (RegQueryValueExW(key, name, nullptr, &t, nullptr, &size) == ERROR_SUCCESS) {
        std::vector<BYTE> b(size);
        if (RegQueryValueExW(key, name, nullptr, &t, b.data(), &size) == ERROR_SUCCESS)
            result = b;
    }
    // When the key opens but the value is missing, the type is reported as 0; when the key does
    // not open, *type is left untouched.
    if (type != nullptr)
        *type = t;
    RegCloseKey(key);
    return result;
}

} // namespace kavtest
