// The driver directory from the printer's driver information, the full paths of the
// libraries the description names, and the checks of form-file paths that come from a
// settings record.
#include <cstring>

#include "ddd/printer_description.h"
#include "qdlib/qdlib.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"
#include "tempfiles/temp_files.h"

namespace {

// Finds the driver's directory, builds full library paths from it and judges form directories and
// names. MakeDllFullPath joins the directory from MyGetDriverDirectory with the name from the
// printer description; both return null on failure and otherwise a string that the caller owns.
// The two path checks work on the text alone and share one idea of a separator, so a change to it
// affects both.
bool l_isFormSeparator(WCHAR c) {
    // 0xA5 is the yen sign, which counts as a separator like the backslash.
    return c == u'\\' || c == u'/' || c == 0xA5;
}

bool l_isLetter(WCHAR c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

} // namespace

LPWSTR MyGetDriverDirectory(HANDLE hPrinter) {
    LPBYTE info = MyGetPrinterDriver(hPrinter, 2);
    if (info == nullptr)
        return nullptr;
    LPCWSTR driverPath = reinterpret_cast<DRIVER_INFO_2W*>(info)->pDriverPath;
    LPWSTR directory = nullptr;
    if (driverPath != nullptr) {
        const size_t chars = qdlib_WideLength(driverPath);
        size_t dll = SIZE_MAX;
        // Takes the first ".DLL" in any letter case; SIZE_MAX stands for not found. The bound i +
        // 4 <= chars keeps the comparison inside the string.
        for (size_t i = 0; i + 4 <= chars && dll == SIZE_MAX; ++i)
            if (qdlib_HasPrefixNoCase(driverPath + i, u".DLL", 4))
                dll = i;
        size_t slash = dll;
        while (slash != SIZE_MAX && slash > 0 && driverPath[slash - 1] != u'\\')
            --slash;
        if (dll != SIZE_MAX && slash > 0)
            directory = qdlib_WideDup(driverPath, slash);
    }
    // driverPath points into this block, so the directory is taken from it before the block goes.
    qdlib_MemFree(info);
    return directory;
}

LPWSTR MakeDllFullPath(HANDLE hPrinter, WORD kind) {
    LPWSTR directory = MyGetDriverDirectory(hPrinter);
    if (directory == nullptr)
        return nullptr;
    LPWSTR fullPath = nullptr;
    Finfo* description = cddd_Open(hPrinter);
    if (description != nullptr) {
        LPWSTR name = nullptr;
        if (ddd_GetDLLName(description->mainContext, kind, &name) == 0 && name != nullptr) {
            const size_t dirChars = qdlib_WideLength(directory), nameChars = qdlib_WideLength(name);
            fullPath = static_cast<LPWSTR>(qdlib_MemAlloc((dirChars + nameChars + 1) * sizeof(WCHAR)));
            if (fullPath != nullptr) {
                std::memcpy(fullPath, directory, dirChars * sizeof(WCHAR));
                // No separator is put between the parts, because the directory already ends in
                // one. The extra character copied is the name's terminating NUL.
                std::memcpy(fullPath + dirChars, name, (nameChars + 1) * sizeof(WCHAR));
            }
        }
        // Also releases a name that was set by a call that reported failure.
        if (name != nullptr)
            ddd_Free(reinterpret_cast<LPVOID*>(&name), 0);
        cddd_Close(description);
    }
    qdlib_MemFree(directory);
    return fullPath;
}

BOOL path_isSafeFormDirectory(LPCWSTR directory) {
    if (directory == nullptr)
        return FALSE;
    // Skips a leading drive such as C: so that its colon is not refused by the component loop.
    size_t drive = l_isLetter(directory[0]) && directory[1] == u':' ? 2 : 0;
    if (l_isFormSeparator(directory[0]) && l_isFormSeparator(directory[1])) {
        // A share "\\server\share\...": both names given, and no device ("\\.\", "\\?\").
        size_t at = 2;
        while (directory[at] != 0 && !l_isFormSeparator(directory[at]))
            ++at;
        // For \\srv\x the scan stops at 5, so the server has 3 characters and the share starts at
        // 6. The end of the string is tested at at before at + 1 is read.
        const size_t server = at - 2;
        if (server == 0 || (server == 1 && (directory[2] == u'.' || directory[2] == u'?')) ||
            directory[at] == 0 || directory[at + 1] == 0 || l_isFormSeparator(directory[at + 1]))
            return FALSE;
        // Only the two leading separators are skipped, so server and share pass through the
        // component checks too.
        drive = 2;
    }
    // Every component after the drive: no ".." and no further drive.
    for (size_t i = drive; directory[i] != 0;) {
        if (l_isFormSeparator(directory[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (directory[i] != 0 && !l_isFormSeparator(directory[i])) {
            if (directory[i] == u':')
                return FALSE;
            ++i;
        }
        // Only a component of exactly two dots is refused; a..b has four characters and passes.
        if (i - start == 2 && directory[start] == u'.' && directory[start + 1] == u'.')
            return FALSE;
    }
    return TRUE;
}

BOOL path_isSafeFormName(LPCWSTR name) {
    if (name == nullptr || name[0] == 0)
        return FALSE;
    // A name must be a single component, so one separator or colon anywhere refuses it.
    for (size_t i = 0; name[i] != 0; ++i)
        if (l_isFormSeparator(name[i]) || name[i] == u':')
            return FALSE;
    const size_t chars = qdlib_WideLength(name);
    // These two names mean the directory itself and its parent, not a file.
    if ((chars == 1 && name[0] == u'.') || (chars == 2 && name[0] == u'.' && name[1] == u'.'))
        return FALSE;
    return TRUE;
}
