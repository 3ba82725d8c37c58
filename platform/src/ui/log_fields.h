// A field of a line of the machine's dialog, box and chooser logs: UTF-8 with CR, LF and
// TAB spelled out, so that one call is one line of TAB-separated fields; a NUL (between
// the strings of a chooser's filter) is written as "|".
#pragma once

#include <string>
#include <string_view>

#include "internal.h"

namespace kavui {

inline std::string log_field(std::u16string_view text) {
    std::string out;
    for (char c : kavplat::to_utf8(text)) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\0')
            out += '|';
        else
            out += c;
    }
    return out;
}

} // namespace kavui
