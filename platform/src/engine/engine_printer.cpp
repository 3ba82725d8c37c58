// Printer access of the engine: printer data, the forms database and the job's bytes,
// each through the spooler's own call on the printer handle the engine gave the
// driver. EngWritePrinter has a recorder for tests (KavPlat_RecordEngineWrites).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "winapi/engine.h"
#include "winapi/kavplat.h"
#include "winapi/spooler.h"

namespace {

// Forwards printer data, form and write calls to the spooler, with a switchable recorder in front
// of the writes. While recording is on, EngWritePrinter gets its result from record_write and
// nothing reaches the printer. One mutex guards the recorder's switch, counters and bytes, which
// the KavPlat_ functions set up, stop and read out.
struct WriteRecorder {
    std::mutex lock;
    bool on = false;
    // Failing and shortened calls are numbered from 1; 0 picks none, because calls is raised
    // before it is compared.
    DWORD failCall = 0;
    DWORD shortCall = 0;
    DWORD calls = 0;
    std::vector<BYTE> bytes;
};

WriteRecorder& recorder() {
    // Never deleted, so a write during process shutdown still finds a live mutex.
    static WriteRecorder* r = new WriteRecorder;
    return *r;
}

// The recorder's answer to one call; false when recording is off.
bool record_write(const BYTE* data, DWORD size, BOOL& result, DWORD& written) {
    WriteRecorder& r = recorder();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.on)
        return false;
    ++r.calls;
    if (r.calls == r.failCall) {
        written = 0;
        result = FALSE;
        SetLastError(ERROR_WRITE_FAULT);
        return true;
    }
    // A short write still reports success: 512 bytes on that call store and report 511. If both
    // numbers name the same call, the failure above wins.
    written = (r.calls == r.shortCall && size > 0) ? size - 1 : size;
    r.bytes.insert(r.bytes.end(), data, data + written);
    result = TRUE;
    return true;
}

} // namespace

KAVPLAT_API DWORD APIENTRY EngGetPrinterData(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData,
                                             DWORD cSize, LPDWORD pcbNeeded) {
    return GetPrinterDataW(hPrinter, pValueName, pType, pData, cSize, pcbNeeded);
}

KAVPLAT_API BOOL APIENTRY EngEnumForms(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf,
                                       LPDWORD pcbNeeded, LPDWORD pcReturned) {
    return EnumFormsW(hPrinter, Level, pForm, cbBuf, pcbNeeded, pcReturned);
}

KAVPLAT_API BOOL APIENTRY EngWritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten) {
    if (pcWritten == nullptr || (pBuf == nullptr && cbBuf != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *pcWritten = 0;
    BOOL result = FALSE;
    DWORD written = 0;
    if (record_write(static_cast<const BYTE*>(pBuf), cbBuf, result, written)) {
        *pcWritten = written;
        return result;
    }
    return WritePrinter(hPrinter, pBuf, cbBuf, pcWritten);
}

KAVPLAT_API void KavPlat_RecordEngineWrites(DWORD failCall, DWORD shortCall) {
    WriteRecorder& r = recorder();
    std::lock_guard<std::mutex> guard(r.lock);
    r.on = true;
    r.failCall = failCall;
    r.shortCall = shortCall;
    r.calls = 0;
    r.bytes.clear();
}

KAVPLAT_API void KavPlat_StopRecordingEngineWrites(void) {
    WriteRecorder& r = recorder();
    std::lock_guard<std::mutex> guard(r.lock);
    // Bytes and call count are kept and stay readable until the next recording starts.
    r.on = false;
}

KAVPLAT_API DWORD KavPlat_RecordedEngineWrites(BYTE* buffer, DWORD capacity, DWORD* calls) {
    WriteRecorder& r = recorder();
    std::lock_guard<std::mutex> guard(r.lock);
    if (buffer != nullptr)
        std::memcpy(buffer, r.bytes.data(), std::min<size_t>(capacity, r.bytes.size()));
    if (calls != nullptr)
        *calls = r.calls;
    // This is the full size even when capacity cut the copy short, so a call with a null buffer
    // tells how much to allocate.
    return DWORD(r.bytes.size());
}
