// DrvEscape: the engine's escapes, the job data of the user-interface library and the
// printer's application escapes. Every escape checks its input and output buffers
// before it touches them; the results are the escape codes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "devdata.h"
#include "pdev/private_escape_state.h"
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

// One row of the application function table.
struct PescFuncInfo {
    uint16_t functionId;
    uint16_t escape;
    uint32_t minVersion;
    uint32_t capabilities;
    uint32_t value1;
    uint32_t value2;
};

// Fills the private-escape state when the device's capabilities are built; -1 (state
// left zero) when the description's colour kind is unreadable (255).
int jobCtrl_privateEscape_init(DEVDATA* pdev);
// The first row that makes the function available on this device, or NULL.
const PescFuncInfo* PDL_pesc_getFuncInfo(DEVDATA* pdev, WORD functionId, PescFuncInfo* info);
// The gate is open and the function available.
BOOL checkFuncIDEnable(DEVDATA* pdev, WORD functionId);

ULONG DDI_DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inputSize, PVOID input, ULONG outputSize,
                    PVOID output);
