// Binding-edge translation: the binding margin, staple and punch positions as the user
// chooses them relative to the page (edge values, settings 325, 326, 344) and as the
// printer needs them relative to the paper travel (device positions, settings 267, 320,
// 341). Which one a choice means depends on the orientation (setting 7) and on the
// binding edge code (setting 295).
//
// Every operation answers 0 when it translated and 1 when it did not (a null argument,
// an unknown id, value, orientation or edge code); on 1 the output is left as it was.
#pragma once

#include "winapi/base.h"

// Edge value to device position.
struct TransEdgeInfo {
    WORD wOrientation; // 1 portrait, 2 landscape
    WORD wEdgeCode;    // kind 1: 1, 4, 16; kind 2: 2, 8, 32
    WORD wReserved;
    WORD wEdgeValue;
};

// Device position to edge value.
struct TransPosInfo {
    WORD wOrientation;
    WORD wEdgeCode;
    WORD wPosition;
};

#define TRANSEDGE_OK 0
#define TRANSEDGE_FAIL 1

// Binding margin edge value (0-4) to the device margin position.
WORD TransEdge_TranslateOtherToMargin(const TransEdgeInfo* info, WORD* position);
// Staple (id 320) or punch (id 341) edge value to its device position.
WORD TransEdge_TranslateOtherToPos(WORD id, const TransEdgeInfo* info, WORD* position);
// Device margin position (0-8) back to its edge value, whatever the orientation.
WORD TransEdge_TranslateMarginToEdge(WORD position, WORD* edgeValue);
// Staple (id 320) or punch (id 341) device position back to its edge value.
WORD TransEdge_TranslatePosToEdge(WORD id, const TransPosInfo* info, WORD* edgeValue);
