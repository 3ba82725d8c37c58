// GlobalMemoryStatus from the host's /proc/meminfo, with a test hook for the page file.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "winapi/kavplat.h"
#include "winapi/threads.h"

namespace {

// All ones is the marker for no override: while g_availPageFile holds it, the host's own page-file
// figure is reported, and storing it again returns to that.
constexpr SIZE_T kHostFigure = ~SIZE_T(0);
std::atomic<SIZE_T> g_availPageFile{kHostFigure};

// Host memory figures in bytes; 0 for those /proc/meminfo does not give.
struct HostMemory {
    SIZE_T total = 0, available = 0, swapTotal = 0, swapFree = 0;
};

HostMemory read_host_memory() {
    HostMemory m;
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr)
        return m;
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        char name[64];
        unsigned long long kb = 0;
        // A line without a number after its colon is skipped. The 63-character limit leaves room
        // for the NUL in name.
        if (std::sscanf(line, "%63[^:]: %llu", name, &kb) != 2)
            continue;
        const SIZE_T bytes = SIZE_T(kb) * 1024;
        if (std::strcmp(name, "MemTotal") == 0)
            m.total = bytes;
        else if (std::strcmp(name, "MemAvailable") == 0)
            m.available = bytes;
        else if (std::strcmp(name, "SwapTotal") == 0)
            m.swapTotal = bytes;
        else if (std::strcmp(name, "SwapFree") == 0)
            m.swapFree = bytes;
    }
    std::fclose(f);
    return m;
}

} // namespace

KAVPLAT_API void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
    if (lpBuffer == nullptr)
        return;
    const HostMemory m = read_host_memory();
    MEMORYSTATUS status{};
    status.dwLength = sizeof(MEMORYSTATUS);
    status.dwTotalPhys = m.total;
    status.dwAvailPhys = m.available;
    // The + 1 keeps the divisor above zero for totals under 100 bytes. With total 8000 and
    // available 2000, the divisor is 81, 2000 / 81 is 24 and the load is 76.
    status.dwMemoryLoad = m.total == 0 ? 0 : DWORD(100 - (m.available / (m.total / 100 + 1)));
    status.dwTotalPageFile = m.total + m.swapTotal;
    status.dwAvailPageFile = m.available + m.swapFree;
    // The user part of a 64-bit address space.
    status.dwTotalVirtual = SIZE_T(0x7FFFFFFE0000ULL);
    // Physical memory in use (total less available) counts as used address space.
    status.dwAvailVirtual = status.dwTotalVirtual - m.total + m.available;
    // Read once, so the test and the assignment see the same value even if the setter runs in
    // between.
    const SIZE_T fixed = g_availPageFile;
    if (fixed != kHostFigure)
        status.dwAvailPageFile = fixed;
    *lpBuffer = status;
}

KAVPLAT_API void KavPlat_SetAvailablePageFile(SIZE_T bytes) {
    g_availPageFile = bytes;
}
