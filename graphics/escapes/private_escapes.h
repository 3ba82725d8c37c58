// DrvEscape: the engine's escapes, the job data of the user-interface library and the
// printer's application escapes. Every escape checks its input and output buffers
// before it touches them; the results are the escape codes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devdata.h"
#include "winapi/engine.h"

// Escape numbers (only the low 16 bits are compared).
#define ESC_QUERYESCSUPPORT 8u
#define ESC_SETCOPYCOUNT 17u
#define ESC_GETTECHNOLOGY 20u
#define ESC_APP_GATE 0x1071u
#define ESC_APP_DIRECTIMAGE 0x1072u
#define ESC_APP_PAGECOLOUR 0x1073u
#define ESC_APP_LAYOUT 0x1074u
#define ESC_APP_EXTHIDDENMARK 0x1078u

// Results of the application escapes besides 1, 0 and -1.
#define PESC_UNKNOWN_SUBFUNCTION (-2)
#define PESC_UNSUPPORTED (-3)
#define PESC_BAD_SIZE (-4)
#define PESC_BAD_VALUE (-5)
#define PESC_NOT_ALLOWED (-6)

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

// One row of the application function table.
struct PescFuncInfo {
    uint16_t functionId;
    uint16_t escape;
    uint32_t minVersion;
    uint32_t capabilities;
    uint32_t value1;
    uint32_t value2;
};

// The state is copied in and out: the byte block of DEVDATA has no alignment of its own.
inline PrivateEscapeState privateEscape_get(const DEVDATA* pdev) {
    PrivateEscapeState s;
    std::memcpy(&s, pdev->privateEscapes, sizeof s);
    return s;
}
inline void privateEscape_put(DEVDATA* pdev, const PrivateEscapeState& state) {
    std::memcpy(pdev->privateEscapes, &state, sizeof state);
}

// Fills the private-escape state when the device's capabilities are built; -1 (state
// left zero) when the description's colour kind is unreadable (255).
int jobCtrl_privateEscape_init(DEVDATA* pdev);
// The first row that makes the function available on this device, or NULL.
const PescFuncInfo* PDL_pesc_getFuncInfo(DEVDATA* pdev, WORD functionId, PescFuncInfo* info);
// The gate is open and the function available.
BOOL checkFuncIDEnable(DEVDATA* pdev, WORD functionId);

ULONG DDI_DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inputSize, PVOID input, ULONG outputSize,
                    PVOID output);
