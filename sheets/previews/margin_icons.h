// The margin and booklet icons: an icon of the resource file chosen by the settings and
// set into a static with STM_SETICON.
#pragma once

#include "previews/preview_pictures.h"

// 0 set; 1 no icon for these values; 3 a setting could not be read; 5 no such icon.
int bmp_DrawMarginIcon(HINSTANCE module, HWND dialog, TVKDEVMODE* devmode, int controlId);
// 1 found (*icon the id), 0 none; also 0 for a control other than 1199 and 1205.
int GetIconID(BYTE rotation, WORD marginPosition, int controlId, DWORD* icon);
// 1, or 0 for a null output.
int GetBookletIconID(DWORD value1291, DWORD value322, int controlId, DWORD* icon);
