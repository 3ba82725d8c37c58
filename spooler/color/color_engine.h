// The colour engine as the colour stage calls it: an outside library named by the device
// description (library kind 4) with its data file (kind 1), loaded per job.
// docs/color-engine.md describes the exports and their protocol: every call answers a
// 16-bit 0 on success, the handle is non-zero when usable, and the begin, add and end
// calls see all images of one link before the first conversion.
#pragma once

#include <cstdint>

typedef void* VUQHANDLE;

typedef VUQHANDLE (*PFN_VUQ_LoadVUQ32)(const char* dataFilePath); // path in the ANSI code page
typedef uint16_t (*PFN_VUQ_FreeVUQ32)(VUQHANDLE handle);
typedef uint16_t (*PFN_VUQ_CreateParam_Begin32)(VUQHANDLE handle, uint8_t mode);
typedef uint16_t (*PFN_VUQ_CreateParam32)(VUQHANDLE handle, const uint8_t* bgr, uint32_t width,
                                          uint32_t height);
typedef uint16_t (*PFN_VUQ_CreateParam_End32)(VUQHANDLE handle);
typedef uint16_t (*PFN_VUQ_DeleteParam32)(VUQHANDLE handle);
typedef uint16_t (*PFN_VUQ_ColorConvert32)(VUQHANDLE handle, const uint8_t* source, uint8_t* destination,
                                           uint32_t width, uint32_t height);

// The export names, in the order of the entry points.
inline constexpr const char* kVuqExportNames[7] = {
    "VUQ_LoadVUQ32",         "VUQ_FreeVUQ32",     "VUQ_CreateParam_Begin32", "VUQ_CreateParam32",
    "VUQ_CreateParam_End32", "VUQ_DeleteParam32", "VUQ_ColorConvert32",
};
