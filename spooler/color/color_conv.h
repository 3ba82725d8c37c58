// The colour stage: every record object that the parser makes passes through ColorConv,
// which judges, adjusts and corrects its colours, turns them to gray or black where the
// settings ask, holds the images of an image link for the colour engine and hands each
// object on to the image stage and the attribute cache.
#pragma once

#include "cil/cil.h"
#include "color/color_judge.h"
#include "color/color_engine.h"
#include "winapi/windows.h"

struct INIDRIVER;
struct TVKDEVMODEEX;

// Condition flags of the job's colour parameters (what the settings ask for).
#define COLORCONV_TEXT_ADJUST 0x0001u
#define COLORCONV_TEXT_GRAY_ADJUST 0x0002u
#define COLORCONV_GRAPH_ADJUST 0x0004u
#define COLORCONV_GRAPH_GRAY_ADJUST 0x0008u
#define COLORCONV_IMAGE_ADJUST 0x0010u
#define COLORCONV_ALL_ADJUST 0x0020u
#define COLORCONV_ALL_GRAY_ADJUST 0x0040u
#define COLORCONV_WPGAMMA 0x0080u
#define COLORCONV_PROFILE1 0x0100u
#define COLORCONV_PROFILE2 0x0200u
#define COLORCONV_ENGINE 0x0400u

// Steps of one text or graphics conversion, applied in the order flat gray, gray
// adjustment, gray back to ink density, white point/gamma, profile 1, colour
// adjustment, to black.
#define COLORCONV_STEP_FLATGRAY 0x01u
#define COLORCONV_STEP_ADJUST 0x02u
#define COLORCONV_STEP_GRAY_ADJUST 0x04u
#define COLORCONV_STEP_WPGAMMA 0x08u
#define COLORCONV_STEP_PROFILE1 0x10u
#define COLORCONV_STEP_TOBLACK 0x20u

// Kinds of ColorConv_ConvertTextGraph.
#define COLORCONV_KIND_TEXT 0
#define COLORCONV_KIND_GRAPHICS 1

// Results of ColorConv_ConvertTextGraph.
#define COLORCONV_RESULT_COLOR 1
#define COLORCONV_RESULT_GRAY 2

// The entries of the parameter list.
enum ColorConvEntry {
    COLORCONV_ENTRY_WPGAMMA,
    COLORCONV_ENTRY_PROFILE1,
    COLORCONV_ENTRY_PROFILE2,
    COLORCONV_ENTRY_ADJUST_TEXT,
    COLORCONV_ENTRY_ADJUST_GRAPH,
    COLORCONV_ENTRY_ADJUST_IMAGE,
    COLORCONV_ENTRY_GRAY_TEXT,
    COLORCONV_ENTRY_GRAY_GRAPH,
    COLORCONV_ENTRY_ENGINE,
    COLORCONV_ENTRIES
};

// One held record of an image link.
struct VUQSpoolEntry {
    VUQSpoolEntry* next;
    LPBYTE payload;
};

// The job's colour parameters: zero-filled global memory, made at job start from the
// settings record and disposed at job end. The entries point into the storage (two
// entries may share one transform or adjustment) or are NULL when the settings do not
// ask for them or they could not be made.
struct ColorConvParam {
    WORD wCondition;  // COLORCONV_* condition flags
    WORD wTextSteps;  // the steps of the last text conversion
    WORD wGraphSteps; // the steps of the last graphics conversion
    LPVOID apEntry[COLORCONV_ENTRIES];
    CSTParam cst[2]; // white point/gamma or profile 1; profile 2
    LCCParam lcc[3]; // text, graphics, images (one shared when the values are common)
    LCCGrayParam gray[2];
    // The colour engine: its module and its seven entry points, in export order.
    HMODULE hEngine;
    PFN_VUQ_LoadVUQ32 pfnLoadVUQ;
    PFN_VUQ_FreeVUQ32 pfnFreeVUQ;
    PFN_VUQ_CreateParam_Begin32 pfnCreateParamBegin;
    PFN_VUQ_CreateParam32 pfnCreateParam;
    PFN_VUQ_CreateParam_End32 pfnCreateParamEnd;
    PFN_VUQ_DeleteParam32 pfnDeleteParam;
    PFN_VUQ_ColorConvert32 pfnColorConvert;
    // The image link of the job, from one 0xFAFF to the next 0xF9FF.
    BOOL bQueuing;    // records are held
    BOOL bLinkGood;   // every engine call of the link answered 0
    BYTE bEngineMode; // the low byte of setting 291
    VUQSpoolEntry* pQueueHead;
    VUQSpoolEntry* pQueueTail;
};

// 1 handled, 0 failure (the job stops).
int ColorConv(INIDRIVER* ctx, LPBYTE payload);
// 0 success; -1 bad arguments; -2 no memory; -3/-4 profile 1/2 unusable and the user
// chose Cancel (the block is then disposed). The colour engine is loaded from the
// printer's driver directory.
int ColorConv_CreateParam(ColorConvParam** param, TVKDEVMODEEX* devmode, HINSTANCE resourceModule,
                          HANDLE hPrinter);
// Disposes of the block and clears the pointer; 0.
int ColorConv_DisposeParam(ColorConvParam** param);
// By number: 1 image adjustment, 2 white-point/gamma transform, 3 profile-2 transform,
// 4 engine handle, 5-11 the engine's entry points in export order; else NULL.
LPVOID ColorConv_GetParamAddr(ColorConvParam* param, int number);

// The condition flags the settings ask for (reads that fail leave their flags off); the
// white point (kelvin) and gamma (tenths) of the preset when 0x80 is set.
WORD _ColorConv_CheckConditionCreateParam(TVKDEVMODEEX* devmode, int* whitePoint, int* gamma);
// Makes the entries of the condition flags; 0, -3 profile 1 or -4 profile 2 unusable.
int _ColorConv_FillParameterList(ColorConvParam* param, TVKDEVMODEEX* devmode, HANDLE hPrinter,
                                 int whitePoint, int gamma, LPWSTR failedProfile, size_t capacity);
// The warning when a profile cannot be used: TRUE when the user goes on without it (OK).
BOOL _ColorConv_ICCErrorMessageBox(HINSTANCE resourceModule, LPCWSTR profileName);

// Stage 1 of the colour records: AM, AN/An, AO/Ao, AP/Ap, AQ.
int ColorConv_SolidColor(INIDRIVER* ctx, LPBYTE payload);
int ColorConv_HatchPattern(INIDRIVER* ctx, LPBYTE payload);
int ColorConv_MaskPattern(INIDRIVER* ctx, LPBYTE payload);
int ColorConv_RasterPattern(INIDRIVER* ctx, LPBYTE payload);
int ColorConv_BackColor(INIDRIVER* ctx, LPBYTE payload);
// Converts width x height three-byte colours (B, G, R) of text (kind 0) or graphics
// (kind 1) into destination: 1 colour result (three bytes a pixel), 2 gray result (one
// byte a pixel, ink density); -1 without parameters, -5 for a size above 65535 or no
// work memory. With reuse the judgement just made of the object answers the gray test.
int ColorConv_ConvertTextGraph(ColorConvParam* param, ColorJudgeInfo* judge, INIDRIVER* ctx,
                               TVKDEVMODEEX* devmode, LPCBYTE source, LPBYTE destination, DWORD width,
                               DWORD height, int kind, DWORD reuse);
// The steps for one colour of the kind.
WORD _ColorConv_CheckConditionTextGraph(ColorConvParam* param, ColorJudgeInfo* judge, TVKDEVMODEEX* devmode,
                                        LPCBYTE source, DWORD width, DWORD height, int kind, DWORD reuse);
int _ColorConv_ConvertTextGraphObject(ColorConvParam* param, WORD steps, int kind, LPCBYTE source,
                                      LPBYTE destination, DWORD width, DWORD height);

// Images: stage 1 (judgement, preset or profile-2 correction) and stage 2 (colour
// engine, image adjustment, gray).
int ColorConv_DrawImageStage1(INIDRIVER* ctx, LPBYTE payload);
int ColorConv_DrawImageFStage1(INIDRIVER* ctx, LPBYTE payload);
int ColorConv_DrawImageStage2(INIDRIVER* ctx, LPBYTE payload);
// Three-byte pixels (B, G, R) to one byte of ink density each:
// 255 - ((77 R + 151 G + 28 B) >> 8). The destination may be the source.
void ColorToBlanceGray(LPCBYTE bgr, LPBYTE gray, size_t pixels);

// The image link: holds objects between 0xFAFF and 0xF9FF for the colour engine,
// else passes them to stage 2. 1 handled, 0 failure.
int VUQSpool(INIDRIVER* ctx, LPBYTE payload);
// Sends every held record through stage 2 and out and ends holding; 1 done, 0 failure.
int VUQSpoolFlush(INIDRIVER* ctx);
// CQ and Cq to image stage 2, everything then to the image stage.
int ColorConvStage2(INIDRIVER* ctx, LPBYTE payload);
// Whether the available page file holds ((4n div 4096) + 1) x 4096 bytes.
BOOL CheckMemoryRequired(ULONGLONG bytes);
// True while the image-link queue holds records.
BOOL VUQSpool_IsHolding(INIDRIVER* ctx);
