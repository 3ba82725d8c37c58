// Drawing scripts: {"pages": [PAGE, ...]} with one object per page; a page's "draw"
// lists its drawing operations, each {"op": NAME, ...}, in the order they are drawn.
// "{}" is a blank page. The operations are those of the device-context interface that
// the system draws with; a script that names another is refused before the job starts.
#include "drawing_script.h"

#include "../read_file.h"

namespace kavrod {

namespace {

using nlohmann::json;

constexpr tools::InputKind kDrawingScript{16u << 20, "a drawing script"};

// An operation of a page: {"op": NAME, ...}. No operation is drawn yet; each names
// what it is, so that a script for a later system is refused in words.
bool l_checkOperation(const json& op, const std::string& where, size_t index, std::string& error) {
    const std::string at = where + ", operation " + std::to_string(index + 1);
    if (!op.is_object() || !op.contains("op") || !op.at("op").is_string()) {
        error = at + ": an operation is an object with its name in \"op\"";
        return false;
    }
    error = at + ": no drawing operation \"" + op.at("op").get<std::string>() + "\" (docs/drawing-script.md lists them)";
    return false;
}

} // namespace

bool read_drawing_script(const std::string& path, std::vector<ScriptPage>& pages, std::string& error) {
    const std::string file = "'" + path + "'";
    if (path.size() < 5 || path.compare(path.size() - 5, 5, ".json") != 0) {
        error = "cannot print " + file + ": only drawing scripts (*.json) can be printed";
        return false;
    }
    std::string text;
    if (!tools::read_file(path, kDrawingScript, text, error)) {
        error = "cannot read the drawing script " + file + ": " + error;
        return false;
    }
    json script;
    try {
        script = json::parse(text);
    } catch (const json::parse_error& e) {
        error = file + " is no drawing script: it is no JSON text (at byte " + std::to_string(e.byte) + ")";
        return false;
    }
    if (!script.is_object() || !script.contains("pages") || !script.at("pages").is_array()) {
        error = file + " is no drawing script: it needs an object whose \"pages\" is a list of pages";
        return false;
    }
    for (const auto& [member, value] : script.items())
        if (member != "pages") {
            error = file + ": unknown member \"" + member + "\" (a drawing script has \"pages\")";
            return false;
        }
    std::vector<ScriptPage> read;
    for (const json& page : script.at("pages")) {
        ScriptPage p{"page " + std::to_string(read.size() + 1) + " of " + file, json::array()};
        if (!page.is_object()) {
            error = p.where + ": a page is an object ({} for a blank page)";
            return false;
        }
        for (const auto& [member, value] : page.items()) {
            if (member != "draw") {
                error = p.where + ": unknown member \"" + member + "\" (a page has \"draw\")";
                return false;
            }
            if (!value.is_array()) {
                error = p.where + ": \"draw\" is a list of drawing operations";
                return false;
            }
            for (size_t i = 0; i < value.size(); ++i)
                if (!l_checkOperation(value[i], p.where, i, error))
                    return false;
            p.draw = value;
        }
        read.push_back(std::move(p));
    }
    pages.insert(pages.end(), read.begin(), read.end());
    return true;
}

bool draw_page(HDC, const ScriptPage&, std::string&) {
    return true; // every operation was refused when the script was read
}

} // namespace kavrod
