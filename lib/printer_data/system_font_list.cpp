// The system font list file: its writer (user-interface library) and its reader
// (graphics library).
#include "printer_data/system_font_list.h"

#include <cstring>
#include <span>

#include "byte_order.h"
#include "common/whole_file.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"

#ifdef KAV_KERNEL
#include "winapi/engine.h"
#endif

namespace {

constexpr WCHAR kFileNameWithSeparator[] = u"\\" SYSTTF_LIST_FILE_NAME;
constexpr size_t kFileNameChars = sizeof kFileNameWithSeparator / sizeof(WCHAR) - 1;

// A new block holding prefix + folder (folderChars characters) + "\kavrttvk.tmp".
LPWSTR l_joinPath(const WCHAR* prefix, size_t prefixChars, const WCHAR* folder, size_t folderChars) {
    const size_t chars = prefixChars + folderChars + kFileNameChars;
    auto* path = static_cast<LPWSTR>(qdlib_MemAlloc((chars + 1) * sizeof(WCHAR)));
    if (path == nullptr)
        return nullptr;
    std::memcpy(path, prefix, prefixChars * sizeof(WCHAR));
    std::memcpy(path + prefixChars, folder, folderChars * sizeof(WCHAR));
    std::memcpy(path + prefixChars + folderChars, kFileNameWithSeparator, kFileNameChars * sizeof(WCHAR));
    path[chars] = 0;
    return path;
}

} // namespace

#ifndef KAV_KERNEL

namespace {

constexpr WCHAR kLongPathPrefix[] = u"\\\\?\\";
constexpr size_t kSystemDirectoryChars = MAX_PATH + 1;

bool l_writeAll(HANDLE file, const void* bytes, DWORD count) {
    DWORD written = 0;
    return WriteFile(file, bytes, count, &written, nullptr) && written == count;
}

// The names of the list, in list order with their NULs, then the final NUL; NULL when
// memory runs out or the names do not add up to the record's byte total.
LPBYTE l_collectNames(const UI_FONTINFO* info, DWORD* size) {
    const DWORD total = info->dwByteTotal;
    if (total > SYSTTF_LIST_MAX_BYTES)
        return nullptr; // could never be written
    auto* buffer = static_cast<LPBYTE>(qdlib_MemAlloc(total + 2));
    if (buffer == nullptr)
        return nullptr;
    DWORD at = 0;
    for (const UI_FONTNAME* node = info->pFirstName; node != nullptr; node = node->pNext) {
        const size_t bytes = (qdlib_WideLength(node->pName) + 1) * sizeof(WCHAR);
        if (bytes > total - at) {
            qdlib_MemFree(buffer);
            return nullptr;
        }
        std::memcpy(buffer + at, node->pName, bytes);
        at += static_cast<DWORD>(bytes);
    }
    if (at != total) {
        qdlib_MemFree(buffer);
        return nullptr;
    }
    *size = total + 2; // the final NUL is already zero
    return buffer;
}

} // namespace

LPWSTR GetSysTTFListFileName() {
    WCHAR folder[kSystemDirectoryChars];
    const UINT chars = GetSystemDirectoryW(folder, kSystemDirectoryChars);
    if (chars == 0 || chars >= kSystemDirectoryChars)
        return nullptr;
    return l_joinPath(kLongPathPrefix, sizeof kLongPathPrefix / sizeof(WCHAR) - 1, folder, chars);
}

BOOL OpenSysTTFListFile(HANDLE* file) {
    if (file == nullptr)
        return FALSE;
    *file = INVALID_HANDLE_VALUE;
    LPWSTR path = GetSysTTFListFileName();
    if (path == nullptr)
        return FALSE;
    *file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    qdlib_MemFree(path);
    return *file != INVALID_HANDLE_VALUE;
}

BOOL CloseSysTTFListFile(HANDLE file) {
    return CloseHandle(file);
}

BOOL SetSystemTrueTypeFontList(UI_FONTINFO** fontInfo) {
    if (fontInfo == nullptr)
        return FALSE;
    // The list is written whole beside the file and then put in its place: the graphics
    // library of another process that reads the file meets the old list or the new one.
    LPWSTR target = GetSysTTFListFileName();
    if (target == nullptr)
        return FALSE;
    WCHAR temp[MAX_PATH];
    HANDLE file = INVALID_HANDLE_VALUE;
    if (qdlib_WholeFileBegin(target, temp)) {
        file = CreateFileW(temp, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            qdlib_WholeFileDrop(temp);
    }
    if (file == INVALID_HANDLE_VALUE) {
        qdlib_MemFree(target);
        return FALSE;
    }

    BOOL written = FALSE;
    bool ran = false;
    HDC dc = nullptr;
    LPBYTE names = nullptr;
    if (*fontInfo == nullptr)
        *fontInfo = static_cast<UI_FONTINFO*>(qdlib_MemAlloc(sizeof(UI_FONTINFO)));
    if (UI_FONTINFO* info = *fontInfo) {
        dc = GetDC(nullptr);   // the screen, as the desktop window has it
        uiFreeFontNames(info); // the names a reused record still holds
        info->hdc = dc;
        info->dwNameCount = 0;
        info->bSuccess = 1;
        info->dwByteTotal = 0;
        const int result =
            EnumFontFamiliesW(dc, nullptr, uiEnumFontFamilyProc, reinterpret_cast<LPARAM>(info));
        ran = true;
        DWORD size = 0;
        // A result of 0 with the flag still set means the enumeration itself failed
        // (no device context, say): that is no list either.
        if (result != 0 && info->bSuccess)
            names = l_collectNames(info, &size);
        if (names != nullptr && size <= SYSTTF_LIST_MAX_BYTES) {
            BYTE header[4];
            kav_put_u32le(header, 0, size);
            written = l_writeAll(file, header, sizeof header) && l_writeAll(file, names, size) ? TRUE : FALSE;
        }
    }
    if (!CloseSysTTFListFile(file))
        written = FALSE;
    if (written)
        written = qdlib_WholeFileCommit(temp, target);
    else
        qdlib_WholeFileDrop(temp);
    qdlib_MemFree(target);
    qdlib_MemFree(names);
    if (dc != nullptr)
        ReleaseDC(nullptr, dc);
    if (ran)
        uiFreeFontInfo(fontInfo);
    return written;
}

#else // graphics library

namespace {

constexpr WCHAR kSystem32[] = u"system32";
constexpr size_t kSystem32Chars = sizeof kSystem32 / sizeof(WCHAR) - 1;
// A data file path longer than this is not believed.
constexpr size_t kMaxPathChars = 32767;

WCHAR l_fold(WCHAR c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}

// The names end with the final NUL: a single NUL for an empty list, else the last
// name's NUL and one more. A reader that walks the names then stays inside them.
bool l_endsTheList(std::span<const BYTE> names) {
    const size_t size = names.size();
    WORD last = 1;
    WORD beforeLast = 0;
    if (size % 2 != 0 || !kav_get_u16le(names, size - 2, &last) || last != 0)
        return false;
    return size == 2 || (kav_get_u16le(names, size - 4, &beforeLast) && beforeLast == 0);
}

} // namespace

LPWSTR GetSysTTFListFileName(LPCWSTR printerDataFileName) {
    if (printerDataFileName == nullptr)
        return nullptr;
    size_t length = 0;
    while (length <= kMaxPathChars && printerDataFileName[length] != 0)
        ++length;
    if (length > kMaxPathChars || length < kSystem32Chars)
        return nullptr;
    for (size_t start = length - kSystem32Chars + 1; start-- > 0;) {
        size_t i = 0;
        while (i < kSystem32Chars && l_fold(printerDataFileName[start + i]) == kSystem32[i])
            ++i;
        if (i == kSystem32Chars)
            return l_joinPath(u"", 0, printerDataFileName, start + kSystem32Chars);
    }
    return nullptr;
}

LPBYTE GetSystemTrueTypeFontList(LPCWSTR printerDataFileName) {
    LPWSTR path = GetSysTTFListFileName(printerDataFileName);
    if (path == nullptr)
        return nullptr;
    LPBYTE list = nullptr;
    ULONG_PTR mapping = 0;
    const auto* view = static_cast<const BYTE*>(EngMapFile(path, 0, &mapping));
    if (view != nullptr) {
        // The mapping holds the file, so its size cannot change under the view now.
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        if (GetFileAttributesExW(path, GetFileExInfoStandard, &attributes) && attributes.nFileSizeHigh == 0 &&
            attributes.nFileSizeLow >= 4) {
            const DWORD fileSize = attributes.nFileSizeLow;
            const std::span<const BYTE> file(view, fileSize);
            DWORD size = 0;
            kav_get_u32le(file, 0, &size);
            if (size <= SYSTTF_LIST_MAX_BYTES && fileSize - 4 == size && l_endsTheList(file.subspan(4))) {
                list = static_cast<LPBYTE>(qdlib_MemAlloc(size));
                if (list != nullptr)
                    std::memcpy(list, view + 4, size);
            }
        }
        EngUnmapFile(mapping);
    }
    qdlib_MemFree(path);
    return list;
}

#endif
