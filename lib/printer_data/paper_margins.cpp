// Per-paper margins of the current user in the printer's "Paper Margin" key, seeded
// once from the model's template key in HKEY_LOCAL_MACHINE.
#include "printer_data/paper_margins.h"

#include <cstring>

#include "byte_order.h"
#include "printer_data/current_user.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"

#ifndef KAV_KERNEL

namespace {

constexpr char16_t kPaperMargin[] = u"Paper Margin";
constexpr DWORD kValueBytes = 20;     // u32 paper id + four u32 margins
constexpr size_t kValueNameRoom = 12; // "%u" of a u32 and the NUL
constexpr size_t kKeyNameRoom = 256;

const DWORD kDefaultMgn[4] = {PPMGN_DEFAULT, PPMGN_DEFAULT, PPMGN_DEFAULT, PPMGN_DEFAULT};

// Index of the other order's margin for each position, by orientation (1, 2). Each
// permutation is its own inverse, so both directions use the same row.
const int kOrder[2][4] = {
    {0, 1, 3, 2}, // portrait
    {2, 3, 0, 1}, // landscape
};

// Deletes the key and every subkey below it (RegDeleteKeyW refuses a key with subkeys).
LONG deleteTree(HKEY parent, LPCWSTR name) {
    HKEY key = nullptr;
    LONG e = RegOpenKeyW(parent, name, &key);
    if (e != ERROR_SUCCESS)
        return e;
    WCHAR child[kKeyNameRoom];
    // Always the first subkey: the one before it was just deleted.
    while (RegEnumKeyW(key, 0, child, kKeyNameRoom) == ERROR_SUCCESS) {
        if ((e = deleteTree(key, child)) != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    return e != ERROR_SUCCESS ? e : RegDeleteKeyW(parent, name);
}

// The template key's path: the root followed directly by "Paper Margin", as a new
// string (qdlib_MemFree).
BOOL local_MakeSubkeyName(LPCWSTR templateRoot, LPWSTR* path) {
    if (path == nullptr)
        return FALSE;
    *path = nullptr;
    if (templateRoot == nullptr)
        return FALSE;
    const size_t rootLength = qdlib_WideLength(templateRoot);
    const size_t tailLength = sizeof kPaperMargin / sizeof kPaperMargin[0]; // with the NUL
    LPWSTR out = static_cast<LPWSTR>(qdlib_MemAlloc((rootLength + tailLength) * sizeof(WCHAR)));
    if (out == nullptr)
        return FALSE;
    std::memcpy(out, templateRoot, rootLength * sizeof(WCHAR));
    std::memcpy(out + rootLength, kPaperMargin, tailLength * sizeof(WCHAR));
    *path = out;
    return TRUE;
}

// The value name of a paper: its id in decimal.
void local_MakeValueName(DWORD paperId, LPWSTR name) {
    WCHAR digits[kValueNameRoom];
    size_t n = 0;
    do {
        digits[n++] = WCHAR(u'0' + paperId % 10);
        paperId /= 10;
    } while (paperId != 0);
    for (size_t i = 0; i < n; ++i)
        name[i] = digits[n - 1 - i];
    name[n] = 0;
}

// Opens the user's margin key, creating it and seeding it from the template key when it
// does not exist yet. *path, when asked for, receives the key's path (qdlib_MemFree).
SHORT local_OpenSubkey(HANDLE hPrinter, Finfo* handle, LPCWSTR templateRoot, PHKEY key, LPWSTR* path) {
    if (path != nullptr)
        *path = nullptr;
    if (key == nullptr)
        return PPMGN_BAD_ARGUMENT;
    *key = nullptr;
    LPWSTR keyPath = nullptr;
    if (!GetCurrentUserPpMgnKey(hPrinter, handle, &keyPath) || keyPath == nullptr)
        return PPMGN_NO_PATH;

    HKEY opened = nullptr;
    if (RegOpenKeyW(HKEY_CURRENT_USER, keyPath, &opened) != ERROR_SUCCESS) {
        // A new key is only made when it can be seeded: without the template's path it
        // would stay empty for good.
        LPWSTR templatePath = nullptr;
        if (!local_MakeSubkeyName(templateRoot, &templatePath)) {
            qdlib_MemFree(keyPath);
            return PPMGN_NO_PATH;
        }
        if (RegCreateKeyW(HKEY_CURRENT_USER, keyPath, &opened) != ERROR_SUCCESS) {
            qdlib_MemFree(templatePath);
            qdlib_MemFree(keyPath);
            return PPMGN_NO_KEY;
        }
        HKEY source = nullptr;
        if (RegOpenKeyW(HKEY_LOCAL_MACHINE, templatePath, &source) == ERROR_SUCCESS) {
            RegCopyAll(opened, source);
            RegCloseKey(source);
        }
        qdlib_MemFree(templatePath);
    }

    *key = opened;
    if (path != nullptr)
        *path = keyPath;
    else
        qdlib_MemFree(keyPath);
    return PPMGN_OK;
}

} // namespace

SHORT PpMgn_TranslateMargin(WORD direction, WORD orientation, DWORD* stored, DWORD* ui) {
    if ((direction != PPMGN_TO_STORED && direction != PPMGN_TO_UI) ||
        (orientation != 1 && orientation != 2) || stored == nullptr || ui == nullptr)
        return PPMGN_BAD_ARGUMENT;
    const int* order = kOrder[orientation - 1];
    const DWORD* from = direction == PPMGN_TO_STORED ? ui : stored;
    DWORD* to = direction == PPMGN_TO_STORED ? stored : ui;
    DWORD result[4];
    for (int i = 0; i < 4; ++i)
        result[i] = from[order[i]];
    std::memcpy(to, result, sizeof result);
    return PPMGN_OK;
}

SHORT PpMgn_GetDefaultMargin(DWORD* margins) {
    if (margins == nullptr)
        return PPMGN_BAD_ARGUMENT;
    std::memcpy(margins, kDefaultMgn, sizeof kDefaultMgn);
    return PPMGN_OK;
}

SHORT PpMgn_GetDefaultUiMargin(DWORD* ui, WORD orientation) {
    DWORD stored[4];
    PpMgn_GetDefaultMargin(stored);
    return PpMgn_TranslateMargin(PPMGN_TO_UI, orientation, stored, ui);
}

SHORT PpMgn_GetMargin(HANDLE hPrinter, Finfo* handle, LPCWSTR templateRoot, DWORD paperId, DWORD* margins) {
    if (margins == nullptr)
        return PPMGN_BAD_ARGUMENT;
    HKEY key = nullptr;
    const SHORT opened = local_OpenSubkey(hPrinter, handle, templateRoot, &key, nullptr);
    if (opened != PPMGN_OK)
        return opened;
    WCHAR name[kValueNameRoom];
    local_MakeValueName(paperId, name);
    BYTE value[kValueBytes] = {};
    DWORD type = 0;
    DWORD size = sizeof value;
    const LONG e = RegQueryValueExW(key, name, nullptr, &type, value, &size);
    RegCloseKey(key);
    // Anything but the whole 20 bytes is no value: a shorter one would leave margins
    // unread.
    if (e != ERROR_SUCCESS || size != kValueBytes)
        return PPMGN_NO_VALUE;
    for (int i = 0; i < 4; ++i)
        kav_get_u32le(value, 4 + 4 * i, &margins[i]);
    return PPMGN_OK;
}

SHORT PpMgn_SetMargin(HANDLE hPrinter, Finfo* handle, LPCWSTR templateRoot, DWORD paperId,
                      const DWORD* margins) {
    if (margins == nullptr)
        return PPMGN_BAD_ARGUMENT;
    HKEY key = nullptr;
    const SHORT opened = local_OpenSubkey(hPrinter, handle, templateRoot, &key, nullptr);
    if (opened != PPMGN_OK)
        return opened;
    WCHAR name[kValueNameRoom];
    local_MakeValueName(paperId, name);
    BYTE value[kValueBytes];
    kav_put_u32le(value, 0, paperId);
    for (int i = 0; i < 4; ++i)
        kav_put_u32le(value, 4 + 4 * i, margins[i]);
    const LONG e = RegSetValueExW(key, name, 0, REG_BINARY, value, sizeof value);
    RegCloseKey(key);
    return e == ERROR_SUCCESS ? PPMGN_OK : PPMGN_WRITE_FAILED;
}

SHORT PpMgn_GetUiMargin(HANDLE hPrinter, Finfo* handle, DWORD paperId, DWORD* ui, LPCWSTR templateRoot,
                        WORD orientation) {
    DWORD stored[4];
    const SHORT got = PpMgn_GetMargin(hPrinter, handle, templateRoot, paperId, stored);
    if (got != PPMGN_OK)
        return got;
    return PpMgn_TranslateMargin(PPMGN_TO_UI, orientation, stored, ui);
}

SHORT PpMgn_SetUiMargin(HANDLE hPrinter, Finfo* handle, DWORD paperId, DWORD* ui, LPCWSTR templateRoot,
                        WORD orientation) {
    DWORD stored[4];
    const SHORT turned = PpMgn_TranslateMargin(PPMGN_TO_STORED, orientation, stored, ui);
    if (turned != PPMGN_OK)
        return turned;
    return PpMgn_SetMargin(hPrinter, handle, templateRoot, paperId, stored);
}

SHORT PpMgn_GetUiMargin_Priority(HANDLE hPrinter, Finfo* handle, DWORD paperId, DWORD* ui,
                                 LPCWSTR templateRoot, WORD orientation) {
    if (PpMgn_GetUiMargin(hPrinter, handle, paperId, ui, templateRoot, orientation) == PPMGN_OK)
        return PPMGN_OK;
    return PpMgn_GetDefaultUiMargin(ui, orientation);
}

SHORT PpMgn_DeleteRegData(HANDLE hPrinter, Finfo* handle, LPCWSTR templateRoot) {
    HKEY key = nullptr;
    LPWSTR path = nullptr;
    const SHORT opened = local_OpenSubkey(hPrinter, handle, templateRoot, &key, &path);
    if (opened != PPMGN_OK)
        return opened;
    RegCloseKey(key);
    SHORT result = PPMGN_OK;
    if (deleteTree(HKEY_CURRENT_USER, path) != ERROR_SUCCESS) {
        result = PPMGN_WRITE_FAILED;
    } else if (RegCreateKeyW(HKEY_CURRENT_USER, path, &key) != ERROR_SUCCESS) {
        result = PPMGN_NO_KEY;
    } else {
        RegCloseKey(key);
    }
    qdlib_MemFree(path);
    return result;
}

#endif
