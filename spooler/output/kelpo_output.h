// The output operations: each writes one record object as KELPO when the attribute
// cache lets it through. (job context, record payload) -> non-zero on success.
#pragma once

#include <string>
#include <string_view>

#include "winapi/windows.h"

struct INIDRIVER;

// Every operation of the parse table, in table order.
#define KAV_KELPO_OUTPUT_OPERATIONS(X)                                                                       \
    X(SetCureDrawMode)                                                                                       \
    X(SetStroke)                                                                                             \
    X(OutClipBox)                                                                                            \
    X(OutClipBoxF)                                                                                           \
    X(OutClip)                                                                                               \
    X(OutLineWidth)                                                                                          \
    X(OutLineWidthF)                                                                                         \
    X(OutLineCap)                                                                                            \
    X(OutLineJoin)                                                                                           \
    X(OutLineMiter)                                                                                          \
    X(OutLineMiterF)                                                                                         \
    X(OutLineStyle)                                                                                          \
    X(OutLineStyleF)                                                                                         \
    X(OutFillMode)                                                                                           \
    X(OutDrawMode)                                                                                           \
    X(OutRopMode)                                                                                            \
    X(OutInitClip)                                                                                           \
    X(OutNewPath)                                                                                            \
    X(OutMoveTo)                                                                                             \
    X(OutMoveToF)                                                                                            \
    X(OutClosePath)                                                                                          \
    X(OutDrawPath)                                                                                           \
    X(OutLineToV)                                                                                            \
    X(OutLineTo)                                                                                             \
    X(OutLineToF)                                                                                            \
    X(OutCurveTo)                                                                                            \
    X(OutCurveToF)                                                                                           \
    X(OutBox)                                                                                                \
    X(OutBoxF)                                                                                               \
    X(OutDrawEllipse)                                                                                        \
    X(OutDrawEllipseF)                                                                                       \
    X(OutDrawBox)                                                                                            \
    X(OutDrawBoxF)                                                                                           \
    X(OutDrawImageMask)                                                                                      \
    X(OutDrawImageMaskF)                                                                                     \
    X(OutFont)                                                                                               \
    X(OutFontScale)                                                                                          \
    X(OutFontScaleF)                                                                                         \
    X(OutDrawStringA)                                                                                        \
    X(OutDrawStringAF)                                                                                       \
    X(OutDrawStringB)                                                                                        \
    X(OutDrawStringBF)                                                                                       \
    X(OutDrawDataA)                                                                                          \
    X(OutDrawDataAF)                                                                                         \
    X(OutDrawDataB)                                                                                          \
    X(OutDrawDataBF)                                                                                         \
    X(OutDownLoadFontB)                                                                                      \
    X(OutShowFontB)                                                                                          \
    X(OutShowFontBF)                                                                                         \
    X(OutMoveFontB)                                                                                          \
    X(OutDownLoadFont)                                                                                       \
    X(OutShowFont)                                                                                           \
    X(OutShowFontF)                                                                                          \
    X(OutMoveFont)                                                                                           \
    X(OutStartJob)                                                                                           \
    X(OutEndJob)                                                                                             \
    X(OutUnchargedShowPage)                                                                                  \
    X(OutTimeOut)                                                                                            \
    X(OutSolidColor)                                                                                         \
    X(OutHatchPattern)                                                                                       \
    X(OutHatchPatternF)                                                                                      \
    X(OutMaskPattern)                                                                                        \
    X(OutMaskPatternF)                                                                                       \
    X(OutRasterPattern)                                                                                      \
    X(OutRasterPatternF)                                                                                     \
    X(OutBackColor)                                                                                          \
    X(OutPatternRes)                                                                                         \
    X(OutPatternResF)                                                                                        \
    X(OutDrawImage)                                                                                          \
    X(OutDrawImageF)                                                                                         \
    X(OutPaperSize)                                                                                          \
    X(OutGeoXform)                                                                                           \
    X(OutCoordF)                                                                                             \
    X(OutSetColorMode)                                                                                       \
    X(Out_ctrl_startpage)                                                                                    \
    X(Out_ctrl_setcoordinate)                                                                                \
    X(OutFormRegisterBegin)                                                                                  \
    X(OutFormOverlayF)                                                                                       \
    X(OutFormDeclaration)                                                                                    \
    X(OutInformOrient)

#define KAV_DECLARE_OUTPUT_OPERATION(name) BOOL name(INIDRIVER* ctx, LPBYTE payload);
KAV_KELPO_OUTPUT_OPERATIONS(KAV_DECLARE_OUTPUT_OPERATION)
#undef KAV_DECLARE_OUTPUT_OPERATION

// The records the parser makes itself when the job output writes a page event:
// 0 success, -1 failure.
// "Ec": the three codes, then both sizes unless both are 0.
int parser_OutPageInitF(INIDRIVER* ctx, BYTE colorCode, BYTE binCode, BYTE paperCode, float width,
                        float length);
// "AA" for a paper direction 1 to 4; any other direction writes nothing and fails.
int parser_OutPaperDirection(INIDRIVER* ctx, DWORD direction);
int parser_OutShowPage(INIDRIVER* ctx); // "FB"
int parser_OutPageEnd(INIDRIVER* ctx);  // "ED"
// "Aa": m11, m12, m21, m22, dx, dy.
int parser_OutCoordF(INIDRIVER* ctx, const float matrix[6]);

// The two text header lines before "EA"; non-zero when both were written (a failure
// fails the job).
BOOL OutputHeader(INIDRIVER* ctx);

// Builds the text of a timing record ("EP") from its kind byte when the record is
// parsed, so that the time it tells is the time of parsing; non-zero on success. The
// text goes into an extension block, part 0 of the record: u8 length, then the text.
BOOL TimeOut_MakeText(INIDRIVER* ctx, LPBYTE payload);
// The timing text of a kind at a tick count, in the ANSI code page and cut to 255 bytes
// on a character boundary; kind 1 restarts the count from tick.
std::string TimeOut_Text(INIDRIVER* ctx, BYTE kind, DWORD tick);

// A UTF-16 text in the ANSI code page, cut to at most limit bytes without splitting a
// double-byte character.
std::string Kelpo_AnsiCut(std::u16string_view text, size_t limit);

// Byte swaps of a 16-bit value, a 32-bit value and the bit pattern of a float32: KELPO
// operands are big-endian.
WORD swap2b(WORD value);
DWORD swap4b(DWORD value);
float swapfl(float value);

// Colour kinds 8 to 11 carry a palette.
bool IsIndexColor(BYTE kind);
// Sends an image's palette as "AV" unless the same palette is in force on the page:
// 1 the palette is in force on the printer (the image then carries kind 15), 0 the
// printer takes the palette inside the image (language version up to 0x0101FFFF),
// -1 the write failed.
int SetTVKPalette(INIDRIVER* ctx, BYTE kind, BYTE bits, SHORT id, WORD length, LPCBYTE palette);

// Variable part i of a record when size bytes of it are there: the part the parser
// resolved, else the place named by the u32 offset field at offsetField (-1 none) of
// the payload; NULL when it does not lie inside the payload or its extension block.
LPBYTE Kelpo_Part(LPBYTE payload, UINT i, int offsetField, DWORD size);
// The pattern rows of a mask pattern ("AO", or "Ao" when isFloat) and their size.
LPBYTE Kelpo_MaskPatternRows(LPBYTE payload, bool isFloat, LPDWORD size);
