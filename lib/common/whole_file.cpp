/*
 * Replaces a file through a temporary neighbour: Begin creates it, the caller fills it, and Commit
 * or Drop ends it.
 */
#include "common/whole_file.h"

#include <string>
#include <string_view>

BOOL qdlib_WholeFileBegin(LPCWSTR target, LPWSTR temp) {
    if (target == nullptr || temp == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string_view path(target);
    const size_t cut = path.find_last_of(u"\\/");
    // For C:\a\b.txt cut is 4; a bare b.txt is refused.
    if (cut == std::u16string_view::npos || cut + 1 == path.size()) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    const std::u16string folder(path.substr(0, cut + 1));
    // Unique number 0 makes the call create the file, which reserves its name.
    return GetTempFileNameW(folder.c_str(), u"~wr", 0, temp) != 0 ? TRUE : FALSE;
}

BOOL qdlib_WholeFileCommit(LPCWSTR temp, LPCWSTR target) {
    if (MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING))
        return TRUE;
    qdlib_WholeFileDrop(temp);
    return FALSE;
}

void qdlib_WholeFileDrop(LPCWSTR temp) {
    // DeleteFileW may overwrite the rename error that Commit has to report.
    const DWORD error = GetLastError();
    DeleteFileW(temp);
    SetLastError(error);
}
