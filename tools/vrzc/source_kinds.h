// The kinds of resource source vrzc reads, chosen by file extension. A new kind of
// resource (dialog templates, bitmaps, ...) is one more row in the table of
// source_kinds.cpp and its compile function.
#pragma once

#include <string>
#include <string_view>

#include "container_writer.h"
#include "diagnostics.h"
#include "string_table.h"

namespace vrzc {

// What the sources of one run add up to. Kinds that are gathered over several files
// (strings share blocks) keep their own part here until finish_compilation.
struct Compilation {
    ResourceSet resources;
    StringTable strings;
};

struct SourceKind {
    const char* extension; // with the dot, compared without case
    const char* what;
    // Compiles one file's bytes into the compilation; false when it reported errors.
    bool (*compile)(const std::string& file, std::string_view bytes, Compilation& into, Diagnostics& diag);
};

// The kind of a source file by its extension; NULL when vrzc does not know it.
const SourceKind* source_kind_for(std::string_view path);
// A list of the known extensions, for messages.
std::string known_extensions();

// Turns what was gathered over all files into resources (string blocks).
bool finish_compilation(Compilation& c, Diagnostics& diag);

} // namespace vrzc
