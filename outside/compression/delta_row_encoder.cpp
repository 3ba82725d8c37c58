// Delta rows: each row is coded as the byte runs that differ from the row above.
#include "bitmap_codecs.h"

namespace qdcmp {

namespace {

// Unchanged gaps up to this length are sent inside a run: a new run's skip and count
// cost at least as much.
constexpr uint32_t kMergeGap = 2;

void putVarint(std::vector<uint8_t>& out, uint32_t value) {
    while (value >= 0x80) {
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

struct Run {
    uint32_t start, end; // [start, end) bytes of the row
};

} // namespace

std::vector<uint8_t> encodeDeltaRows(const BitmapView& bitmap) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> zero(bitmap.bytesPerLine, 0);
    const uint8_t* seed = zero.data();
    std::vector<Run> runs;
    for (uint32_t line = 0; line < bitmap.lines; ++line) {
        const uint8_t* row = bitmap.bits + size_t(line) * bitmap.bytesPerLine;
        runs.clear();
        for (uint32_t x = 0; x < bitmap.bytesPerLine;) {
            if (row[x] == seed[x]) {
                ++x;
                continue;
            }
            uint32_t end = x + 1;
            while (end < bitmap.bytesPerLine && row[end] != seed[end])
                ++end;
            if (!runs.empty() && x - runs.back().end <= kMergeGap)
                runs.back().end = end;
            else
                runs.push_back({x, end});
            x = end;
        }
        putVarint(out, uint32_t(runs.size()));
        uint32_t at = 0;
        for (const Run& run : runs) {
            putVarint(out, run.start - at);
            putVarint(out, run.end - run.start);
            out.insert(out.end(), row + run.start, row + run.end);
            at = run.end;
        }
        seed = row;
    }
    return out;
}

} // namespace qdcmp
