// Setting ids: the 16-bit numbers that name every setting wherever it lives (settings
// record, non-device data or printer data). Only the ids that other code names are
// listed; the field table holds them all.
#pragma once

#include "winapi/base.h"

// System devmode (area 0).
#define DDMID_DEVICENAME 1
#define DDMID_SPECVERSION 2
#define DDMID_DRIVERVERSION 3
#define DDMID_SIZE 4
#define DDMID_DRIVEREXTRA 5
#define DDMID_FIELDS 6
#define DDMID_ORIENTATION 7
#define DDMID_PAPERSIZE 8
#define DDMID_PAPERLENGTH 9
#define DDMID_PAPERWIDTH 10
#define DDMID_SCALE 11
#define DDMID_COPIES 12
#define DDMID_DEFAULTSOURCE 13
#define DDMID_RESOLUTION 14 // dmPrintQuality x 65536 + dmYResolution
#define DDMID_COLOR 15
#define DDMID_DUPLEX 16
#define DDMID_TTOPTION 17
#define DDMID_COLLATE 18
#define DDMID_FORMNAME 19
#define DDMID_PRINTQUALITY 20
#define DDMID_YRESOLUTION 21
#define DDMID_ICMMETHOD 22
#define DDMID_ICMINTENT 23
#define DDMID_MEDIATYPE 24
#define DDMID_DITHERTYPE 25

// Private part (area 0).
#define DDMID_STRUCTVERSION 257
#define DDMID_PRIVDRIVERVERSION 258
#define DDMID_MODELNAME 259
#define DDMID_BITFLAGWORD1 260   // whole word of bit flags 1281-1312
#define DDMID_BITFLAGWORD2 261   // whole word of bit flags 1313-1344
#define DDMID_INPUTTRAY 265      // private input tray
#define DDMID_MARGINPOSITION 267 // device-side margin position
#define DDMID_COLORMODE 270
#define DDMID_OBJECTKINDMASK 273
#define DDMID_ADJUSTMENT_FIRST 274 // adjustment values of three object kinds
#define DDMID_ADJUSTMENT_LAST 285
#define DDMID_TRUETYPEHANDLING 292
#define DDMID_ICMMODE 293
#define DDMID_EDGECODE 295
#define DDMID_STAMPNAME 297
#define DDMID_STAMPNAME2 298 // second id of the same field
#define DDMID_STAMPTEXT 299
#define DDMID_STAMPFONT 304 // LOGFONTW; 305-319 are its members
#define DDMID_STAMPFACENAME 305
#define DDMID_STAMP_LFHEIGHT 306
#define DDMID_STAMP_LFWEIGHT 307
#define DDMID_STAMP_LFITALIC 308
#define DDMID_STAMP_LFESCAPEMENT 309
#define DDMID_STAMP_LFORIENTATION 310
#define DDMID_STAMPANGLE 311 // lfEscapement; a write also sets lfOrientation
#define DDMID_STAMP_LFUNDERLINE 312
#define DDMID_STAMP_LFPITCHANDFAMILY 318
#define DDMID_STAMP_LFWIDTH 319
#define DDMID_STAPLEPOSITION 320 // device-side staple position
#define DDMID_MARGINEDGE 325     // binding margin as the user sees it
#define DDMID_STAPLEEDGE 326
#define DDMID_PUNCHPOSITION 341 // device-side punch position
#define DDMID_PUNCHEDGE 344
#define DDMID_COLORCAPABILITY 345
#define DDMID_HFFONT 357 // LOGFONTW; 358-372 are its members
#define DDMID_HFFACENAME 358
#define DDMID_HF_LFHEIGHT 359
#define DDMID_HF_LFWEIGHT 360
#define DDMID_HF_LFITALIC 361
#define DDMID_HF_LFESCAPEMENT 362
#define DDMID_HF_LFORIENTATION 363
#define DDMID_HFANGLE 364 // lfEscapement; a write also sets lfOrientation
#define DDMID_HF_LFUNDERLINE 365
#define DDMID_HF_LFPITCHANDFAMILY 371
#define DDMID_HF_LFWIDTH 372
#define DDMID_PAPERAPPMARGINS 387 // per-paper application margins
#define DDMID_PACKED_FIRST 392    // packed bytes, three ids per 32-bit word
#define DDMID_PACKED_LAST 403
#define DDMID_BITFLAGWORD3 462 // whole word of bit flags 1345-1376

// Bit flags of the settings record (area 0).
#define DDMID_DEVMODEFLAG_FIRST 1281
#define DDMID_INVERTEDFLAG 1284 // reads 1 when its bit is clear
#define DDMID_DEVMODEFLAG_LAST 1376

// Non-device data (area 1).
#define DDMID_NONDEV_FIRST 1793
#define DDMID_NONDEV_STRUCTVERSION 1793
#define DDMID_NONDEV_LAST 1862

// Printer data (area 2).
#define DDMID_OPTIONFLAG_FIRST 4097 // bit flags 4097-4160
#define DDMID_OPTIONFLAG_LAST 4160
#define DDMID_PDFLAG_FIRST 4609 // bit flags 4609-4640
#define DDMID_PDFLAG_LAST 4640
#define DDMID_USERPAPERWIDTH_FIRST 5889  // slots 0-9; slots 10-19 from 5899
#define DDMID_USERPAPERLENGTH_FIRST 5909 // slots 0-9; slots 10-19 from 5919
#define DDMID_USERPAPERNAME_FIRST 5929   // slots 0-9; slots 10-19 from 5939
#define DDMID_PD_RECORDSIZE 8202
#define DDMID_PD_DRIVERVERSION 8203
#define DDMID_PD_STRUCTVERSION 8204

// Ids from here on name items of the device description and the constraints that are
// not stored settings.
#define DDMID_NOT_STORED_FIRST 0x9000
