// Drawing scripts (docs/drawing-script.md): the pages an application draws, as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "winapi/base.h"

namespace kavrod {

// One page of a script and what is drawn on it.
struct ScriptPage {
    std::string where;   // "page 2 of 'report.json'", for messages
    nlohmann::json draw; // its drawing operations, checked when the script was read
};

// Reads the script at path and appends its pages; false with a message that names the
// file, the page and what is wrong. Nothing is drawn before every input is read whole.
bool read_drawing_script(const std::string& path, std::vector<ScriptPage>& pages, std::string& error);

// The same for the bytes of a script already read; file names it in messages ("'a.json'",
// "standard input").
bool parse_drawing_script(std::string_view text, const std::string& file, std::vector<ScriptPage>& pages,
                          std::string& error);

// TRUE for bytes that are a JSON object with a "pages" member, or that begin as one
// ('{"pages"'): a drawing script, whatever its name (parse_drawing_script then checks
// it whole).
bool is_drawing_script(std::string_view bytes);

// Draws the operations of a page on a device context between its StartPage and EndPage;
// false with a message.
bool draw_page(HDC dc, const ScriptPage& page, std::string& error);

} // namespace kavrod
