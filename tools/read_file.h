// Reading a whole input file, shared by the command-line tools (each stays its own
// executable; this header has no source of its own).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tools {

// The bytes of the file; false when it cannot be opened or read.
inline bool read_file(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        return false;
    bytes = s.str();
    return true;
}

} // namespace tools
