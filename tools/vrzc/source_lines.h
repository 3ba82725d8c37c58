// The lines of a text source of vrzc: UTF-8 with an optional byte-order mark, LF or
// CR LF line ends; blank lines and lines starting with '#' are no content.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "diagnostics.h"

namespace vrzc {

inline bool is_blank_line(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

// Calls use(where, line) for every content line of the file, without its line end.
inline void for_each_source_line(const std::string& file, std::string_view bytes,
                                 const std::function<void(const Origin&, std::string_view)>& use) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    unsigned lineNo = 0;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (is_blank_line(line) || line.front() == '#')
            continue;
        use(Origin{file, lineNo}, line);
    }
}

} // namespace vrzc
