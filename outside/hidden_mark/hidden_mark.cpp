// Our hidden-mark library. Its marked copy of a job is the job itself with one job
// information comment line after the last universal exit (the one that opens the
// job-control tail), which carries the copy's serial number and job id:
//   @PJL COMMENT QDJOBINFO HIDDENMARK=SERIAL[<n>]:JOBID[<id>] LF
// Settings, attribute list and conflict rule are described in docs/hidden-marks.md.
#include "hidden_mark_library.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "byte_order.h"
#include "winapi/windows.h"

namespace {

// The settings blob: "KWZ1", u32 serial copies (1-9999), u32 flags (bit 0: marks on),
// u32 0.
constexpr int kSettingsSize = 16;
constexpr char kMagic[4] = {'K', 'W', 'Z', '1'};
constexpr uint32_t kMaxCopies = 9999;
// The one driver attribute it asks for: the printer's copies of each page (setting 12).
// Copies that the printer makes of one marked copy would all carry one serial number.
constexpr uint16_t kAttributeCopies = 12;

const char kUniversalExit[] = "\x1b%-12345X";

struct Library {
    bool settingsSet = false;
    uint8_t settings[kSettingsSize] = {};
    uint32_t copies = 0;
    bool attributesSet = false;
    uint32_t printerCopies = 1;
};

bool l_validSettings(const void* settings, int size) {
    if (settings == nullptr || size != kSettingsSize || std::memcmp(settings, kMagic, 4) != 0)
        return false;
    const uint32_t copies = kav_u32le({static_cast<const uint8_t*>(settings), kSettingsSize}, 4);
    return copies >= 1 && copies <= kMaxCopies;
}

// A file of a Windows path given in the ANSI code page.
HANDLE l_open(const char* path, bool write) {
    const int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0 || n > MAX_PATH)
        return INVALID_HANDLE_VALUE;
    std::u16string wide(size_t(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n);
    return CreateFileW(wide.c_str(), write ? GENERIC_WRITE : GENERIC_READ, write ? 0 : FILE_SHARE_READ,
                       nullptr, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool l_readAll(const char* path, std::string& bytes) {
    HANDLE file = l_open(path, false);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char piece[32768];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, piece, sizeof piece, &got, nullptr) != FALSE) && got > 0)
        bytes.append(piece, got);
    CloseHandle(file);
    return ok;
}

bool l_writeAll(const char* path, const std::string& bytes) {
    HANDLE file = l_open(path, true);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    const bool ok =
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr) && done == bytes.size();
    return CloseHandle(file) && ok;
}

// A job id for the comment: printable single bytes only, at most 63.
bool l_plainId(const char* id) {
    const size_t n = strnlen(id, 64);
    if (n == 64)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(id[i]) < 0x20 || id[i] == '[' || id[i] == ']')
            return false;
    return true;
}

} // namespace

QDKWZ_EXPORT KWZLIBHANDLE QDKWZ_CreateHandle(const char* printer, const char* model, const char* language,
                                             unsigned short) {
    if (printer == nullptr || model == nullptr || language == nullptr || std::strcmp(language, "KELPO") != 0)
        return nullptr;
    return new Library;
}

QDKWZ_EXPORT int QDKWZ_ReleaseHandle(KWZLIBHANDLE handle) {
    if (handle == nullptr)
        return 0;
    delete static_cast<Library*>(handle);
    return 1;
}

// No dialog on this machine: the user's answer is Cancel, and the settings stay.
QDKWZ_EXPORT int QDKWZ_DisplayUI(KWZLIBHANDLE handle, void*, void*, int, int* use) {
    if (handle == nullptr || use == nullptr)
        return -1;
    *use = 0;
    return 2;
}

QDKWZ_EXPORT int QDKWZ_GetSizeOfSettings(KWZLIBHANDLE handle) {
    return handle != nullptr ? kSettingsSize : -1;
}

// The extended settings, when given, stand for the settings.
QDKWZ_EXPORT int QDKWZ_SetKWZSettings(KWZLIBHANDLE handle, const void* settings, int size,
                                      const void* extended, int extendedSize) {
    auto* library = static_cast<Library*>(handle);
    if (library == nullptr)
        return 0;
    if (extended != nullptr && extendedSize > 0) {
        settings = extended;
        size = extendedSize;
    }
    if (!l_validSettings(settings, size))
        return 0;
    std::memcpy(library->settings, settings, kSettingsSize);
    library->copies = kav_u32le({static_cast<const uint8_t*>(settings), kSettingsSize}, 4);
    library->settingsSet = true;
    return 1;
}

QDKWZ_EXPORT int QDKWZ_GetNumOfIDs(KWZLIBHANDLE handle) {
    return handle != nullptr ? 1 : -1;
}

QDKWZ_EXPORT int QDKWZ_GetIDList(KWZLIBHANDLE handle, void* entries) {
    if (handle == nullptr || entries == nullptr ||
        kav_u32le({static_cast<const uint8_t*>(entries), KWZATTR_SIZE}, KWZATTR_OFF_SIZE) != KWZATTR_SIZE)
        return 0;
    std::memcpy(static_cast<uint8_t*>(entries) + KWZATTR_OFF_ID, &kAttributeCopies, 2);
    return 1;
}

QDKWZ_EXPORT int QDKWZ_SetDriverSettings(KWZLIBHANDLE handle, const void* entries) {
    auto* library = static_cast<Library*>(handle);
    if (library == nullptr || entries == nullptr ||
        kav_u32le({static_cast<const uint8_t*>(entries), KWZATTR_SIZE}, KWZATTR_OFF_SIZE) != KWZATTR_SIZE)
        return 0;
    library->printerCopies =
        kav_u32le({static_cast<const uint8_t*>(entries), KWZATTR_SIZE}, KWZATTR_OFF_VALUE);
    library->attributesSet = true;
    return 1;
}

// 0 when the printer would make copies of a marked copy; -1 without valid settings or
// without the attribute asked for.
QDKWZ_EXPORT int QDKWZ_CheckConflict(KWZLIBHANDLE handle, const void* attributes, const void* settings,
                                     int size, void*) {
    if (handle == nullptr || attributes == nullptr || !l_validSettings(settings, size) ||
        kav_u32le({static_cast<const uint8_t*>(attributes), KWZATTR_SIZE}, KWZATTR_OFF_SIZE) != KWZATTR_SIZE)
        return -1;
    uint16_t id = 0;
    kav_get_u16le({static_cast<const uint8_t*>(attributes), KWZATTR_SIZE}, KWZATTR_OFF_ID, &id);
    if (id != kAttributeCopies)
        return -1;
    return kav_u32le({static_cast<const uint8_t*>(attributes), KWZATTR_SIZE}, KWZATTR_OFF_VALUE) > 1 ? 0 : 1;
}

QDKWZ_EXPORT int QDKWZ_GetNumOfOutputs(KWZLIBHANDLE handle) {
    auto* library = static_cast<Library*>(handle);
    if (library == nullptr || !library->settingsSet)
        return -1;
    return (kav_u32le({static_cast<const uint8_t*>(library->settings), kSettingsSize}, 8) & 1) != 0
               ? int(library->copies)
               : 0;
}

QDKWZ_EXPORT int QDKWZ_SetJobInfo(KWZLIBHANDLE handle, const void* jobInfo) {
    return handle != nullptr && jobInfo != nullptr &&
                   kav_u32le({static_cast<const uint8_t*>(jobInfo), KWZJOB_SIZE}, KWZJOB_OFF_SIZE) ==
                       KWZJOB_SIZE
               ? 1
               : 0;
}

QDKWZ_EXPORT int QDKWZ_AddOV(KWZLIBHANDLE handle, const char* source, const char* target, const char* jobId,
                             int serial) {
    auto* library = static_cast<Library*>(handle);
    if (library == nullptr || source == nullptr || target == nullptr || jobId == nullptr ||
        !library->settingsSet || serial < 1 || uint32_t(serial) > library->copies || !l_plainId(jobId))
        return 0;
    std::string job;
    if (!l_readAll(source, job))
        return 0;
    const size_t exit = job.rfind(kUniversalExit);
    if (exit == std::string::npos)
        return 0;
    char line[160];
    std::snprintf(line, sizeof line, "@PJL COMMENT QDJOBINFO HIDDENMARK=SERIAL[%d]:JOBID[%s]\n", serial,
                  jobId);
    job.insert(exit + sizeof kUniversalExit - 1, line);
    return l_writeAll(target, job) ? 1 : 0;
}
