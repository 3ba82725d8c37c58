// The private-escape state of a physical device: the bytes of DEVDATA.privateEscapes
// that the application escapes fill and the job control reads at the job start and end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devdata.h"

// The 68-byte private-escape state kept in DEVDATA.privateEscapes.
struct PrivateEscapeState {
    uint32_t gateOpen;       // 1 after gate sub-function 1, 0 after 2
    uint32_t pdlVersion;     // printer-language version that enables the functions
    uint32_t hasDuplexUnit;  // setting 4103 at enable
    uint32_t colourDevice;   // 1 when the description's colour kind is 2
    uint16_t imageCounter;   // last direct-image id handed out, 1 to 0x3FFF
    uint16_t imageId;        // id of the image in transfer, 0 none
    uint32_t imageTotal;     // bytes of the image in transfer
    uint32_t imageReceived;  // bytes received so far
    uint16_t forcedNupCount; // forced settings 295, 264, 294, 321, 296, 16; 0xFFFF none
    uint16_t forcedNupOrder;
    uint16_t forcedOrientation;
    uint16_t forcedLayoutKind;
    uint16_t forcedPosterTiles;
    uint16_t forcedDuplex;
    uint16_t pageColour; // 0 automatic, 1 monochrome, 2 colour, 0xFFFF none
    uint16_t reserved42;
    uint32_t pageColourControl; // 1 while the page colour is controlled by escape
    uint32_t forced;            // 1 while the forced values are in the settings record
    uint16_t saved[7];          // settings 295, 264, 294, 321, 296, 16, 270 before forcing
    uint16_t reserved66;
};
static_assert(sizeof(PrivateEscapeState) == PDEV_PRIVATEESCAPES_SIZE);
static_assert(offsetof(PrivateEscapeState, imageCounter) == 16 &&
              offsetof(PrivateEscapeState, forcedNupCount) == 28 &&
              offsetof(PrivateEscapeState, pageColour) == 40 &&
              offsetof(PrivateEscapeState, pageColourControl) == 44 &&
              offsetof(PrivateEscapeState, saved) == 52);

// The state is copied in and out: the byte block of DEVDATA has no alignment of its own.
inline PrivateEscapeState privateEscape_get(const DEVDATA* pdev) {
    PrivateEscapeState s;
    std::memcpy(&s, pdev->privateEscapes, sizeof s);
    return s;
}
inline void privateEscape_put(DEVDATA* pdev, const PrivateEscapeState& state) {
    std::memcpy(pdev->privateEscapes, &state, sizeof state);
}
