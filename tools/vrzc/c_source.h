// The container as a C++ source that a module compiles in as its own resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vrzc {

// Defines KavModuleResources (the bytes, 8-byte aligned) and KavModuleResourcesSize,
// exported with protected visibility (the names of KAVPLAT_MODULE_RESOURCES and
// KAVPLAT_MODULE_RESOURCES_SIZE in winapi/modules.h).
std::string c_source(const std::vector<uint8_t>& container, const std::vector<std::string>& inputs);

} // namespace vrzc
