// Fuzz entry of an image file as kavrod print reads it before a job starts: the input is
// the file's bytes, read once as a PNG and once as a JPEG file. Reading either gives a
// whole picture or refuses the file in words.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "image_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* extension : {".png", ".jpg"}) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("kav-image-input-" + std::to_string(::getpid()) + extension))
                                     .string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        kavrod::ImageInput image;
        std::string error;
        const bool read = kavrod::read_image_input(path, image, error);
        std::remove(path.c_str());
        if (!read && error.empty())
            __builtin_trap(); // a refusal always says why
        if (read && (image.width <= 0 || image.height <= 0 || image.rows.size() != image.stride() * size_t(image.height)))
            __builtin_trap(); // a picture is whole
    }
    return 0;
}
