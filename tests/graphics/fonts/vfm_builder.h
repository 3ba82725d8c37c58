// Builds device-font metric records (VFM) field by field for the font tests.
#pragma once

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "winapi/windows.h"

namespace fonttest {

struct VfmFields {
    std::string face = "Test Sans";
    std::string family = "TS";
    std::string number = "1A";
    BYTE charSet = 0;
    BYTE pitch = 0x21; // variable pitch, family 2
    WORD weight = 400;
    WORD average = 300;
    WORD maximum = 500;
    WORD horzRes = 600, vertRes = 600;
    SHORT ascent = 750, internalLeading = 50, externalLeading = 80;
    BYTE first = 0x20, last = 0x7E, defaultChar = 0, breakChar = 0;
    // One entry per code from first to last: 0x7E - 0x20 + 1 = 0x5F. bytes() does not compare the
    // counts, so a test that changes the range resizes this too.
    std::vector<SHORT> widths = std::vector<SHORT>(0x5F, 300); // empty: no table
    std::vector<std::tuple<BYTE, BYTE, SHORT>> kerns;
    std::array<SHORT, 26> ext{};

    // Fills an 83-byte fixed part in place and appends the variable parts behind it. With the
    // defaults face starts at byte 83, ext at 96, widths at 148 and number at 338, for 341 bytes
    // in all.
    std::vector<BYTE> bytes() const {
        std::vector<BYTE> b(83, 0);
        auto put = [&b](size_t at, uint32_t value, int width) {
            for (int i = 0; i < width; ++i)
                b[at + i] = BYTE(value >> (8 * i));
        };
        auto append = [&b](const void* data, size_t n) {
            const auto* p = static_cast<const BYTE*>(data);
            b.insert(b.end(), p, p + n);
        };
        // Offsets count from byte 6, so the face at byte 83 is stored as 77. The current size is
        // read, hence the call must come before the part is appended.
        auto textOffset = [&b] { return uint32_t(b.size() - 6); };
        put(0, 0x100, 2);
        put(10, vertRes, 2);
        put(12, horzRes, 2);
        put(14, WORD(ascent), 2);
        put(16, WORD(internalLeading), 2);
        put(18, WORD(externalLeading), 2);
        put(23, weight, 2);
        b[25] = charSet;
        b[30] = pitch;
        put(31, average, 2);
        put(33, maximum, 2);
        b[35] = first;
        b[36] = last;
        b[37] = defaultChar;
        b[38] = breakChar;
        put(45, textOffset(), 4);
        append(face.c_str(), face.size() + 1);
        // The family gets no offset of its own; it lies directly behind the face's terminating
        // zero.
        append(family.c_str(), family.size() + 1);
        put(59, textOffset(), 4);
        for (SHORT w : ext) {
            b.push_back(BYTE(w));
            b.push_back(BYTE(WORD(w) >> 8));
        }
        // Without widths the offset at 63 stays zero.
        if (!widths.empty()) {
            put(63, textOffset(), 4);
            for (SHORT w : widths) {
                b.push_back(BYTE(w));
                b.push_back(BYTE(WORD(w) >> 8));
            }
        }
        if (!kerns.empty()) {
            put(71, textOffset(), 4);
            // The count's high byte is fixed at zero, so a test can give at most 255 pairs.
            b.push_back(BYTE(kerns.size()));
            b.push_back(0);
            for (const auto& [a, c, amount] : kerns) {
                b.push_back(a);
                b.push_back(c);
                b.push_back(BYTE(amount));
                b.push_back(BYTE(WORD(amount) >> 8));
            }
        }
        put(79, textOffset(), 4);
        append(number.c_str(), number.size() + 1);
        // The total is known only after the last append.
        put(2, uint32_t(b.size()), 4);
        return b;
    }
};

} // namespace fonttest
