// The colour profile check: the 132-byte ICC header of the file, its signature, colour
// space, connection space and device class.
#include "common/color_profile_check.h"

#include <cstdint>

#include "byte_order.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"

namespace {

// ICC header: 132 bytes, big-endian fields.
constexpr DWORD kIccHeaderSize = 132;
constexpr size_t kIccDeviceClass = 12;
constexpr size_t kIccColourSpace = 16;
constexpr size_t kIccConnectionSpace = 20;
constexpr size_t kIccSignature = 36;

// The array reference accepts exactly four characters plus the terminator, so "RGB " needs its
// trailing space; it packs to 0x52474220. The BYTE casts keep a negative char from spreading its
// sign into the higher bytes.
constexpr uint32_t l_tag(const char (&s)[5]) {
    return (uint32_t(BYTE(s[0])) << 24) | (uint32_t(BYTE(s[1])) << 16) | (uint32_t(BYTE(s[2])) << 8) |
           uint32_t(BYTE(s[3]));
}

} // namespace

int cil_Check_ICC_Prof(LPCSTR path) {
    if (path == nullptr || path[0] == 0)
        return CIL_ICC_NO_PATH;
    LPWSTR widePath = nullptr;
    DWORD wideLength = 0;
    if (!qdlib_MultiByteToWideChar(path, &widePath, &wideLength, 0))
        return CIL_ICC_OPEN_FAILED;
    const int result = cil_Check_ICC_ProfW(widePath);
    // The wide path must live until the check has returned, so the result is held while the buffer
    // is released.
    qdlib_MemFree(widePath);
    return result;
}

int cil_Check_ICC_ProfW(LPCWSTR path) {
    if (path == nullptr || path[0] == 0)
        return CIL_ICC_NO_PATH;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return CIL_ICC_OPEN_FAILED;

    BYTE header[kIccHeaderSize];
    DWORD have = 0;
    // ReadFile may deliver fewer bytes than asked, so reading continues until the header is full.
    // End of file and a read error both leave the loop early and end as CIL_ICC_TOO_SHORT.
    while (have < kIccHeaderSize) {
        DWORD n = 0;
        if (!ReadFile(file, header + have, kIccHeaderSize - have, &n, nullptr) || n == 0)
            break;
        have += n;
    }

    // The header's numbers are big-endian.
    uint32_t signature = 0, colourSpace = 0, pcs = 0, deviceClass = 0;
    // A partly filled header has uninitialized bytes, so no field is decoded from it.
    if (have == kIccHeaderSize) {
        kav_get_u32be(header, kIccSignature, &signature);
        kav_get_u32be(header, kIccColourSpace, &colourSpace);
        kav_get_u32be(header, kIccConnectionSpace, &pcs);
        kav_get_u32be(header, kIccDeviceClass, &deviceClass);
    }
    int result = CIL_ICC_OK;
    // The first failing test decides the code: a "GRAY" profile gives CIL_ICC_WRONG_KIND before
    // its connection space is looked at.
    if (have < kIccHeaderSize) {
        result = CIL_ICC_TOO_SHORT;
    } else if (signature != l_tag("acsp")) {
        result = CIL_ICC_NOT_ICC;
    } else if (colourSpace != l_tag("RGB ")) {
        result = CIL_ICC_WRONG_KIND;
    } else {
        if (pcs != l_tag("XYZ ") && pcs != l_tag("Lab "))
            result = CIL_ICC_WRONG_PCS;
        else if (deviceClass != l_tag("mntr") && deviceClass != l_tag("scnr"))
            result = CIL_ICC_WRONG_KIND;
    }
    // CloseHandle stands first in the condition so that it runs whatever the result; its failure
    // replaces only CIL_ICC_OK, never an earlier error.
    if (!CloseHandle(file) && result == CIL_ICC_OK)
        result = CIL_ICC_CLOSE_FAILED;
    return result;
}
