// Our document-monitor API library. It follows no printer: it keeps what it is told in
// the machine root's file "pandor-jobs.jsonl", one JSON object a line per call, so that a
// user and the tests can see which jobs were registered, started ("go", WvnExecPandor)
// and released. docs/document-monitor.md describes the lines.
#include "document_monitor_library.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "byte_order.h"
#include "kavplat_text.h"
#include "winapi/kavplat.h"
#include "winapi/strings.h"

namespace {

// monitor_program.cpp spells the same file name out for itself, so a change here must be made
// there too.
constexpr const char* kJournalName = "pandor-jobs.jsonl";

// Guards g_nextMonitor and this library's journal reads and writes. l_log and l_jobIdsSoFar lock
// it themselves and std::mutex is not recursive, so no caller may hold it when calling them.
std::mutex g_lock;
// The last handle value given out. It starts at 0 whenever the library is loaded, so lines from
// different processes can carry the same monitor number.
uintptr_t g_nextMonitor = 0;

std::string l_journalPath() {
    return std::string(KavPlat_GetMachineRoot()) + "/" + kJournalName;
}

// JSON text of a single-byte text of the ANSI code page (bytes up to the NUL or limit).
std::string l_json(const char* text, size_t limit) {
    // Fixed-width fields may be filled to the last byte without a NUL; the limit keeps the scan
    // inside them.
    const size_t length = strnlen(text, limit);
    std::u16string wide(length + 1, u'\0');
    // With an explicit length, MultiByteToWideChar writes no terminator and fails for length 0,
    // hence the separate empty case. A failed conversion also ends as the empty JSON string "".
    const int n =
        length > 0 ? MultiByteToWideChar(CP_ACP, 0, text, int(length), wide.data(), int(length) + 1) : 0;
    wide.resize(n > 0 ? size_t(n) : 0);
    std::string out = "\"";
    // The bytes must be unsigned: as signed chars, the UTF-8 bytes from 0x80 up would be negative
    // and fall into the control-character branch. As it is, they pass through unchanged.
    for (unsigned char c : kavplat::to_utf8(wide)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A null pointer becomes the bare JSON word null, while an empty text becomes "", so the journal
// tells the two apart.
std::string l_text(const char* text) {
    return text != nullptr ? l_json(text, 4096) : "null";
}

std::string l_field(const uint8_t* bytes, size_t offset, size_t size) {
    return l_json(reinterpret_cast<const char*>(bytes + offset), size);
}

// Appends one line: {"call": name, "monitor": n, ...more}.
void l_log(const char* call, WVNHANDLE monitor, const std::string& more = "") {
    // call goes in unescaped and so must be a plain literal. more must be empty or begin with a
    // comma and hold finished JSON members, for example ,"style":3.
    std::string line = std::string("{\"call\":\"") + call +
                       "\",\"monitor\":" + std::to_string(reinterpret_cast<uintptr_t>(monitor)) + more +
                       "}\n";
    std::lock_guard<std::mutex> guard(g_lock);
    // Append mode keeps the lines of earlier runs, which l_jobIdsSoFar counts. If the file cannot
    // be opened, the line is dropped and the caller is not told.
    if (FILE* f = std::fopen(l_journalPath().c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

// How many job ids the machine's monitor has handed out: the next one is one more.
unsigned long l_jobIdsSoFar() {
    std::lock_guard<std::mutex> guard(g_lock);
    unsigned long n = 0;
    if (FILE* f = std::fopen(l_journalPath().c_str(), "rb")) {
        char line[4096];
        // A line longer than the buffer arrives in several pieces but counts at most once, since
        // "call" stands at its front. Text values cannot match the pattern, because l_json puts a
        // backslash before each quote in them.
        while (std::fgets(line, sizeof line, f) != nullptr)
            n += std::strstr(line, "\"call\":\"WvnCreateJobId\"") != nullptr;
        std::fclose(f);
    }
    return n;
}

// Copies an id with its NUL, or returns 0 and leaves out untouched. The caller's buffer is taken
// to hold WVN_ID_BYTES.
int l_putId(char* out, const std::string& id) {
    if (out == nullptr || id.size() + 1 > WVN_ID_BYTES)
        return 0;
    std::memcpy(out, id.c_str(), id.size() + 1);
    return 1;
}

// Where a destination's fields lie in one of the two layouts.
struct DestinationLayout {
    size_t kind, time, port, jobId, document, recipient, number;
    bool current; // the current layout also has staple, delay and name
};
// The values are matched to the members by position. All the offsets are size_t, so a swapped pair
// would still compile and would journal the wrong fields.
constexpr DestinationLayout kCurrent{
    WVNDEST_OFF_KIND,     WVNDEST_OFF_TIME,      WVNDEST_OFF_PORT,   WVNDEST_OFF_JOBID,
    WVNDEST_OFF_DOCUMENT, WVNDEST_OFF_RECIPIENT, WVNDEST_OFF_NUMBER, true};
constexpr DestinationLayout kOlder{
    WVNOLD_DEST_OFF_KIND,     WVNOLD_DEST_OFF_TIME,      WVNOLD_DEST_OFF_PORT,   WVNOLD_DEST_OFF_JOBID,
    WVNOLD_DEST_OFF_DOCUMENT, WVNOLD_DEST_OFF_RECIPIENT, WVNOLD_DEST_OFF_NUMBER, false};

// Writes one destination record as a JSON object. Both layouts share the text field widths and
// differ in offsets and record size; staple, delay and name are read only for the current one,
// since the older record has no place for them.
std::string l_destination(const uint8_t* d, const DestinationLayout& at) {
    const size_t size = at.current ? WVNDEST_SIZE : WVNOLD_DEST_SIZE;
    std::string out = "{\"kind\":" + std::to_string(kav_u32le({d, size}, at.kind)) +
                      ",\"time\":" + std::to_string(kav_u32le({d, size}, at.time)) +
                      ",\"port\":" + l_field(d, at.port, WVNDEST_PORT_BYTES) +
                      ",\"jobId\":" + l_field(d, at.jobId, WVNDEST_JOBID_BYTES) +
                      ",\"document\":" + l_field(d, at.document, WVNDEST_DOCUMENT_BYTES) +
                      ",\"recipient\":" + l_field(d, at.recipient, WVNDEST_FAX_BYTES) +
                      ",\"number\":" + l_field(d, at.number, WVNDEST_FAX_BYTES);
    if (at.current)
        out += ",\"staple\":" + std::to_string(kav_u32le({d, size}, WVNDEST_OFF_STAPLE)) +
               ",\"delay\":" + std::to_string(kav_u32le({d, size}, WVNDEST_OFF_DELAY)) +
               ",\"name\":" + l_field(d, WVNDEST_OFF_NAME, WVNDEST_NAME_BYTES);
    return out + "}";
}

// Shared body of the calls that only leave a line: 0 and no line for a null monitor, otherwise 1.
// Null is the only handle value refused.
int l_logged(const char* call, WVNHANDLE monitor, const std::string& more = "") {
    if (monitor == nullptr)
        return 0;
    l_log(call, monitor, more);
    return 1;
}

} // namespace

WVN_EXPORT WVNHANDLE WvnInitializePandor(int argument) {
    WVNHANDLE monitor = nullptr;
    {
        // The inner block releases the lock before l_log takes it again; holding it across that
        // call would deadlock.
        std::lock_guard<std::mutex> guard(g_lock);
        // The handle is just a number, never dereferenced. Incrementing first makes the first
        // handle 1, so it differs from the null that the other calls refuse.
        monitor = reinterpret_cast<WVNHANDLE>(++g_nextMonitor);
    }
    l_log("WvnInitializePandor", monitor, ",\"argument\":" + std::to_string(argument));
    return monitor;
}

WVN_EXPORT int WvnUnInitializePandor(WVNHANDLE monitor) {
    // Nothing is allocated per monitor, so there is nothing to free; the release is only recorded.
    return l_logged("WvnUnInitializePandor", monitor);
}

WVN_EXPORT int WvnCreateClientId(WVNHANDLE monitor, char* clientId) {
    if (monitor == nullptr)
        return 0;
    char host[64] = {};
    // Without a host name the id falls back to a fixed text; either way it is cut to 24 bytes.
    std::string id = KavPlat_GetHostName(host, sizeof host) > 0 ? host : "kavrod";
    id = id.substr(0, 24);
    if (!l_putId(clientId, id))
        return 0;
    l_log("WvnCreateClientId", monitor, ",\"clientId\":" + l_text(clientId));
    return 1;
}

WVN_EXPORT int WvnCreateJobId(WVNHANDLE monitor, char* jobId) {
    if (monitor == nullptr)
        return 0;
    char id[16];
    // The number comes from the journal, so it carries on across processes and monitors: with
    // three WvnCreateJobId lines in the file, the next id is "000004".
    std::snprintf(id, sizeof id, "%06lu", l_jobIdsSoFar() + 1);
    if (!l_putId(jobId, id))
        return 0;
    // This line is what moves the numbering on. It is written only after the id was delivered, so
    // a refused buffer uses up no number.
    l_log("WvnCreateJobId", monitor, ",\"jobId\":" + l_text(jobId));
    return 1;
}

// data is a header of WVNJOB_SIZE bytes followed directly by count records of WVNDEST_SIZE bytes.
// No length is passed, so the caller must supply memory for all of them.
WVN_EXPORT int WvnSetWvnDataEx(WVNHANDLE monitor, const void* data) {
    if (monitor == nullptr || data == nullptr)
        return 0;
    const auto* job = static_cast<const uint8_t*>(data);
    const uint32_t count = kav_u32le({job, WVNJOB_SIZE}, WVNJOB_OFF_COUNT);
    // The size field must match this layout exactly, and the count is bounded before it steers the
    // loop over the records.
    if (kav_u32le({job, WVNJOB_SIZE}, WVNJOB_OFF_SIZE) != WVNJOB_SIZE || count == 0 ||
        count > WVN_MAX_DESTINATIONS)
        return 0;
    std::string more = ",\"port\":" + l_field(job, WVNJOB_OFF_PORT, WVNJOB_PORT_BYTES) +
                       ",\"printer\":" + l_field(job, WVNJOB_OFF_PRINTER, WVNJOB_PRINTER_BYTES) +
                       ",\"user\":" + l_field(job, WVNJOB_OFF_USER, WVNJOB_USER_BYTES) +
                       ",\"destinations\":[";
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* d = job + WVNJOB_SIZE + size_t(i) * WVNDEST_SIZE;
        // One record with a wrong size refuses the whole call. The journal is written only after
        // the loop, so no partial job appears in it.
        if (kav_u32le({d, WVNDEST_SIZE}, WVNDEST_OFF_SIZE) != WVNDEST_SIZE)
            return 0;
        more += (i > 0 ? "," : "") + l_destination(d, kCurrent);
    }
    l_log("WvnSetWvnDataEx", monitor, more + "]");
    return 1;
}

// The older form of WvnSetWvnDataEx: its header and records have their own offsets, no user is
// journalled, and the count is the only field checked.
WVN_EXPORT int WvnSetWvnData(WVNHANDLE monitor, const void* data) {
    if (monitor == nullptr || data == nullptr)
        return 0;
    const auto* job = static_cast<const uint8_t*>(data);
    const uint32_t count = kav_u32le({job, WVNOLD_HEADER_SIZE}, WVNOLD_OFF_COUNT);
    if (count == 0 || count > WVN_MAX_DESTINATIONS)
        return 0;
    std::string more = ",\"port\":" + l_field(job, WVNOLD_OFF_PORT, WVNJOB_PORT_BYTES) +
                       ",\"printer\":" + l_field(job, WVNOLD_OFF_PRINTER, WVNJOB_PRINTER_BYTES) +
                       ",\"destinations\":[";
    for (uint32_t i = 0; i < count; ++i)
        more += (i > 0 ? "," : "") +
                l_destination(job + WVNOLD_HEADER_SIZE + size_t(i) * WVNOLD_DEST_SIZE, kOlder);
    l_log("WvnSetWvnData", monitor, more + "]");
    return 1;
}

WVN_EXPORT int WvnExecPandor(WVNHANDLE monitor) {
    return l_logged("WvnExecPandor", monitor);
}

WVN_EXPORT int WvnExecPandorWithStatus(WVNHANDLE monitor, WVN_ERROR_CODE* status) {
    // Set before the monitor is checked, so the caller's variable holds 0 whatever the call
    // returns.
    if (status != nullptr)
        *status = 0;
    return l_logged("WvnExecPandorWithStatus", monitor);
}

WVN_EXPORT int WvnExecPandorPreferences(WVNHANDLE monitor) {
    return l_logged("WvnExecPandorPreferences", monitor);
}

WVN_EXPORT int WvnExecPandorPreferencesWithStatus(WVNHANDLE monitor, WVN_ERROR_CODE* status) {
    if (status != nullptr)
        *status = 0;
    return l_logged("WvnExecPandorPreferencesWithStatus", monitor);
}

WVN_EXPORT int WvnSetGroupStyle(WVNHANDLE monitor, unsigned style) {
    return l_logged("WvnSetGroupStyle", monitor, ",\"style\":" + std::to_string(style));
}

WVN_EXPORT int WvnSetParamStyle(WVNHANDLE monitor, unsigned style) {
    return l_logged("WvnSetParamStyle", monitor, ",\"style\":" + std::to_string(style));
}

WVN_EXPORT int WvnSetDestinationCount(WVNHANDLE monitor, unsigned count) {
    return l_logged("WvnSetDestinationCount", monitor, ",\"count\":" + std::to_string(count));
}

// A null jobId is still journalled, as null, and the call returns 1; the port and friendly name
// calls below treat their texts the same way.
WVN_EXPORT int WvnSetJobId(WVNHANDLE monitor, const char* jobId) {
    return l_logged("WvnSetJobId", monitor, ",\"jobId\":" + l_text(jobId));
}

WVN_EXPORT int WvnSetPortName(WVNHANDLE monitor, const char* port) {
    return l_logged("WvnSetPortName", monitor, ",\"port\":" + l_text(port));
}

WVN_EXPORT int WvnSetFriendlyName(WVNHANDLE monitor, const char* name) {
    return l_logged("WvnSetFriendlyName", monitor, ",\"name\":" + l_text(name));
}

// Only the count reaches the journal; the destinations pointer is not read.
WVN_EXPORT int WvnSetJobDestinations(WVNHANDLE monitor, const void*, unsigned count) {
    return l_logged("WvnSetJobDestinations", monitor, ",\"count\":" + std::to_string(count));
}
