// Fuzz entry of a device font's metric record (VFM) as the graphics library reads it from
// a description file: the input is the record's bytes. A record is either refused or
// turned into a metrics block that the library's own checks accept, and the character
// widths of every code are read through the block's width cursor.
#include <cstdint>
#include <memory>

#include "fonts/device_font_metrics.h"
#include "pdev/kernel_services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000)
        return 0;
    auto pdev = std::make_unique<DEVDATA>();
    pdev->heap = HEAPCREATE();
    if (pdev->heap == nullptr)
        return 0;
    const bool sound = vfm_IsSound(data, DWORD(size));
    LPBYTE block = pntfmConvertVfmToNtm(pdev.get(), data, DWORD(size));
    if (block != nullptr && !sound)
        __builtin_trap(); // only sound records become metrics
    if (block != nullptr) {
        DeviceFontMetrics metrics = *fontMetricsOf(block);
        for (WORD code = 0; code < 0x300; ++code)
            vfm_getCharWidth(&metrics.widthCursor, code);
        HEAPFREE(pdev->heap, block);
    }
    HEAPDESTROY(pdev->heap);
    return 0;
}
