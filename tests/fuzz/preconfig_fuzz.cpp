// Fuzz entry of the preconfiguration file: the input is the file the printer's
// description names (KAVBASE.cfg in the driver directory), parsed as the description
// handle opens it and read through the preconfiguration's queries; also parsed for the
// "default" section and a model name of its own.
#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    static LPWSTR path = PreConfig_GetPreConfigFileName(m.description);
    if (path == nullptr)
        std::abort();
    static const std::string host = kav_fuzz::hostPath(path);
    kav_fuzz::writeHostFile(host, std::span<const uint8_t>(data, size));
    Finfo* handle = cddd_Open(m.printer);
    if (handle == nullptr)
        std::abort();
    stored_fuzz::readPreConfig(handle->preConfig, handle, kav_fuzz::kPrinter, path);
    cddd_Close(handle);
    for (LPCWSTR model : {u"default", u"AB-12 C/X"}) {
        PreConfigFile* preConfig = PreConfig_OpenFileEx(model, path);
        stored_fuzz::readPreConfig(preConfig, m.description, model, nullptr);
        PreConfig_CloseFileEx(preConfig);
    }
    return 0;
}
