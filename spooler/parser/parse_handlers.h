// The parse handlers of the parse table.
#pragma once

#include "parser/parse_table.h"

// Gives every handler the parse table can name one shared prototype, so that a row's pfnParse can
// point at it without a cast. The parser thread finds the row for a record's opcode and calls the
// handler with the job context, the header already read and that row; a zero return marks the job
// as failed. The common handlers stand in an X-macro list, which a source can expand again with a
// macro of its own, while the others are declared one by one. The macro brings its own semicolon,
// so its uses carry none.
#define KAV_DECLARE_PARSE_HANDLER(name)                                                                      \
    BOOL name(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row);

// Rows of the common pattern: the record read whole, its offset fields resolved, and
// the record passed to the colour stage.
#define KAV_COMMON_PARSE_HANDLERS(X)                                                                         \
    X(ParseSetCureDrawMode)                                                                                  \
    X(ParseSetStroke)                                                                                        \
    X(ParseClipBox)                                                                                          \
    X(ParseClipBoxF)                                                                                         \
    X(ParseClip)                                                                                             \
    X(ParseLineWidth)                                                                                        \
    X(ParseLineWidthF)                                                                                       \
    X(ParseLineCap)                                                                                          \
    X(ParseLineJoin)                                                                                         \
    X(ParseLineMiter)                                                                                        \
    X(ParseLineMiterF)                                                                                       \
    X(ParseLineStyle)                                                                                        \
    X(ParseLineStyleF)                                                                                       \
    X(ParseFillMode)                                                                                         \
    X(ParseDrawMode)                                                                                         \
    X(ParseRopMode)                                                                                          \
    X(ParseInitClip)                                                                                         \
    X(ParseNewPath)                                                                                          \
    X(ParseMoveTo)                                                                                           \
    X(ParseMoveToF)                                                                                          \
    X(ParseClosePath)                                                                                        \
    X(ParseDrawPath)                                                                                         \
    X(ParseLineToV)                                                                                          \
    X(ParseLineTo)                                                                                           \
    X(ParseLineToF)                                                                                          \
    X(ParseCurveTo)                                                                                          \
    X(ParseCurveToF)                                                                                         \
    X(ParseBox)                                                                                              \
    X(ParseBoxF)                                                                                             \
    X(ParseDrawEllipse)                                                                                      \
    X(ParseDrawEllipseF)                                                                                     \
    X(ParseDrawBox)                                                                                          \
    X(ParseDrawBoxF)                                                                                         \
    X(ParseDrawImageMask)                                                                                    \
    X(ParseDrawImageMaskF)                                                                                   \
    X(ParseFont)                                                                                             \
    X(ParseFontScale)                                                                                        \
    X(ParseFontScaleF)                                                                                       \
    X(ParseDrawStringA)                                                                                      \
    X(ParseDrawStringAF)                                                                                     \
    X(ParseDrawStringB)                                                                                      \
    X(ParseDrawStringBF)                                                                                     \
    X(ParseDrawDataA)                                                                                        \
    X(ParseDrawDataAF)                                                                                       \
    X(ParseDrawDataB)                                                                                        \
    X(ParseDrawDataBF)                                                                                       \
    X(ParseShowFontB)                                                                                        \
    X(ParseShowFontBF)                                                                                       \
    X(ParseMoveFontB)                                                                                        \
    X(ParseShowFont)                                                                                         \
    X(ParseShowFontF)                                                                                        \
    X(ParseMoveFont)                                                                                         \
    X(ParseStartJob)                                                                                         \
    X(ParseUnchargedShowPage)                                                                                \
    X(ParseSolidColor)                                                                                       \
    X(ParseHatchPattern)                                                                                     \
    X(ParseHatchPatternF)                                                                                    \
    X(ParseMaskPattern)                                                                                      \
    X(ParseMaskPatternF)                                                                                     \
    X(ParseBackColor)                                                                                        \
    X(ParsePatternRes)                                                                                       \
    X(ParsePatternResF)                                                                                      \
    X(ParsePaperSize)                                                                                        \
    X(ParseGeoXform)                                                                                         \
    X(ParseCoordF)                                                                                           \
    X(Parse_ctrl_SetColorMode)                                                                               \
    X(ParseFormRegisterBegin)                                                                                \
    X(ParseFormOverlayF)                                                                                     \
    X(ParseFormDeclaration)                                                                                  \
    X(ParseInformOrient)

// Turns each X(name) of the list into one prototype, so adding a name to the list is enough to
// declare the handler; it still needs a definition and a row in the parse table before a record
// can reach it. The order of the list has no effect here, since the search order comes from the
// table alone. Paired records may fall on both sides: ParseStartJob and ParseFormRegisterBegin are
// in the list, while ParseEndJob and ParseFormRegisterEnd are declared below. ParseCommonObject
// has the same three parameters, so a handler can pass its own arguments on unchanged.
KAV_COMMON_PARSE_HANDLERS(KAV_DECLARE_PARSE_HANDLER)
BOOL ParseCommonObject(INIDRIVER* ctx, const kavstream::ObjectHeader& header, const PARSETABLE& row);

// Records with their own handling (parse_drawing_records.cpp, parse_control_records.cpp).
KAV_DECLARE_PARSE_HANDLER(ParseDownLoadFontB)
KAV_DECLARE_PARSE_HANDLER(ParseDownLoadFont)
KAV_DECLARE_PARSE_HANDLER(ParseEndJob)
KAV_DECLARE_PARSE_HANDLER(ParseSkipNewSection)
KAV_DECLARE_PARSE_HANDLER(ParseTimeOut)
KAV_DECLARE_PARSE_HANDLER(ParseRasterPattern)
KAV_DECLARE_PARSE_HANDLER(ParseRasterPatternF)
KAV_DECLARE_PARSE_HANDLER(ParseDrawImage)
KAV_DECLARE_PARSE_HANDLER(ParseDrawImageF)
KAV_DECLARE_PARSE_HANDLER(ParseDevMode)
KAV_DECLARE_PARSE_HANDLER(ParseSetDocName)
KAV_DECLARE_PARSE_HANDLER(ParseImageLinkStart)
KAV_DECLARE_PARSE_HANDLER(ParsePrinterData)
KAV_DECLARE_PARSE_HANDLER(ParseBeginStamp)
KAV_DECLARE_PARSE_HANDLER(ParseEndStamp)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_enable)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_disable)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_open)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_close)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_pageStoring_init)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_pageStoring_start)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_pageStoring_stop)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_pageStoring_dispose)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_output_aStoredPage)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_form_spool_on)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_form_spool_off)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_startjob)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_startpage)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_setcoordinate)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_showpage)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_endpage)
KAV_DECLARE_PARSE_HANDLER(ParseFormRegisterEnd)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_setJCLHeaders)
KAV_DECLARE_PARSE_HANDLER(ParseJobInfo)
KAV_DECLARE_PARSE_HANDLER(ParseLayoutInfo)
KAV_DECLARE_PARSE_HANDLER(ParsePageCtrl)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_ChangeToTmpFile)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_StopToTmpFile)
KAV_DECLARE_PARSE_HANDLER(Parse_SetOVData)
KAV_DECLARE_PARSE_HANDLER(Parse_SetExtOVData)
KAV_DECLARE_PARSE_HANDLER(Parse_SetClientData)
KAV_DECLARE_PARSE_HANDLER(Parse_SetJCIDs)

// The fax control records (entry/fax_control_records.cpp).
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_OpenPrinter)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_ClosePrinter)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_GetAddressInfo)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_CloseFaxHeader)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_SendSheetUser)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_SendSheetDefault)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_SendSheetString)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_SetFaxInfo)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_SetSheetPaper)
KAV_DECLARE_PARSE_HANDLER(Parse_ctrl_CreateAddressInfo)
