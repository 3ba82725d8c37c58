// Job-monitor readiness, go and reset over the document-monitor client. Texts for the
// monitor are single-byte texts of the ANSI code page, cut so that no double-byte
// character is split.
#include "monitor/job_monitor.h"

#include <cstring>
#include <string>

#include "common/resource_service.h"
#include "ddd/ddd_access.h"
#include "ddd/printer_description.h"
#include "document_monitor_library.h"
#include "fax_blob.h"
#include "job_control_head/vjcl_internal.h"
#include "clients/document_monitor_client.h"
#include "qdlib/ordered_sprintf.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/string_convert.h"
#include "setting_ids.h"

namespace {

// Resource strings of the fax fields and of the mailbox name.
constexpr UINT kStrRecipientOthersLong = 7;
constexpr UINT kStrRecipientOthers = 8;
constexpr UINT kStrNumberOthersLong = 9;
constexpr UINT kStrNumberOthers = 10;
constexpr UINT kStrSpeedDial = 11;
constexpr UINT kStrMailboxSeparator = 12;

// These limits leave out the closing NUL, except kFaxFieldBytes, which is the full field size
// including it. Printer, port, document and form name stay one below the lengths that hbdm_ReadyEx
// refuses (256, 260, 260 and 80).
constexpr DWORD kPrinterBytes = 255, kPortBytes = 259, kUserBytes = WVNJOB_USER_BYTES - 1,
                kDocumentBytes = 259, kNameBytes = WVNDEST_NAME_BYTES - 1, kFormNameBytes = 79,
                kFaxFieldBytes = WVNDEST_FAX_BYTES;
// The 100-nanosecond ticks from the FILETIME epoch, 1601, to the Unix epoch, 1970.
constexpr ULONGLONG kUnixEpochTicks = 116444736000000000ull;

// The longest prefix of wide that fits maxBytes in the ANSI code page.
std::string l_ansi(const std::u16string& wide, DWORD maxBytes) {
    std::string out(maxBytes + 1, '\0');
    const int n = copyWideCharStr2MultiByteStr(CP_ACP, wide.c_str(), out.data(), int(maxBytes + 1));
    // The length is taken from the NUL in the buffer and not from the returned count; a result of
    // zero or less gives an empty text.
    out.resize(n > 0 ? std::strlen(out.c_str()) : 0);
    return out;
}

// The longest prefix of text of at most maxBytes bytes that ends on a character boundary.
std::string l_cut(const std::string& text, size_t maxBytes) {
    size_t at = 0;
    while (at < text.size()) {
        // A lead byte at the very end of the text counts as one byte, so the walk does not step
        // past the end. With maxBytes 3 and two double-byte characters, the cut falls after the
        // first, at 2.
        const size_t n = IsDBCSLeadByte(BYTE(text[at])) && at + 1 < text.size() ? 2 : 1;
        if (at + n > maxBytes)
            break;
        at += n;
    }
    return text.substr(0, at);
}

// A UTF-16 field of the fax entry, up to its NUL or its end.
std::u16string l_entryText(LPCBYTE entry, size_t offset, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        char16_t unit = 0;
        // Copied bytewise because the entry is a plain byte pointer that need not be aligned for a
        // 16-bit read.
        std::memcpy(&unit, entry + offset + 2 * i, 2);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

std::u16string l_string(HINSTANCE module, UINT id) {
    WCHAR text[128] = {};
    return qdlib_LoadString(module, id, text, 128) > 0 ? std::u16string(text) : std::u16string();
}

// A resource string filled with one number.
std::string l_formatted(HINSTANCE module, UINT id, int value) {
    const std::u16string format = l_string(module, id);
    WCHAR text[128] = {};
    OrderedSprintf(text, 128, format.c_str(), value);
    return l_ansi(text, 127);
}

bool l_put(LPSTR field, const std::string& text) {
    // Refuses a text that does not fit with its NUL instead of cutting it; the field is then
    // untouched and the caller empties it.
    if (text.size() + 1 > kFaxFieldBytes)
        return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

struct Settings {
    VJCLHeadParam param{};
    DWORD number(WORD id) const { return vjcl_number(&param, id); }
    std::u16string text(WORD id) const { return vjcl_string(&param, id); }
};

// The user's name: from the settings, the input or the account ("SYSTEM" never).
std::u16string l_userName(const HarbendReadiness& in, const Settings& s) {
    // Setting 5127 picks the source: 1 or 4 take setting 5121, 5 or 6 take setting 5150. For other
    // values, including the 0 of a failed read, the input's name comes first and the account's
    // name last.
    const DWORD owner = s.number(5127);
    if (owner == 1 || owner == 4)
        return s.text(5121);
    if (owner == 5 || owner == 6)
        return s.text(5150);
    if (in.pUserName != nullptr)
        return in.pUserName;
    WCHAR name[257] = {};
    // The account may answer "SYSTEM"; it is asked up to four times, a millisecond apart, before
    // the fixed name is used.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // GetUserNameW overwrites the size with the length of the name, so it must be set anew for
        // each attempt.
        DWORD size = 257;
        if (!GetUserNameW(name, &size))
            return u"UnknownUser";
        if (std::u16string(name) != u"SYSTEM")
            return name;
        Sleep(1);
    }
    return u"UnknownUser";
}

// The display name of a setting's record, or of the record its value selects.
bool l_displayName(const HarbendReadiness& in, WORD id, const DWORD* value, std::u16string& name) {
    if (in.description == nullptr)
        return false;
    DFileContext* model = in.description->mainContext;
    DFileContext* base = in.description->baseContext;
    if (value != nullptr) {
        LPWSTR copy = nullptr;
        if (ddma_GetNameFromDDD(model, base, id, value, &copy) != 0 || copy == nullptr)
            return false;
        name = copy;
        // The name came back as a block of its own and has to be freed here once it has been
        // copied.
        ddd_Free(reinterpret_cast<LPVOID*>(&copy), DDD_FREE_BLOCK);
        return true;
    }
    WORD kind = 0;
    LPVOID record = nullptr;
    if (ddma_GetDataX(0, model, base, id, nullptr, &kind, &record) != 0 || record == nullptr)
        return false;
    const LPWSTR text = ddd_GetNameFromData(record);
    const bool ok = text != nullptr;
    // Copied before the record is freed, as the text was obtained from that record and may lie
    // inside it.
    if (ok)
        name = text;
    ddd_Free(&record, kind);
    return ok;
}

// Kind 9 (mailbox): the mailbox setting's own name, string 12 and the mailbox; other
// kinds: the output tray's name up to its first CR.
bool l_jobName(const HarbendReadiness& in, const Settings& s, DWORD kind, std::string& name) {
    std::u16string text;
    if (kind == WVNKIND_MAILBOX) {
        if (!l_displayName(in, 435, nullptr, text))
            return false;
        // The mailbox goes last, so it is the first part lost when the joined name exceeds
        // kNameBytes.
        text += l_string(in.hResource, kStrMailboxSeparator) + s.text(435);
    } else {
        // Setting 266 holds the record id of the output tray.
        const DWORD tray = s.number(DDMID_OUTPUTTRAY);
        if (!l_displayName(in, DDMID_OUTPUTTRAYRECORDS, &tray, text))
            return false;
        // Without a CR, find gives npos and substr keeps the whole name.
        text = text.substr(0, text.find(u'\r'));
    }
    name = l_ansi(text, kNameBytes);
    return true;
}

DWORD l_kindOfJob(DWORD setting334) {
    // Everything outside 1 to 4 is an ordinary print job, including the 0 that vjcl_number gives
    // for an unreadable setting.
    switch (setting334) {
        case 1:
            return WVNKIND_SECURE;
        case 2:
            return WVNKIND_SAMPLE;
        case 3:
            return WVNKIND_MAILBOX;
        case 4:
            return WVNKIND_DELAYED;
        default:
            return WVNKIND_PRINT;
    }
}

void l_putU32(LPBYTE bytes, DWORD offset, DWORD v) {
    std::memcpy(bytes + offset, &v, 4);
}

// Writes neither a NUL nor checks the field's size. It relies on hbdm_ReadyEx having zeroed the
// records and limited the lengths first.
void l_putText(LPBYTE bytes, DWORD offset, LPCSTR text) {
    if (text != nullptr)
        std::memcpy(bytes + offset, text, std::strlen(text));
}

// An id text the monitor wrote into 64 bytes: it must end there.
bool l_idText(const char (&buffer)[WVN_ID_BYTES], std::string& text) {
    const void* end = std::memchr(buffer, 0, WVN_ID_BYTES);
    if (end == nullptr)
        return false;
    text.assign(buffer, static_cast<const char*>(end));
    return true;
}

} // namespace

DWORD hbdm_SecondsSince1970() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const ULONGLONG ticks = (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // A clock set before 1970 gives 0 instead of a wrapped difference; ten million ticks make one
    // second.
    return ticks > kUnixEpochTicks ? DWORD((ticks - kUnixEpochTicks) / 10000000ull) : 0;
}

DWORD hbdm_DelaySeconds(WORD nowHour, WORD nowMinute, WORD nowSecond, WORD hour, WORD minute) {
    const long now = (long(nowHour) * 60 + nowMinute) * 60 + nowSecond;
    const long target = (long(hour) * 60 + minute) * 60;
    // A target that is not later than now means tomorrow. At 23:30:00 a target of 01:15 gives 4500
    // - 84600 + 86400 = 6300 seconds; a target equal to now gives a full day, not 0.
    return DWORD(target > now ? target - now : target - now + 86400);
}

// Both output buffers must hold kFaxFieldBytes. They are emptied first, so a missing entry, or a
// text that does not fit, leaves a valid empty string.
void _GetRecipNameForHB(HINSTANCE hResource, LPCBYTE faxEntry, WORD destinations, LPSTR recipient,
                        LPSTR number) {
    recipient[0] = number[0] = 0;
    if (faxEntry == nullptr)
        return;
    // A count of 0 or 1 means no others, and then no suffix is added.
    const int others = destinations > 1 ? destinations - 1 : 0;

    std::string name =
        l_cut(l_ansi(l_entryText(faxEntry, offsetof(DFaxEntry, szRecipient), 41), kFaxFieldBytes),
              kFaxFieldBytes - 1);
    if (others > 0) {
        // The suffix is chosen by the uncut length, while the cut starts at 20 bytes: a name of 22
        // bytes is cut to 20 but takes string 8, and one of 25 bytes takes string 7.
        const std::string suffix =
            l_formatted(hResource, name.size() > 24 ? kStrRecipientOthersLong : kStrRecipientOthers, others);
        if (name.size() >= 20)
            name = l_cut(name, 20);
        name += suffix;
    }
    if (!l_put(recipient, name))
        recipient[0] = 0;

    WORD kind = 0;
    std::memcpy(&kind, faxEntry + offsetof(DFaxEntry, wNumberKind), 2);
    // Only number kind 1 gets the speed-dial string, placed before the number; the two together
    // are then cut to the field.
    std::string text = kind == 1 ? l_ansi(l_string(hResource, kStrSpeedDial), kFaxFieldBytes) : std::string();
    text = l_cut(text + l_ansi(l_entryText(faxEntry, offsetof(DFaxEntry, szNumber), 129), 258),
                 kFaxFieldBytes - 1);
    if (others > 0) {
        // A text of 30 bytes is cut to at most 25 and takes string 9; one of 28 bytes or fewer
        // stays whole and takes string 10. If the result still does not fit, the number is left
        // empty.
        if (text.size() > 28)
            text = l_cut(text, 25) + l_ansi(l_string(hResource, kStrNumberOthersLong), kFaxFieldBytes);
        else
            text += l_ansi(l_string(hResource, kStrNumberOthers), kFaxFieldBytes);
    }
    if (!l_put(number, text))
        number[0] = 0;
}

// Checks all arguments before it opens the monitor, then makes the job id, fills the two records
// and hands them over. Once the monitor is open, each error path must close it again. The handle
// and the job id are written only on success, so a failure leaves the caller's variables alone.
int hbdm_ReadyEx(HANDLE* handle, LPSTR jobId, int faxFlag, DWORD staple, DWORD jobKind, LPCSTR port,
                 LPCSTR document, LPCSTR name, LPCSTR printer, LPCSTR user, LPCSTR recipient, LPCSTR number,
                 WORD delayTime) {
    if (faxFlag != 0 && faxFlag != 1)
        return HBDM_BAD_FAX_FLAG;
    // The name is required only without fax, recipient and number only with it. These tests must
    // come before the strlen calls below.
    if (handle == nullptr || jobId == nullptr || port == nullptr || document == nullptr ||
        printer == nullptr || user == nullptr || (faxFlag == 0 && name == nullptr) ||
        (faxFlag == 1 && (recipient == nullptr || number == nullptr)))
        return HBDM_MISSING;
    // These limits are what keeps the unchecked copies of l_putText within their fields.
    if (std::strlen(port) >= 260 || std::strlen(document) >= 260 || std::strlen(printer) >= 256 ||
        std::strlen(user) >= 64 || (faxFlag == 0 && std::strlen(name) >= 80) ||
        (faxFlag == 1 && (std::strlen(recipient) >= 32 || std::strlen(number) >= 32)))
        return HBDM_TOO_LONG;

    WVNHANDLE monitor = InitializePandor(0);
    if (monitor == nullptr)
        return HBDM_MONITOR_FAILED;
    char clientBuffer[WVN_ID_BYTES] = {}, jobBuffer[WVN_ID_BYTES] = {};
    std::string client, job;
    // The order matters: the job id is requested only after the client id has arrived and proved
    // to be terminated.
    if (CreateClientId(monitor, clientBuffer) == 0 || !l_idText(clientBuffer, client) ||
        CreateJobId(monitor, jobBuffer) == 0 || !l_idText(jobBuffer, job)) {
        UnInitializePandor(monitor);
        return HBDM_MONITOR_FAILED;
    }
    // Client "7" and job "42" give "7.42". With its NUL the text must fit HBDM_JOBID_BYTES, the
    // size the caller's jobId buffer needs.
    const std::string combined = client + "." + job;
    if (combined.size() >= HBDM_JOBID_BYTES) {
        UnInitializePandor(monitor);
        return HBDM_TOO_LONG;
    }

    // The job record and its destination record lie back to back in one block. The zero fill
    // supplies the NUL after each text and the value of each field that is not set.
    BYTE records[WVNJOB_SIZE + WVNDEST_SIZE] = {};
    l_putU32(records, WVNJOB_OFF_SIZE, WVNJOB_SIZE);
    l_putU32(records, WVNJOB_OFF_COUNT, 1);
    l_putU32(records, WVNJOB_OFF_KIND, 3);
    l_putU32(records, WVNJOB_OFF_STYLE, 11);
    l_putText(records, WVNJOB_OFF_PORT, port);
    l_putText(records, WVNJOB_OFF_PRINTER, printer);
    l_putText(records, WVNJOB_OFF_USER, user);
    LPBYTE destination = records + WVNJOB_SIZE;
    l_putU32(destination, WVNDEST_OFF_SIZE, WVNDEST_SIZE);
    l_putU32(destination, WVNDEST_OFF_KIND, jobKind);
    l_putU32(destination, WVNDEST_OFF_TIME, hbdm_SecondsSince1970());
    l_putText(destination, WVNDEST_OFF_PORT, port);
    l_putText(destination, WVNDEST_OFF_JOBID, combined.c_str());
    l_putText(destination, WVNDEST_OFF_DOCUMENT, document);
    // A fax job leaves staple and name at zero; other jobs leave recipient and number empty.
    if (faxFlag == 1) {
        l_putText(destination, WVNDEST_OFF_RECIPIENT, recipient);
        l_putText(destination, WVNDEST_OFF_NUMBER, number);
    } else {
        l_putU32(destination, WVNDEST_OFF_STAPLE, staple);
        l_putText(destination, WVNDEST_OFF_NAME, name);
    }
    if (jobKind == WVNKIND_DELAYED) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // The hour is in the low byte and the minute in the high byte: 17:30 arrives as 0x1E11.
        // The monitor receives the seconds left from now, not the time of day.
        l_putU32(destination, WVNDEST_OFF_DELAY,
                 hbdm_DelaySeconds(now.wHour, now.wMinute, now.wSecond, delayTime & 0xFF, delayTime >> 8));
    }
    if (SetWvnDataEx(monitor, records) == 0) {
        UnInitializePandor(monitor);
        return HBDM_MONITOR_FAILED;
    }
    // From here the caller owns the open monitor and has to end it with hbdm_Go or hbdm_Reset.
    std::memcpy(jobId, combined.c_str(), combined.size() + 1);
    *handle = monitor;
    return HBDM_DONE;
}

// Gathers names and settings, converts them to cut ANSI texts and passes them to hbdm_ReadyEx.
// Null means no job was announced; jobId, if given, is then an empty string, because it is cleared
// first and filled only on success.
HANDLE Harbend_Ready(const HarbendReadiness* input, LPSTR jobId) {
    if (jobId != nullptr)
        jobId[0] = 0;
    if (input == nullptr || jobId == nullptr)
        return nullptr;
    Settings s;
    s.param.pDevmode = input->pDevmode;
    s.param.pPrinterData = input->pPrinterData;

    std::u16string printerName = input->pPrinterName != nullptr ? input->pPrinterName : u"";
    std::u16string portName = input->pPortName != nullptr ? input->pPortName : u"";
    // The printer is queried only when a name is missing, and a name given in the input is kept.
    // If the query fails too, the missing name stays empty.
    if (input->pPrinterName == nullptr || input->pPortName == nullptr) {
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(MyGetPrinter(input->hPrinter, 2));
        if (info != nullptr) {
            if (input->pPrinterName == nullptr && info->pPrinterName != nullptr)
                printerName = info->pPrinterName;
            if (input->pPortName == nullptr && info->pPortName != nullptr)
                portName = info->pPortName;
            // The names have been copied into strings by now, so the block can go.
            qdlib_MemFree(info);
        }
    }
    const std::string printer = l_ansi(printerName, kPrinterBytes), port = l_ansi(portName, kPortBytes);
    const std::string user = l_ansi(l_userName(*input, s), kUserBytes);
    const std::string document = l_ansi(input->pDocName != nullptr ? input->pDocName : u"", kDocumentBytes);

    int faxFlag = 0;
    DWORD kind = WVNKIND_PRINT, staple = 0;
    WORD delay = 0;
    std::string name;
    // Zeroed so that jobs other than fax pass valid empty texts.
    char recipient[kFaxFieldBytes] = {}, number[kFaxFieldBytes] = {};
    // With setting 381 at 1, a fax job is treated like a print job and goes through the branches
    // below.
    if (input->bFax && s.number(381) != 1) {
        faxFlag = 1;
        kind = s.number(1800) == 1 ? WVNKIND_FAX_DELAYED : WVNKIND_FAX;
        _GetRecipNameForHB(input->hResource, input->pFaxEntry, input->wDestinationCount, recipient, number);
    } else if (s.number(336) == 1) {
        kind = WVNKIND_FORM;
        name = l_ansi(s.text(338), kFormNameBytes);
    } else {
        kind = l_kindOfJob(s.number(334));
        // Stops before the monitor has been opened, so there is nothing to release.
        if (!l_jobName(*input, s, kind, name))
            return nullptr;
        // Packs the hour of setting 451 into the low byte and the minute of setting 452 into the
        // high byte, as hbdm_ReadyEx unpacks them.
        if (kind == WVNKIND_DELAYED)
            delay = WORD((s.number(451) & 0xFF) | ((s.number(452) & 0xFF) << 8));
    }
    if (faxFlag == 0)
        staple = s.number(320);

    HANDLE handle = nullptr;
    if (hbdm_ReadyEx(&handle, jobId, faxFlag, staple, kind, port.c_str(), document.c_str(), name.c_str(),
                     printer.c_str(), user.c_str(), recipient, number, delay) != HBDM_DONE)
        return nullptr;
    return handle;
}

// Starts the announced job and ends the monitor session. The handle must not be used again,
// whatever the result.
int hbdm_Go(HANDLE handle) {
    if (handle == nullptr)
        return HBDM_MISSING;
    const int started = ExecPandor(handle);
    // Runs even when the start failed, so the session is not left open; success needs both calls
    // to return nonzero.
    const int released = UnInitializePandor(handle);
    return started != 0 && released != 0 ? HBDM_DONE : HBDM_MONITOR_FAILED;
}

// Ends the session of a job that is not to be started; like hbdm_Go it uses up the handle.
int hbdm_Reset(HANDLE handle) {
    if (handle == nullptr)
        return HBDM_MISSING;
    return UnInitializePandor(handle) != 0 ? HBDM_DONE : HBDM_MONITOR_FAILED;
}

// Tests the monitor by opening a session and closing it at once, without creating ids or sending
// data.
BOOL hbdm_IsValid() {
    WVNHANDLE monitor = InitializePandor(0);
    if (monitor == nullptr)
        return FALSE;
    UnInitializePandor(monitor);
    return TRUE;
}
