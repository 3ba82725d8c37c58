// Fuzz entry of the document-property file: the input is the file, read through the
// non-device data loader. A file that loads is saved back from what was read and must
// load again to the same parts.
#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"

namespace {

constexpr char16_t kFile[] = u"C:\\Windows\\Temp\\document.kdp";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    static const std::string host = kav_fuzz::hostPath(kFile);
    kav_fuzz::writeHostFile(host, std::span<const uint8_t>(data, size));
    const stored_fuzz::NonDeviceData read = stored_fuzz::readNonDeviceData(m.printer, kFile);
    // The writer takes hidden-mark data of up to 65535 bytes (its 16-bit copies elsewhere);
    // what the reader takes beyond that has no way back.
    if (!read.loaded || read.hiddenMark.size() > 65535)
        return 0;
    const bool saved = nonDev_SaveNonDevDat(
        m.printer, nullptr, kFile, nullptr, read.faxBlob.empty() ? nullptr : read.faxBlob.data(),
        WORD(read.faxBlob.size()), read.data.data(),
        read.hiddenMark.empty() ? nullptr : read.hiddenMark.data(), DWORD(read.hiddenMark.size()));
    stored_fuzz::require(saved);
    const stored_fuzz::NonDeviceData again = stored_fuzz::readNonDeviceData(m.printer, kFile);
    stored_fuzz::require(again.loaded && again.data == read.data && again.faxBlob == read.faxBlob &&
                         again.hiddenMark == read.hiddenMark);
    return 0;
}
