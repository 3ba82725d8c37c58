// The trace log: entry and exit lines of the exported entry points, switched by the
// mask in kavrod.cfg. All failures are silent; a trace function answers 0 and the
// entry point carries on. No locks: a line is written with one WriteFile call, so
// lines of several threads may interleave but are never mixed.
#include "common/trace_log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/resource_service.h"
#include "qdlib/wide_length.h"

#ifdef KAV_KERNEL
#include "winapi/engine.h"
#endif

namespace {

constexpr DWORD kMaskOn = 0x00000001;
constexpr DWORD kMaskEntryExit = 0x00000002;
#ifndef KAV_KERNEL
constexpr DWORD kMaskDebugger = 0x80000000;
#endif

// An entry-point name or an exit text: at most this many characters.
constexpr size_t kMaxTextLength = 508;
// A finished line handed to Logout_OutputString: fewer than 514 characters.
constexpr size_t kMaxLineLength = 513;
constexpr WCHAR kEntryPrefix[] = u"IN <<";
constexpr WCHAR kExitPrefix[] = u"OUT>>";
constexpr size_t kPrefixLength = 5;
// The longest line the writer takes: "OUT>>", an exit text of 508 characters and its LF.
constexpr size_t kMaxWrittenLine = kPrefixLength + kMaxTextLength + 1;
// Room for that line, the line end appended by the writer and the NUL.
constexpr size_t kLineCapacity = kMaxWrittenLine + 2;
// A multibyte character set takes at most four bytes for one UTF-16 unit.
constexpr size_t kAnsiCapacity = kLineCapacity * 4;
// wvsprintfW writes at most 1024 characters including the NUL.
constexpr int kFormatCapacity = 1024;
// "0x" and at most eight hexadecimal digits.
constexpr size_t kMaxMaskDigits = 8;

// Process-wide state of this library's copy of the trace log.
DWORD DebugFlag = 0;      // the trace mask
BOOL iReadCfg = FALSE;    // the mask has been read, valid or not
HANDLE STHFILE = nullptr; // the open trace file, NULL when none
int iLogOpen = 0;         // further opens while the file is open
WCHAR DBGOUT[MAX_PATH];   // full path of the trace file, built once
LogoutLibraryKind local_libraryKind = LOGOUT_LIBRARY_USER_INTERFACE;

// prefix + text into a line buffer of kLineCapacity; the caller bounds the lengths.
void l_buildLine(WCHAR* line, const WCHAR* prefix, LPCWSTR text, size_t textLength, bool lineFeed) {
    std::memcpy(line, prefix, kPrefixLength * sizeof(WCHAR));
    std::memcpy(line + kPrefixLength, text, textLength * sizeof(WCHAR));
    size_t n = kPrefixLength + textLength;
    if (lineFeed)
        line[n++] = u'\n';
    line[n] = 0;
}

// The digits after "0x", as ANSI text: each must be a hexadecimal digit of the C
// run-time class; none at all is allowed here (the value is then 0).
BOOL _Logout_CheckStrHex(const char* digits) {
    for (const char* p = digits; *p != 0; ++p) {
        const char c = *p;
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return FALSE;
    }
    return TRUE;
}

// Sets the mask from the validated digits; 1 when the mask is not 0.
BOOL l_takeMask(const char* digits) {
    if (!_Logout_CheckStrHex(digits))
        return FALSE;
    const DWORD mask = DWORD(std::strtoul(digits, nullptr, 16));
    if (mask == 0)
        return FALSE;
    DebugFlag = mask;
    return TRUE;
}

#ifdef KAV_KERNEL

// The graphics library's fixed configuration path.
constexpr WCHAR kKernelConfigPath[] = u"\\SystemRoot\\system32\\spool\\drivers\\w32x86\\2\\kavrod.cfg";
constexpr std::string_view kKernelMaskKey = "LOG=0x";

// Reads the mask: the first "LOG=0x" of the file must be followed by one to eight
// hexadecimal digits that end the file. 1 when a mask other than 0 was found.
BOOL _Logout_GetPreConfigFileInfo() {
    DebugFlag = 0;
    iReadCfg = TRUE;
    WCHAR path[sizeof kKernelConfigPath / sizeof(WCHAR)];
    std::memcpy(path, kKernelConfigPath, sizeof kKernelConfigPath);
    // The engine's mapping does not tell its length; the file's size bounds the scan.
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nFileSizeHigh != 0 ||
        info.nFileSizeLow == 0)
        return FALSE;
    ULONG_PTR iFile = 0;
    const auto* bytes = static_cast<const char*>(EngMapFile(path, 0, &iFile));
    if (bytes == nullptr)
        return FALSE;
    const std::string_view text(bytes, info.nFileSizeLow);
    char digits[kMaxMaskDigits + 1] = {};
    const size_t at = text.find(kKernelMaskKey);
    bool found = false;
    if (at != std::string_view::npos) {
        const std::string_view rest = text.substr(at + kKernelMaskKey.size());
        if (!rest.empty() && rest.size() <= kMaxMaskDigits) {
            std::memcpy(digits, rest.data(), rest.size());
            found = std::memchr(digits, 0, rest.size()) == nullptr; // a NUL is no digit
        }
    }
    EngUnmapFile(iFile);
    return found && l_takeMask(digits);
}

// The engine's debugger output takes a format and an argument list.
void l_engDebugPrintf(PCHAR format, ...) {
    char prefix[] = "";
    va_list ap;
    va_start(ap, format);
    EngDebugPrint(prefix, format, ap);
    va_end(ap);
}

#else // user-mode libraries

constexpr WCHAR kConfigFileName[] = u"kavrod.cfg";
// The profile value is read with at most 256 characters.
constexpr DWORD kProfileValueCapacity = 257;
constexpr WCHAR kTraceRoot[] = u"c:\\DEBUG_LOG";
constexpr WCHAR kTraceFolder[] = u"c:\\DEBUG_LOG\\WINNT";

// path = kavrod.cfg beside the library that carries this code: a library traces its own
// start, before it knows the driver directory, and lies in that directory. FALSE when
// the library has no Windows path or the file's path would not fit.
BOOL l_configBesideOwnLibrary(LPWSTR path) {
    HMODULE own = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&l_configBesideOwnLibrary), &own))
        return FALSE;
    const DWORD n = GetModuleFileNameW(own, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return FALSE;
    DWORD slash = n;
    while (slash > 0 && path[slash - 1] != u'\\')
        --slash;
    constexpr size_t nameChars = sizeof kConfigFileName / sizeof(WCHAR); // with the NUL
    if (slash == 0 || slash + nameChars > MAX_PATH)
        return FALSE;
    std::memcpy(path + slash, kConfigFileName, sizeof kConfigFileName);
    return TRUE;
}

// Reads the mask from "Log" of section "DEFAULT" of kavrod.cfg in the driver directory;
// while the driver directory is not known, of kavrod.cfg beside the library, else of
// kavrod.cfg in the Windows directory. 1 when a valid mask other than 0 was found; in
// every other case the mask is 0.
BOOL _Logout_GetPreConfigFileInfo() {
    DebugFlag = 0;
    iReadCfg = TRUE;
    WCHAR directory[MAX_PATH];
    WCHAR path[MAX_PATH];
    if (!qdlib_GetDriverDirectory(directory, sizeof directory) || directory[0] == 0) {
        // The profile functions look for a bare file name in the Windows directory.
        if (!l_configBesideOwnLibrary(path))
            std::memcpy(path, kConfigFileName, sizeof kConfigFileName);
    } else if (!qdlib_MakeDriverFilePath(kConfigFileName, path)) {
        return FALSE; // a path that does not fit is refused, never cut
    }

    WCHAR value[kProfileValueCapacity];
    GetPrivateProfileStringW(u"DEFAULT", u"Log", u"0", value, kProfileValueCapacity, path);
    value[kProfileValueCapacity - 1] = 0;
    const size_t length = qdlib_WideLength(value, kProfileValueCapacity);
    if (length < 2 || length - 2 > kMaxMaskDigits || value[0] != u'0' || value[1] != u'x')
        return FALSE;
    char digits[kMaxMaskDigits * 4 + 1];
    int n = 0;
    if (length > 2) {
        n = WideCharToMultiByte(CP_ACP, 0, value + 2, int(length - 2), digits, int(sizeof digits - 1),
                                nullptr, nullptr);
        if (n <= 0)
            return FALSE;
    }
    digits[n] = 0;
    return l_takeMask(digits);
}

// A folder that FindFirstFileW finds counts as present; else it is created.
BOOL _Logout_CreateDirectory(LPCWSTR folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(folder, &found);
    if (find != INVALID_HANDLE_VALUE) {
        FindClose(find);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return TRUE;
    }
    return CreateDirectoryW(folder, nullptr);
}

// Builds DBGOUT once: the folders are made when missing and the library's trace file
// name appended. A folder that can be neither found nor made leaves the path empty
// (and the next call tries again).
BOOL _Logout_check_init() {
    if (DBGOUT[0] != 0)
        return TRUE;
    if (!_Logout_CreateDirectory(kTraceRoot) || !_Logout_CreateDirectory(kTraceFolder))
        return FALSE;
    const std::u16string_view name = local_libraryKind == LOGOUT_LIBRARY_SPOOLER
                                         ? u"\\DDI_UM_TRACE_LOG.txt"
                                         : u"\\DDI_PRNUI_TRACE_LOG.txt";
    const size_t folderLength = sizeof kTraceFolder / sizeof(WCHAR) - 1;
    static_assert(sizeof kTraceFolder / sizeof(WCHAR) + 24 < MAX_PATH);
    std::memcpy(DBGOUT, kTraceFolder, folderLength * sizeof(WCHAR));
    std::memcpy(DBGOUT + folderLength, name.data(), name.size() * sizeof(WCHAR));
    DBGOUT[folderLength + name.size()] = 0;
    return TRUE;
}

// Opens the trace file for appending (never truncated); FALSE when it cannot be opened
// or its end cannot be reached.
BOOL _Logout_LogFileOpen(HANDLE* file) {
    if (!_Logout_check_init())
        return FALSE;
    HANDLE h = CreateFileW(DBGOUT, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return FALSE;
    LONG high = 0;
    SetLastError(NO_ERROR);
    if (SetFilePointer(h, 0, &high, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
        CloseHandle(h);
        return FALSE;
    }
    *file = h;
    return TRUE;
}

BOOL _Logout_LogFileClose(HANDLE file) {
    return CloseHandle(file) ? TRUE : FALSE;
}

// One WriteFile call per line; a short write counts as a failure.
BOOL l_writeLine(HANDLE file, const char* bytes, int count) {
    DWORD written = 0;
    return WriteFile(file, bytes, DWORD(count), &written, nullptr) && written == DWORD(count);
}

#endif // KAV_KERNEL

// Reads the mask on first use; answers bit 0 (0 also when the read found no mask).
BOOL _Logout_check_ConfigValue() {
    if (!iReadCfg && !_Logout_GetPreConfigFileInfo())
        return FALSE;
    return (DebugFlag & kMaskOn) ? TRUE : FALSE;
}

// Writes one line (at most kMaxWrittenLine characters) with LF appended: to the
// debugger with mask bit 31 (kernel variant: always), else to the trace file, which is
// opened and closed around the line when it is not kept open.
BOOL _Logout_OutPutStringToFile(LPCWSTR line) {
    const size_t length = qdlib_WideLength(line, kMaxWrittenLine + 1);
    if (length > kMaxWrittenLine)
        return FALSE;
    WCHAR text[kLineCapacity];
    std::memcpy(text, line, length * sizeof(WCHAR));
    text[length] = u'\n';
    text[length + 1] = 0;
    char bytes[kAnsiCapacity];
#ifdef KAV_KERNEL
    USHORT oemCodePage = 0;
    USHORT ansiCodePage = 0;
    EngGetCurrentCodePage(&oemCodePage, &ansiCodePage);
    const INT n = EngWideCharToMultiByte(ansiCodePage, text, INT((length + 1) * sizeof(WCHAR)), bytes,
                                         INT(sizeof bytes - 1));
    if (n < 0)
        return FALSE;
    bytes[n] = 0;
    char asText[] = "%s"; // the line is data: a percent sign in it is printed as it is
    l_engDebugPrintf(asText, bytes);
    return TRUE;
#else
    if (DebugFlag & kMaskDebugger) {
        OutputDebugStringW(text);
        return TRUE;
    }
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text, int(length + 1), bytes, int(sizeof bytes), nullptr, nullptr);
    if (n <= 0)
        return FALSE;
    if (STHFILE != nullptr)
        return l_writeLine(STHFILE, bytes, n);
    HANDLE file = nullptr;
    if (!_Logout_LogFileOpen(&file))
        return FALSE;
    const BOOL written = l_writeLine(file, bytes, n);
    const BOOL closed = _Logout_LogFileClose(file);
    return written && closed;
#endif
}

} // namespace

void Logout_SetLibraryKind(LogoutLibraryKind kind) {
    local_libraryKind = kind;
    DBGOUT[0] = 0; // rebuilt with the kind's file name at the next open
}

BOOL Logout_InDDIFunctionTraceLog(LPCWSTR name) {
    if (!_Logout_check_ConfigValue() || !(DebugFlag & kMaskEntryExit))
        return TRUE;
    if (name == nullptr)
        return FALSE;
    const size_t length = qdlib_WideLength(name, kMaxTextLength + 1);
    if (length > kMaxTextLength)
        return FALSE;
    WCHAR line[kLineCapacity];
    l_buildLine(line, kEntryPrefix, name, length, false);
    return _Logout_OutPutStringToFile(line);
}

BOOL Logout_OutDDIFunctionTraceLog(LPCWSTR format, ...) {
    if (format == nullptr)
        return FALSE;
    WCHAR text[kFormatCapacity];
    va_list ap;
    va_start(ap, format);
    const int formatted = wvsprintfW(text, format, ap);
    va_end(ap);
    text[kFormatCapacity - 1] = 0;
    const size_t length = qdlib_WideLength(text, kFormatCapacity);
    if (formatted < 0 || formatted >= int(kMaxLineLength + 1) || length > kMaxTextLength)
        return FALSE;
    if (!_Logout_check_ConfigValue() || !(DebugFlag & kMaskEntryExit))
        return TRUE;
    WCHAR line[kLineCapacity];
    l_buildLine(line, kExitPrefix, text, length, true);
    return _Logout_OutPutStringToFile(line);
}

BOOL Logout_OutputString(LPCWSTR line) {
    if (line == nullptr || qdlib_WideLength(line, kMaxLineLength + 1) > kMaxLineLength)
        return FALSE;
    if (!_Logout_check_ConfigValue())
        return TRUE;
    return _Logout_OutPutStringToFile(line);
}

BOOL Logout_OpenFile() {
    if (!_Logout_check_ConfigValue())
        return TRUE;
#ifdef KAV_KERNEL
    return TRUE; // the graphics library has no trace file
#else
    if (DebugFlag & kMaskDebugger)
        return TRUE;
    if (STHFILE != nullptr) {
        ++iLogOpen;
        return TRUE;
    }
    HANDLE file = nullptr;
    if (!_Logout_LogFileOpen(&file))
        return FALSE;
    STHFILE = file;
    return TRUE;
#endif
}

BOOL Logout_CloseFile() {
#ifndef KAV_KERNEL
    if (STHFILE == nullptr)
        return TRUE;
    if (iLogOpen > 0) {
        --iLogOpen;
        return TRUE;
    }
    HANDLE file = STHFILE;
    STHFILE = nullptr;
    return _Logout_LogFileClose(file);
#else
    return TRUE;
#endif
}

BOOL Logout_SetLogoutStatus() {
    _Logout_GetPreConfigFileInfo();
    return TRUE;
}

void Logout_ResetStateForTest() {
#ifndef KAV_KERNEL
    if (STHFILE != nullptr)
        CloseHandle(STHFILE);
#endif
    STHFILE = nullptr;
    iLogOpen = 0;
    DebugFlag = 0;
    iReadCfg = FALSE;
    DBGOUT[0] = 0;
    local_libraryKind = LOGOUT_LIBRARY_USER_INTERFACE;
}
