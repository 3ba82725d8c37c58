// The ZODU lossless image encoder: an image line by line, then the end code.
#pragma once

#include <cstdint>

#include "winapi/windows.h"

struct ZoduEncoder;

// An encoder for width x height pixels of 8, 24 or 32 bits; NULL for another depth, a
// line too long or no memory.
ZoduEncoder* zoduEncInit(DWORD width, DWORD height, DWORD bitsPerPixel);
// Encodes the next line into out (size bytes): the bytes written, or -1 (no encoder or
// buffer, the output full, or every line already encoded).
int zoduEncLine(ZoduEncoder* encoder, LPCBYTE pixels, LPBYTE out, DWORD size);
// Writes the end code into out (or nothing when out is NULL): the bytes written, or -1.
// Always frees the encoder.
int zoduEncTerminate(ZoduEncoder* encoder, LPBYTE out, DWORD size);
// The most bytes the encoder can write for a whole image, end code included.
uint64_t zoduEncMaxOutputSize(DWORD width, DWORD height, DWORD bitsPerPixel);
