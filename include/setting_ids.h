// Setting ids: the 16-bit numbers that name every setting wherever it lives (settings
// record, non-device data or printer data). Only the ids that other code names are
// listed, each under one name; the field table holds them all. A range bound that is
// also a named setting is defined as that name.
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
#define DDMID_BITFLAGWORD1 260    // whole word of bit flags 1281-1312
#define DDMID_BITFLAGWORD2 261    // whole word of bit flags 1313-1344
#define DDMID_OUTPUTPAPERSIZE 262 // paper fed; 267 follows the application's paper
#define DDMID_INPUTTRAY 265       // private input tray
#define DDMID_OUTPUTTRAY 266      // output tray record id
#define DDMID_MARGINPOSITION 267  // device-side margin position
#define DDMID_FRONTMARGIN 268     // binding margin of the front side
#define DDMID_BACKMARGIN 269      // binding margin of the back side
#define DDMID_COLORMODE 270       // 0 and 3 automatic, 1 grey, 2 colour
#define DDMID_DEPTH 271           // graphics depth; with the resolution it gives the print quality
#define DDMID_OBJECTKINDMASK 273  // object kinds to adjust: 1 text, 2 graphics, 4 images
// Colour adjustment values: one set for all object kinds, and one per kind when
// DDMID_ADJUSTEACHOBJECT is 1.
#define DDMID_LIGHTNESS_ALL 274
#define DDMID_LIGHTNESS_TEXT 275
#define DDMID_LIGHTNESS_GRAPHICS 276
#define DDMID_LIGHTNESS_IMAGE 277
#define DDMID_SATURATION_ALL 278
#define DDMID_SATURATION_TEXT 279
#define DDMID_SATURATION_GRAPHICS 280
#define DDMID_SATURATION_IMAGE 281
#define DDMID_CONTRAST_ALL 282
#define DDMID_CONTRAST_TEXT 283
#define DDMID_CONTRAST_GRAPHICS 284
#define DDMID_CONTRAST_IMAGE 285
#define DDMID_ADJUSTMENT_FIRST DDMID_LIGHTNESS_ALL // adjustment values 274-285
#define DDMID_ADJUSTMENT_LAST DDMID_CONTRAST_IMAGE
#define DDMID_COLORENGINEMODE 291 // 0 off
#define DDMID_TRUETYPEHANDLING 292
#define DDMID_ICMMODE 293
#define DDMID_NUP 295         // pages per sheet (N-up); also read by the binding-edge translation
#define DDMID_POSTERTILES 296 // poster division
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
#define DDMID_PAGELAYOUT 321     // 0 normal, 1 poster, 2 booklet
#define DDMID_BOOKLETNUMBER 323  // sheets per sub-booklet of a booklet the driver makes
#define DDMID_BOOKLETMARGIN 324  // fold gutter of a booklet
#define DDMID_MARGINEDGE 325     // binding margin as the user sees it
#define DDMID_STAPLEEDGE 326
#define DDMID_OFFSETCATCH 331      // offset catch of the output, on or off
#define DDMID_COVERTYPE 332        // cover sheet kind (preconfiguration "banner")
#define DDMID_JOBTYPE 334          // 0 normal, 1 secure, 2 sample, 3 box, 4 delayed print
#define DDMID_FORMREGISTRATION 336 // 1: the job registers a form
#define DDMID_PUNCHPOSITION 341    // device-side punch position
#define DDMID_PUNCHEDGE 344
#define DDMID_COLORCAPABILITY 345
#define DDMID_OUTLINEPOINTSIZE 346 // TrueType text above this point size goes as outlines; 600 dpi only
#define DDMID_PATTERNRESOLUTION 348
#define DDMID_RESCONVERSIONTARGET 350 // target resolution of the image resolution conversion
#define DDMID_HFFONT 357              // LOGFONTW; 358-372 are its members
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
#define DDMID_NOMARGINPRINT 383     // 1: printing without margins
#define DDMID_DEFAULTDEVICEFONT 384 // font number of the default device font
#define DDMID_PAPERAPPMARGINS 387   // per-paper application margins
#define DDMID_PAPERTYPE 388         // paper type record id
#define DDMID_PRESETADJUST 390      // colour preset of the driver's own colour matching (ICM mode 2)
#define DDMID_PACKED_FIRST 392      // packed bytes, three ids per 32-bit word
#define DDMID_PACKED_LAST 403
#define DDMID_FEEDDIRECTION 438 // 1: the manual feed takes paper the other way round
#define DDMID_DOCPROPTYPE 439   // 1: the non-device data lies in a document-property file
#define DDMID_OUTPUTSELECTION 444
#define DDMID_BOOKLETPARTITION 446 // 0 none, 1 automatic, 2 manual
#define DDMID_FOLDKIND 448
#define DDMID_COLORTOBLACK 454   // colours printed in black: 1 text, 2 graphics, 3 both
#define DDMID_GRAYJUDGEMENT 455  // grey judgement: 1 text, 2 graphics, 3 both
#define DDMID_TRAYLINK 457       // non-zero: dmDefaultSource and the private input tray follow each other
#define DDMID_BITFLAGWORD3 462   // whole word of bit flags 1345-1376
#define DDMID_DOCPROPTYPE2 463   // starts 0 with DDMID_DOCPROPTYPE
#define DDMID_FULLCOLORCOUNT 464 // 1: the device reports 0xFFFFFF colours
#define DDMID_SADDLESTAPLE 465   // 2: saddle stitch, with the saddle-stitch finisher

// Bit flags of the settings record (area 0).
#define DDMID_DEVMODEFLAG_FIRST 1281
#define DDMID_INVERTEDFLAG 1284   // reads 1 when its bit is clear
#define DDMID_STAMPFIRSTPAGE 1286 // the stamp on the first page only
#define DDMID_STAMPTRANSPARENT 1287
#define DDMID_STAMPREPEAT 1288   // the stamp repeated over the sheet
#define DDMID_VAGUEAUTO 1289     // colour mode 3 counts as automatic
#define DDMID_RESCONVERSION 1302 // image resolution conversion to DDMID_RESCONVERSIONTARGET
// Flags of grey judgement and black printing of text and graphics, which records before
// structure version 0x5005 hold in place of DDMID_GRAYJUDGEMENT and DDMID_COLORTOBLACK.
#define DDMID_TEXTGRAYFLAG 1306
#define DDMID_TEXTTOBLACKFLAG 1308
#define DDMID_GRAPHICSGRAYFLAG 1309
#define DDMID_GRAPHICSTOBLACKFLAG 1311
#define DDMID_ADJUSTEACHOBJECT 1314 // 1: each object kind has its own adjustment values
#define DDMID_APPLICATIONZOOM 1324  // 1: the application's dmScale is taken
#define DDMID_SADDLESTAPLEFLAG 1328 // saddle stitch, without the saddle-stitch finisher
#define DDMID_PAPERWIDTHLENGTH 1331 // 1: dmFields announces dmPaperWidth and dmPaperLength
#define DDMID_JOURNALING 1333       // 0: the engine must not journal
#define DDMID_TTBITMAP 1335         // TrueType text as bitmaps (preconfiguration "fonttype")
#define DDMID_DEVMODEFLAG_LAST 1376

// Non-device data (area 1).
#define DDMID_NONDEV_STRUCTVERSION 1793
#define DDMID_NONDEV_FIRST DDMID_NONDEV_STRUCTVERSION // 1793
#define DDMID_FAXCOVERLANGUAGE 1804                   // fax cover sheet: 0 Japanese tables, else English
#define DDMID_NONDEV_LAST 1862

// Printer data (area 2).
#define DDMID_OPTIONFLAG_FIRST 4097   // bit flags 4097-4160
#define DDMID_FINISHEROPTION 4101     // a finisher is installed
#define DDMID_DUPLEXOPTION 4103       // a duplex unit is installed
#define DDMID_MEMORYOPTION 4104       // a memory extension is installed
#define DDMID_PAPERFEEDER1OPTION 4105 // paper feeders 1-3 are installed
#define DDMID_PAPERFEEDER2OPTION 4106
#define DDMID_PAPERFEEDER3OPTION 4107
#define DDMID_MEMORYEXTRAOPTION 4117 // a second memory extension is installed
#define DDMID_FEWCOLORPRINT 4129     // few-colour printing on; a document option
#define DDMID_OPTIONFLAG_LAST 4160
#define DDMID_MEMORYSELECT 4355   // installed memory, as a value of its option's items
#define DDMID_PAPERSIZEGROUP 4356 // paper-size group of the user's country
#define DDMID_TRAYMODULET 4357    // paper feeder modules installed, 0-3
#define DDMID_PAPER8K16K 4358     // 8K/16K paper sizes of the user's country
#define DDMID_FINISHERTYPE 4359   // finisher kind
#define DDMID_OPTION_LAST 4362    // device options: the flags 4097-4160 and 4353-4362
#define DDMID_PDFLAG_FIRST 4609   // bit flags 4609-4640
#define DDMID_PDFLAG_LAST 4640
#define DDMID_PDLKIND 5125 // printer language option; older records derive 8205 from it
// Owner names and accounting: the account mode chooses between two sets of settings,
// those of account mode 0 (the administrator's, _ADMIN or no suffix) and 1 (the user's, _USER).
#define DDMID_OWNERNAMEMODE 5127 // where the job owner's name comes from; 7: by the account mode
#define DDMID_JOBUSERID 5129     // user ID of secure and stored jobs
#define DDMID_JOBPASSWORD 5130   // short password of secure and stored jobs
#define DDMID_MODELID 5137       // AND 0xFFF0 gives the model family
#define DDMID_MAILNOTICE 5146
#define DDMID_MAILADDRESS 5147
#define DDMID_OWNERPASSWORD_USER 5148
#define DDMID_USERID 5150           // user ID, the owner name of account mode 1
#define DDMID_SPECIAL1 5153         // special model function ("Special1"): few-colour printing
#define DDMID_MAXBOOKLETNUMBER 5158 // sheets per sub-booklet of a booklet the printer makes
#define DDMID_JOBPASSWORDLONG 5159  // long password of secure and stored jobs
#define DDMID_OWNERPASSWORDSCRAMBLED_USER 5161
#define DDMID_ACCOUNTMODE 5163     // preconfiguration "AccountMode"
#define DDMID_POPUPTYPE_ADMIN 5164 // accounting pop-up (preconfiguration "popup_admin")
#define DDMID_POPUPTYPE_USER 5165  // preconfiguration "popup_user"
#define DDMID_ACCOUNTID_USER 5167
#define DDMID_POPUPKEEPENTRIES_USER 5169 // the pop-up starts from the previous entries
#define DDMID_POPUPHIDEUSERID_USER 5171  // the pop-up shows the user IDs as asterisks
#define DDMID_POPUPHIDEACCOUNTID_USER 5173
#define DDMID_POPUP_USERID 5174 // entries of the accounting pop-up: 5174-5176, 5183-5185
#define DDMID_POPUP_PASSWORD 5175
#define DDMID_POPUP_ACCOUNTID 5176
#define DDMID_OWNERNAMEMODE_USER 5178
#define DDMID_CHARGEUSERID_USER 5180
#define DDMID_CHARGEPASSWORD_USER 5182
#define DDMID_POPUP_USERIDTYPE 5183 // 0 user ID, password, account ID; 1 charge user ID and password
#define DDMID_POPUP_CHARGEUSERID 5184
#define DDMID_POPUP_CHARGEPASSWORD 5185
// User-defined papers: slot n (0-19) has its width, length and name at FIRST + n.
#define DDMID_USERPAPERWIDTH_FIRST 5889
#define DDMID_USERPAPERLENGTH_FIRST 5909
#define DDMID_USERPAPERLENGTH_LAST 5928
#define DDMID_USERPAPERNAME_FIRST 5929
#define DDMID_USERPAPERNAME_LAST 5948
#define DDMID_PD_RECORDSIZE 8202
#define DDMID_PD_DRIVERVERSION 8203
#define DDMID_PD_STRUCTVERSION 8204
#define DDMID_PDLVERSION 8205    // printer-language version
#define DDMID_DEVICECOLLATE 8206 // the device collates

// Ids that name records of the device description by category, not stored settings;
// the record id is the item id the caller gives.
#define DDMID_PAPERRECORDS 32769      // papers (category 10)
#define DDMID_INPUTTRAYRECORDS 32770  // input trays (category 5)
#define DDMID_OUTPUTTRAYRECORDS 32771 // output trays (category 6)
#define DDMID_PAPERTYPERECORDS 32779  // paper types (category 19)

// Ids from here on name items of the device description and the constraints that are
// not stored settings.
#define DDMID_NOT_STORED_FIRST 0x9000
#define DDMID_FAVORITEPRESETS 0x9018 // 36888: the favorites the device description presets
