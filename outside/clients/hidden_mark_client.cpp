// The hidden-mark library client. The library's path comes from the machine's registry,
// which only an administrator writes; it is loaded only when the file is there. Each
// handle holds one load of the library and the loads are counted, so that a property
// sheet and a document start that both hold a handle do not free the library under each
// other.
#include "hidden_mark_client.h"

#include <mutex>
#include <string>

namespace {

// The lock guards both fields together: the module handle is set while loads is above zero and
// null again when it reaches zero.
struct KwzStubState {
    std::mutex lock;
    HMODULE l_hKWZLib = nullptr;
    DWORD loads = 0;
};

KwzStubState& l_state() {
    static KwzStubState state;
    return state;
}

// Says that an unexpected error occurred and that the changes to the hidden print settings are
// discarded.
constexpr const char16_t* kWarningText =
    u"予期しないエラーが発生しました。\n[隠し印刷の設定]の変更は破棄されます。";
constexpr const char16_t* kWarningCaption = u"警告";

bool l_readInstallPath(std::u16string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KWZ_PRODUCT_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    bool ok =
        RegQueryValueExW(key, KWZ_VALUE_INSTALL_PATH, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size > sizeof(WCHAR) && size <= KWZ_INSTALL_PATH_BYTES * sizeof(WCHAR);
    if (ok) {
        // One character more than the data needs, so the text ends in a NUL even if the registry
        // holds none.
        std::u16string text(size / sizeof(WCHAR) + 1, u'\0');
        ok = RegQueryValueExW(key, KWZ_VALUE_INSTALL_PATH, nullptr, &type,
                              reinterpret_cast<LPBYTE>(text.data()), &size) == ERROR_SUCCESS;
        text.resize(std::char_traits<char16_t>::length(text.c_str()));
        path = text;
        ok = ok && !path.empty();
    }
    RegCloseKey(key);
    return ok;
}

// isExistFile: the file can be opened for reading.
bool l_isExistFile(const std::u16string& path) {
    // The sharing flags let the open succeed while others have the file open for reading or
    // writing. A folder fails, because opening one needs a flag that is not given.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

FARPROC l_find(const char* name) {
    KwzStubState& s = l_state();
    // Covers the lookup and ends with it, so the library is called without the lock. The pointer
    // stays valid only while a load remains; a caller must therefore hold a handle for as long as
    // it uses the result.
    std::lock_guard<std::mutex> guard(s.lock);
    return s.l_hKWZLib != nullptr ? GetProcAddress(s.l_hKWZLib, name) : nullptr;
}

template <class F> F l_export(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(l_find(name)));
}

void l_warn(HWND owner) {
    // Without an owner window no box appears, so a caller with no user interface gets only the
    // return value.
    if (owner != nullptr)
        MessageBoxW(owner, kWarningText, kWarningCaption, MB_ICONEXCLAMATION);
}

// Whether a value name holds "TYPE_" followed by a digit.
bool l_isTypeName(const std::u16string& name) {
    // Goes on from the next character after a failed match, so "TYPE_A_TYPE_7" is still accepted
    // for its second "TYPE_".
    for (size_t at = name.find(u"TYPE_"); at != std::u16string::npos; at = name.find(u"TYPE_", at + 1)) {
        // The length test comes first, since a name may end right after "TYPE_".
        if (at + 5 < name.size() && name[at + 5] >= u'0' && name[at + 5] <= u'9')
            return true;
    }
    return false;
}

std::string l_ansi(const std::u16string& text) {
    // The first call only measures. The length is passed explicitly, so no NUL is counted and the
    // string gets exactly n bytes. Empty text or a failed conversion gives an empty string.
    const int n =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

int QDKWZ_IsInstalled() {
    std::u16string path;
    return l_readInstallPath(path) && l_isExistFile(path) ? 1 : 0;
}

int QDKWZ_IsAvailableModel(LPCSTR model) {
    if (model == nullptr || model[0] == 0)
        return 0;
    HKEY product = nullptr, printers = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KWZ_PRODUCT_KEY, 0, KEY_READ, &product) != ERROR_SUCCESS)
        return 0;
    const LONG opened = RegOpenKeyExW(product, KWZ_PRINTERS_SUBKEY, 0, KEY_READ, &printers);
    // The opened subkey has a handle of its own, so the parent can be closed at once, whether or
    // not the subkey opened.
    RegCloseKey(product);
    if (opened != ERROR_SUCCESS)
        return 0;
    DWORD values = 0, longestName = 0, longestData = 0;
    int found = 0;
    if (RegQueryInfoKeyW(printers, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                         &longestName, &longestData, nullptr, nullptr) == ERROR_SUCCESS) {
        // The reported longest name does not count its NUL, so one character is added for it.
        std::u16string name(longestName + 1, u'\0');
        std::u16string data(longestData / sizeof(WCHAR) + 1, u'\0');
        // Ends at the first match or when the enumeration reports an error, which includes running
        // out of values.
        for (DWORD i = 0; found == 0; ++i) {
            // The call overwrites both sizes with the lengths it found, so they are set back to
            // the full buffers on each round.
            DWORD nameChars = DWORD(name.size()), dataBytes = DWORD(data.size() * sizeof(WCHAR)), type = 0;
            // Without this, a short value stored without a NUL would be followed by the tail of
            // the longer one read before it.
            std::fill(data.begin(), data.end(), u'\0');
            if (RegEnumValueW(printers, i, name.data(), &nameChars, nullptr, &type,
                              reinterpret_cast<LPBYTE>(data.data()), &dataBytes) != ERROR_SUCCESS)
                break;
            if (type != REG_SZ)
                continue;
            const std::u16string valueName(name.c_str(), nameChars);
            const std::u16string text(data.c_str());
            // The model may stand anywhere in the text and case counts, so "X10" is also found in
            // "X100".
            if (l_isTypeName(valueName) && l_ansi(text).find(model) != std::string::npos)
                found = 1;
        }
    }
    RegCloseKey(printers);
    return found;
}

KWZLIBHANDLE QDKWZ_CreateHandle(LPCSTR printer, LPCSTR model, LPCSTR language, WORD languageId) {
    std::u16string path;
    if (!l_readInstallPath(path) || !l_isExistFile(path))
        return nullptr;
    // With this flag the system looks for the library's own dependencies in its folder first,
    // which requires a full path.
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr)
        return nullptr;
    // Looked up in the module just loaded and not through l_export, because the shared state may
    // not hold the library yet.
    auto create = reinterpret_cast<PFN_QDKWZ_CreateHandle>(
        reinterpret_cast<void*>(GetProcAddress(library, "QDKWZ_CreateHandle")));
    KWZLIBHANDLE handle = create != nullptr ? create(printer, model, language, languageId) : nullptr;
    if (handle == nullptr) {
        // Without a handle there will be no release call to match, so this load is given back and
        // the count stays as it was.
        FreeLibrary(library);
        return nullptr;
    }
    KwzStubState& s = l_state();
    std::lock_guard<std::mutex> guard(s.lock);
    // A library already held by another handle stays that one; this load counts on it.
    if (s.l_hKWZLib == nullptr)
        s.l_hKWZLib = library;
    ++s.loads;
    return handle;
}

int QDKWZ_ReleaseHandle(KWZLIBHANDLE handle) {
    // The lookup takes and leaves the lock before the guard below is set. The mutex is not
    // recursive, so looking up under that guard would deadlock.
    auto release = l_export<PFN_QDKWZ_Handle>("QDKWZ_ReleaseHandle");
    // The library must release the handle while it is still loaded, so this comes before the free.
    const int answer = release != nullptr ? release(handle) : 0;
    KwzStubState& s = l_state();
    std::lock_guard<std::mutex> guard(s.lock);
    // One load goes per call, whatever the library answered, so call this exactly once for each
    // handle that QDKWZ_CreateHandle gave.
    if (s.l_hKWZLib != nullptr && s.loads > 0) {
        FreeLibrary(s.l_hKWZLib);
        // Forgetting the module at zero makes later lookups give null, and the calls then return
        // their fallback values.
        if (--s.loads == 0)
            s.l_hKWZLib = nullptr;
    }
    return answer;
}

int QDKWZ_DisplayUI(KWZLIBHANDLE handle, HWND owner, LPVOID buffer, int size, int* use) {
    auto display = l_export<PFN_QDKWZ_DisplayUI>("QDKWZ_DisplayUI");
    const int answer = display != nullptr ? display(handle, owner, buffer, size, use) : -1;
    // -1 stands for a missing export as well as for the library's own failure, and the user is
    // warned in both cases.
    if (answer == -1)
        l_warn(owner);
    return answer;
}

int QDKWZ_GetSizeOfSettings(KWZLIBHANDLE handle) {
    auto get = l_export<PFN_QDKWZ_Handle>("QDKWZ_GetSizeOfSettings");
    // -1 tells a missing library from a real size of 0.
    return get != nullptr ? get(handle) : -1;
}

int QDKWZ_SetKWZSettings(KWZLIBHANDLE handle, LPCVOID settings, int size, LPCVOID extended,
                         int extendedSize) {
    auto set = l_export<PFN_QDKWZ_SetKWZSettings>("QDKWZ_SetKWZSettings");
    // The setters fall back to 0 rather than the -1 used by the queries for sizes and counts.
    return set != nullptr ? set(handle, settings, size, extended, extendedSize) : 0;
}

int QDKWZ_CheckConflict(KWZLIBHANDLE handle, LPCVOID attributes, LPCVOID settings, int size, HWND owner) {
    auto check = l_export<PFN_QDKWZ_CheckConflict>("QDKWZ_CheckConflict");
    const int answer = check != nullptr ? check(handle, attributes, settings, size, owner) : -1;
    // Gives the same warning as QDKWZ_DisplayUI; with a null owner the caller has to notice the -1
    // itself.
    if (answer == -1)
        l_warn(owner);
    return answer;
}

int QDKWZ_GetNumOfIDs(KWZLIBHANDLE handle) {
    auto get = l_export<PFN_QDKWZ_Handle>("QDKWZ_GetNumOfIDs");
    return get != nullptr ? get(handle) : -1;
}

int QDKWZ_GetIDList(KWZLIBHANDLE handle, LPVOID entries) {
    auto get = l_export<PFN_QDKWZ_Entries>("QDKWZ_GetIDList");
    return get != nullptr ? get(handle, entries) : 0;
}

int QDKWZ_SetDriverSettings(KWZLIBHANDLE handle, LPCVOID entries) {
    auto set = l_export<PFN_QDKWZ_ConstEntries>("QDKWZ_SetDriverSettings");
    return set != nullptr ? set(handle, entries) : 0;
}

int QDKWZ_GetNumOfOutputs(KWZLIBHANDLE handle) {
    auto get = l_export<PFN_QDKWZ_Handle>("QDKWZ_GetNumOfOutputs");
    return get != nullptr ? get(handle) : -1;
}

FARPROC kwzStub_FindExport(LPCSTR name) {
    // For exports without a wrapper here. The result is null for a null name, an unknown export or
    // no loaded library, and it must not be kept past the last release.
    return name != nullptr ? l_find(name) : nullptr;
}

DWORD kwzStub_LoadCountForTest() {
    std::lock_guard<std::mutex> guard(l_state().lock);
    return l_state().loads;
}
