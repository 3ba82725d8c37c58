// Fuzz entry of the system font list file: the input is the file kavrttvk.tmp in the
// system directory, read by the graphics library (kernel variant) beside the printer's
// data file and walked as its font code walks the names.
#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"

namespace {

constexpr char16_t kListFile[] = u"C:\\Windows\\System32\\kavrttvk.tmp";
constexpr char16_t kDataFile[] = KAVPLAT_DRIVER_DIRECTORY u"KAVC3520.DDD";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool root = kav_fuzz::machineRoot();
    if (!root)
        std::abort();
    static const std::string host = kav_fuzz::hostPath(kListFile);
    kav_fuzz::writeHostFile(host, std::span<const uint8_t>(data, size));
    stored_fuzz::readSystemFontList(kDataFile);
    return 0;
}
