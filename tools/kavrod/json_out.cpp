// JSON output of the subcommands that print JSON.
#include <cstdio>
#include <string>

#include "kavrod.h"

namespace kavrod {

void json_string(std::string& out, std::u16string_view text) {
    const std::string bytes = utf8(text);
    out += '"';
    for (unsigned char c : bytes) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

std::string in_quotes(std::u16string_view text) {
    std::string out;
    json_string(out, text);
    return out;
}

} // namespace kavrod
