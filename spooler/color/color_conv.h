// The colour stage: every record object that the parser makes passes through ColorConv,
// which converts its colours, holds the images of an image link for the colour engine
// and hands each object on to the image stage and the attribute cache.
#pragma once

#include "color/color_judge.h"
#include "winapi/windows.h"

struct INIDRIVER;
struct Finfo;
struct ColorConvParam;
struct TVKDEVMODEEX;

// 1 handled, 0 failure (the job stops).
int ColorConv(INIDRIVER* ctx, LPBYTE payload);
// 0 success; -1 bad arguments; -2 no memory; -3/-4 a profile unusable and cancelled.
int ColorConv_CreateParam(ColorConvParam** param, TVKDEVMODEEX* devmode, HINSTANCE resourceModule,
                          Finfo* description);
// Disposes of the block and clears the pointer; 0.
int ColorConv_DisposeParam(ColorConvParam** param);
// True while the image-link queue holds records.
BOOL VUQSpool_IsHolding(INIDRIVER* ctx);
// Sends every held record through stage 2 and out and ends holding; 1 done, 0 failure.
int VUQSpoolFlush(INIDRIVER* ctx);
