/*
 * Prints errors to stderr and counts them, so that failed() can answer after many have been
 * reported.
 */
#include "diagnostics.h"

#include <cstdio>

namespace vrzc {

std::string describe(const Origin& where) {
    if (where.line == 0)
        return where.file;
    return where.file + ":" + std::to_string(where.line);
}

void Diagnostics::error(const Origin& where, const std::string& text) {
    ++errors_;
    std::fprintf(stderr, "%s: error: %s\n", describe(where).c_str(), text.c_str());
}

void Diagnostics::error(const std::string& text) {
    ++errors_;
    std::fprintf(stderr, "vrzc: error: %s\n", text.c_str());
}

} // namespace vrzc
