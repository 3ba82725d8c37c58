// The stamp colour table: the colours of the stamp text by row or by selection value.
#include "settings/stamp_colors.h"

const COLORREF cdmStampColorTbl[CDM_STAMP_COLOR_COUNT] = {
    RGB(255, 51, 0),   RGB(255, 153, 51), RGB(255, 204, 0), RGB(99, 137, 101),
    RGB(51, 102, 204), RGB(141, 81, 147), RGB(0, 0, 0)};
const WORD cdmStampSelectTbl[CDM_STAMP_COLOR_COUNT + 1] = {1, 2, 3, 4, 5, 6, 7, 8};

int cdmStampColorGet(WORD selection, COLORREF* color, int index) {
    if (color == nullptr)
        return 0;
    if (index >= 0 && index < CDM_STAMP_COLOR_COUNT) {
        *color = cdmStampColorTbl[index];
        return 1;
    }
    if (index != -1)
        return 0;
    for (int i = 0; i < CDM_STAMP_COLOR_COUNT; ++i)
        if (cdmStampSelectTbl[i] == selection) {
            *color = cdmStampColorTbl[i];
            return 1;
        }
    return 0;
}
