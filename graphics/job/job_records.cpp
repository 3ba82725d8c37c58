// The job records: their clearing, the job-start fill of jobInfo and layoutInfo from the
// settings, and the papers, tray and page counters the job header sets.
#include "job/job_records.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "forms/printer_forms.h"
#include "qdlib/capabilities.h"
#include "settings/setting_access.h"
#include "winapi/engine.h"

namespace {

// The setting ids the records are filled from.
enum : WORD {
    S_ORIENTATION = 7,
    S_COPIES = 12,
    S_DEFAULTSOURCE = 13,
    S_DUPLEX = 16,
    S_COLLATE = 18,
    S_RESOLUTION = 20,
    S_OUTPUTPAPER = 262,
    S_ZOOMPERCENT = 263,
    S_NUPORDER = 264,
    S_INPUTTRAY = 265,
    S_MARGINPOSITION = 267,
    S_FRONTMARGIN = 268,
    S_BACKMARGIN = 269,
    S_COLORMODE = 270,
    S_PAGEORIENTATION = 294,
    S_PAGESPERSHEET = 295,
    S_POSTERTILES = 296,
    S_STAMPNAME = 297,
    S_STAMPTEXT = 299,
    S_PAGELAYOUT = 321, // 1 poster, 2 booklet
    S_BOOKLETBINDING = 322,
    S_BOOKLETSHEETS = 323,
    S_BOOKLETGUTTER = 324,
    S_STAPLEEDGE = 326,
    S_BANNER = 332,
    S_BANNERTRAY = 333,
    S_JOBTYPE = 334,
    S_FORMREGISTRATION = 336,
    S_FORMOVERLAY = 339,
    S_PUNCHEDGE = 344,
    S_HEADERFOOTERVALUE_FIRST = 351,
    S_ORIGINANCHOR = 382,
    S_NOMARGINPRINT = 383,
    S_PAPERAPPMARGINS = 387,
    S_SHEETOPTIONS = 404,
    S_TRAILINGSHEET = 405,
    S_INTERLEAVEDSHEETS = 406,
    S_SHEETBANNERTRAY = 407,
    S_TRAILINGSHEETTRAY = 408,
    S_INTERLEAFTRAY = 409,
    S_ROTATE180 = 437,
    S_SLIPSHEETPRINTED = 441,
    S_BOOKLETKIND = 446,
    S_ADJUSTMODE = 459,
    S_ADJUSTX = 460,
    S_ADJUSTY = 461,
    S_SADDLESTAPLE = 465,
    S_ZOOM = 1281,
    S_MARGINSHRINK = 1283,
    S_POSTERCROPMARKS = 1285,
    S_STAMPFIRSTPAGE = 1286,
    S_STAMPTRANSPARENT = 1287,
    S_STAMPREPEAT = 1288,
    S_VAGUEAUTO = 1289,
    S_BOOKLET1291 = 1291,
    S_BOOKLETSHRINK = 1292,
    S_THINLINE = 1293,
    S_SUBPATH = 1294,
    S_HEADERFOOTERITEM_FIRST = 1296,
    S_REVERSEORDER = 1312,
    S_SLIPSHEET = 1313,
    S_TONERSAVE = 1320,
    S_SADDLESTAPLEFLAG = 1328,
    S_QUORBIND = 1332,
    S_SKIPBLANKPAGES = 1334,
    S_HIDDENMARK = 1339,
    S_BANNERSHEET = 1340,
    S_INTERLEAFSHEET_FIRST = 1834,
    S_DEVICECOLLATEOFF = 4099,
    S_FEWCOLOR = 4129,
    S_SPECIALVALUE = 5126,
    S_SENDORIENTATION = 5149,
    S_SPECIAL1 = 5153,
    S_MAXBOOKLETSHEETS = 5158,
    S_PDLVERSION = 8205,
    S_DEVICECOLLATE = 8211,
};

// Capability codes: a mask of the first word, or 0xFFFF0000 + bit number.
constexpr DWORD kCapInputTrayBySource = 16;
constexpr DWORD kCapCollateStore1 = 0x10000;
constexpr DWORD kCapCollateStore2 = 0x20000;
constexpr DWORD kCapPrinterCopies = 0x40000;
constexpr DWORD kCapBookletByPrinter = 0x4000000;
// Bits past the first 32 cannot be named by a mask, so these codes carry the bit number in the low
// half: bit 38 is 0xFFFF0026.
constexpr DWORD kCapSheets = 0xFFFF0000u + 38;
constexpr DWORD kCapBit42 = 0xFFFF0000u + 42;
constexpr DWORD kCapSaddleStaple = 0xFFFF0000u + 45;

// Printer-language versions that change a field.
constexpr DWORD kVersionThinLine = 0x01010701;
// Versions are compared as plain numbers, so 0x01010903 lies above 0x01010701 and below
// 0x01020000.
constexpr DWORD kVersionCollateStore = 0x01010903;
constexpr DWORD kVersionBanner2 = 0x01020000;

constexpr WORD kOutputFollowsInput = 267; // setting 262
// The two tray settings can point at each other: 15 in setting 13 means "take setting 265", and
// 258 in setting 265 means "take setting 13". _getInputTray follows one such step and no more.
constexpr WORD kTrayBySetting265 = 15;    // setting 13
constexpr WORD kTrayBySetting13 = 258;    // setting 265
constexpr WORD kNoBannerTray = 264;       // setting 407

// Setting reads on a settings record and printer data: 0 when an id cannot be read, as
// the device's own readers answer.
struct Settings {
    TVKDEVMODE* dm;
    PrinterData* pd;

    // A failed read and a stored 0 look the same to the caller. Where 0 is no case of a switch
    // (duplex, orientation) an unreadable setting therefore fails the whole fill; where 0 is a
    // case (colour mode) it counts as that choice.
    DWORD get(WORD id) const {
        DWORD v = 0;
        return ddm_GetNumber(id, dm, pd, &v) ? v : 0;
    }
    // Any non-zero value counts as on, while is(id, 1) accepts 1 alone; a setting holding 2 passes
    // the first and fails the second.
    DWORD on(WORD id) const { return get(id) != 0 ? 1 : 0; }
    bool is(WORD id, DWORD value) const { return get(id) == value; }
    // A string setting that holds at least one character.
    bool hasText(WORD id) const {
        WORD type = 0;
        DWORD size = 0;
        DDMSLOT slot = 0;
        // The slot is used as the address of the string, so 0 must be ruled out before it is read,
        // and a size below 2 would let the test of the first two bytes run past the end.
        if (ddm_GetValue(id, dm, pd, &type, &size, &slot) != DDM_OK || slot == 0 || size < 2)
            return false;
        const auto* p = reinterpret_cast<const BYTE*>(slot); // may be unaligned
        // Characters are two bytes wide; the string is empty only when both bytes of the first one
        // are 0. Reading them as single bytes avoids an unaligned WORD access.
        return (p[0] | p[1]) != 0;
    }
};

bool l_cap(const DWORD* caps, DWORD code) {
    return qdLib_CheckCapability(caps, code) != FALSE;
}

// The page counts of an N-up sheet with their columns and rows.
struct NupShape {
    WORD count, columns, rows;
};
// Columns times rows gives the count, and the table also serves as the list of allowed counts: 0
// (an unreadable setting) or 3 finds no entry and makes the callers return -1.
constexpr NupShape kNupShapes[] = {{1, 1, 1}, {2, 1, 2}, {4, 2, 2}, {8, 2, 4}, {16, 4, 4}, {32, 4, 8}};

const NupShape* l_nupShape(DWORD count) {
    for (const NupShape& s : kNupShapes)
        if (s.count == count)
            return &s;
    return nullptr;
}

// Poster tiles of setting 296: columns and rows.
struct PosterTiles {
    WORD code, columns, rows;
};
// The shape has to come from the table and not from the bytes of the code: 0x103 is 1 column by 3
// rows, but 0x102 is 2 columns by 1 row.
constexpr PosterTiles kPosterTiles[] = {{0x102, 2, 1}, {0x103, 1, 3}, {0x104, 1, 4},
                                        {0x202, 2, 2}, {0x303, 3, 3}, {0x404, 4, 4}};

// Output margin mode of setting 267 (0 to 8).
constexpr DWORD kMarginModes[] = {0, 1, 2, 1, 4, 3, 3, 2, 4};

// A stamp needs both its name and its text; with either one empty the stamp fields of jobInfo stay
// 0.
bool l_stampsOn(const Settings& s) {
    return s.hasText(S_STAMPNAME) && s.hasText(S_STAMPTEXT);
}

// Sizes of a form in 0.1 mm: width, length and the printable width and length.
struct FormSizes {
    LONG width, length, printableWidth, printableLength;
};

// The printable size is converted from the difference of the edges, so it is rounded once and not
// once for each edge. With wholePaper the form's own printable area is ignored and the later
// offsets become 0.
FormSizes l_formSizes(const PrinterForm& form, bool wholePaper) {
    FormSizes z{PSRealToDeciMM(form.width), PSRealToDeciMM(form.length),
                PSRealToDeciMM(form.right - form.left), PSRealToDeciMM(form.bottom - form.top)};
    if (wholePaper) {
        z.printableWidth = z.width;
        z.printableLength = z.length;
    }
    return z;
}

// The sizes and centred offsets of a paper; the margins are the caller's.
PaperInfo l_paperOf(const FormSizes& z) {
    // The fields not set here, among them the paper id, the four margins and the flag, start at 0
    // until the caller fills them.
    PaperInfo p{};
    p.width = WORD(z.width);
    p.length = WORD(z.length);
    p.printableWidth = WORD(z.printableWidth);
    p.printableLength = WORD(z.printableLength);
    // An odd remainder is rounded up: a paper 85 units wider than its printable area gets an
    // offset of 43, which leaves 42 for the other side.
    p.leftOffset = WORD((z.width - z.printableWidth + 1) / 2);
    p.topOffset = WORD((z.length - z.printableLength + 1) / 2);
    return p;
}

// Duplex availability of a paper record for a paper of width x length (0.1 mm): 0 none,
// 2 only inside the record's duplex size range, any other value yes.
DWORD l_duplexAllowed(Paper* paper, LONG width, LONG length) {
    BYTE duplex = 0;
    DDD_POINT* upper = nullptr;
    DDD_POINT* lower = nullptr;
    // A form without a paper record, or a failed lookup, counts as no duplex and not as an error.
    if (paper == nullptr || ddd_GetPaperDuplexAvailability(paper, &duplex, &upper, &lower) != DDD_OK)
        return 0;
    if (duplex == 0)
        return 0;
    // The two limit points are read for the value 2 alone. Both ends of the range are included,
    // and width and length are compared as given, without trying the turned paper.
    if (duplex == 2)
        return width >= lower->width && width <= upper->width && length >= lower->length &&
                       length <= upper->length
                   ? 1
                   : 0;
    return 1;
}

} // namespace

// Clears everything, including the document name, output name and printer handle that the
// job-start fill takes care to keep.
int jobInfo_jobInfo_init(JobInfo* jobInfo) {
    if (jobInfo == nullptr)
        return -1;
    *jobInfo = JobInfo{};
    return 0;
}

int jobInfo_layoutInfo_init(LayoutInfo* layoutInfo) {
    if (layoutInfo == nullptr)
        return -1;
    *layoutInfo = LayoutInfo{};
    return 0;
}

// Clears the whole record, unlike _pageCtrl_initAtJobStart, which resets selected fields.
int _pageCtrl_init(PageCtrl* record) {
    if (record == nullptr)
        return -1;
    *record = PageCtrl{};
    return 0;
}

// The record is built in a local copy and stored at the very end, so a -1 on the way leaves the
// caller's jobInfo as it was. Fields that no branch sets keep 0, for example the poster columns of
// a job without a poster.
int jobInfo_jobInfo_initAtJobStart(JobInfo* jobInfo, DWORD version, TVKDEVMODE* settings,
                                   PrinterData* printerData, const DWORD* capabilities) {
    if (jobInfo == nullptr || settings == nullptr || capabilities == nullptr || version < PDL_VERSION_MIN ||
        version > PDL_VERSION_MAX)
        return -1;
    const Settings s{settings, printerData};
    const DWORD* caps = capabilities;
    JobInfo n{};
    // What the document start and the escapes put in stays.
    n.escapeStatus = jobInfo->escapeStatus;
    n.formFileDisabled = jobInfo->formFileDisabled;
    std::memcpy(n.documentName, jobInfo->documentName, sizeof n.documentName);
    std::memcpy(n.outputName, jobInfo->outputName, sizeof n.outputName);
    n.printerHandle = jobInfo->printerHandle;
    // Has to be carried over before hiddenMarkCopies is worked out further down, because that test
    // reads the first element from the new copy.
    std::memcpy(n.hiddenMarkStatus, jobInfo->hiddenMarkStatus, sizeof n.hiddenMarkStatus);

    n.pdlVersion = version;
    // Read ahead of the switch because colour mode 3 depends on it: with setting 1289 on it ends
    // as mode 0, otherwise as mode 2.
    n.colorMode3IsAutomatic = s.on(S_VAGUEAUTO);
    switch (s.get(S_COLORMODE)) {
        case 0:
            n.colorMode = 0;
            break;
        case 1:
            n.colorMode = 1;
            break;
        case 2:
            n.colorMode = 2;
            break;
        case 3:
            n.colorMode = n.colorMode3IsAutomatic ? 0 : 2;
            break;
        default:
            return -1;
    }
    // Tests the colour mode after the switch, so a mode 3 that was turned into 0 qualifies as
    // well.
    if (s.is(S_FEWCOLOR, 1) && s.is(S_SPECIAL1, 1) && n.colorMode == 0) {
        const DWORD special = s.get(S_SPECIALVALUE);
        n.specialMode = 1;
        // One setting holds two fields: the low byte is the value and bits 8 to 11 are the kind.
        // For example 0x0234 gives value 0x34 and kind 2; a kind of 3 or more fails the fill.
        n.specialModeValue = WORD(special & 0xFF);
        n.specialModeKind = (special >> 8) & 0xF;
        if (n.specialModeKind > 2)
            return -1;
    }
    // Both two-sided choices give 2 here; which of them was chosen is kept in the duplex field of
    // layoutInfo.
    switch (s.get(S_DUPLEX)) {
        case 1:
            n.sides = 1;
            break;
        case 2:
        case 3:
            n.sides = 2;
            break;
        default:
            return -1;
    }
    const DWORD pagesPerSheet = s.get(S_PAGESPERSHEET);
    // Only checks that the count is one of the table; columns and rows are worked out later in
    // layoutInfo.
    if (l_nupShape(pagesPerSheet) == nullptr)
        return -1;
    n.pagesPerSheet = WORD(pagesPerSheet);
    const DWORD jobType = s.get(S_JOBTYPE);
    n.jobType = jobType >= 1 && jobType <= 3 ? jobType : 0;
    // Capability bit 42 in a job of type 3 turns booklet, banner and extra sheets off.
    const bool type3WithBit42 = l_cap(caps, kCapBit42) && n.jobType == 3;

    n.poster = s.is(S_PAGELAYOUT, 1) ? 1 : 0;
    if (n.poster) {
        const DWORD code = s.get(S_POSTERTILES);
        const PosterTiles* tiles = nullptr;
        for (const PosterTiles& t : kPosterTiles)
            if (t.code == code)
                tiles = &t;
        if (tiles == nullptr)
            return -1;
        n.posterColumns = tiles->columns;
        n.posterRows = tiles->rows;
        n.posterCropMarks = s.on(S_POSTERCROPMARKS);
    }
    // Poster and booklet are values of the same setting, so a job is never both. With the booklet
    // switched off by type3WithBit42, the layout fill treats the job as an ordinary one.
    n.booklet = s.is(S_PAGELAYOUT, 2) && !type3WithBit42 ? 1 : 0;
    if (n.booklet) {
        // Kind 1 takes its sheets from setting 5158 and kind 2 from setting 323; kind 0 leaves the
        // number at 0.
        n.bookletKind = s.get(S_BOOKLETKIND);
        if (n.bookletKind > 2)
            return -1;
        if (n.bookletKind == 1)
            n.sheetsPerSubBooklet = WORD(s.get(S_MAXBOOKLETSHEETS));
        else if (n.bookletKind == 2)
            n.sheetsPerSubBooklet = WORD(s.get(S_BOOKLETSHEETS));
        // The capability decides which setting speaks for the saddle staple: setting 465 must be 2
        // when the bit is there, setting 1328 must be 1 when it is not.
        const bool saddle =
            l_cap(caps, kCapSaddleStaple) ? s.is(S_SADDLESTAPLE, 2) : s.is(S_SADDLESTAPLEFLAG, 1);
        n.bookletByPrinter = l_cap(caps, kCapBookletByPrinter) && n.bookletKind == 1 && saddle ? 1 : 0;
    }
    n.formRegistration = s.is(S_FORMREGISTRATION, 1) ? 1 : 0;
    n.formOverlay = s.is(S_FORMOVERLAY, 1) ? 1 : 0;
    n.hiddenMarkCopies = s.on(S_HIDDENMARK) && n.hiddenMarkStatus[0] != 0 ? 1 : 0;
    // Built from the three fields above, so it must stay below them.
    n.jobHeaderDeferred = n.bookletByPrinter || n.hiddenMarkCopies || n.formRegistration ? 1 : 0;
    n.skipBlankPages = s.on(S_SKIPBLANKPAGES);

    if (l_stampsOn(s)) {
        // Exactly one of the two stamp places is set, so a stamp goes either on the physical sheet
        // or on the logical pages, not on both.
        n.stampOnPhysicalSheet = s.on(S_STAMPREPEAT);
        n.stampOnLogicalPages = n.stampOnPhysicalSheet ? 0 : 1;
        n.stampFirstPageOnly = s.on(S_STAMPFIRSTPAGE);
        n.stampTransparent = s.on(S_STAMPTRANSPARENT);
    }
    // A sheet that gathers several pages cannot change its paper with each page, nor can its
    // output paper follow the input. A poster does not count here.
    const bool severalPages = n.pagesPerSheet > 1 || n.booklet;
    n.outputPaperFollowsInput = s.is(S_OUTPUTPAPER, kOutputFollowsInput) && !severalPages ? 1 : 0;
    n.paperMayChangePerPage = severalPages ? 0 : 1;
    // Three states: -1 for a version below 0x01010701, otherwise 0 or 1 from the setting. The cast
    // to LONG keeps the -1 signed.
    n.thinLineMode = version < kVersionThinLine ? -1 : LONG(s.on(S_THINLINE));
    n.subpathMode = version < kVersionThinLine ? -1 : LONG(s.on(S_SUBPATH));

    const bool sheets = l_cap(caps, kCapSheets) && s.on(S_SHEETOPTIONS);
    if (sheets) {
        // With the sheet options in use setting 332 is not read at all, and the mode is 1 or 2,
        // never 0. Mode 1 needs setting 1340 on and a tray other than 264.
        n.bannerMode = s.on(S_BANNERSHEET) && !s.is(S_SHEETBANNERTRAY, kNoBannerTray) ? 1 : 2;
    } else {
        switch (s.get(S_BANNER)) {
            case 0:
                n.bannerMode = 0;
                break;
            case 1:
                n.bannerMode = 1;
                break;
            case 2:
                // Falls back to no banner, without an error, for versions below 0x01020000.
                n.bannerMode = version >= kVersionBanner2 ? 2 : 0;
                break;
            default:
                return -1;
        }
    }
    // The back cover and the insert sheets stand on their own: a job may have them
    // without a front cover (setting 404).
    const bool sheetCapable = l_cap(caps, kCapSheets);
    n.trailingSheet = sheetCapable ? s.on(S_TRAILINGSHEET) : 0;
    n.interleavedSheets = sheetCapable ? s.on(S_INTERLEAVEDSHEETS) : 0;
    // Must follow all the assignments above, since it overrides what they chose.
    if (type3WithBit42) {
        n.bannerMode = 0;
        n.trailingSheet = 0;
        n.interleavedSheets = 0;
    }
    // Item i pairs setting 1296 + i with setting 351 + i, so item 1 reads 1297 and 352. An item
    // that is off gets 0xFFFF, which keeps it apart from a value of 0; headerFooterItems is 1 as
    // soon as one item is on.
    for (WORD i = 0; i < JOBINFO_HEADERFOOTER_ITEMS; ++i) {
        if (s.on(WORD(S_HEADERFOOTERITEM_FIRST + i))) {
            n.headerFooterItems = 1;
            n.headerFooterValues[i] = WORD(s.get(WORD(S_HEADERFOOTERVALUE_FIRST + i)));
        } else {
            n.headerFooterValues[i] = 0xFFFF;
        }
    }
    n.constantOne = 1;
    n.stapleEdge = WORD(s.get(S_STAPLEEDGE));
    n.punchEdge = WORD(s.get(S_PUNCHEDGE));
    n.printWithoutMargins = s.get(S_NOMARGINPRINT);
    n.applicationMargins = s.get(S_PAPERAPPMARGINS);
    n.copies = WORD(s.get(S_COPIES));
    n.collate = s.is(S_COLLATE, 1) ? 1 : 0;
    // Every condition has to hold at once, and copies and collate are read from the new record, so
    // both must be set before this line.
    n.collateByStoring = n.copies != 1 && l_cap(caps, kCapCollateStore1) && l_cap(caps, kCapCollateStore2) &&
                                 !s.on(S_DEVICECOLLATEOFF) && !s.on(S_DEVICECOLLATE) &&
                                 version >= kVersionCollateStore && n.collate
                             ? 1
                             : 0;
    n.reverseOrder = s.on(S_REVERSEORDER);
    // Depends on collateByStoring, reverseOrder and hiddenMarkCopies, all of which must already be
    // final.
    n.storeEveryPage = n.collateByStoring || n.reverseOrder || n.hiddenMarkCopies ? 1 : 0;
    n.bannerTray = WORD(sheets ? s.get(S_SHEETBANNERTRAY) : s.get(S_BANNERTRAY));
    n.sendOrientation = s.is(S_SENDORIENTATION, 1) && !n.formRegistration ? 1 : 0;
    n.printerMakesCopies = l_cap(caps, kCapPrinterCopies) ? 1 : 0;
    n.tonerSave = s.on(S_TONERSAVE);
    // 0 is off; with setting 1313 on, the mode is 2 when setting 441 is non-zero and 1 when it is
    // 0.
    n.slipSheetMode = !s.on(S_SLIPSHEET) ? 0 : s.get(S_SLIPSHEETPRINTED) != 0 ? 2 : 1;
    n.trailingSheetTray = WORD(s.get(S_TRAILINGSHEETTRAY));
    n.interleafTray = WORD(s.get(S_INTERLEAFTRAY));
    for (WORD i = 0; i < JOBINFO_INTERLEAF_SHEETS; ++i)
        n.interleafSheetNumbers[i] = WORD(s.get(WORD(S_INTERLEAFSHEET_FIRST + i)));
    *jobInfo = n;
    return 0;
}

// Needs nupCount to be set. An unknown count returns -1 and leaves columns and rows as they were.
int SetNupDividedNumber(LayoutInfo* layoutInfo) {
    const NupShape* shape = layoutInfo != nullptr ? l_nupShape(layoutInfo->nupCount) : nullptr;
    if (shape == nullptr)
        return -1;
    layoutInfo->nupColumns = shape->columns;
    layoutInfo->nupRows = shape->rows;
    return 0;
}

int SetNupNumberGrp(LayoutInfo* layoutInfo) {
    if (layoutInfo == nullptr || l_nupShape(layoutInfo->nupCount) == nullptr)
        return -1;
    const WORD count = layoutInfo->nupCount;
    // The counts 2, 8 and 32 have twice as many rows as columns (1x2, 2x4, 4x8), so the sheet lies
    // across the direction of its pages. The counts 1, 4 and 16 are as wide as they are high and
    // keep the direction.
    layoutInfo->nupTurned = count == 2 || count == 8 || count == 32 ? 1 : 0;
    return 0;
}

int SetNupOutPaperDirection(LayoutInfo* layoutInfo) {
    if (layoutInfo == nullptr || l_nupShape(layoutInfo->nupCount) == nullptr)
        return -1;
    // Both operands are 0 or 1 and must be set before. Landscape pages (1) two to a sheet (1) give
    // 0, an upright sheet; portrait pages (0) two to a sheet give 1.
    layoutInfo->outLandscape = layoutInfo->orientation ^ layoutInfo->nupTurned;
    return 0;
}

// Relies on a filled jobInfo for poster, booklet and job type. As with jobInfo, the result is
// stored only when every check has passed, so on -1 the papers and tray set earlier survive.
int jobInfo_layoutInfo_initAtJobStart(LayoutInfo* layoutInfo, const JobInfo* jobInfo, TVKDEVMODE* settings,
                                      const DWORD* capabilities) {
    if (layoutInfo == nullptr || jobInfo == nullptr || settings == nullptr || capabilities == nullptr)
        return -1;
    // The settings are read without printer data here, unlike in the jobInfo fill.
    const Settings s{settings, nullptr};
    LayoutInfo n{};
    // The papers, the tray and the application margins are set before the fill.
    n.inputPaper = layoutInfo->inputPaper;
    // The record is replaced as a whole at the end, so a field that is set before this call has to
    // be copied in this list or it is lost.
    n.inputLandscape = layoutInfo->inputLandscape;
    n.outputPaper = layoutInfo->outputPaper;
    n.inputTray = layoutInfo->inputTray;
    n.appLeft = layoutInfo->appLeft;
    n.appRight = layoutInfo->appRight;
    n.appTop = layoutInfo->appTop;
    n.appBottom = layoutInfo->appBottom;
    n.appPaperId = layoutInfo->appPaperId;

    // Taken from jobInfo and not from setting 321, so a booklet that was turned off there does not
    // count as one here.
    const bool imposed = jobInfo->poster || jobInfo->booklet;
    const bool type3WithBit42 = l_cap(capabilities, kCapBit42) && jobInfo->jobType == 3;
    const DWORD rotate = s.get(S_ROTATE180);
    // Checked before the cast to BYTE, which would turn a value such as 0x100 into a valid-looking
    // 0.
    if (rotate > 3)
        return -1;
    n.rotate180 = BYTE(rotate);
    if (!imposed) {
        // The numbers change places on the way: setting 2 stays 2, but setting 3 becomes 1. For a
        // poster or booklet the field keeps 0.
        switch (s.get(S_DUPLEX)) {
            case 1:
                n.duplex = 0;
                break;
            case 2:
                n.duplex = 2;
                break;
            case 3:
                n.duplex = 1;
                break;
            default:
                return -1;
        }
    }
    if (!imposed && !type3WithBit42) {
        const DWORD position = s.get(S_MARGINPOSITION);
        // Guards the table lookup below. Position 5, for example, gives mode 3, while 9 or more
        // fails the fill.
        if (position >= std::size(kMarginModes))
            return -1;
        n.marginMode = kMarginModes[position];
    }
    if (n.marginMode != 0) {
        n.marginFront = WORD(s.get(S_FRONTMARGIN));
        n.marginBack = WORD(s.get(S_BACKMARGIN));
    }
    // Posters and booklets do their own placing, so they count as one page per sheet whatever
    // setting 295 says; the page order keeps 0 for them.
    n.nupCount = imposed ? 1 : WORD(s.get(S_PAGESPERSHEET));
    if (!imposed) {
        n.nupOrder = s.get(S_NUPORDER);
        if (n.nupOrder > 6)
            return -1;
    }
    // The count has to be known first, and nupTurned has to be set here because the direction of
    // the sheet is computed from it further down.
    if (SetNupDividedNumber(&n) != 0 || SetNupNumberGrp(&n) != 0)
        return -1;
    // Zoom applies to one page per sheet only. When it is off, 100 percent stands in and passes
    // the range check, so a bad setting 263 does no harm to such a job.
    n.zoomOn = n.nupCount == 1 ? s.on(S_ZOOM) : 0;
    const DWORD zoom = n.zoomOn ? s.get(S_ZOOMPERCENT) : 100;
    if (zoom < 25 || zoom > 400)
        return -1;
    n.zoomPercent = WORD(zoom);
    // Zoom takes precedence over the shrinking; with several pages per sheet zoom is off, so
    // setting 1283 can still apply.
    n.marginShrink = n.zoomOn ? 0 : s.on(S_MARGINSHRINK);
    const DWORD pageOrientation = s.get(S_PAGEORIENTATION);
    // Setting 294 wins over setting 7 unless it is 0. The direction of the input paper is taken
    // from setting 7 alone, so the two may differ.
    switch (pageOrientation != 0 ? pageOrientation : s.get(S_ORIENTATION)) {
        case 1:
            n.orientation = 0;
            break;
        case 2:
            n.orientation = 1;
            break;
        default:
            return -1;
    }
    if (SetNupOutPaperDirection(&n) != 0)
        return -1;
    // Read as a signed 16-bit number: 0xFFFC becomes -4 and, like 0, gives 600 dpi, while a
    // positive value is used for both directions.
    const SHORT resolution = SHORT(s.get(S_RESOLUTION));
    n.xResolution = n.yResolution = WORD(resolution > 0 ? resolution : 600);
    if (jobInfo->booklet) {
        n.bookletSetting1291 = s.on(S_BOOKLET1291);
        if (n.bookletSetting1291) {
            n.bookletShrink = s.on(S_BOOKLETSHRINK);
            n.bookletGutter = WORD(s.get(S_BOOKLETGUTTER));
        }
    }
    // Checked for every job, not just booklets, so a value above 1 fails the fill in all cases. An
    // unreadable setting counts as 0 and gives binding 1.
    switch (s.get(S_BOOKLETBINDING)) {
        case 0:
            n.bookletBinding = 1;
            break;
        case 1:
            n.bookletBinding = 2;
            break;
        default:
            return -1;
    }
    // Without a poster both are 1, while the fields of the same name in jobInfo stay 0.
    n.posterColumns = jobInfo->poster ? jobInfo->posterColumns : 1;
    n.posterRows = jobInfo->poster ? jobInfo->posterRows : 1;
    const DWORD anchor = s.get(S_ORIGINANCHOR);
    n.originAnchor = !jobInfo->poster && anchor >= 1 && anchor <= 4 ? anchor : 0;
    const DWORD adjust = s.get(S_ADJUSTMODE);
    n.adjustMode = adjust == 1 || adjust == 2 ? adjust : 0;
    if (n.adjustMode == 1) {
        n.adjustX = WORD(s.get(S_ADJUSTX));
        n.adjustY = WORD(s.get(S_ADJUSTY));
    }
    *layoutInfo = n;
    return 0;
}

// Resets the counters and drawing states one by one and not the whole record, because
// _getInputPaper has already stored inputPaperNoCommand in it by the time _setJobCtrl_atJobStart
// gets here. The page colour mode is left alone too.
int _pageCtrl_initAtJobStart(PageCtrl* record) {
    if (record == nullptr)
        return -1;
    record->sheetNumber = 0;
    record->physicalPage = 0;
    record->logicalPagesDone = 0;
    record->logicalPageOnSheet = 0;
    record->face = 0;
    record->firstStoredPage = 0;
    record->storedPagesStopped = 0;
    record->stampDrawing = 0;
    record->headerDrawing = 0;
    record->imageRotation = 0;
    return 0;
}

int jobInfo_pageColorMode_init(DEVDATA* pdev, DWORD mode) {
    if (pdev == nullptr || mode > 3)
        return -1;
    pdev->pageControl.pageColorMode = mode;
    return 0;
}

DWORD jobInfo_getPDLVersion(TVKDEVMODE* settings, PrinterData* printerData) {
    // An unreadable setting gives 0 and so ends at the lowest version; the result always lies in
    // the range that the jobInfo fill accepts.
    const DWORD version = Settings{settings, printerData}.get(S_PDLVERSION);
    if (version > PDL_VERSION_MAX)
        return PDL_VERSION_MAX;
    return version < PDL_VERSION_MIN ? PDL_VERSION_MIN : version;
}

DWORD jobInfo_getPDLVersion_forQuorbind(DWORD version, TVKDEVMODE* settings, PrinterData* printerData) {
    // A version outside the range, or setting 1332 off, gives the lowest version; unlike the
    // function above, too high a version is not cut to the maximum.
    if (version >= PDL_VERSION_MIN && version <= PDL_VERSION_MAX &&
        Settings{settings, printerData}.on(S_QUORBIND))
        return version;
    return PDL_VERSION_MIN;
}

// The input counts 1/256 points: 18432 is 72 * 256, one inch, and 254 is an inch in 0.1 mm. Adding
// 9216, half the divisor, rounds to the nearest for values from 0 up. A width of 612 points is
// 156672 and gives 2159, or 215.9 mm.
LONG PSRealToDeciMM(LONG v) {
    FLOATOBJ f;
    FLOATOBJ_SetLong(&f, v);
    FLOATOBJ_MulLong(&f, 254);
    FLOATOBJ_AddLong(&f, 9216);
    FLOATOBJ_DivLong(&f, 18432);
    return FLOATOBJ_GetLong(&f);
}

// Needs the current form and the application's margins and paper id in place. It writes the input
// paper and its direction into layoutInfo, and inputPaperNoCommand into the page control.
int _getInputPaper(DEVDATA* pdev) {
    if (pdev == nullptr)
        return -1;
    const Settings s{&pdev->settings.tvk, pdev->printerData};
    const PrinterForm& form = pdev->currentForm;
    LayoutInfo& layout = pdev->layoutInfo;
    FormSizes z = l_formSizes(form, false);
    // The turned form of a landscape page goes in upright.
    if (form.landscape) {
        std::swap(z.width, z.length);
        std::swap(z.printableWidth, z.printableLength);
    }
    // With the whole sheet printable, the offsets and the margins derived from them all become 0.
    if (s.on(S_NOMARGINPRINT)) {
        z.printableWidth = z.width;
        z.printableLength = z.length;
    }
    PaperInfo p = l_paperOf(z);
    p.paperId = layout.appPaperId;
    p.leftMargin = p.leftOffset;
    // The right and bottom margins take what is left after the rounded-up offset, so margins and
    // printable size add up to the paper exactly: a remainder of 85 splits into 43 and 42.
    p.rightMargin = WORD(z.width - z.printableWidth - p.leftOffset);
    p.topMargin = p.topOffset;
    p.bottomMargin = WORD(z.length - z.printableLength - p.topOffset);
    // The application's margins are taken only when they leave some paper in both directions;
    // otherwise the form's margins stay. Offsets and printable sizes are not changed by them.
    if (s.on(S_PAPERAPPMARGINS) && LONG(layout.appLeft) + layout.appRight < z.width &&
        LONG(layout.appTop) + layout.appBottom < z.length) {
        p.leftMargin = layout.appLeft;
        p.rightMargin = layout.appRight;
        p.topMargin = layout.appTop;
        p.bottomMargin = layout.appBottom;
    }
    p.flag = 1;
    layout.inputPaper = p;
    layout.inputLandscape = s.is(S_ORIENTATION, 2) ? 1 : 0;
    pdev->pageControl.inputPaperNoCommand = IsValidCommand(form.paperRecord) ? 0 : 1;
    return 0;
}

int _getOutputPaper(DEVDATA* pdev) {
    if (pdev == nullptr)
        return -1;
    const Settings s{&pdev->settings.tvk, pdev->printerData};
    const PrinterForm& form = pdev->outputForm;
    // The output form is not turned for landscape, and the application's margins play no part.
    const FormSizes z = l_formSizes(form, s.on(S_NOMARGINPRINT) != 0);
    PaperInfo p = l_paperOf(z);
    p.paperId = WORD(s.get(S_OUTPUTPAPER));
    p.leftMargin = p.rightMargin = p.leftOffset;
    p.topMargin = p.bottomMargin = p.topOffset;
    // On the output paper the flag tells whether this size can be printed on both sides; on the
    // input paper it is simply 1.
    p.flag = l_duplexAllowed(form.paperRecord, z.width, z.length);
    pdev->layoutInfo.outputPaper = p;
    return 0;
}

// Besides returning the tray this may change bannerMode, so it has to run after jobInfo is filled,
// or the fill would overwrite that change. If the capabilities cannot be read it returns -1 but
// still sets the tray.
int _getInputTray(DEVDATA* pdev, WORD* tray) {
    if (pdev == nullptr || tray == nullptr)
        return -1;
    const Settings s{&pdev->settings.tvk, pdev->printerData};
    DWORD caps[2] = {};
    const int result = qdLib_GetDDDCapabilities(pdev->dddMain, caps) ? 0 : -1;
    bool fromSource = false;
    WORD t = 0;
    // The capability decides which setting is asked first. With it, setting 13 names the tray
    // unless it holds 15; without it, setting 265 does unless it holds 258. fromSource records
    // that the tray came from setting 13.
    if (l_cap(caps, kCapInputTrayBySource)) {
        t = WORD(s.get(S_DEFAULTSOURCE));
        fromSource = t != kTrayBySetting265;
        if (!fromSource)
            t = WORD(s.get(S_INPUTTRAY));
    } else {
        t = WORD(s.get(S_INPUTTRAY));
        fromSource = t == kTrayBySetting13;
        if (fromSource)
            t = WORD(s.get(S_DEFAULTSOURCE));
    }
    // A tray the application chose itself feeds no banner sheet.
    if (fromSource && pdev->jobInfo.bannerMode == 1)
        pdev->jobInfo.bannerMode = 0;
    *tray = t;
    return result;
}

// Reads the binding, orientation, N-up and input direction, so both records must be filled and
// non-null.
DWORD _getPaperDirection_atJobStart(const JobInfo* jobInfo, const LayoutInfo* layoutInfo) {
    if (jobInfo->booklet) {
        if (layoutInfo->bookletBinding == 1)
            return layoutInfo->orientation ? 2 : 3;
        if (layoutInfo->bookletBinding == 2)
            return layoutInfo->orientation ? 1 : 4;
        return 0;
    }
    // A single page follows the direction of its input paper; several pages follow the computed
    // sheet direction. Two upright pages per sheet have outLandscape 1 and give 3.
    if (layoutInfo->nupCount == 1)
        return layoutInfo->inputLandscape ? 3 : 1;
    return layoutInfo->outLandscape ? 3 : 1;
}

int _setJobCtrl_atJobStart(DEVDATA* pdev) {
    if (pdev == nullptr)
        return -1;
    TVKDEVMODE* settings = &pdev->settings.tvk;
    DWORD caps[2] = {};
    if (!qdLib_GetDDDCapabilities(pdev->dddMain, caps))
        return -1;
    const DWORD version = jobInfo_getPDLVersion(settings, pdev->printerData);
    // Hidden-mark extended data makes the job a hidden-mark job while jobInfo is filled.
    const bool forceHiddenMark = pdev->hiddenMarkExt != nullptr && pdev->hiddenMarkExtSize != 0;
    // The setting is switched on in the live settings record for the length of the fill, so its
    // old value is kept here and put back afterwards, even when the fill fails.
    DWORD savedHiddenMark = 0;
    if (forceHiddenMark && (!ddm_GetNumber(S_HIDDENMARK, settings, pdev->printerData, &savedHiddenMark) ||
                            !ddm_SetNumber(S_HIDDENMARK, settings, pdev->printerData, 1)))
        return -1;
    int result = jobInfo_jobInfo_initAtJobStart(&pdev->jobInfo, version, settings, pdev->printerData, caps);
    if (forceHiddenMark && !ddm_SetNumber(S_HIDDENMARK, settings, pdev->printerData, savedHiddenMark))
        result = -1;
    // Stops here because everything below reads jobInfo; the layout and page records are then
    // still untouched.
    if (result != 0)
        return -1;
    WORD tray = 0;
    // The remaining steps all run even if one fails, and any -1 stays in the combined result. The
    // papers and tray come before the layout fill, which carries them over into the new record.
    result |= _getInputPaper(pdev);
    result |= _getOutputPaper(pdev);
    result |= _getInputTray(pdev, &tray);
    pdev->layoutInfo.inputTray = tray;
    result |= jobInfo_layoutInfo_initAtJobStart(&pdev->layoutInfo, &pdev->jobInfo, settings, caps);
    result |= _pageCtrl_initAtJobStart(&pdev->pageControl);
    // Comes last because it needs the finished layout, and after the page control reset so that
    // the record is complete when the job begins.
    pdev->pageControl.paperDirection = _getPaperDirection_atJobStart(&pdev->jobInfo, &pdev->layoutInfo);
    return result != 0 ? -1 : 0;
}
