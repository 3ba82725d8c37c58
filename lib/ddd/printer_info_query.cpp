// The spooler's printer and driver information in blocks of their own: the size query,
// then a block of that size and the call that fills it.
#include "ddd/printer_description.h"
#include "qdlib/qdlib_memory.h"

namespace {

// A size query that fails for lack of room, then the call into a block of that size.
template <class Query> LPBYTE l_queryBlock(Query query) {
    DWORD needed = 0;
    if (query(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return nullptr;
    auto* block = static_cast<LPBYTE>(qdlib_MemAlloc(needed));
    if (block == nullptr)
        return nullptr;
    DWORD filled = 0;
    if (!query(block, needed, &filled)) {
        qdlib_MemFree(block);
        return nullptr;
    }
    return block;
}

} // namespace

LPBYTE MyGetPrinter(HANDLE hPrinter, DWORD level) {
    return l_queryBlock([hPrinter, level](LPBYTE buffer, DWORD size, LPDWORD needed) {
        return GetPrinterW(hPrinter, level, buffer, size, needed);
    });
}

LPBYTE MyGetPrinterDriver(HANDLE hPrinter, DWORD level) {
    return l_queryBlock([hPrinter, level](LPBYTE buffer, DWORD size, LPDWORD needed) {
        return GetPrinterDriverW(hPrinter, nullptr, level, buffer, size, needed);
    });
}
