// The document-monitor client. The registry names the monitor program (default value,
// which must exist) and the API library ("WvnApi"). A library given by bare file name is
// loaded from the monitor program's folder, never through a search path, and only when
// the file is there; the key is opened for reading only.
//
// The table, the use count and the library handle are process-wide; one lock keeps two
// printing threads from loading and clearing them at once.
#include "document_monitor_client.h"

#include <cstring>
#include <mutex>
#include <string>

#include "byte_order.h"

namespace {

// The exports in binding order: the first fourteen are needed.
enum PandorEntry {
    // Each value is an index into both kExportNames and the bound table, so a new entry must be
    // put at the same position in the enum and in the name list.
    kSetGroupStyle,
    kCreateJobId,
    kSetJobId,
    kUnInitializePandor,
    kInitializePandor,
    kSetDestinationCount,
    kSetPortName,
    kSetFriendlyName,
    kSetParamStyle,
    kCreateClientId,
    kExecPandor,
    kExecPandorPreferences,
    kSetJobDestinations,
    kSetWvnData,
    kNeededEntries,
    // Takes over the value 14 of kNeededEntries, so the marker uses up no table slot. Entries from
    // here on may be missing from the library, and their table slots are then null.
    kExecPandorWithStatus = kNeededEntries,
    kExecPandorPreferencesWithStatus,
    kSetWvnDataEx,
    kEntryCount
};

constexpr const char* kExportNames[kEntryCount] = {"WvnSetGroupStyle",
                                                   "WvnCreateJobId",
                                                   "WvnSetJobId",
                                                   "WvnUnInitializePandor",
                                                   "WvnInitializePandor",
                                                   "WvnSetDestinationCount",
                                                   "WvnSetPortName",
                                                   "WvnSetFriendlyName",
                                                   "WvnSetParamStyle",
                                                   "WvnCreateClientId",
                                                   "WvnExecPandor",
                                                   "WvnExecPandorPreferences",
                                                   "WvnSetJobDestinations",
                                                   "WvnSetWvnData",
                                                   "WvnExecPandorWithStatus",
                                                   "WvnExecPandorPreferencesWithStatus",
                                                   "WvnSetWvnDataEx"};

// State shared by all callers. Only the public calls that use the table or the count take the
// lock; the loader steps below touch the same fields without locking, so they rely on a caller
// such as InitializePandor that already holds it.
struct PandorState {
    std::recursive_mutex lock;
    FARPROC pandorApiTable[kEntryCount] = {};
    HMODULE g_hInstanceWvnApi = nullptr;
    DWORD g_nInstanceCount = 0;
    BOOL g_bHB40Client = FALSE;
    std::u16string g_szWvnApiFileName; // the library's path as it was loaded
    std::u16string programPath;
    std::u16string apiName; // "WvnApi" as the registry gives it
};

PandorState& l_state() {
    // Built on first use, which the language makes thread-safe, so the order in which other static
    // objects are built does not matter.
    static PandorState state;
    return state;
}

// F must be the exact function type of that export, since nothing checks the cast. An unbound
// entry comes back as a null pointer of that type.
template <class F> F l_entry(PandorEntry entry) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(l_state().pandorApiTable[entry]));
}

void l_clearTable(PandorState& s) {
    for (FARPROC& entry : s.pandorApiTable)
        entry = nullptr;
    // The flag is derived from the table and must fall with it, or SetWvnDataEx would choose an
    // entry that is no longer bound.
    s.g_bHB40Client = FALSE;
}

// A REG_SZ value of at most maxChars characters (its NUL not counted); "" for the
// default value.
bool l_readText(HKEY key, const char16_t* name, DWORD maxChars, std::u16string& out) {
    DWORD type = 0, size = 0;
    // The first query only asks for type and size, so a wrong type or an oversized value is
    // refused before memory is taken for it.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size == 0 || size > (maxChars + 1) * sizeof(WCHAR))
        return false;
    // The extra character keeps the text terminated even when the stored data has no NUL, and
    // covers an odd byte count: 7 bytes give 3 + 1 characters, 8 bytes.
    std::u16string text(size / sizeof(WCHAR) + 1, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    // Cuts at the first NUL, so the stored terminator and whatever follows it do not become part
    // of the string.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    out = text;
    return !out.empty();
}

bool l_isFile(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder of that name does not count as a file.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool l_hasFolder(const std::u16string& path) {
    // The colon counts as well, so a name with only a drive, such as "c:api.dll", is not taken for
    // a bare name.
    return path.find_first_of(u"\\/:") != std::u16string::npos;
}

// The library's path: a bare name lies beside the monitor program.
std::u16string l_libraryPath(const PandorState& s) {
    if (l_hasFolder(s.apiName))
        return s.apiName;
    const size_t slash = s.programPath.find_last_of(u"\\/");
    // Without a folder in the program path there is nothing to join the name to. The empty result
    // makes LoadWvnApi give up instead of letting the system search for the name.
    if (slash == std::u16string::npos)
        return u"";
    // The separator stays in the prefix: "C:\mon\m.exe" and "api.dll" give "C:\mon\api.dll".
    return s.programPath.substr(0, slash + 1) + s.apiName;
}

// The key's copy of the text, in the older layout's field.
void l_copyText(LPBYTE to, LPCBYTE from, DWORD bytes) {
    // Copies the whole field and then forces its last byte to zero, so a text that fills the field
    // loses its last byte but is terminated. bytes must be at least 1, and both fields must be
    // that wide.
    std::memcpy(to, from, bytes);
    to[bytes - 1] = 0;
}

void l_putU32(LPBYTE bytes, DWORD offset, DWORD v) {
    std::memcpy(bytes + offset, &v, 4);
}

} // namespace

int GetOsVersion() {
    OSVERSIONINFOW info{};
    // The system call reads this size to learn which structure it was given, so it must be set
    // first.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info))
        return 0;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT)
        return 3;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return 2;
    return 0;
}

BOOL VerifyPandorIni() {
    return FALSE;
}

BOOL VerifyPandorRegistry() {
    PandorState& s = l_state();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PANDOR_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    std::u16string program, api;
    // The checks run left to right and stop at the first failure: the API name is not read unless
    // the monitor program exists. A null value name asks for the key's default value.
    const bool ok = l_readText(key, nullptr, PANDOR_PROGRAM_BYTES - 1, program) && l_isFile(program) &&
                    l_readText(key, PANDOR_VALUE_API, PANDOR_API_NAME_BYTES - 1, api);
    RegCloseKey(key);
    if (!ok)
        return FALSE;
    // Both strings are stored only after both were read, so a failed check leaves the earlier pair
    // as it was. LoadWvnApi builds its path from them.
    s.programPath = program;
    s.apiName = api;
    return TRUE;
}

BOOL PandorInstalled(int osFamily) {
    // The registry is asked first, and a success there stores the paths that a following load
    // needs.
    if (osFamily == 2 || osFamily == 3)
        return VerifyPandorRegistry() || VerifyPandorIni();
    return FALSE;
}

void UnloadWvnApi(HMODULE library) {
    PandorState& s = l_state();
    // A null library skips the free. LoadWvnApi uses that to reset the state after it has released
    // its own load.
    if (library != nullptr)
        FreeLibrary(library);
    l_clearTable(s);
    if (s.g_nInstanceCount == 0)
        s.g_hInstanceWvnApi = nullptr;
}

HMODULE LoadWvnApi(int, WVN_ERROR_CODE* error) {
    PandorState& s = l_state();
    // While the library is in use, a further user loads that same file.
    const std::u16string path = s.g_nInstanceCount > 0 ? s.g_szWvnApiFileName : l_libraryPath(s);
    if (path.empty() || !l_isFile(path))
        return nullptr;
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, 0);
    if (library == nullptr)
        return nullptr;
    // The exports are gathered in a local table first, so a load that fails while others use the
    // library leaves their bound table untouched.
    FARPROC table[kEntryCount] = {};
    for (int i = 0; i < kEntryCount; ++i) {
        table[i] = GetProcAddress(library, kExportNames[i]);
        if (i < kNeededEntries && table[i] == nullptr) {
            // This is the one failure that sets the error code; a missing file or a failed load
            // returns null and leaves it as the caller set it.
            if (error != nullptr)
                *error = WVN_ERROR_MISSING_EXPORT;
            FreeLibrary(library);
            if (s.g_nInstanceCount == 0)
                UnloadWvnApi(nullptr);
            return nullptr;
        }
    }
    std::memcpy(s.pandorApiTable, table, sizeof table);
    // The presence of the Ex export alone decides which record layout SetWvnDataEx hands over.
    s.g_bHB40Client = table[kSetWvnDataEx] != nullptr;
    s.g_hInstanceWvnApi = library;
    s.g_szWvnApiFileName = path;
    return library;
}

WVNHANDLE InitializePandor(int argument) {
    PandorState& s = l_state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Must come before the load: besides answering, the check refreshes the program path and API
    // name from which the library's path is built.
    if (!PandorInstalled(GetOsVersion()))
        return nullptr;
    WVN_ERROR_CODE error = 0;
    HMODULE library = LoadWvnApi(argument, &error);
    if (library == nullptr)
        return nullptr;
    // Counts the load just made. Every later way out must keep the count and the number of loads
    // in step, as the undo below does.
    ++s.g_nInstanceCount;
    // Needs no null check, because this export is among the needed ones and LoadWvnApi fails
    // without it.
    WVNHANDLE monitor = l_entry<PFN_WvnInitializePandor>(kInitializePandor)(argument);
    // A library that gives no handle has no user to release it later: undo this use.
    if (monitor == nullptr) {
        --s.g_nInstanceCount;
        FreeLibrary(library);
        if (s.g_nInstanceCount == 0) {
            l_clearTable(s);
            s.g_hInstanceWvnApi = nullptr;
        }
    }
    return monitor;
}

int UnInitializePandor(WVNHANDLE monitor) {
    PandorState& s = l_state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Returns before anything is freed or counted down, so a null handle cannot use up the load of
    // another user.
    if (monitor == nullptr || s.g_nInstanceCount == 0 || s.pandorApiTable[kUnInitializePandor] == nullptr)
        return 0;
    // The library has to be called before the free, since the last free may unmap its code.
    const int answer = l_entry<PFN_WvnHandle>(kUnInitializePandor)(monitor);
    // Drops one load, not the library as such. With two users, the first call here takes the count
    // from 2 to 1 and leaves the table bound for the other.
    FreeLibrary(s.g_hInstanceWvnApi);
    if (--s.g_nInstanceCount == 0) {
        // Every entry goes, the optional ones too: none may outlive the library.
        l_clearTable(s);
        s.g_hInstanceWvnApi = nullptr;
    }
    return answer;
}

int ExecPandor(WVNHANDLE monitor) {
    // Held through the call into the library, so another thread cannot release the library while
    // its code is running.
    std::lock_guard<std::recursive_mutex> guard(l_state().lock);
    auto exec = l_entry<PFN_WvnHandle>(kExecPandor);
    return exec != nullptr ? exec(monitor) : 0;
}

int CreateClientId(WVNHANDLE monitor, LPSTR clientId) {
    std::lock_guard<std::recursive_mutex> guard(l_state().lock);
    auto create = l_entry<PFN_WvnIdOut>(kCreateClientId);
    return create != nullptr && clientId != nullptr ? create(monitor, clientId) : 0;
}

int CreateJobId(WVNHANDLE monitor, LPSTR jobId) {
    std::lock_guard<std::recursive_mutex> guard(l_state().lock);
    auto create = l_entry<PFN_WvnIdOut>(kCreateJobId);
    return create != nullptr && jobId != nullptr ? create(monitor, jobId) : 0;
}

void ConvertWvn4To3(LPCBYTE current, LPBYTE older, DWORD count) {
    l_putU32(older, WVNOLD_OFF_COUNT, count);
    // The older layout gets 2 for a kind of 3 and 0 for any other kind.
    l_putU32(older, WVNOLD_OFF_KIND, kav_u32le({current, WVNJOB_SIZE}, WVNJOB_OFF_KIND) == 3 ? 2 : 0);
    l_putU32(older, WVNOLD_OFF_STYLE, kav_u32le({current, WVNJOB_SIZE}, WVNJOB_OFF_STYLE));
    l_copyText(older + WVNOLD_OFF_PORT, current + WVNJOB_OFF_PORT, WVNJOB_PORT_BYTES);
    l_copyText(older + WVNOLD_OFF_PRINTER, current + WVNJOB_OFF_PRINTER, WVNJOB_PRINTER_BYTES);
    l_putU32(older, WVNOLD_OFF_FIRST, 0);
    for (DWORD i = 0; i < count; ++i) {
        // The record sizes differ between the layouts, so source and target advance by their own
        // strides. current must hold count destination records after the job record.
        LPCBYTE from = current + WVNJOB_SIZE + size_t(i) * WVNDEST_SIZE;
        LPBYTE to = older + WVNOLD_HEADER_SIZE + size_t(i) * WVNOLD_DEST_SIZE;
        const DWORD kind = kav_u32le({from, WVNDEST_SIZE}, WVNDEST_OFF_KIND);
        l_putU32(to, WVNOLD_DEST_OFF_SIZE, WVNOLD_DEST_SIZE);
        // Only the delayed fax kind maps to 1; all other kinds become 0.
        l_putU32(to, WVNOLD_DEST_OFF_KIND, kind == WVNKIND_FAX_DELAYED ? 1 : 0);
        l_putU32(to, WVNOLD_DEST_OFF_TIME, kav_u32le({from, WVNDEST_SIZE}, WVNDEST_OFF_TIME));
        l_copyText(to + WVNOLD_DEST_OFF_PORT, from + WVNDEST_OFF_PORT, WVNDEST_PORT_BYTES);
        l_copyText(to + WVNOLD_DEST_OFF_JOBID, from + WVNDEST_OFF_JOBID, WVNDEST_JOBID_BYTES);
        l_copyText(to + WVNOLD_DEST_OFF_DOCUMENT, from + WVNDEST_OFF_DOCUMENT, WVNDEST_DOCUMENT_BYTES);
        l_copyText(to + WVNOLD_DEST_OFF_RECIPIENT, from + WVNDEST_OFF_RECIPIENT, WVNDEST_FAX_BYTES);
        l_copyText(to + WVNOLD_DEST_OFF_NUMBER, from + WVNDEST_OFF_NUMBER, WVNDEST_FAX_BYTES);
    }
}

int SetWvnDataEx(WVNHANDLE monitor, LPCVOID data) {
    std::lock_guard<std::recursive_mutex> guard(l_state().lock);
    if (data == nullptr)
        return 0;
    if (l_state().g_bHB40Client) {
        // The library knows the current layout, so the caller's record goes through as it is,
        // without the count check of the older path.
        auto set = l_entry<PFN_WvnData>(kSetWvnDataEx);
        return set != nullptr ? set(monitor, data) : 0;
    }
    auto set = l_entry<PFN_WvnData>(kSetWvnData);
    const DWORD count = kav_u32le({static_cast<LPCBYTE>(data), WVNJOB_SIZE}, WVNJOB_OFF_COUNT);
    // The count comes from the caller's record and sets both the allocation and the number of
    // records converted, so it is bounded before either. With no library loaded, set is null and
    // the call ends here too.
    if (set == nullptr || count == 0 || count > WVN_MAX_DESTINATIONS)
        return 0;
    const SIZE_T size = WVNOLD_HEADER_SIZE + SIZE_T(WVNOLD_DEST_SIZE) * count;
    // GPTR gives zeroed memory, which ConvertWvn4To3 relies on, as it writes just the fields it
    // knows.
    auto older = static_cast<LPBYTE>(GlobalAlloc(GPTR, size));
    if (older == nullptr)
        return 0;
    ConvertWvn4To3(static_cast<LPCBYTE>(data), older, count);
    const int answer = set(monitor, older);
    // The converted record lives only for the length of the call; the answer was saved before.
    GlobalFree(older);
    return answer;
}

DWORD Pandor_UserCountForTest() {
    std::lock_guard<std::recursive_mutex> guard(l_state().lock);
    return l_state().g_nInstanceCount;
}

BOOL Pandor_TableFilledForTest() {
    std::lock_guard<std::recursive_mutex> guard(l_state().lock);
    // One bound entry is enough, so FALSE means that the whole table is clear, optional entries
    // included.
    for (FARPROC entry : l_state().pandorApiTable)
        if (entry != nullptr)
            return TRUE;
    return FALSE;
}
