// Device fonts as the enable path needs them: which font records of the description
// are offered to the engine, and the default device font.
#pragma once

#include "devdata.h"
#include "winapi/engine.h"

// Creates the glyph-set semaphore; TRUE when it exists.
BOOL EnableDriverDeviceFonts();
extern HSEMAPHORE hGlyphSetSemaphore;
// Reads the font records into pdev->deviceFonts (from the heap) and counts the registered
// ones. FALSE when the description has no fonts or a record cannot be read.
BOOL EnablePDEVDeviceFonts(DEVDATA* pdev);
// The registered font whose font number is setting 384, as the default LOGFONTW.
BOOL SetDefaultFont_pdl(DEVDATA* pdev, LOGFONTW* font);
