// A ZODU decoder for the tests, written from the code tables alone: it reads the stream
// bit by bit against the tables' bit strings and rebuilds the pixels from the references,
// so that a fault of the encoder shows as a decoding error or as wrong pixels.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "winapi/windows.h"

namespace zodutest {

enum class CodeKind { Difference, Run, Switch };

// One code of the stream as the decoder read it.
struct Code {
    CodeKind kind;
    int table;    // the table it was read with
    int symbol;   // the symbol as written (a run's list position is symbol + s)
    DWORD length; // pixels of a run chunk; 1 for a difference; 0 for a switch
    DWORD line;   // where its first pixel lies (for a switch: where decoding stood)
    DWORD x;
};

struct Decoded {
    std::vector<BYTE> pixels; // the lines as they were fed: 1, 3 or 4 bytes a pixel
    DWORD lines = 0;
    std::vector<Code> codes;
    std::string error; // empty when the stream decoded cleanly up to its end code
};

// Decodes a whole stream (end code included) of lines of `width` pixels, at most
// maxLines of them.
Decoded zoduDecode(std::span<const BYTE> stream, DWORD width, DWORD bitsPerPixel, DWORD maxLines);

// Bytes from a bit string such as "0 1000 11111 111" (spaces ignored), the last byte
// completed with 1-bits as the encoder's end does.
std::vector<BYTE> packBits(const std::string& bits);

} // namespace zodutest
