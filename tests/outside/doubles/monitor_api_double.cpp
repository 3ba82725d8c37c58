// A document-monitor API library for the tests: it answers as the test tells it (through
// the MonitorDouble_* exports), keeps the records handed to it and logs its calls. Built
// three ways: with every export, without "WvnSetWvnDataEx" (MONITOR_DOUBLE_OLDER) and
// without the needed "WvnExecPandor" (MONITOR_DOUBLE_NO_EXEC).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#define KAV_DOCUMENT_MONITOR_LIBRARY
#include "document_monitor_library.h"

// Stands in for the monitor library with one shared State: the MonitorDouble_* exports set the
// answers and read the results, the Wvn* exports log themselves and reply from it. A test resets
// first, sets ids or answers if the defaults do not suit, lets the driver run, then reads the log
// and the last record. Most Wvn* exports answer 1 for a handle and 0 for null, while the data and
// exec exports give the answer the test chose.
#define DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
    char clientId[WVN_ID_BYTES] = "client";
    char jobId[WVN_ID_BYTES] = "job";
    bool giveHandle = true;
    int dataAnswer = 1;
    int execAnswer = 1;
    std::string calls;
    std::vector<uint8_t> data;
    // The last handle value given out; the first after a reset is 1, so a handle is never null
    // unless giveHandle is off.
    uintptr_t next = 0;
};

State& s() {
    static State state;
    return state;
}

// Copies the four bytes instead of casting the pointer, so the offset needs no alignment; the
// value is in the machine's own byte order.
uint32_t u32(const void* p, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
    return v;
}

// The answer tells only whether a handle was passed, so a caller that lost its handle sees 0 while
// the call is still logged.
int logged(const char* call, WVNHANDLE monitor) {
    s().calls += call;
    s().calls += ';';
    return monitor != nullptr ? 1 : 0;
}

} // namespace

DOUBLE_EXPORT void MonitorDouble_Reset() {
    s() = State{};
}
// The 64 bytes each id export writes, as they are (a text need not end in them).
DOUBLE_EXPORT void MonitorDouble_SetIds(const char* clientId, const char* jobId) {
    // Copies the full WVN_ID_BYTES whatever the text's length, so both arguments must point to
    // arrays of at least that size, not to short literals.
    std::memcpy(s().clientId, clientId, WVN_ID_BYTES);
    std::memcpy(s().jobId, jobId, WVN_ID_BYTES);
}
DOUBLE_EXPORT void MonitorDouble_SetAnswers(int giveHandle, int dataAnswer, int execAnswer) {
    s().giveHandle = giveHandle != 0;
    s().dataAnswer = dataAnswer;
    s().execAnswer = execAnswer;
}
DOUBLE_EXPORT const char* MonitorDouble_Calls() {
    // Valid until the next logged call or reset changes the string.
    return s().calls.c_str();
}
DOUBLE_EXPORT const uint8_t* MonitorDouble_Data(size_t* size) {
    *size = s().data.size();
    // Points at the stored copy, which the next data call or a reset replaces.
    return s().data.data();
}

WVN_EXPORT WVNHANDLE WvnInitializePandor(int) {
    // No handle exists yet, so null is passed and the 0 that comes back is ignored.
    logged("init", nullptr);
    return s().giveHandle ? reinterpret_cast<WVNHANDLE>(++s().next) : nullptr;
}
WVN_EXPORT int WvnUnInitializePandor(WVNHANDLE monitor) {
    return logged("uninit", monitor);
}
WVN_EXPORT int WvnCreateClientId(WVNHANDLE monitor, char* out) {
    std::memcpy(out, s().clientId, WVN_ID_BYTES);
    return logged("client", monitor);
}
WVN_EXPORT int WvnCreateJobId(WVNHANDLE monitor, char* out) {
    std::memcpy(out, s().jobId, WVN_ID_BYTES);
    return logged("job", monitor);
}
#ifndef MONITOR_DOUBLE_OLDER
WVN_EXPORT int WvnSetWvnDataEx(WVNHANDLE monitor, const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The record's length is not passed in but follows from its own count field: with a count of
    // 3, the header and three destinations are copied. The caller's buffer must really hold that
    // many.
    s().data.assign(bytes, bytes + WVNJOB_SIZE + WVNDEST_SIZE * u32(data, WVNJOB_OFF_COUNT));
    logged("dataex", monitor);
    return s().dataAnswer;
}
#endif
// The older record has its own header size, destination size and count offset, so it is measured
// by the WVNOLD_ values. The log says "data" here and "dataex" above, which shows which layout the
// driver chose.
WVN_EXPORT int WvnSetWvnData(WVNHANDLE monitor, const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    s().data.assign(bytes, bytes + WVNOLD_HEADER_SIZE + WVNOLD_DEST_SIZE * u32(data, WVNOLD_OFF_COUNT));
    logged("data", monitor);
    return s().dataAnswer;
}
#ifndef MONITOR_DOUBLE_NO_EXEC
WVN_EXPORT int WvnExecPandor(WVNHANDLE monitor) {
    logged("exec", monitor);
    return s().execAnswer;
}
#endif
WVN_EXPORT int WvnExecPandorPreferences(WVNHANDLE monitor) {
    return logged("prefs", monitor);
}
// This setter and those below log only their names; the values passed are dropped, so a test can
// check that they were called and in what order, not with what.
WVN_EXPORT int WvnSetGroupStyle(WVNHANDLE monitor, unsigned) {
    return logged("group", monitor);
}
WVN_EXPORT int WvnSetParamStyle(WVNHANDLE monitor, unsigned) {
    return logged("param", monitor);
}
WVN_EXPORT int WvnSetDestinationCount(WVNHANDLE monitor, unsigned) {
    return logged("count", monitor);
}
WVN_EXPORT int WvnSetJobId(WVNHANDLE monitor, const char*) {
    return logged("setjob", monitor);
}
WVN_EXPORT int WvnSetPortName(WVNHANDLE monitor, const char*) {
    return logged("port", monitor);
}
WVN_EXPORT int WvnSetFriendlyName(WVNHANDLE monitor, const char*) {
    return logged("name", monitor);
}
WVN_EXPORT int WvnSetJobDestinations(WVNHANDLE monitor, const void*, unsigned) {
    return logged("destinations", monitor);
}
