// The colour transforms as the colour stage calls them in the test build: hooks on the
// seams of the per-pixel cil_* conversions note each call (its name and the parameters
// it was given) and then pass it on unchanged.
#pragma once

#include <string>
#include <vector>

namespace colortest {

struct CilCall {
    std::string name;  // "FlatGray", "sGray", "SGrayToDGray", "CST", "sBGR", "ToBlack"
    const void* param; // the transform or adjustment given, NULL for the plain ones
};

void clearCilCalls();
std::vector<CilCall> cilCalls();

} // namespace colortest
