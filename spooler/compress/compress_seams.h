// The test seams of the compression (common/test_seam.h): the spooler's tests put a
// compression library of their own behind the forwarders, stand in for the ZODU encoder
// and refuse the in-memory work buffer.
#pragma once

#include "common/test_seam.h"
#include "compress/image_compression.h"
#include "compress/zodu_encoder.h"

struct CompressSeams {
    TestSeam<::Compress_InitBitmap32> Compress_InitBitmap32;
    TestSeam<::Compress_CompressBitmap32> Compress_CompressBitmap32;
    TestSeam<::Compress_GetBitmap32> Compress_GetBitmap32;
    TestSeam<::Compress_FinishBitmap32> Compress_FinishBitmap32;
    TestSeam<::zoduEncInit> zoduEncInit;
    TestSeam<::zoduEncLine> zoduEncLine;
    TestSeam<::zoduEncTerminate> zoduEncTerminate;
    TestSeam<::ImageComp_AllocWorkBuffer> ImageComp_AllocWorkBuffer;
};
inline CompressSeams g_compressSeams;
