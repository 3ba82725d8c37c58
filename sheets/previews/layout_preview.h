// The layout preview: a sheet with its page images, back side, staples, punch holes,
// booklet or poster parts and a column of icons, each element taken from a static table
// at a key made of setting values digit by digit.
#pragma once

#include <vector>

#include "previews/preview_pictures.h"

// The settings the picture reads, in their own widths.
struct bmpLayoutOption {
    WORD nupOrient;        // 294: 0, 1, 2
    WORD orient;           // 7: 1 portrait, 2 landscape
    WORD paperOrient;      // derived: 1, 2
    DWORD collate;         // 1 when setting 18 is 1
    WORD duplex;           // 16: 1 off, 2, 3
    WORD colorMode;        // 270
    DWORD ohpFlag;         // 1313
    WORD pages;            // 295: 1, 2, 4, 8, 16, 32
    WORD pageOrder;        // 264
    WORD layoutKind;       // 321: 0 normal, 1 poster, 2 booklet
    WORD posterDivision;   // 296
    DWORD posterLines;     // 1285
    LPCWSTR stampName;     // 297, into the settings record; null when not read
    WORD staplePos;        // 320
    WORD punchPos;         // 341
    WORD paperSize;        // 8
    WORD bookletDirection; // 322
    BYTE bookletPartition; // 446
    BYTE rotate;           // 437: 0..3
    BYTE ohpKind;          // 441
    BYTE punchHoles;       // 445: 0, 1, 2
    DWORD bookletStaple;   // 465 == 2, or 1328
    BYTE coverKind;        // 332
    BYTE value458;         // 458
    WORD insert1;          // 404
    DWORD value1340;       // 1340
    WORD insert2;          // 405
    WORD insert3;          // 406
    BYTE value339;         // 339
    DWORD mixSize;         // 1330
    BYTE foldKind;         // 448
    BYTE zfoldDir;         // 449
    BYTE foldDir;          // 450
    DWORD headerItem;      // first non-zero of 1296..1301
};

// A slot: a row of a table copied for the picture. Id 0 makes no layer.
struct bmpLayoutSlot {
    DWORD bitmapId;
    BYTE x;
    BYTE y;
    BYTE source; // 1 the first module, else the second
};
// The slots grow as elements are added, so that every shown element is drawn.
typedef std::vector<bmpLayoutSlot> bmpLayoutSlots;

int bmp_MakeLayerLayout(HINSTANCE first, HINSTANCE second, HWND dialog, int controlId, TVKDEVMODE* devmode,
                        uiBmpLayer** list, HPALETTE* palette);
int bmp_GetLayoutOption(TVKDEVMODE* devmode, HWND dialog, bmpLayoutOption* option);
int bmp_GetOptionValue(TVKDEVMODE* devmode, HWND dialog, WORD settingId, DDMSLOT* value);
int bmp_GetOptionValueNonCheck(TVKDEVMODE* devmode, HWND dialog, WORD settingId, DDMSLOT* value);
// The defaults of the record.
void bmp_DefaultLayoutOption(bmpLayoutOption* option);

// Groups; the icons also ask the sheet whether it is a fax and has capabilities.
int bmp_MakeLayerLayoutPreview(const bmpLayoutOption* o, bmpLayoutSlots* slots);
int bmp_MakeLayerLayoutPreviewBooklet(const bmpLayoutOption* o, bmpLayoutSlots* slots);
int bmp_MakeLayerLayoutPreviewPoster(const bmpLayoutOption* o, bmpLayoutSlots* slots);
int bmp_MakeLayerLayoutIcons(const bmpLayoutOption* o, bmpLayoutSlots* slots, BOOL fax, BOOL insertKinds);
// The slots of the whole picture for a record: the group of the layout kind, then the
// icons. 0, or the code of the last failing step.
int bmp_MakeLayoutSlots(const bmpLayoutOption* o, bmpLayoutSlots* slots, BOOL fax, BOOL insertKinds);

// Key digits: the key is multiplied by the radix and the digit added; 1 for a value
// outside the digit's list.
int add_Orient(const bmpLayoutOption* o, DWORD* key);
int add_PaperOrient(const bmpLayoutOption* o, DWORD* key);
int add_NupOrient(const bmpLayoutOption* o, DWORD* key);
int add_NupType(const bmpLayoutOption* o, DWORD* key);
int add_Rotate(const bmpLayoutOption* o, DWORD* key);
int add_StaplePunchPos(const bmpLayoutOption* o, DWORD* key);
int add_PunchHole(const bmpLayoutOption* o, DWORD* key);
int add_BookletDirection(const bmpLayoutOption* o, DWORD* key);
int add_PosterDivision(const bmpLayoutOption* o, DWORD* key);
int add_PosterDivision2(const bmpLayoutOption* o, DWORD* key);

// Every bitmap id any row of the layout tables names (for the picture script's check).
std::vector<DWORD> bmp_LayoutBitmapIds();
