// Failure injection of the spooler's job calls for tests: one call of each kind, counted
// from the moment the test sets it, fails (or a write comes out short).
#include <mutex>
#include <vector>

#include "spooler/spooler_faults.h"
#include "winapi/kavplat.h"

namespace kavplat::spooler {
namespace {

std::mutex g_faultMutex;
KAVPLAT_SPOOLER_FAULTS g_faults{};
bool g_recordWrites = false;
std::vector<DWORD> g_writes;

// Counts a call against one countdown: true for the call it names.
bool count_down(DWORD& call) {
    if (call == 0)
        return false;
    return --call == 0;
}

} // namespace

bool fault_open() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return count_down(g_faults.openCall);
}

bool fault_start() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return count_down(g_faults.startCall);
}

bool fault_end() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    return count_down(g_faults.endCall);
}

DWORD fault_write(DWORD count, bool& fails) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    fails = count_down(g_faults.writeFailCall);
    const bool shorter = count_down(g_faults.writeShortCall);
    if (fails)
        return 0;
    return shorter && count > 0 ? count - 1 : count;
}

void note_write(DWORD count) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_recordWrites)
        g_writes.push_back(count);
}

} // namespace kavplat::spooler

KAVPLAT_API void KavPlat_SetSpoolerFaults(const KAVPLAT_SPOOLER_FAULTS* faults) {
    std::lock_guard<std::mutex> lock(kavplat::spooler::g_faultMutex);
    kavplat::spooler::g_faults = faults ? *faults : KAVPLAT_SPOOLER_FAULTS{};
}

KAVPLAT_API void KavPlat_RecordWritePrinterCalls(BOOL on) {
    std::lock_guard<std::mutex> lock(kavplat::spooler::g_faultMutex);
    kavplat::spooler::g_recordWrites = on != FALSE;
    kavplat::spooler::g_writes.clear();
}

KAVPLAT_API DWORD KavPlat_GetWritePrinterCalls(DWORD* counts, DWORD capacity) {
    std::lock_guard<std::mutex> lock(kavplat::spooler::g_faultMutex);
    const auto& writes = kavplat::spooler::g_writes;
    for (size_t i = 0; counts && i < writes.size() && i < capacity; ++i)
        counts[i] = writes[i];
    return DWORD(writes.size());
}
