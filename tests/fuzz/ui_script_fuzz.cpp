// Fuzz entry of a UI script as kavrod sheet --script reads it: the input is the file's
// bytes. Reading gives lines of known verbs in the order of the file, or refuses the
// script in words.
#include <cstdint>
#include <string>
#include <vector>

#include "ui_script_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<kavrod::sheet::ScriptLine> lines;
    std::string error;
    const bool read = kavrod::sheet::read_script_text(text, "fuzz.ui", lines, error);
    if (!read && error.empty())
        __builtin_trap(); // a refusal always says why
    int last = 0;
    for (const kavrod::sheet::ScriptLine& line : lines) {
        if (line.number <= last || line.verb.empty())
            __builtin_trap(); // lines keep the file's order and a verb each
        last = line.number;
    }
    return 0;
}
