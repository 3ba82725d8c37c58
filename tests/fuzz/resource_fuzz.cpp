// Fuzz entry of the resource container: the input is installed as the resource file
// kavrodhr.vrz and as the resource library kavrdres.dll that the model's strings refer
// to, both in the driver directory, and read through the platform loader, the library's
// resource service and its readers of resource strings, and the description's strings.
#include "fuzz/ddd_read_all.h"
#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"
#include "support/own_module.h"

namespace {

constexpr char16_t kResourceFile[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhr.vrz";
constexpr char16_t kResourceLibrary[] = KAVPLAT_DRIVER_DIRECTORY u"kavrdres.dll";
constexpr char16_t kOwnPath[] = KAVPLAT_DRIVER_DIRECTORY u"kavrodhu.dll";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    const std::span<const uint8_t> bytes(data, size);
    kav_fuzz::writeHostFile(kav_fuzz::hostPath(kResourceFile), bytes);
    kav_fuzz::writeHostFile(kav_fuzz::hostPath(kResourceLibrary), bytes);
    // A fresh start of the service, as a newly loaded library has: the file is loaded
    // on first use.
    resource_ResetStateForTest();
    resource_startToUse(kavtest::ownModule(), kOwnPath);
    stored_fuzz::readResourceFile(kResourceFile, stored_fuzz::containerEntries(data, size));

    Finfo* handle = cddd_Open(m.printer);
    if (handle != nullptr) {
        ddd_fuzz::Reader reader{handle->mainContext, handle->baseContext};
        reader.maxEntries = 4;
        reader.readAll();
        cddd_Close(handle);
    }
    resource_finishToUse();
    return 0;
}
