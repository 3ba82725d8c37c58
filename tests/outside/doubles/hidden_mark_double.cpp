// A hidden-mark library for the tests: its counts and answers are what the test tells it
// (through the KwzDouble_* exports), its marked copy is "MARK <serial> <job id>\n"
// followed by the source's bytes, and it logs its calls. Built twice: with every export,
// and without "QDKWZ_GetNumOfOutputs" (KWZ_DOUBLE_NO_OUTPUTS).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define KAV_HIDDEN_MARK_LIBRARY
#include "hidden_mark_library.h"
#include "winapi/windows.h"

// Stands in for the hidden-mark library by answering from one shared State that the test sets and
// reads. A test calls KwzDouble_Set first, since it resets the log, the handle count and the
// captured records along with the answers. The driver's calls then append to the log, and
// QDKWZ_SetJobInfo and QDKWZ_SetDriverSettings keep copies of what they were given. QDKWZ_AddOV
// does real file work, so the test can look at the marked copy as well as at the log.
#define DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
    int ids = 1;        // QDKWZ_GetNumOfIDs
    int outputs = 1;    // QDKWZ_GetNumOfOutputs
    int conflict = 1;   // QDKWZ_CheckConflict
    int addFailsAt = 0; // serial number whose QDKWZ_AddOV fails (0: none)
    // Handles created and not yet released; 0 again once the calls balance.
    int handles = 0;
    std::string calls;
    BYTE jobInfo[KWZJOB_SIZE] = {};
    BYTE entry[KWZATTR_SIZE] = {};
};

State& s() {
    static State state;
    return state;
}

// Returns the answer it is given, so an export can log and answer in one expression. Entries end
// in ';', so the log reads like "ids;idlist;".
int logged(const std::string& call, int answer) {
    s().calls += call + ";";
    return answer;
}

// Turns the narrow path into UTF-16 by the ANSI code page before opening it. Writing uses
// CREATE_ALWAYS, which replaces an earlier target; reading needs the file to exist.
HANDLE open(const char* path, bool write) {
    char16_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
    return CreateFileW(wide, write ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

DOUBLE_EXPORT void KwzDouble_Set(int ids, int outputs, int conflict, int addFailsAt) {
    s() = State{};
    s().ids = ids;
    s().outputs = outputs;
    s().conflict = conflict;
    s().addFailsAt = addFailsAt;
}
DOUBLE_EXPORT const char* KwzDouble_Calls() {
    // Points into the live log: the next logged call or KwzDouble_Set may invalidate it, so copy
    // the text if it must last.
    return s().calls.c_str();
}
DOUBLE_EXPORT int KwzDouble_Handles() {
    return s().handles;
}
DOUBLE_EXPORT const BYTE* KwzDouble_JobInfo() {
    return s().jobInfo;
}
DOUBLE_EXPORT const BYTE* KwzDouble_Entry() {
    return s().entry;
}

QDKWZ_EXPORT KWZLIBHANDLE QDKWZ_CreateHandle(const char* printer, const char* model, const char* language,
                                             unsigned short) {
    ++s().handles;
    logged(std::string("create ") + printer + "|" + model + "|" + language, 0);
    // A made-up value that is never dereferenced here: the first handle is 0x101, a second one
    // held at the same time 0x102. It comes from the count of open handles, so a value returns
    // after a release.
    return reinterpret_cast<KWZLIBHANDLE>(uintptr_t(0x100 + s().handles));
}
QDKWZ_EXPORT int QDKWZ_ReleaseHandle(KWZLIBHANDLE) {
    --s().handles;
    return logged("release", 1);
}
// The dialog answers Cancel, unless KAV_KWZ_DOUBLE_DIALOG is "ok": then OK with marks on
// and a blob of 0xAB bytes.
QDKWZ_EXPORT int QDKWZ_DisplayUI(KWZLIBHANDLE, void*, void* buffer, int size, int* use) {
    const char* dialog = std::getenv("KAV_KWZ_DOUBLE_DIALOG");
    if (dialog != nullptr && std::string(dialog) == "ok") {
        // Fills all of the size the caller states, so a test can recognise the blob wherever it is
        // passed on. The Cancel path leaves the buffer as it was.
        std::memset(buffer, 0xAB, size_t(size));
        *use = 1;
        return logged("ui", 1);
    }
    *use = 0;
    return logged("ui", 2);
}
QDKWZ_EXPORT int QDKWZ_GetSizeOfSettings(KWZLIBHANDLE) {
    return logged("size", 16);
}
QDKWZ_EXPORT int QDKWZ_SetKWZSettings(KWZLIBHANDLE, const void*, int size, const void*, int extendedSize) {
    // Logs the two sizes and not the contents, for example "settings 16 0;".
    return logged("settings " + std::to_string(size) + " " + std::to_string(extendedSize), 1);
}
QDKWZ_EXPORT int QDKWZ_CheckConflict(KWZLIBHANDLE, const void*, const void*, int, void*) {
    return logged("conflict", s().conflict);
}
QDKWZ_EXPORT int QDKWZ_GetNumOfIDs(KWZLIBHANDLE) {
    return logged("ids", s().ids);
}
QDKWZ_EXPORT int QDKWZ_GetIDList(KWZLIBHANDLE, void* entries) {
    const unsigned short id = 12;
    // Writes only the id field of the first entry, whatever count QDKWZ_GetNumOfIDs gave; the
    // other bytes stay as the caller left them.
    std::memcpy(static_cast<BYTE*>(entries) + KWZATTR_OFF_ID, &id, 2);
    return logged("idlist", 1);
}
QDKWZ_EXPORT int QDKWZ_SetDriverSettings(KWZLIBHANDLE, const void* entries) {
    // Keeps the first entry only, so the caller must pass at least KWZATTR_SIZE bytes.
    std::memcpy(s().entry, entries, KWZATTR_SIZE);
    return logged("driver", 1);
}
#ifndef KWZ_DOUBLE_NO_OUTPUTS
QDKWZ_EXPORT int QDKWZ_GetNumOfOutputs(KWZLIBHANDLE) {
    return logged("outputs", s().outputs);
}
#endif
QDKWZ_EXPORT int QDKWZ_SetJobInfo(KWZLIBHANDLE, const void* jobInfo) {
    std::memcpy(s().jobInfo, jobInfo, KWZJOB_SIZE);
    return logged("jobinfo", 1);
}
QDKWZ_EXPORT int QDKWZ_AddOV(KWZLIBHANDLE, const char* source, const char* target, const char* jobId,
                             int serial) {
    // Logged before the failure check, so a refused call shows in the log too. The refusal comes
    // before either file is opened and leaves no target behind.
    logged("add " + std::to_string(serial) + " " + jobId, 0);
    if (serial == s().addFailsAt)
        return 0;
    // Both opens are tried before either is checked, so one may succeed alone; that is why each
    // handle is tested again before it is closed.
    HANDLE in = open(source, false), out = open(target, true);
    bool ok = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE;
    char mark[96];
    const int n = std::snprintf(mark, sizeof mark, "MARK %d %s\n", serial, jobId);
    DWORD done = 0;
    ok = ok && WriteFile(out, mark, DWORD(n), &done, nullptr);
    char piece[4096];
    DWORD got = 0;
    // Copies in pieces, 10000 bytes as 4096, 4096 and 1808, and ends when a read gives 0 bytes. A
    // write shorter than its piece makes the answer 0.
    while (ok && ReadFile(in, piece, sizeof piece, &got, nullptr) && got > 0)
        ok = WriteFile(out, piece, got, &done, nullptr) && done == got;
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE)
        CloseHandle(out);
    return ok ? 1 : 0;
}
