// Failure injection of the spooler's job calls for tests: one call of each kind, counted
// from the moment the test sets it, fails (or a write comes out short).
#include <mutex>

#include "spooler/spooler_faults.h"
#include "winapi/kavplat.h"

namespace kavplat::spooler {
namespace {

std::mutex g_faultMutex;
KAVPLAT_SPOOLER_FAULTS g_faults{};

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

} // namespace kavplat::spooler

KAVPLAT_API void KavPlat_SetSpoolerFaults(const KAVPLAT_SPOOLER_FAULTS* faults) {
    std::lock_guard<std::mutex> lock(kavplat::spooler::g_faultMutex);
    kavplat::spooler::g_faults = faults ? *faults : KAVPLAT_SPOOLER_FAULTS{};
}
