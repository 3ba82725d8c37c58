// Stand-ins of the image stage's tests, reached through hooks on the functions' seams: a
// fake ZODU encoder in place of the real one, a refused in-memory work buffer, and
// failing temporary-file writes and reads. Each passes calls on unchanged until a test
// asks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winapi/windows.h"

namespace imagetest {

// The fake ZODU encoder codes each line as 2 bytes (its index and the sum of its bytes)
// and ends with the 3 bytes EE EE EE; with lineBytes above 2 a line takes that many.
struct FakeZodu {
    DWORD lineBytes = 2;
    int inits = 0;
    int terminates = 0;
    DWORD bitsPerPixel = 0;
};
void useFakeZodu(FakeZodu* fake); // NULL: the real encoder

// While set, ImageComp_AllocWorkBuffer answers NULL.
void refuseWorkBuffer(bool refuse);
// While set, temporary-file writes / reads fail (answer -1).
void failTempFileWrites(bool fail);
void failTempFileReads(bool fail);

// Scope guard that puts every stand-in back.
struct ResetDoubles {
    ~ResetDoubles() {
        useFakeZodu(nullptr);
        refuseWorkBuffer(false);
        failTempFileWrites(false);
        failTempFileReads(false);
    }
};

} // namespace imagetest
