// Fuzz entry of the command stream as the spooler hands it to the spooler-side library:
// one job of the sample printer, its stream written through DrvSplWritePrinter in
// chunks, then closed. Input layout:
//   byte 0   chunking: 0 the whole stream in one write, else chunk sizes drawn from
//            1 .. byte 0 by a generator seeded with byte 1
//   byte 1   the generator's seed; bit 7 also aborts the job after its first chunk
//   rest     the stream
// Writes stop at the first refused one, as a spooler would; close must always end.
#include <cstdint>

#include "entry/spooler_entry.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    if (size < 2)
        return 0;
    const unsigned maxChunk = data[0];
    uint32_t state = 0x9E3779B9u ^ data[1];
    const bool abort = (data[1] & 0x80) != 0;
    const uint8_t* stream = data + 2;
    const size_t length = size - 2;

    HANDLE job = DrvSplStartDoc(m.printer, 1);
    if (job == nullptr)
        return 0;
    for (size_t at = 0, chunks = 0; at < length || chunks == 0; ++chunks) {
        size_t n = length - at;
        if (maxChunk > 0) {
            state = state * 1664525u + 1013904223u;
            n = std::min<size_t>(n, 1 + (state >> 8) % maxChunk);
        }
        DWORD written = 0;
        if (!DrvSplWritePrinter(job, const_cast<uint8_t*>(stream + at), DWORD(n), &written))
            break;
        at += n;
        if (abort && chunks == 0)
            DrvSplAbort(job);
        if (n == 0)
            break;
    }
    DrvSplEndDoc(job);
    DrvSplClose(job);
    return 0;
}
