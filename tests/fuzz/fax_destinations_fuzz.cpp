// Fuzz entry of a fax destinations file as kavrod print --fax-destinations reads it:
// the input is the file's bytes. Reading gives an address blob of exactly the size its
// count asks for, or refuses the file in words.
#include <cstdint>
#include <string>

#include "fax_destinations.h"
#include "fuzz_temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzTempFile file("fax-destinations.json", data, size);
    if (file.path().empty())
        return 0;
    std::string blob, error;
    unsigned count = 0;
    const bool read = kavrod::read_fax_destinations(file.path(), blob, count, error);
    if (!read && error.empty())
        __builtin_trap(); // a refusal always says why
    if (read && blob.size() != 1442 + 742 * size_t(count))
        __builtin_trap(); // the blob holds exactly its entries
    return 0;
}
