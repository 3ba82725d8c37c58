// Files that a reader or a second writer may meet are written whole: the writer fills a
// temporary file of its own beside the target and renames it over the target once it is
// complete, so that the target is always the old file or the new one, never a part.
#pragma once

#include "winapi/windows.h"

// Makes a new, empty temporary file in the target's folder (same folder, so that the
// rename replaces the target in one step) and gives its name in temp (MAX_PATH
// characters). FALSE with the last error when the folder takes no file.
BOOL qdlib_WholeFileBegin(LPCWSTR target, LPWSTR temp);

// Renames the finished temporary file over the target. On failure the temporary file
// is removed, the target stays as it was, and the last error says why.
BOOL qdlib_WholeFileCommit(LPCWSTR temp, LPCWSTR target);

// Removes a temporary file that is not to become the target (the writer's own file,
// never the target); the last error is kept.
void qdlib_WholeFileDrop(LPCWSTR temp);
