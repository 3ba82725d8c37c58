// Resolution conversion of large true-colour images.
#include "image/reso_conversion.h"

#include <cstring>

#include "setting_ids.h"
#include "settings/setting_access.h"

namespace {

// Engine allocation tag of the conversion state, "Dpsr" in memory order.
constexpr ULONG kTagReso = ULONG('D') | ULONG('p') << 8 | ULONG('s') << 16 | ULONG('r') << 24;

// The memory comes zeroed, and the handle relies on it: pointers not yet filled are NULL and the
// sizes are 0. The limit keeps the cast to ULONG from cutting the size.
void* l_alloc(uint64_t bytes) {
    if (bytes == 0 || bytes > 0xFFFFFFF0ull)
        return nullptr;
    return EngAllocMem(FL_ZERO_MEMORY, ULONG(bytes), kTagReso);
}

void l_free(void* p) {
    if (p != nullptr)
        EngFreeMem(p);
}

// The reduced size in one direction: target x dots / dpi, at least 1, with the ratio
// held to 14, never above the source size. 32-bit intermediates: 300 x 1000 needs them.
ULONG l_newSize(ULONG n, ULONG dots, ULONG dpi, ULONG target) {
    // With target 300, 1000 dots at 600 dpi give 500 pixels.
    ULONG m = ULONG(uint64_t(target) * dots / dpi);
    if (m == 0)
        m = 1;
    // For n = 3000 and m = 100 the ratio is 30, so m becomes 3000 / 14 + 1 = 215. The + 1 keeps
    // the exact ratio below the limit, where 214 would lie slightly above it.
    if (n / m > RESOCONV_MAX_RATIO)
        m = n / RESOCONV_MAX_RATIO + 1;
    return m < n ? m : n;
}

// The weighted mean of the values at stride step from first..last, rounded half up.
BYTE l_mean(const ResoWeight& e, const BYTE* base, size_t step) {
    uint64_t sum = 0, weights = 0;
    for (ULONG j = e.first; j <= e.last; ++j) {
        // Only the two ends can be partly covered; values between them count in full, as 256.
        const ULONG weight = j == e.first ? e.firstWeight : j == e.last ? e.lastWeight : 256;
        sum += uint64_t(weight) * base[size_t(j) * step];
        weights += weight;
    }
    // Divides by the weights really added, because the rounded end weights need not sum to the
    // exact window width.
    return BYTE((sum + weights / 2) / weights);
}

} // namespace

// State of one conversion, fed row by row. It owns hTable, vTable, rows and output, which
// ResoConv_CreateConvParam allocates and ResoConv_ReleaseHandle frees.
struct ResoConv {
    ULONG mode;
    ULONG xDpi, yDpi, target;
    ULONG w, h, newW, newH;
    ULONG channels;
    ResoWeight* hTable;
    ResoWeight* vTable;
    BYTE* rows;                         // RESOCONV_MAX_ROWS horizontally reduced rows
    ULONG rowSource[RESOCONV_MAX_ROWS]; // the source row each buffered row came from
    ULONG buffered;
    BYTE* output;     // one output row
    ULONG nextSource; // the source row expected next
    ULONG nextOutput; // the output row being built
};

// Splits n source positions into m equal windows, with weights in 1/256. For n = 5 and m = 2, the
// first window takes 0 and 1 fully and 2 at 128; the second takes 2 at 128, then 3 and 4 fully.
BOOL _rv_ComputeDDA(ULONG n, ULONG m, ResoWeight* table) {
    if (n == 0 || m == 0 || m > n || table == nullptr)
        return FALSE;
    auto start = [n, m](ULONG i, ULONG& weight) {
        const uint64_t at = uint64_t(i) * n;
        weight = 256 - ULONG(at % m * 256 / m);
        return ULONG(at / m);
    };
    for (ULONG i = 0; i < m; ++i) {
        ResoWeight& e = table[i];
        e.first = start(i, e.firstWeight);
        // The last window ends on the last source position, so no start beyond the table is
        // computed.
        if (i + 1 == m) {
            e.last = n - 1;
            e.lastWeight = 256;
            continue;
        }
        ULONG nextWeight = 0;
        const ULONG next = start(i + 1, nextWeight);
        // The next window starts on a whole position, so this one ends just before it and shares
        // nothing. In the other branch lastWeight is below 256, which is how ResoConv_PutRow
        // recognises a shared row.
        if (nextWeight == 256) {
            e.last = next - 1;
            e.lastWeight = 256;
        } else {
            e.last = next;
            e.lastWeight = 256 - nextWeight;
        }
    }
    return TRUE;
}

// Limited to plain copies of true-colour pixels, since the mean of palette indexes would not be a
// mean of colours. A target of 0 turns the conversion off like the switch does.
BOOL _doResoConversion(DEVDATA* pdev, BYTE kind, DWORD rop, ULONG bpp) {
    if (kind != 2 || (rop & 0xFF) != 0xCC || (bpp != 16 && bpp != 24 && bpp != 32))
        return FALSE;
    return DDMS_GetBool(pdev, DDMID_RESCONVERSION) != 0 && DDMS_GetWord(pdev, DDMID_RESCONVERSIONTARGET) != 0;
}

// Each direction is reduced on its own, and TRUE means at least one shrank. On a zero argument the
// outputs hold the source size, and the divisions by the resolution are not reached.
BOOL ResoConv_GetNewSize(ULONG w, ULONG h, ULONG targetW, ULONG targetH, ULONG xDpi, ULONG yDpi, ULONG target,
                         ULONG* newW, ULONG* newH) {
    *newW = w;
    *newH = h;
    if (w == 0 || h == 0 || xDpi == 0 || yDpi == 0 || target == 0)
        return FALSE;
    *newW = l_newSize(w, targetW, xDpi, target);
    *newH = l_newSize(h, targetH, yDpi, target);
    return *newW < w || *newH < h;
}

// The handle has no tables yet: ResoConv_CreateConvParam must succeed before rows are put, and
// until then ResoConv_PutRow returns NULL.
ResoConv* ResoConv_GetHandle(ULONG xDpi, ULONG yDpi, ULONG target) {
    auto* conv = static_cast<ResoConv*>(l_alloc(sizeof(ResoConv)));
    if (conv == nullptr)
        return nullptr;
    conv->mode = 1;
    conv->xDpi = xDpi;
    conv->yDpi = yDpi;
    conv->target = target;
    return conv;
}

// Call it once per handle, as it overwrites the pointers. After FALSE some buffers may be
// allocated; they stay in the handle for ResoConv_ReleaseHandle to free.
BOOL ResoConv_CreateConvParam(ResoConv* conv, ULONG w, ULONG h, ULONG newW, ULONG newH, ULONG channels) {
    if (conv == nullptr || newW == 0 || newH == 0 || newW > w || newH > h || w / newW > RESOCONV_MAX_RATIO ||
        h / newH > RESOCONV_MAX_RATIO || (channels != 1 && channels != 3))
        return FALSE;
    conv->hTable = static_cast<ResoWeight*>(l_alloc(uint64_t(newW) * sizeof(ResoWeight)));
    conv->vTable = static_cast<ResoWeight*>(l_alloc(uint64_t(newH) * sizeof(ResoWeight)));
    conv->rows = static_cast<BYTE*>(l_alloc(uint64_t(RESOCONV_MAX_ROWS) * newW * channels));
    conv->output = static_cast<BYTE*>(l_alloc(uint64_t(newW) * channels));
    if (conv->hTable == nullptr || conv->vTable == nullptr || conv->rows == nullptr ||
        conv->output == nullptr || !_rv_ComputeDDA(w, newW, conv->hTable) ||
        !_rv_ComputeDDA(h, newH, conv->vTable))
        return FALSE;
    // The test above compares whole-number ratios, so 14.9 passes, and a window that wide can
    // touch 16 rows. Every row of a window must fit in the buffer at once.
    for (ULONG i = 0; i < newH; ++i)
        if (conv->vTable[i].last - conv->vTable[i].first + 1 > RESOCONV_MAX_ROWS)
            return FALSE;
    // Set only after all checks, so after a failure h stays 0 and ResoConv_PutRow takes no row.
    conv->w = w;
    conv->h = h;
    conv->newW = newW;
    conv->newH = newH;
    conv->channels = channels;
    conv->buffered = 0;
    conv->nextSource = 0;
    conv->nextOutput = 0;
    return TRUE;
}

// Takes the source rows from the top, one a call, and returns an output row once its window is
// complete. NULL means that no row is ready, or that the row could not be used. The result points
// to conv->output, which the next finished row overwrites.
const BYTE* ResoConv_PutRow(ResoConv* conv, const BYTE* row) {
    if (conv == nullptr || conv->rows == nullptr || conv->nextSource >= conv->h ||
        conv->nextOutput >= conv->newH)
        return nullptr;
    const ULONG source = conv->nextSource++;
    if (conv->buffered == RESOCONV_MAX_ROWS)
        return nullptr;
    const ULONG c = conv->channels;
    const size_t rowBytes = size_t(conv->newW) * c;
    // The row reduced horizontally as it comes in.
    BYTE* slot = conv->rows + conv->buffered * rowBytes;
    if (conv->newW < conv->w) {
        // Each channel is averaged separately: row + k starts at channel k and the stride c stays
        // on it.
        for (ULONG i = 0; i < conv->newW; ++i)
            for (ULONG k = 0; k < c; ++k)
                slot[size_t(i) * c + k] = l_mean(conv->hTable[i], row + k, c);
    } else {
        std::memcpy(slot, row, rowBytes);
    }
    conv->rowSource[conv->buffered++] = source;
    const ResoWeight& v = conv->vTable[conv->nextOutput];
    // As newH is at most h, a source row completes at most one output row, so one return value is
    // enough.
    if (source != v.last)
        return nullptr;
    if (conv->newH < conv->h) {
        // Buffered rows first..last lie in the buffer in order, the first at the slot
        // whose source row is v.first.
        ULONG firstSlot = 0;
        while (firstSlot < conv->buffered && conv->rowSource[firstSlot] != v.first)
            ++firstSlot;
        if (firstSlot == conv->buffered)
            return nullptr;
        // Renumbers the window from 0, because l_mean now counts buffered rows from firstSlot,
        // with a whole row as stride. Source rows 2..4 become 0..2.
        const ResoWeight shifted{0, v.firstWeight, v.last - v.first, v.lastWeight};
        for (size_t b = 0; b < rowBytes; ++b)
            conv->output[b] = l_mean(shifted, conv->rows + firstSlot * rowBytes + b, rowBytes);
    } else {
        std::memcpy(conv->output, slot, rowBytes);
    }
    ++conv->nextOutput;
    // A last row shared with the next output row stays buffered for it.
    if (v.lastWeight != 256 && conv->newH < conv->h) {
        // With 5 rows reduced to 2, source row 2 moves to slot 0 after the first output row,
        // already reduced horizontally, and rows 3 and 4 follow it.
        std::memmove(conv->rows, slot, rowBytes);
        conv->rowSource[0] = source;
        conv->buffered = 1;
    } else {
        conv->buffered = 0;
    }
    return conv->output;
}

// Accepts NULL and a partly built handle. The handle goes last because the other pointers are read
// from it; a row returned by ResoConv_PutRow is gone afterwards.
void ResoConv_ReleaseHandle(ResoConv* conv) {
    if (conv == nullptr)
        return;
    l_free(conv->hTable);
    l_free(conv->vTable);
    l_free(conv->rows);
    l_free(conv->output);
    l_free(conv);
}
