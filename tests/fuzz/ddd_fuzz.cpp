// Fuzz entry of the device description reader: the input is taken as a model file and,
// with the model as parent, as its base file, and everything is read through the reader.
#include <cstdint>
#include <cstdlib>

#include "fuzz/ddd_read_all.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Only the machine settings (the ANSI code page) matter here.
    static const bool root = kav_fuzz::machineRoot();
    if (!root)
        std::abort();
    DFileContext model{};
    DFileContext base{};
    if (!ddd_fuzz::openBytes(data, size, &model, nullptr))
        return 0;
    if (ddd_fuzz::openBytes(data, size, &base, &model)) {
        ddd_fuzz::Reader reader{&model, &base};
        reader.maxEntries = 64;
        reader.readAll();
    }
    DFILE_CloseFileX(&base);
    DFILE_CloseFileX(&model);
    return 0;
}
