/*
 * Maps a source file to the function that compiles it, through one constant table searched by
 * extension. The small adapters give the compile functions a common signature and pick the part of
 * the Compilation each one fills. String tables go into the shared strings, the other kinds
 * straight into the resources. finish_compilation therefore has to run once after the last file.
 */
#include "source_kinds.h"

#include <iterator>

#include "dialog_template.h"
#include "glyph_set.h"
#include "picture.h"

namespace vrzc {
namespace {

bool compile_string_table(const std::string& file, std::string_view bytes, Compilation& into,
                          Diagnostics& diag) {
    return parse_string_table(file, bytes, into.strings, diag);
}

bool compile_glyph_set_file(const std::string& file, std::string_view bytes, Compilation& into,
                            Diagnostics& diag) {
    return compile_glyph_set(file, bytes, into.resources, diag);
}

bool compile_dialog_file(const std::string& file, std::string_view bytes, Compilation& into,
                         Diagnostics& diag) {
    return compile_dialog(file, bytes, into.resources, diag);
}

bool compile_picture_file(const std::string& file, std::string_view bytes, Compilation& into,
                          Diagnostics& diag) {
    return compile_picture(file, bytes, into.resources, diag);
}

bool compile_icon_file(const std::string& file, std::string_view bytes, Compilation& into,
                       Diagnostics& diag) {
    return compile_icon(file, bytes, into.resources, diag);
}

// The first kind whose extension ends the name is taken: ".icon.png" before ".png".
constexpr SourceKind kSourceKinds[] = {
    {".txt", "string table", compile_string_table},   {".gset", "glyph set", compile_glyph_set_file},
    {".dlg", "dialog template", compile_dialog_file}, {".icon.png", "icon", compile_icon_file},
    {".png", "picture", compile_picture_file},
};

// Only s is lowered, and only its ASCII letters, so extensions in the table must be written in
// lower case: "7.ICON.PNG" matches ".icon.png".
bool ends_with_nocase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size())
        return false;
    s = s.substr(s.size() - suffix.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char a = s[i] >= 'A' && s[i] <= 'Z' ? char(s[i] - 'A' + 'a') : s[i];
        if (a != suffix[i])
            return false;
    }
    return true;
}

} // namespace

// The result points into the constant table, so it stays valid for the whole run and the caller
// must not free it.
const SourceKind* source_kind_for(std::string_view path) {
    for (const SourceKind& kind : kSourceKinds)
        if (ends_with_nocase(path, kind.extension))
            return &kind;
    return nullptr;
}

std::string known_extensions() {
    std::string out;
    for (size_t i = 0; i < std::size(kSourceKinds); ++i) {
        if (i)
            out += ", ";
        out += std::string(kSourceKinds[i].extension) + " (" + kSourceKinds[i].what + ")";
    }
    return out;
}

// Strings of one block may come from different files, so no block can be built until all files are
// parsed.
bool finish_compilation(Compilation& c, Diagnostics& diag) {
    return add_string_blocks(c.strings, c.resources, diag);
}

} // namespace vrzc
