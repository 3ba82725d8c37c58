// Fuzz entry of an image file as kavrod print reads it before a job starts: the input is
// the file's bytes, read once as a PNG and once as a JPEG file, and decoded as a PNG
// straight from the file as kavrod print does. Each gives a whole picture or refuses the
// file in words (the file decode declines instead, leaving the file to the whole read).
#include <cstdint>
#include <string>

#include "fuzz_temp_file.h"
#include "image_input.h"

namespace {

bool l_whole(const kavrod::ImageInput& image) {
    return image.width > 0 && image.height > 0 && image.rows.size() == image.stride() * size_t(image.height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        const FuzzTempFile file("image-input-file.png", data, size);
        if (file.path().empty())
            return 0;
        kavrod::ImageInput image;
        if (kavrod::decode_png_file(file.path(), "the file", image) && !l_whole(image))
            __builtin_trap(); // a picture is whole
    }
    for (const char* extension : {".png", ".jpg"}) {
        const FuzzTempFile file(std::string("image-input") + extension, data, size);
        if (file.path().empty())
            return 0;
        kavrod::ImageInput image;
        std::string error;
        const bool read = kavrod::read_image_input(file.path(), image, error);
        if (!read && error.empty())
            __builtin_trap(); // a refusal always says why
        if (read && !l_whole(image))
            __builtin_trap(); // a picture is whole
    }
    return 0;
}
