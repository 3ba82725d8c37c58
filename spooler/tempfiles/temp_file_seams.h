// The temporary files' test seams (common/test_seam.h): the spooler's tests fail the
// writes and reads of a temporary file.
#pragma once

#include "common/test_seam.h"
#include "tempfiles/temp_files.h"

struct TempFileSeams {
    TestSeam<::tempFile_write> tempFile_write;
    TestSeam<::tempFile_read> tempFile_read;
};
inline TempFileSeams g_tempFileSeams;
