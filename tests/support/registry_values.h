// Reading registry values as the tests check them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "winapi/windows.h"

namespace kavtest {

// The data of value `name` of key root\path (its type in *type when given), or nullopt
// when the key does not open or the value cannot be read.
std::optional<std::vector<BYTE>> registryValue(HKEY root, const std::u16string& path, const char16_t* name,
                                               DWORD* type = nullptr);

} // namespace kavtest
