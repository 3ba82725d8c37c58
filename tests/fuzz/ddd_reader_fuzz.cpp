// Fuzz entry of the device description reader: the input is taken as a model file and,
// with the model as parent, as its base file, and everything is read through the reader.
// Built as a libFuzzer target with clang (KAV_FUZZ) and, with the normal compiler, into
// the replay test that runs it over the corpus in tests/fuzz/corpus/ddd/.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "ddd_read_all.h"
#include "winapi/windows.h"

namespace {

// A machine root of its own, so that the machine settings (the ANSI code page) have
// their defaults whatever the environment says. Removed at exit.
struct FuzzMachine {
    std::string root;
    FuzzMachine() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavrod-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        root = pattern;
        KavPlat_CreateMachineRoot(root.c_str());
        KavPlat_SetMachineRoot(root.c_str());
    }
    ~FuzzMachine() {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzMachine machine;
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
