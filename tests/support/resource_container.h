// A writer of resource containers (the layout of kavrodhr.vrz) of the tests' own, so
// that tests can make good and damaged files without the resource compiler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavtest {

void putU16le(std::string& out, uint16_t v);
void putU32le(std::string& out, uint32_t v);

struct Resource {
    uint32_t type;
    uint32_t id;
    std::string data;
};

// "VRZ1", version 1 and the entry count, then a (type, id, offset, size) entry for
// each resource in the order given (the caller sorts them), then their data, each
// starting on a multiple of 4.
std::string resourceContainer(const std::vector<Resource>& resources);

} // namespace kavtest
