// The UI script of kavrod sheet (docs/ui-script.md) read into its lines.
#pragma once

#include <string>
#include <vector>

namespace kavrod::sheet {

// One line of a script: its number in the file, its verb and its words (quotes taken off).
struct ScriptLine {
    int number = 0;
    std::string verb;
    std::vector<std::string> words;
};

// The button of an answer word (ok, cancel, yes, no); 0 for another word.
int button_of_word(const std::string& word);

// Reads a script; false with "FILE:LINE: what is wrong" (or why the file cannot be read).
bool read_script(const std::string& path, std::vector<ScriptLine>& lines, std::string& error);
// The same over the script's text; path names it in the messages.
bool read_script_text(const std::string& script, const std::string& path, std::vector<ScriptLine>& lines,
                      std::string& error);

} // namespace kavrod::sheet
