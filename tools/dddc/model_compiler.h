// Compiles a whole model source into the bytes of the model file and its base file:
// headers, printer information, category tables, data-offset tables and records.
#pragma once

#include <string>

#include "bytes.h"
#include "source.h"

namespace dddc {

struct CompiledPair {
    Bytes model;
    bool hasBase = false;
    std::string baseName; // as the model header names it (UTF-8 source text)
    Bytes base;
};

// Throws SourceError for a fault in the source.
CompiledPair compile_model(const Json& source);

} // namespace dddc
