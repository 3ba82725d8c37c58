// Form re-entry: the form file is outside input (any user can leave one in the form
// directory), so every read is bounded by what was read, lines are bounded, and the data
// range is checked against the file size before anything is copied. Every write to the
// job is checked whole, and every failure after the printer is opened aborts the job.
#include "form_reentry.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ddd/printer_description.h"
#include "job_control_head/vjcl_generator.h"
#include "job_info/job_info_comment.h"
#include "monitor/job_monitor.h"
#include "qdlib/capabilities.h"
#include "qdlib/system_helpers.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "settings_record.h"

namespace {

constexpr WORD kSettingRegisterForm = 336;
constexpr WORD kSettingFormName = 338;
constexpr WORD kSettingHead321 = 321;
constexpr WORD kSettingHead295 = 295;
constexpr WORD kSettingMonitor = 8201;
constexpr WORD kSettingMonitorJob = 1321;
constexpr DWORD kCapabilityJobAttributes = 0x40000;
constexpr DWORD kStoredJobKind = 8;

constexpr std::string_view kStartOwn = "@PL>";
constexpr std::string_view kStartPjl = "@PJL ENTER LANGUAGE=";
constexpr std::string_view kUniversalExit = "\x1b%-12345X";
constexpr std::string_view kJobInfoEnd = "@PJL COMMENT QDJOBINFO END";

// Closes what it holds when the function leaves.
struct FileCloser {
    HANDLE file;
    ~FileCloser() {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
};

// Reads count bytes at offset; false on any failure or a short read.
bool l_readAt(HANDLE file, DWORD offset, LPBYTE buffer, DWORD count) {
    if (SetFilePointer(file, LONG(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    DWORD got = 0;
    return ReadFile(file, buffer, count, &got, nullptr) && got == count;
}

bool l_startsWith(const BYTE* p, size_t available, std::string_view text) {
    return available >= text.size() && std::memcmp(p, text.data(), text.size()) == 0;
}

// The first line that begins with a start marker: data start after its line end and
// the file kind. Lines are at most FORMRENT_LINE_MAX bytes before their LF (a CR before
// the LF not counted); a longer line, a zero byte, or the end of the file before the
// start line refuses the file.
bool l_findStart(HANDLE file, DWORD size, DWORD& start, DWORD& kind) {
    constexpr DWORD kChunk = 4096;
    std::vector<BYTE> buffer(kChunk);
    std::vector<BYTE> line; // the current line's first bytes, enough to match a marker
    DWORD lineLength = 0;   // bytes of the current line so far, CR included
    DWORD offset = 0;
    while (offset < size) {
        const DWORD count = size - offset < kChunk ? size - offset : kChunk;
        if (!l_readAt(file, offset, buffer.data(), count))
            return false;
        for (DWORD i = 0; i < count; ++i) {
            const BYTE c = buffer[i];
            if (c == 0)
                return false;
            if (c != '\n') {
                if (line.size() < kStartPjl.size())
                    line.push_back(c);
                ++lineLength;
                // A 1024-byte line may still be followed by CR LF.
                if (lineLength > FORMRENT_LINE_MAX + 1 || (lineLength == FORMRENT_LINE_MAX + 1 && c != '\r'))
                    return false;
                continue;
            }
            const bool own = l_startsWith(line.data(), line.size(), kStartOwn);
            const bool pjl = l_startsWith(line.data(), line.size(), kStartPjl);
            if (own || pjl) {
                kind = own ? FORMRENT_KIND_OWN : FORMRENT_KIND_PJL;
                start = offset + i + 1;
                return true;
            }
            line.clear();
            lineLength = 0;
        }
        offset += count;
    }
    return false;
}

} // namespace

BOOL FormRent_IsSafeName(LPCWSTR name) {
    if (name == nullptr || name[0] == 0)
        return FALSE;
    for (size_t i = 0; name[i] != 0; ++i) {
        const WCHAR c = name[i];
        if (c == u'\\' || c == u'/' || c == u':' || c == 0xA5)
            return FALSE;
        if (c == u'.' && name[i + 1] == u'.')
            return FALSE;
    }
    return TRUE;
}

int local_FormRent_GetFileInfo_NT(HANDLE file, LPDWORD size, LPDWORD dataStart, LPDWORD dataEnd,
                                  LPDWORD kind) {
    if (file == INVALID_HANDLE_VALUE || !size || !dataStart || !dataEnd || !kind)
        return 0;
    DWORD high = 0;
    const DWORD fileSize = GetFileSize(file, &high);
    if (fileSize == INVALID_FILE_SIZE || high != 0)
        return 0;
    DWORD start = 0, fileKind = 0;
    if (!l_findStart(file, fileSize, start, fileKind))
        return 0;

    // The universal exit, searched backwards within the last bytes of the file and
    // never before the data start.
    const DWORD from = fileSize - start > FORMRENT_TAIL_SEARCH ? fileSize - FORMRENT_TAIL_SEARCH : start;
    const DWORD count = fileSize - from;
    if (count < kUniversalExit.size())
        return 0;
    std::vector<BYTE> tail(count);
    if (!l_readAt(file, from, tail.data(), count))
        return 0;
    for (DWORD i = count; i-- > 0;) {
        if (tail[i] == 0)
            return 0;
        const BYTE* p = tail.data() + i;
        if (l_startsWith(p, count - i, kUniversalExit)) {
            *size = fileSize;
            *dataStart = start;
            *dataEnd = from + i;
            *kind = fileKind;
            return 1;
        }
        if ((i == 0 ? from == start || from == 0 : tail[i - 1] == '\n') &&
            l_startsWith(p, count - i, kJobInfoEnd))
            fileKind = FORMRENT_KIND_JOBINFO;
    }
    return 0;
}

DWORD local_FormRent_WritePrinter(HANDLE spool, LPCVOID data, DWORD length) {
    DWORD written = 0;
    if (!WritePrinter(spool, const_cast<LPVOID>(data), length, &written))
        return 0;
    return written;
}

int local_FormRent_getVJCLComment(TVKDEVMODE*, PrinterData*, LPBYTE buffer) {
    if (buffer == nullptr)
        return -1;
    VJCLComment* comment = IJ_lInit(1, 1);
    if (comment == nullptr)
        return -1;
    char version[16];
    std::snprintf(version, sizeof version, "%d.%d.%d", 1, 8, 2);
    int length = -1;
    if (IJ_lSetCRPut(comment, 0) == 0 && IJ_lSetPdlType(comment, 1, version) == 0 &&
        IJ_lSetJobType(comment, 3) == 0) {
        DWORD more = 0, status = 0;
        length = IJ_lGetComment(comment, buffer, FORMRENT_COMMENT_BYTES, &more, &status);
        // A comment that does not fit whole would end the job without its end line.
        if (more != 0)
            length = -1;
    }
    IJ_lEnd(comment);
    return length;
}

namespace {

// Generator output of one piece into a new buffer of its allowance; false when the
// allowance or the generator answers negative.
using Generator = LONG (*)(DFileContext*, DFileContext*, LPBYTE, DWORD);
bool l_piece(Finfo* ddd, LONG (*allowance)(DFileContext*, DFileContext*), Generator generate,
             std::vector<BYTE>& bytes) {
    const LONG size = allowance(ddd->mainContext, ddd->baseContext);
    if (size < 0)
        return false;
    bytes.assign(size_t(size) + 1, 0);
    const LONG n = generate(ddd->mainContext, ddd->baseContext, bytes.data(), DWORD(size));
    if (n < 0 || n > size)
        return false;
    bytes.resize(size_t(n));
    return true;
}

bool l_writeWhole(HANDLE spool, const std::vector<BYTE>& bytes) {
    return bytes.empty() ||
           local_FormRent_WritePrinter(spool, bytes.data(), DWORD(bytes.size())) == bytes.size();
}

bool l_writeHead(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData, HANDLE spool, LPCSTR jcid) {
    const LONG allowance = vjcl_bufferSizeHead(ddd->mainContext, ddd->baseContext);
    if (allowance < 0)
        return false;
    // The head of a form-registration job, from a copy of the caller's record.
    auto copy = std::make_unique<BYTE[]>(TVKDEVMODE_FULL_SIZE);
    std::memcpy(copy.get(), devmode, TVKDEVMODE_FULL_SIZE);
    auto* record = reinterpret_cast<TVKDEVMODE*>(copy.get());
    const struct {
        WORD id;
        WORD value;
    } kHeadSettings[] = {{kSettingRegisterForm, 1}, {kSettingHead321, 0}, {kSettingHead295, 1}};
    for (const auto& s : kHeadSettings) {
        WORD value = s.value;
        if (ddm_SetValue(s.id, record, printerData, DDM_TYPE_WORD, sizeof value, &value) != 0)
            return false;
    }
    VJCLHeadParam param{};
    param.pDevmode = record;
    param.pPrinterData = printerData;
    if (jcid != nullptr) {
        param.bJobMonitor = TRUE;
        std::strncpy(param.szJobId, jcid, FORMRENT_JCID_BYTES - 1);
    }
    param.pDocName = nullptr;
    param.bHardCode = TRUE;
    param.pFax = nullptr;
    param.hPrinter = spool;
    param.dwBookletSheets = 0;
    std::vector<BYTE> head(size_t(allowance) + 1, 0);
    const LONG n =
        vjcl_getVJCLCommandsHead(ddd->mainContext, ddd->baseContext, &param, head.data(), DWORD(allowance));
    if (n < 0 || n > allowance)
        return false;
    head.resize(size_t(n));
    return l_writeWhole(spool, head);
}

} // namespace

int local_FormREnt_WriteVJCLCommands(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData, HANDLE spool,
                                     LPCSTR jcid, int part, DWORD syntax) {
    if (ddd == nullptr || devmode == nullptr || printerData == nullptr)
        return 0;
    if (part == 0)
        return l_writeHead(ddd, devmode, printerData, spool, jcid) ? 1 : 0;
    std::vector<BYTE> piece;
    if (syntax != FORMRENT_SYNTAX_JOBATTR)
        return l_piece(ddd, vjcl_bufferSizeTail, vjcl_getVJCLCommandsTail, piece) &&
                       l_writeWhole(spool, piece)
                   ? 1
                   : 0;
    // Universal exit, job information comment, end of job: each written whole.
    if (!l_piece(ddd, vjcl_bufferSizeUniversalExit, vjcl_getVJCLCommandsUniversalExit, piece) ||
        !l_writeWhole(spool, piece))
        return 0;
    std::vector<BYTE> comment(FORMRENT_COMMENT_BYTES, 0);
    const int length = local_FormRent_getVJCLComment(devmode, printerData, comment.data());
    if (length < 0)
        return 0;
    comment.resize(size_t(length));
    if (!l_writeWhole(spool, comment))
        return 0;
    return l_piece(ddd, vjcl_bufferSizeEndOfJob, vjcl_getVJCLCommandsEndOfJob, piece) &&
                   l_writeWhole(spool, piece)
               ? 1
               : 0;
}

namespace {

// A wide text in the active code page, cut to at most maxBytes bytes.
std::string l_ansi(LPCWSTR text, size_t maxBytes) {
    if (text == nullptr)
        return {};
    const int need = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return {};
    std::string out(size_t(need), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), need, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    if (out.size() > maxBytes)
        out.resize(maxBytes);
    return out;
}

} // namespace

HANDLE local_FormRent_GetJCID(LPSTR jcid, TVKDEVMODE* devmode, PrinterData* printerData, LPCWSTR printerName,
                              LPCWSTR portName) {
    if (jcid == nullptr)
        return nullptr;
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(kSettingFormName, devmode, printerData, &type, &size, &slot) != 0 ||
        type != DDM_TYPE_STRING || slot == 0)
        return nullptr;
    const auto* name = reinterpret_cast<LPCWSTR>(slot);
    WCHAR owner[65] = {};
    qdLib_GetUserName(owner, 65);
    const std::string port = l_ansi(portName, 259);
    const std::string document = l_ansi(name, 259);
    const std::string stored = l_ansi(name, 79);
    const std::string printer = l_ansi(printerName, 255);
    const std::string user = l_ansi(owner, 63);
    HANDLE monitor = nullptr;
    char id[HBDM_JOBID_BYTES + 16] = {};
    if (hbdm_ReadyEx(&monitor, id, 0, 0, kStoredJobKind, port.c_str(), document.c_str(), stored.c_str(),
                     printer.c_str(), user.c_str(), nullptr, nullptr, 0) != HBDM_DONE ||
        monitor == nullptr)
        return nullptr;
    std::strncpy(jcid, id, FORMRENT_JCID_BYTES - 1);
    jcid[FORMRENT_JCID_BYTES - 1] = 0;
    return monitor;
}

namespace {

// The spooler job of the re-entry: aborted unless it was ended.
struct SpoolJob {
    HANDLE printer = nullptr;
    bool ended = false;
    ~SpoolJob() {
        if (printer == nullptr)
            return;
        if (!ended)
            AbortPrinter(printer);
        ClosePrinter(printer);
    }
};

LPCWSTR l_fileNamePart(LPCWSTR path) {
    LPCWSTR name = path;
    for (LPCWSTR p = path; *p != 0; ++p)
        if (*p == u'\\')
            name = p + 1;
    return name;
}

bool l_numberSet(WORD id, TVKDEVMODE* devmode, PrinterData* printerData, bool& set) {
    DWORD value = 0;
    if (!ddm_GetNumber(id, devmode, printerData, &value))
        return false;
    set = value != 0;
    return true;
}

// Copies [from, to) of the file to the job in blocks; false on a failed or empty read
// and on a failed or short write.
bool l_copyRange(HANDLE file, HANDLE spool, DWORD from, DWORD to) {
    if (SetFilePointer(file, LONG(from), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    BYTE block[FORMRENT_BLOCK];
    DWORD left = to - from;
    while (left > 0) {
        const DWORD want = left < FORMRENT_BLOCK ? left : FORMRENT_BLOCK;
        DWORD got = 0;
        if (!ReadFile(file, block, want, &got, nullptr) || got == 0 || got > want)
            return false;
        if (local_FormRent_WritePrinter(spool, block, got) != got)
            return false;
        left -= got;
    }
    return true;
}

} // namespace

int FormReEntry_NT(Finfo* ddd, TVKDEVMODE* devmode, PrinterData* printerData, LPCWSTR path,
                   LPCWSTR printerName, LPCWSTR portName) {
    if (path == nullptr)
        return FORMRENT_NO_FILE;
    FileCloser file{
        CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.file == INVALID_HANDLE_VALUE)
        return FORMRENT_NO_FILE;
    if (ddd == nullptr || devmode == nullptr || printerData == nullptr || printerName == nullptr)
        return FORMRENT_FAILED;

    SpoolJob job;
    if (!OpenPrinterW(const_cast<LPWSTR>(printerName), &job.printer, nullptr) || job.printer == nullptr) {
        job.printer = nullptr;
        return FORMRENT_FAILED;
    }
    DOC_INFO_1W info{const_cast<LPWSTR>(l_fileNamePart(path)), nullptr, nullptr};
    if (StartDocPrinterW(job.printer, 1, reinterpret_cast<LPBYTE>(&info)) == 0 ||
        !StartPagePrinter(job.printer))
        return FORMRENT_FAILED;

    const DWORD syntax = qdLib_CheckCapability_Indirect(ddd->mainContext, kCapabilityJobAttributes)
                             ? FORMRENT_SYNTAX_JOBATTR
                             : FORMRENT_KIND_OWN;
    DWORD size = 0, start = 0, end = 0, kind = 0;
    if (!local_FormRent_GetFileInfo_NT(file.file, &size, &start, &end, &kind))
        return FORMRENT_FAILED;

    bool monitorOn = false, monitorJob = false;
    if (!l_numberSet(kSettingMonitor, devmode, printerData, monitorOn) ||
        !l_numberSet(kSettingMonitorJob, devmode, printerData, monitorJob))
        return FORMRENT_FAILED;
    char jcid[FORMRENT_JCID_BYTES] = {};
    HANDLE monitor = nullptr;
    if (monitorOn && monitorJob && hbdm_IsValid())
        monitor = local_FormRent_GetJCID(jcid, devmode, printerData, printerName, portName);

    const bool fail = !local_FormREnt_WriteVJCLCommands(ddd, devmode, printerData, job.printer,
                                                        monitor ? jcid : nullptr, 0, syntax) ||
                      !l_copyRange(file.file, job.printer, start, kind == syntax ? size : end) ||
                      (kind != syntax && !local_FormREnt_WriteVJCLCommands(
                                             ddd, devmode, printerData, job.printer, nullptr, 1, syntax)) ||
                      !EndPagePrinter(job.printer);
    if (fail) {
        if (monitor)
            hbdm_Reset(monitor);
        return FORMRENT_FAILED;
    }
    // A failed end is a failure after the printer was opened: the job is aborted too.
    if (!EndDocPrinter(job.printer)) {
        if (monitor)
            hbdm_Reset(monitor);
        return FORMRENT_FAILED;
    }
    job.ended = true;
    ClosePrinter(job.printer);
    job.printer = nullptr;
    CloseHandle(file.file);
    file.file = INVALID_HANDLE_VALUE;
    if (monitor)
        hbdm_Go(monitor);
    return FORMRENT_OK;
}
