// Fuzz entry of a drawing script as kavrod print reads it before a job starts: the input
// is the file's bytes. Reading either takes the script's pages or refuses it in words.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drawing_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("kav-drawing-script-" + std::to_string(::getpid()) + ".json"))
            .string();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    std::vector<kavrod::ScriptPage> pages;
    std::string error;
    if (!kavrod::read_drawing_script(path, pages, error) && error.empty())
        __builtin_trap(); // a refusal always says why
    std::remove(path.c_str());
    return 0;
}
