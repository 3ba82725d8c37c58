// Fuzz entry of a fax destinations file as kavrod print --fax-destinations reads it:
// the input is the file's bytes. Reading gives an address blob of exactly the size its
// count asks for, or refuses the file in words.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fax_destinations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kav-fax-destinations-" + std::to_string(::getpid()) + ".json"))
            .string();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    std::string blob, error;
    unsigned count = 0;
    const bool read = kavrod::read_fax_destinations(path, blob, count, error);
    std::remove(path.c_str());
    if (!read && error.empty())
        __builtin_trap(); // a refusal always says why
    if (read && blob.size() != 1442 + 742 * size_t(count))
        __builtin_trap(); // the blob holds exactly its entries
    return 0;
}
