// Error reporting of vrzc: "FILE:LINE: error: TEXT" on stderr.
#pragma once

#include <string>

namespace vrzc {

// Where something came from: a file and a line (0 when the whole file is meant).
struct Origin {
    std::string file;
    unsigned line = 0;
};

class Diagnostics {
public:
    void error(const Origin& where, const std::string& text);
    void error(const std::string& text);
    bool failed() const { return errors_ != 0; }

private:
    unsigned errors_ = 0;
};

std::string describe(const Origin& where);

} // namespace vrzc
