// The layout preview's options, keys, tables and the picture made of them.
#include "previews/layout_preview.h"

#include <algorithm>
#include <cstring>

#include "constraints/constraints.h"
#include "framework/ui_helpers.h"
#include "settings/setting_access.h"

namespace {

// ---- Tables ------------------------------------------------------------------------------

struct Row {
    // Resource id of the bitmap; 0 means that the key has no picture.
    DWORD id;
    BYTE x;
    BYTE y;
    // The module that holds the bitmap: 1 is the first module given to bmp_MakeLayerLayout, 2 the
    // second.
    BYTE source;
};
struct Pos {
    BYTE x;
    BYTE y;
};

// A table: its row count and the row at a key.
struct Table {
    // Equals the product of the radices of the key's digits. The row functions index their arrays
    // unchecked, so this bound has to be tested before a call, as l_add does.
    DWORD rows;
    Row (*row)(DWORD key);
};

// Top left corner of the front page on upright and on lying paper.
constexpr Pos kPortraitPage{104, 24};
constexpr Pos kLandscapePage{96, 36};
Row l_page(DWORD id, bool landscapePaper, BYTE source) {
    const Pos p = landscapePaper ? kLandscapePage : kPortraitPage;
    return {id, p.x, p.y, source};
}

constexpr Pos kPaperImage[2] = {{95, 15}, {87, 27}};
// Key o, r: one place for each combination of orientation and rotation digit.
constexpr Pos kPageColor1up[4] = {{104, 24}, {104, 101}, {96, 36}, {96, 89}};
// Key count (2, 4, 8, 16, 32), o, nup orientation, r: 5 x 2 x 2 x 2 rows, eight for each page
// count.
constexpr Pos kPageColorNup[40] = {
    {96, 36},  {96, 90},  {130, 36}, {96, 36},  {104, 24}, {104, 58}, {104, 24}, {158, 24},
    {104, 24}, {104, 60}, {104, 24}, {128, 24}, {96, 36},  {96, 60},  {132, 36}, {96, 36},
    {96, 36},  {96, 60},  {112, 36}, {96, 36},  {104, 24}, {104, 40}, {104, 24}, {128, 24},
    {104, 24}, {104, 40}, {104, 24}, {114, 24}, {96, 36},  {96, 46},  {112, 36}, {96, 36},
    {96, 36},  {96, 41},  {103, 36}, {96, 36},  {104, 24}, {104, 31}, {104, 24}, {109, 24}};
// Key duplex, o, staple/punch, r, as for the back page itself. Rows of zeros stand for
// combinations without a colour mark.
constexpr Row kColorBack1up[16] = {
    {7378, 145, 16, 1}, {7379, 145, 93, 1}, {7380, 110, 16, 1}, {7381, 110, 93, 1},
    {7128, 88, 78, 1},  {0, 0, 0, 1},       {0, 0, 0, 1},       {7128, 88, 47, 1},
    {7126, 96, 94, 1},  {0, 0, 0, 1},       {0, 0, 0, 1},       {7126, 96, 31, 1},
    {7378, 165, 28, 1}, {7379, 165, 81, 1}, {7380, 98, 28, 1},  {7381, 98, 81, 1}};
// Key duplex, paper orientation, staple/punch.
constexpr Pos kBackGround[8] = {{156, 7},  {95, 7},  {79, 88},  {79, 27},
                                {87, 104}, {87, 15}, {176, 19}, {87, 19}};
// Key staple digit (9), paper orientation: the even row of each pair is for upright paper, the odd
// one for lying paper.
constexpr Row kStaple[18] = {{7503, 97, 35, 1},   {7504, 89, 43, 1},  {7505, 97, 17, 1},   {7505, 89, 29, 1},
                             {7506, 111, 17, 1},  {7507, 107, 29, 1}, {7508, 161, 17, 1},  {7508, 177, 29, 1},
                             {7509, 164, 35, 1},  {7510, 180, 43, 1}, {7511, 161, 105, 1}, {7511, 177, 93, 1},
                             {7512, 111, 108, 1}, {7513, 107, 96, 1}, {7514, 97, 105, 1},  {7514, 89, 93, 1},
                             {7515, 110, 62, 1},  {7516, 133, 42, 1}};
// Key punch digit (4), hole kind (3), paper orientation. The last twelve rows use the bitmaps of
// the first twelve at other places.
constexpr Row kPunch[24] = {{7517, 98, 50, 1},   {7518, 90, 54, 1},  {7519, 98, 25, 1},   {7520, 90, 37, 1},
                            {7521, 98, 25, 1},   {7522, 90, 37, 1},  {7523, 122, 18, 1},  {7524, 122, 30, 1},
                            {7525, 105, 18, 1},  {7526, 97, 30, 1},  {7527, 105, 18, 1},  {7528, 97, 30, 1},
                            {7517, 163, 50, 1},  {7518, 179, 54, 1}, {7519, 163, 25, 1},  {7520, 179, 37, 1},
                            {7521, 163, 25, 1},  {7522, 179, 37, 1}, {7523, 122, 107, 1}, {7524, 122, 95, 1},
                            {7525, 105, 107, 1}, {7526, 97, 95, 1},  {7527, 105, 107, 1}, {7528, 97, 95, 1}};
// The booklet arrays are keyed by orientation and booklet direction; kBookPageColor has the
// rotation as a further last digit.
constexpr Pos kBookPartPage[4] = {{135, 42}, {79, 42}, {114, 64}, {114, 3}};
constexpr Pos kBookPartStaple[4] = {{133, 65}, {132, 65}, {138, 62}, {137, 56}};
constexpr Pos kBookPage[4] = {{100, 13}, {114, 13}, {85, 29}, {85, 38}};
constexpr Pos kBookPageRev[4] = {{104, 22}, {139, 22}, {90, 34}, {94, 64}};
constexpr Pos kBookPageColor[8] = {{104, 22}, {104, 56}, {139, 22}, {139, 56},
                                   {104, 34}, {93, 56},  {94, 64},  {105, 86}};
// Booklet staples use the pictures of the partition staples at their own places.
constexpr Pos kBookStaple[4] = {{98, 36}, {167, 36}, {108, 27}, {108, 91}};
constexpr Pos kPoster[2] = {{93, 14}, {86, 28}};
constexpr Pos kPosterLine[2] = {{94, 15}, {87, 29}};

// The back page's place: by duplex digit, paper orientation and staple/punch digit.
constexpr Pos kBackPage[2][2][2] = {{{{140, 7}, {107, 7}}, {{79, 72}, {79, 39}}},
                                    {{{87, 88}, {87, 23}}, {{160, 19}, {95, 19}}}};

// The paper turns against the orientation with 2, 8 and 32 pages per sheet.
bool l_turned(DWORD countDigitOfFive) {
    return countDigitOfFive % 2 == 0;
} // 2, 8, 32 → 0, 2, 4

Row rPaperImage(DWORD k) {
    // The ids of most tables are consecutive in key order, so base plus key finds the bitmap;
    // changing the order of a key's digits would pick wrong pictures.
    return {7000 + k, kPaperImage[k].x, kPaperImage[k].y, 1};
}
// Key o, r: the paper lies as the orientation.
Row rPageImage1up(DWORD k) {
    return l_page(7002 + k, (k >> 1) & 1, 2);
}
// Key o, type, nup orientation, r: two pages turn the paper.
Row rPageImage2up(DWORD k) {
    return l_page(7006 + k, ((k >> 3) & 1) == 0, 2);
}
// Key count (4, 8, 16), o, type (4), nup orientation, r.
Row rPageImageNup(DWORD k) {
    const DWORD count = k / 32;
    const bool landscapeOrient = (k / 16) & 1;
    // Only count digit 1, 8 pages, turns the paper. Key 32 is 8 pages with upright orientation: id
    // 7054 at the lying page's place.
    return l_page(7022 + k, count == 1 ? !landscapeOrient : landscapeOrient, 2);
}
Row rPageImageManyup(DWORD k) {
    // Key o, nup orientation, r for 32 pages, which turn the paper: an upright orientation gets
    // the lying page.
    return l_page(7118 + k, ((k >> 2) & 1) == 0, 2);
}
Row rPageColor1up(DWORD k) {
    return {7126 + k, kPageColor1up[k].x, kPageColor1up[k].y, 1};
}
Row rPageColorNup(DWORD k) {
    return {7130 + k, kPageColorNup[k].x, kPageColorNup[k].y, 1};
}
// Key o, type (4), nup orientation, r: 32 pages turn the paper.
Row rPageImage32up(DWORD k) {
    return l_page(7170 + k, ((k >> 4) & 1) == 0, 2);
}
// Key duplex, o, staple/punch, r.
Row rPageImageBack1up(DWORD k) {
    const DWORD duplex = k / 8;
    const Pos p = kBackPage[duplex][(k >> 2) & 1][(k >> 1) & 1];
    // The ids of the two duplex digits are not adjacent: keys 0 to 7 are 7202 to 7209 and keys 8
    // to 15 are 7290 to 7297, because the backs of several pages per sheet fill 7210 to 7289.
    return {duplex == 0 ? 7202 + k : 7290 + (k - 8), p.x, p.y, 1};
}
// Key (duplex × 5 + count), o, staple/punch, nup orientation, r.
Row rPageImageBackNup(DWORD k) {
    const DWORD first = k / 16;
    const DWORD duplex = first / 5;
    const bool landscapeOrient = (k >> 3) & 1;
    // The key holds the page orientation, but kBackPage wants that of the paper, so it is derived
    // from the page count here.
    const bool landscapePaper = l_turned(first % 5) ? !landscapeOrient : landscapeOrient;
    const Pos p = kBackPage[duplex][landscapePaper][(k >> 2) & 1];
    // Keys from 80 on have duplex digit 1 and their own id range. Key 96 is duplex digit 1 with 4
    // pages: id 7298 + 16 = 7314.
    return {duplex == 0 ? 7210 + k : 7298 + (k - 80), p.x, p.y, 1};
}
Row rColorBack1up(DWORD k) {
    return kColorBack1up[k];
}
// The colour marks of the back pages of several pages per sheet. The rows the tables
// name stand as they are; the others are ours: a row whose rotation and nup orientation
// digits are both 1 has no mark, the rest take ids from 7384 on, in key order, at the
// back page's place.
Row rColorBackNup(DWORD k) {
    // The five rows with fixed values come first; they must not go through the ranking below.
    switch (k) {
        case 0:
            return {7382, 88, 77, 1};
        case 1:
            return {0, 0, 0, 1};
        case 2:
            return {7383, 122, 77, 1};
        case 10:
            return {7136, 145, 16, 1};
        case 15:
            return {7137, 117, 16, 1};
        default:
            break;
    }
    // The two lowest digits are nup orientation and rotation, so 3 means that both are 1.
    if ((k & 3) == 3)
        return {0, 0, 0, 1};
    // Ids of the other rows: 7384 + their rank among the rows of ours with a mark.
    DWORD rank = 0;
    // Counts the marked rows before k, leaving out the fixed ones. Key 4 has rank 0 and id 7384;
    // key 8 follows 4, 5 and 6 and gets 7387; key 12 skips the fixed row 10 and gets 7389.
    for (DWORD j = 3; j < k; ++j)
        if ((j & 3) != 3 && j != 10 && j != 15)
            ++rank;
    const Row back = rPageImageBackNup(k);
    // The cap keeps the ids below 7495, where the background pictures start; ranks from 110 on
    // share 7494.
    return {std::min<DWORD>(7384 + rank, 7494), back.x, back.y, 1};
}
Row rBackGround(DWORD k) {
    return {7495 + k, kBackGround[k].x, kBackGround[k].y, 2};
}
Row rStaple(DWORD k) {
    return kStaple[k];
}
Row rPunch(DWORD k) {
    return kPunch[k];
}
Row rBookPartPage(DWORD k) {
    return {7529 + k, kBookPartPage[k].x, kBookPartPage[k].y, 2};
}
Row rBookPartStaple(DWORD k) {
    return {7533 + k, kBookPartStaple[k].x, kBookPartStaple[k].y, 1};
}
Row rBookPage(DWORD k) {
    return {7537 + k, kBookPage[k].x, kBookPage[k].y, 2};
}
Row rBookPageRev(DWORD k) {
    // The reverse page is shown only with rotation digit 1. Dividing the key by 2 drops that digit
    // and leaves orientation and direction as the index.
    if ((k & 1) == 0)
        return {0, 0, 0, 1};
    return {7541 + k / 2, kBookPageRev[k / 2].x, kBookPageRev[k / 2].y, 1};
}
Row rBookPageColor(DWORD k) {
    return {7545 + k, kBookPageColor[k].x, kBookPageColor[k].y, 1};
}
Row rBookStaple(DWORD k) {
    return {7533 + k, kBookStaple[k].x, kBookStaple[k].y, 1};
}
// Key colour, o, division (4), r.
Row rPosterPage(DWORD k) {
    // Bit 3 is the orientation, above two bits of division and one of rotation. The colour digit
    // on top changes the id but not the place.
    return {7553 + k, kPoster[(k >> 3) & 1].x, kPoster[(k >> 3) & 1].y, 2};
}
Row rPosterPage2(DWORD k) {
    // Key o, division (2): bit 1 is the orientation.
    return {7585 + k, kPoster[(k >> 1) & 1].x, kPoster[(k >> 1) & 1].y, 2};
}
Row rPosterLine(DWORD k) {
    // Key o, division (4): bit 2 is the orientation.
    return {7589 + k, kPosterLine[(k >> 2) & 1].x, kPosterLine[(k >> 2) & 1].y, 2};
}
Row rIcon1(DWORD k) {
    // The icons stand in two columns, at x 2 and x 36, in steps of 32 downwards. Each icon has a
    // fixed cell, so one that is not shown leaves its cell empty.
    return {7720 + k, 2, 0, 2};
}
Row rIcon2(DWORD k) {
    return {7728 + k, 2, 32, 2};
}
Row rIcon3(DWORD k) {
    // Key 0 means that nothing is added to the paper, so it has no icon; key 1 starts at 7737.
    return {k == 0 ? 0 : 7736 + k, 2, 64, 1};
}
Row rIcon3_2(DWORD k) {
    DWORD id = 0;
    // Each interleave digit spans 24 keys. The first six of a span have both insert2 and insert3
    // at 0 and reuse the bitmaps of rIcon3: key 24 gives 7742, the id rIcon3 has for key 6. The
    // other 18 have ids of their own from 7754 on.
    if (k >= 1 && k <= 5)
        id = 7737 + (k - 1);
    else if (k >= 6 && k <= 23)
        id = 7754 + (k - 6);
    else if (k >= 24 && k <= 29)
        id = 7742 + (k - 24);
    else if (k >= 30 && k <= 47)
        id = 7772 + (k - 30);
    else if (k >= 48 && k <= 53)
        id = 7748 + (k - 48);
    else if (k >= 54)
        id = 7790 + (k - 54);
    return {id, 2, 64, 1};
}
Row rIcon4(DWORD k) {
    // Key 0 has none of the three marks and no icon; keys 1 to 7 give 7730 to 7736.
    return {k == 0 ? 0 : 7729 + k, 2, 96, 2};
}
Row rIcon5(DWORD k) {
    return {7808 + k, 36, 0, 2};
}
Row rIcon6(DWORD k) {
    return {7810 + k, 36, 32, 2};
}

// The first number of each pair is the row count; it has to change together with the digits that
// build the table's key.
const Table PaperImage{2, rPaperImage}, PageImage1up{4, rPageImage1up}, PageImage2up{16, rPageImage2up},
    PageImageNup{96, rPageImageNup}, PageImageManyup{8, rPageImageManyup}, PageColor1up{4, rPageColor1up},
    PageColorNup{40, rPageColorNup}, PageImage32up{32, rPageImage32up},
    PageImageBack1up{16, rPageImageBack1up}, PageImageBackNup{160, rPageImageBackNup},
    ColorBack1up{16, rColorBack1up}, ColorBackNup{160, rColorBackNup}, BackGround{8, rBackGround},
    Staple{18, rStaple}, Punch{24, rPunch}, BookPartPage{4, rBookPartPage},
    BookPartStaple{4, rBookPartStaple}, BookPage{4, rBookPage}, BookPageRev{8, rBookPageRev},
    BookPageColor{8, rBookPageColor}, BookStaple{4, rBookStaple}, PosterPage{32, rPosterPage},
    PosterPage2{4, rPosterPage2}, PosterLine{8, rPosterLine}, Icon1{8, rIcon1}, Icon2{2, rIcon2},
    Icon3{18, rIcon3}, Icon3_2{72, rIcon3_2}, Icon4{8, rIcon4}, Icon5{2, rIcon5}, Icon6{9, rIcon6};

// Read by bmp_LayoutBitmapIds. A table left out here still draws, but its bitmaps are missing from
// that list.
const Table* const kAllTables[] = {&PaperImage,
                                   &PageImage1up,
                                   &PageImage2up,
                                   &PageImageNup,
                                   &PageImageManyup,
                                   &PageColor1up,
                                   &PageColorNup,
                                   &PageImage32up,
                                   &PageImageBack1up,
                                   &PageImageBackNup,
                                   &ColorBack1up,
                                   &ColorBackNup,
                                   &BackGround,
                                   &Staple,
                                   &Punch,
                                   &BookPartPage,
                                   &BookPartStaple,
                                   &BookPage,
                                   &BookPageRev,
                                   &BookPageColor,
                                   &BookStaple,
                                   &PosterPage,
                                   &PosterPage2,
                                   &PosterLine,
                                   &Icon1,
                                   &Icon2,
                                   &Icon3,
                                   &Icon3_2,
                                   &Icon4,
                                   &Icon5,
                                   &Icon6};

// Copies row [key] into the next slot; a row of id 0 adds nothing when skipZero.
int l_add(const Table& table, DWORD key, bmpLayoutSlots* slots, bool skipZero = false, int source = -1) {
    // A key outside the table is reported as an error before the row function could read past its
    // array.
    if (key >= table.rows)
        return 1;
    const Row row = table.row(key);
    if (skipZero && row.id == 0)
        return 0;
    // A source of -1 keeps the one in the row; any value from 0 on replaces it.
    slots->push_back({row.id, row.x, row.y, BYTE(source >= 0 ? source : row.source)});
    return 0;
}

// Appends one digit to a mixed-radix key, so the first digit added weighs most. The digit must be
// below the radix or it runs into the one before it. It always returns 0, which lets the add_
// functions return its result directly and be chained with ||.
int l_digit(DWORD* key, DWORD radix, DWORD digit) {
    *key = *key * radix + digit;
    return 0;
}

// Single-sided printing (1) has no digit and fails, so the elements of the back leave before they
// ask for it.
int l_duplexDigit(const bmpLayoutOption* o, DWORD* digit) {
    if (o->duplex == 2)
        *digit = 0;
    else if (o->duplex == 3)
        *digit = 1;
    else
        return 1;
    return 0;
}

// Count digits: 4, 8, 16 → 0..2 for the page images; 2..32 → 0..4 for colours and backs.
int l_countDigit3(WORD pages, DWORD* digit) {
    switch (pages) {
        case 4:
            *digit = 0;
            return 0;
        case 8:
            *digit = 1;
            return 0;
        case 16:
            *digit = 2;
            return 0;
        default:
            return 1;
    }
}
int l_countDigit5(WORD pages, DWORD* digit) {
    switch (pages) {
        case 2:
            *digit = 0;
            return 0;
        case 4:
            *digit = 1;
            return 0;
        case 8:
            *digit = 2;
            return 0;
        case 16:
            *digit = 3;
            return 0;
        case 32:
            *digit = 4;
            return 0;
        default:
            return 1;
    }
}

// ---- Elements of the normal group ---------------------------------------------------------

int l_paper(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = 0;
    // The chains of add_ calls stop at the first setting outside its range; the key is then
    // incomplete and must not be used.
    if (add_PaperOrient(o, &key))
        return 1;
    return l_add(PaperImage, key, s);
}

// o, type, nup orientation, r: the digits of several pages per sheet.
int l_nupDigits(const bmpLayoutOption* o, DWORD* key) {
    // The type digit has radix 2 for two pages per sheet and 4 otherwise, so the result is below
    // 16 or below 32.
    return add_Orient(o, key) || add_NupType(o, key) || add_NupOrient(o, key) || add_Rotate(o, key);
}

int l_pageImage(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = 0;
    switch (o->pages) {
        case 1:
            if (add_Orient(o, &key) || add_Rotate(o, &key))
                return 1;
            return l_add(PageImage1up, key, s);
        case 2:
            if (l_nupDigits(o, &key))
                return 1;
            return l_add(PageImage2up, key, s);
        case 4:
        case 8:
        case 16: {
            DWORD count = 0;
            l_countDigit3(o->pages, &count);
            // The count digit goes in first and weighs 32, the number of combinations of the
            // digits that follow: 16 pages start at key 64.
            key = count;
            if (l_nupDigits(o, &key))
                return 1;
            return l_add(PageImageNup, key, s);
        }
        case 32:
            // With 32 pages the page order is no part of this key; l_manyUpImage adds a second
            // picture that depends on it.
            if (add_Orient(o, &key) || add_NupOrient(o, &key) || add_Rotate(o, &key))
                return 1;
            return l_add(PageImageManyup, key, s);
        default:
            return 1;
    }
}

int l_color(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    // Colour mode 1 has no colour mark. That is a success without a slot, not an error.
    if (o->colorMode == 1)
        return 0;
    DWORD key = 0;
    if (o->pages == 1) {
        if (add_Orient(o, &key) || add_Rotate(o, &key))
            return 1;
        return l_add(PageColor1up, key, s);
    }
    // The count digit is written straight into the key, which is still 0, and so becomes its
    // highest digit.
    if (l_countDigit5(o->pages, &key) || add_Orient(o, &key) || add_NupOrient(o, &key) || add_Rotate(o, &key))
        return 1;
    return l_add(PageColorNup, key, s);
}

// The second picture of 32 pages per sheet; for other counts l_pageImage has already shown the
// page order.
int l_manyUpImage(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (o->pages != 32)
        return 0;
    DWORD key = 0;
    if (l_nupDigits(o, &key))
        return 1;
    return l_add(PageImage32up, key, s);
}

// The back page's key of one table pair: 1 page or several.
int l_backKey(const bmpLayoutOption* o, DWORD* key, bool* single) {
    DWORD duplex = 0;
    if (l_duplexDigit(o, &duplex))
        return 1;
    *single = o->pages == 1;
    if (*single) {
        *key = duplex;
        return add_Orient(o, key) || add_StaplePunchPos(o, key) || add_Rotate(o, key);
    }
    DWORD count = 0;
    if (l_countDigit5(o->pages, &count))
        return 1;
    *key = duplex * 5 + count;
    return add_Orient(o, key) || add_StaplePunchPos(o, key) || add_NupOrient(o, key) || add_Rotate(o, key);
}

int l_backPageImage(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (o->duplex == 1)
        return 0;
    DWORD key = 0;
    bool single = false;
    if (l_backKey(o, &key, &single))
        return 1;
    return l_add(single ? PageImageBack1up : PageImageBackNup, key, s);
}

int l_backColor(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (o->colorMode == 1 || o->duplex == 1)
        return 0;
    DWORD key = 0;
    bool single = false;
    if (l_backKey(o, &key, &single))
        return 1;
    // Here skipZero matters: both tables have combinations without a mark, and these must not
    // become a slot.
    return l_add(single ? ColorBack1up : ColorBackNup, key, s, true);
}

int l_ground(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (o->duplex == 1)
        return 0;
    DWORD key = 0;
    if (l_duplexDigit(o, &key) || add_PaperOrient(o, &key) || add_StaplePunchPos(o, &key))
        return 1;
    return l_add(BackGround, key, s);
}

int l_staple(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (o->staplePos == 0)
        return 0;
    // Positions 9 and 10 share the pictures of 2 and 1. The -1 for position 0 is never read
    // because of the return above. Position 3 on upright paper has digit 2, key 4 and bitmap 7506.
    static constexpr signed char kDigit[12] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 1, 0, 8};
    if (o->staplePos > 11)
        return 1;
    DWORD key = DWORD(kDigit[o->staplePos]);
    if (add_PaperOrient(o, &key))
        return 1;
    return l_add(Staple, key, s);
}

int l_punch(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (o->punchPos == 0)
        return 0;
    // Position 5 uses the picture of position 1; the entry for 0 is not reached.
    static constexpr signed char kDigit[6] = {-1, 0, 1, 2, 3, 0};
    if (o->punchPos > 5)
        return 1;
    // Position 2 with hole kind 1 on upright paper gives (1 x 3 + 1) x 2 = 8, the row of bitmap
    // 7525.
    DWORD key = DWORD(kDigit[o->punchPos]);
    if (add_PunchHole(o, &key) || add_PaperOrient(o, &key))
        return 1;
    return l_add(Punch, key, s);
}

// Runs every step and keeps the code of the last that failed.
template <size_t N>
int l_steps(int (*const (&steps)[N])(const bmpLayoutOption*, bmpLayoutSlots*), const bmpLayoutOption* o,
            bmpLayoutSlots* s) {
    // A failed step does not stop the later ones, so the slots hold whatever could be built. The
    // order of the steps is the order of the slots and later of the layers.
    int result = 0;
    for (auto step : steps)
        if (const int r = step(o, s); r != 0)
            result = r;
    return result;
}

// ---- Booklet and poster elements ------------------------------------------------------------

int l_bookKey(const bmpLayoutOption* o, DWORD* key, bool rotate) {
    // Rotation is wanted only by the tables that have it as their last digit; adding it for the
    // others would double the key and run past their four rows.
    return add_Orient(o, key) || add_BookletDirection(o, key) || (rotate && add_Rotate(o, key));
}
int l_bookPartPage(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = 0;
    if (o->bookletPartition == 0)
        return 0;
    return l_bookKey(o, &key, false) ? 1 : l_add(BookPartPage, key, s);
}
int l_bookPartStaple(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = 0;
    // The staple on the partition picture needs both settings, while l_bookStaple marks the
    // booklet itself and asks for the staple alone.
    if (o->bookletPartition == 0 || o->bookletStaple == 0)
        return 0;
    return l_bookKey(o, &key, false) ? 1 : l_add(BookPartStaple, key, s);
}
int l_bookPage(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = 0;
    return l_bookKey(o, &key, false) ? 1 : l_add(BookPage, key, s);
}
int l_bookReversePage(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = 0;
    // Half of the rows are empty, those with rotation digit 0, so this step often succeeds without
    // adding a slot.
    return l_bookKey(o, &key, true) ? 1 : l_add(BookPageRev, key, s, true);
}
int l_bookColor(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = 0;
    if (o->colorMode == 1)
        return 0;
    return l_bookKey(o, &key, true) ? 1 : l_add(BookPageColor, key, s, true);
}
int l_bookStaple(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = 0;
    if (o->bookletStaple == 0)
        return 0;
    return l_bookKey(o, &key, false) ? 1 : l_add(BookStaple, key, s);
}

bool l_division2(const bmpLayoutOption* o) {
    // These two divisions have no digit in add_PosterDivision and take their own table and path.
    return o->posterDivision == 259 || o->posterDivision == 260;
}

int l_posterPages(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    // For these divisions the whole normal group is drawn first; l_posterPages2 runs as the next
    // step and puts its picture after those layers.
    if (l_division2(o))
        return bmp_MakeLayerLayoutPreview(o, s);
    // The colour digit starts the key. Colour, upright, division 771 and rotation digit 0 give ((1
    // x 2 + 0) x 4 + 2) x 2 = 20, bitmap 7573.
    DWORD key = o->colorMode == 1 ? 0 : 1;
    if (add_Orient(o, &key) || add_PosterDivision(o, &key) || add_Rotate(o, &key))
        return 1;
    return l_add(PosterPage, key, s);
}
int l_posterPages2(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (!l_division2(o))
        return 0;
    DWORD key = 0;
    if (add_Orient(o, &key) || add_PosterDivision2(o, &key))
        return 1;
    return l_add(PosterPage2, key, s);
}
int l_posterLines(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (o->posterLines == 0)
        return 0;
    DWORD key = 0;
    if (add_Orient(o, &key) || add_PosterDivision(o, &key))
        return 1;
    return l_add(PosterLine, key, s);
}

// ---- Icons ---------------------------------------------------------------------------------

int l_interleaveDigit(const bmpLayoutOption* o) {
    // The kind counts only while the flag is set: 0 is off, 2 is kind 1, and 1 stands for the
    // other kinds.
    return o->ohpFlag == 0 ? 0 : (o->ohpKind == 1 ? 2 : 1);
}
int l_digit458(const bmpLayoutOption* o, DWORD* digit) {
    // Values 0 and 2 look the same in the icon; 2 is also the default when the setting is not
    // available.
    if (o->value458 == 1)
        *digit = 1;
    else if (o->value458 == 0 || o->value458 == 2)
        *digit = 0;
    else
        return 1;
    return 0;
}

int l_iconPaperDirection(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = 0;
    // Unlike add_Rotate, which folds the rotation into two cases, this icon shows all four values,
    // so the raw value is tested here before it becomes a digit of radix 4.
    if (add_Orient(o, &key) || o->rotate > 3)
        return 1;
    l_digit(&key, 4, o->rotate);
    return l_add(Icon1, key, s);
}
int l_iconCollate(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (o->collate > 1)
        return 1;
    return l_add(Icon2, o->collate, s, false, 2);
}
int l_iconAddPaper(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = DWORD(l_interleaveDigit(o));
    DWORD d458 = 0;
    if (o->coverKind > 2 || l_digit458(o, &d458))
        return 1;
    l_digit(&key, 3, o->coverKind);
    l_digit(&key, 2, d458);
    // Interleave digit 1, cover kind 2 and d458 of 1 give (1 x 3 + 2) x 2 + 1 = 11, bitmap 7747.
    // If all are 0 no icon is added.
    return l_add(Icon3, key, s, true);
}
int l_iconAddPaperEx(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = DWORD(l_interleaveDigit(o));
    DWORD d458 = 0;
    if (o->insert1 > 1 || o->insert2 > 1 || o->insert3 > 1 || l_digit458(o, &d458))
        return 1;
    // Insert3 goes in before insert2 and insert1; rIcon3_2 relies on this order when it splits the
    // keys into spans.
    l_digit(&key, 2, o->insert3);
    l_digit(&key, 2, o->insert2);
    // Insert1 alone gives three cases: absent, present with value1340 set, and present without it.
    // With just insert2 and the last case the key is (1 x 3 + 2) x 2 = 10, bitmap 7758.
    l_digit(&key, 3, o->insert1 == 0 ? 0 : (o->value1340 == 0 ? 2 : 1));
    l_digit(&key, 2, d458);
    return l_add(Icon3_2, key, s, true);
}
int l_iconImageMarge(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    DWORD key = o->headerItem != 0 ? 1 : 0;
    // A stamp counts when its name is not empty. With a stamp alone the key is 2 and the bitmap
    // 7731.
    l_digit(&key, 2, o->stampName != nullptr && o->stampName[0] != 0 ? 1 : 0);
    l_digit(&key, 2, o->value339 == 1 ? 1 : 0);
    return l_add(Icon4, key, s, true);
}
int l_iconMixSize(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    // Staple positions 9 and 10 and punch position 5 bring up this icon even when mixSize is 0; in
    // the page picture they look like positions 2, 1 and 1.
    if (o->mixSize == 0 && o->staplePos != 9 && o->staplePos != 10 && o->punchPos != 5)
        return 0;
    DWORD key = 0;
    if (add_Orient(o, &key))
        return 1;
    return l_add(Icon5, key, s);
}
int l_iconPaperFolding(const bmpLayoutOption* o, bmpLayoutSlots* s) {
    if (o->foldKind == 0)
        return 0;
    if (o->foldKind > 5)
        return 1;
    DWORD key = DWORD(o->foldKind - 1);
    if (o->foldKind == 5) {
        // Kinds 1 to 4 have two directions and take keys 0 to 7. Kind 5 has a single picture, and
        // doubling its 4 gives key 8, the last row.
        key *= 2;
    } else {
        // Kind 1 has a direction setting of its own; the other kinds share foldDir.
        const BYTE direction = o->foldKind == 1 ? o->zfoldDir : o->foldDir;
        if (direction > 1)
            return 1;
        l_digit(&key, 2, direction);
    }
    return l_add(Icon6, key, s);
}

} // namespace

// ---- Digits ------------------------------------------------------------------------------

int add_Orient(const bmpLayoutOption* o, DWORD* key) {
    if (o->orient != 1 && o->orient != 2)
        return 1;
    return l_digit(key, 2, o->orient == 2 ? 1 : 0);
}

int add_PaperOrient(const bmpLayoutOption* o, DWORD* key) {
    if (o->paperOrient != 1 && o->paperOrient != 2)
        return 1;
    return l_digit(key, 2, o->paperOrient == 2 ? 1 : 0);
}

int add_NupOrient(const bmpLayoutOption* o, DWORD* key) {
    DWORD digit = 0;
    // The digit says whether an explicit nup orientation differs from the page orientation: value
    // 1 with a lying page, or value 2 with an upright one. Value 0 follows the page and gives 0.
    if (o->nupOrient == 1)
        digit = o->orient == 2 ? 1 : 0;
    else if (o->nupOrient == 2)
        digit = o->orient == 1 ? 1 : 0;
    else if (o->nupOrient != 0)
        return 1;
    return l_digit(key, 2, digit);
}

int add_NupType(const bmpLayoutOption* o, DWORD* key) {
    // One page has no page order; the key is left as it is, without even a zero digit.
    if (o->pages == 1)
        return 0;
    if (o->pages == 2) {
        if (o->pageOrder != 1 && o->pageOrder != 2)
            return 1;
        return l_digit(key, 2, o->pageOrder - 1);
    }
    if (o->pageOrder < 3 || o->pageOrder > 6)
        return 1;
    // Orders 3 to 6 serve four and more pages and become 0 to 3; orders 1 and 2 belong to two
    // pages only. An order that does not fit the page count is an error.
    return l_digit(key, 4, o->pageOrder - 3);
}

int add_Rotate(const bmpLayoutOption* o, DWORD* key) {
    const bool single = o->pages == 1;
    DWORD digit = 0;
    switch (o->rotate) {
        case 0:
            break;
        case 3:
            digit = 1;
            break;
        case 1:
            // Values 1 and 2 turn the picture depending on how the page lies: 1 for a lying page,
            // 2 for an upright one. With several pages an explicit nup orientation decides
            // instead, and the page orientation counts only when that is 0.
            digit = (single && o->orient == 2) ||
                    (!single && (o->nupOrient == 2 || (o->nupOrient == 0 && o->orient == 2)));
            break;
        case 2:
            digit = (single && o->orient == 1) ||
                    (!single && (o->nupOrient == 1 || (o->nupOrient == 0 && o->orient == 1)));
            break;
        default:
            return 1;
    }
    return l_digit(key, 2, digit);
}

int add_StaplePunchPos(const bmpLayoutOption* o, DWORD* key) {
    *key *= 2;
    // Duplex 2 on upright paper and duplex 3 on lying paper share one set of positions, the two
    // other combinations the second set. Single-sided printing matches neither and gets digit 0.
    const bool first = (o->duplex == 2 && o->paperOrient == 1) || (o->duplex == 3 && o->paperOrient == 2);
    const bool second = (o->duplex == 2 && o->paperOrient == 2) || (o->duplex == 3 && o->paperOrient == 1);
    if (o->duplex != 1 && o->duplex != 2 && o->duplex != 3)
        return 1;
    // Staple position 6 belongs to both sets, so it moves the back page in either case.
    if (first && ((o->staplePos >= 4 && o->staplePos <= 6) || o->punchPos == 3))
        *key += 1;
    else if (second && ((o->staplePos >= 6 && o->staplePos <= 8) || o->punchPos == 4))
        *key += 1;
    return 0;
}

int add_PunchHole(const bmpLayoutOption* o, DWORD* key) {
    if (o->punchHoles > 2)
        return 1;
    return l_digit(key, 3, o->punchHoles);
}

int add_BookletDirection(const bmpLayoutOption* o, DWORD* key) {
    if (o->bookletDirection > 1)
        return 1;
    return l_digit(key, 2, o->bookletDirection);
}

int add_PosterDivision(const bmpLayoutOption* o, DWORD* key) {
    // Only these four values have a digit; 259 and 260 are left to add_PosterDivision2, and
    // anything else is an error.
    switch (o->posterDivision) {
        case 258:
            return l_digit(key, 4, 0);
        case 514:
            return l_digit(key, 4, 1);
        case 771:
            return l_digit(key, 4, 2);
        case 1028:
            return l_digit(key, 4, 3);
        default:
            return 1;
    }
}

int add_PosterDivision2(const bmpLayoutOption* o, DWORD* key) {
    if (o->posterDivision == 259)
        return l_digit(key, 2, 0);
    if (o->posterDivision == 260)
        return l_digit(key, 2, 1);
    return 1;
}

// ---- Groups --------------------------------------------------------------------------------

int bmp_MakeLayerLayoutPreview(const bmpLayoutOption* o, bmpLayoutSlots* slots) {
    // The paper comes first and staples and holes last, so that the list runs from the bottom of
    // the picture to the top.
    static int (*const steps[])(const bmpLayoutOption*, bmpLayoutSlots*) = {
        l_paper,     l_pageImage, l_color,  l_manyUpImage, l_backPageImage,
        l_backColor, l_ground,    l_staple, l_punch};
    return l_steps(steps, o, slots);
}

int bmp_MakeLayerLayoutPreviewBooklet(const bmpLayoutOption* o, bmpLayoutSlots* slots) {
    static int (*const steps[])(const bmpLayoutOption*, bmpLayoutSlots*) = {
        l_bookPartPage, l_bookPartStaple, l_bookPage, l_bookReversePage, l_bookColor, l_bookStaple};
    return l_steps(steps, o, slots);
}

int bmp_MakeLayerLayoutPreviewPoster(const bmpLayoutOption* o, bmpLayoutSlots* slots) {
    static int (*const steps[])(const bmpLayoutOption*, bmpLayoutSlots*) = {l_posterPages, l_posterPages2,
                                                                            l_posterLines};
    return l_steps(steps, o, slots);
}

int bmp_MakeLayerLayoutIcons(const bmpLayoutOption* o, bmpLayoutSlots* slots, BOOL fax, BOOL insertKinds) {
    int result = 0;
    // Works like l_steps: each icon is tried and the last failure is kept.
    auto step = [&](int r) {
        if (r != 0)
            result = r;
    };
    step(l_iconPaperDirection(o, slots));
    // A fax driver gets no collate, added-paper or folding icon; its settings for these are not
    // looked at, so they cannot cause an error either.
    if (!fax) {
        step(l_iconCollate(o, slots));
        step(insertKinds ? l_iconAddPaperEx(o, slots) : l_iconAddPaper(o, slots));
    }
    step(l_iconImageMarge(o, slots));
    step(l_iconMixSize(o, slots));
    if (!fax)
        step(l_iconPaperFolding(o, slots));
    return result;
}

int bmp_MakeLayoutSlots(const bmpLayoutOption* o, bmpLayoutSlots* slots, BOOL fax, BOOL insertKinds) {
    int result = 0;
    switch (o->layoutKind) {
        case 0:
            result = bmp_MakeLayerLayoutPreview(o, slots);
            break;
        case 1:
            result = bmp_MakeLayerLayoutPreviewPoster(o, slots);
            break;
        case 2:
            result = bmp_MakeLayerLayoutPreviewBooklet(o, slots);
            break;
        default:
            // An unknown layout adds no page picture. The icons are still built, and an error from
            // them replaces this code.
            result = 3;
            break;
    }
    if (const int icons = bmp_MakeLayerLayoutIcons(o, slots, fax, insertKinds); icons != 0)
        result = icons;
    return result;
}

// ---- Reading the options ---------------------------------------------------------------

void bmp_DefaultLayoutOption(bmpLayoutOption* o) {
    *o = bmpLayoutOption{};
    // These values are accepted by the add_ functions, so a setting that stays unread because a
    // constraint blocks it still leads to a valid key. All fields not named here are zero.
    o->orient = 1;
    o->paperOrient = 1;
    o->duplex = 1;
    o->pages = 1;
    o->posterDivision = 514;
    o->paperSize = 9;
    o->value458 = 2;
}

// Reads a setting without asking the constraints: 0 read, 2 a bad argument or no sheet data, 4
// unreadable. The value comes from the given devmode, the printer data from the dialog.
int bmp_GetOptionValueNonCheck(TVKDEVMODE* devmode, HWND dialog, WORD settingId, DDMSLOT* value) {
    TVKDEVMODE* sheetDevmode = nullptr;
    PrinterData* printerData = nullptr;
    if (devmode == nullptr || value == nullptr || !uiGetDdmPrtDataByHDlg(dialog, &sheetDevmode, &printerData))
        return 2;
    WORD type = 0;
    DWORD size = 0;
    return ddm_GetValue(settingId, devmode, printerData, &type, &size, value) == DDM_OK ? 0 : 4;
}

// Like bmp_GetOptionValueNonCheck, but returns 1 when the constraints rule the setting out;
// callers then keep their default. The rating is made against the sheet's own devmode, the value
// is read from the one passed in.
int bmp_GetOptionValue(TVKDEVMODE* devmode, HWND dialog, WORD settingId, DDMSLOT* value) {
    TVKDEVMODE* sheetDevmode = nullptr;
    PrinterData* printerData = nullptr;
    uiData* data = uiGetUiData(dialog);
    if (devmode == nullptr || value == nullptr || data == nullptr ||
        !uiGetDdmPrtDataByHDlg(dialog, &sheetDevmode, &printerData))
        return 2;
    ConstData* rating = const_AllocConstData();
    if (rating == nullptr)
        return 1;
    const bool rated = const_UpdateConstDataX(0, data->printer, data->ddd, sheetDevmode, printerData, nullptr,
                                              settingId, 0, nullptr, rating, nullptr, 0) == CNST_OK;
    const WORD action = rated ? const_GetConstAction(rating) : 0;
    // The action is taken out first because the rating is freed here, before any return.
    const_FreeConstData(rating);
    // A rating that could not be made counts as ruled out, not as a failure, so the preview goes
    // on with the default.
    if (!rated || action == 1 || action == 6 || action == 7)
        return 1;
    WORD type = 0;
    DWORD size = 0;
    return ddm_GetValue(settingId, devmode, printerData, &type, &size, value) == DDM_OK ? 0 : 4;
}

namespace {

// One read into a field of its own width; 0 and 1 go on, anything else ends the reading.
template <typename Field>
bool l_read(int (*reader)(TVKDEVMODE*, HWND, WORD, DDMSLOT*), TVKDEVMODE* devmode, HWND dialog, WORD id,
            Field* field, int* result) {
    DDMSLOT slot = 0;
    const int r = reader(devmode, dialog, id, &slot);
    // With code 1 the field is left alone and keeps its default. Codes 2 and 4 are stored and
    // return false, which ends the && chains of bmp_GetLayoutOption.
    if (r == 0)
        *field = Field(slot);
    if (r != 0 && r != 1) {
        *result = r;
        return false;
    }
    return true;
}

} // namespace

int bmp_GetLayoutOption(TVKDEVMODE* devmode, HWND dialog, bmpLayoutOption* o) {
    if (o == nullptr)
        return 2;
    // The defaults are set before the other arguments are tested, so even a caller that gets 2 has
    // a complete option.
    bmp_DefaultLayoutOption(o);
    if (devmode == nullptr || dialog == nullptr)
        return 2;
    TVKDEVMODE* sheetDevmode = nullptr;
    PrinterData* printerData = nullptr;
    if (!uiGetDdmPrtDataByHDlg(dialog, &sheetDevmode, &printerData))
        return 2;
    const auto guarded = bmp_GetOptionValue;
    const auto plain = bmp_GetOptionValueNonCheck;
    int result = 0;
    DDMSLOT slot = 0;
    WORD collate = 0;
    LPCWSTR stamp = nullptr;
    bool ok = l_read(guarded, devmode, dialog, 294, &o->nupOrient, &result) &&
              l_read(guarded, devmode, dialog, 7, &o->orient, &result);
    if (ok) {
        DDMSLOT value = 0;
        const int r = guarded(devmode, dialog, 18, &value);
        if (r == 0)
            collate = WORD(value);
        // Only a readable value of 1 counts as collated, so l_iconCollate gets 0 or 1.
        o->collate = r == 0 && collate == 1 ? 1 : 0;
        if (r != 0 && r != 1) {
            result = r;
            ok = false;
        }
    }
    ok = ok && l_read(guarded, devmode, dialog, 16, &o->duplex, &result);
    if (ok) {
        WORD type = 0;
        DWORD size = 0;
        // Colour mode is read directly, without the constraints: there is no default to fall back
        // on, and an unreadable value ends the reading with 4. The hole kind (445) is read the
        // same way.
        if (ddm_GetValue(270, devmode, printerData, &type, &size, &slot) != DDM_OK) {
            result = 4;
            ok = false;
        } else {
            o->colorMode = WORD(slot);
        }
    }
    ok = ok && l_read(guarded, devmode, dialog, 1313, &o->ohpFlag, &result) &&
         l_read(guarded, devmode, dialog, 295, &o->pages, &result) &&
         l_read(guarded, devmode, dialog, 264, &o->pageOrder, &result) &&
         l_read(plain, devmode, dialog, 321, &o->layoutKind, &result) &&
         l_read(plain, devmode, dialog, 296, &o->posterDivision, &result) &&
         l_read(guarded, devmode, dialog, 1285, &o->posterLines, &result);
    if (ok) {
        DDMSLOT value = 0;
        const int r = guarded(devmode, dialog, 297, &value);
        if (r == 0)
            stamp = reinterpret_cast<LPCWSTR>(value);
        // Only the pointer is kept, no copy is made, so the option must not outlive the settings
        // it was read from.
        o->stampName = stamp;
        if (r != 0 && r != 1) {
            result = r;
            ok = false;
        }
    }
    ok = ok && l_read(guarded, devmode, dialog, 320, &o->staplePos, &result) &&
         l_read(guarded, devmode, dialog, 341, &o->punchPos, &result);
    if (ok) {
        WORD type = 0;
        DWORD size = 0;
        if (ddm_GetValue(445, devmode, printerData, &type, &size, &slot) != DDM_OK) {
            result = 4;
            ok = false;
        } else {
            o->punchHoles = BYTE(slot);
        }
    }
    ok = ok && l_read(guarded, devmode, dialog, 8, &o->paperSize, &result) &&
         l_read(guarded, devmode, dialog, 322, &o->bookletDirection, &result) &&
         l_read(guarded, devmode, dialog, 446, &o->bookletPartition, &result);
    // Has to follow the reading of orientation and page count. Counts 1, 4 and 16 keep the paper
    // as the page lies; others turn it, so an upright page with 2 per sheet gives paper
    // orientation 2. This agrees with l_turned.
    const bool nupOnPortrait = o->pages == 1 || o->pages == 4 || o->pages == 16;
    o->paperOrient = (o->orient == 1) == nupOnPortrait ? 1 : 2;
    ok = ok && l_read(guarded, devmode, dialog, 437, &o->rotate, &result) &&
         l_read(guarded, devmode, dialog, 441, &o->ohpKind, &result);
    if (ok) {
        // The capability decides which setting holds the booklet staple: 465, where only the value
        // 2 means stapled, or 1328, which is taken as it is.
        if (uiCom_CheckCapability(uiGetUiData(dialog), 0xFFFF002Du)) {
            DDMSLOT value = 0;
            const int r = guarded(devmode, dialog, 465, &value);
            o->bookletStaple = r == 0 && WORD(value) == 2 ? 1 : 0;
            if (r != 0 && r != 1) {
                result = r;
                ok = false;
            }
        } else {
            ok = l_read(guarded, devmode, dialog, 1328, &o->bookletStaple, &result);
        }
    }
    ok = ok && l_read(guarded, devmode, dialog, 332, &o->coverKind, &result) &&
         l_read(guarded, devmode, dialog, 458, &o->value458, &result) &&
         l_read(guarded, devmode, dialog, 339, &o->value339, &result) &&
         l_read(guarded, devmode, dialog, 1330, &o->mixSize, &result) &&
         l_read(guarded, devmode, dialog, 448, &o->foldKind, &result) &&
         l_read(guarded, devmode, dialog, 449, &o->zfoldDir, &result) &&
         l_read(guarded, devmode, dialog, 450, &o->foldDir, &result) &&
         l_read(guarded, devmode, dialog, 404, &o->insert1, &result) &&
         l_read(guarded, devmode, dialog, 1340, &o->value1340, &result) &&
         l_read(guarded, devmode, dialog, 405, &o->insert2, &result) &&
         l_read(guarded, devmode, dialog, 406, &o->insert3, &result);
    // Looks for the first of six settings that is not 0 and stops there, so a later 0 cannot
    // overwrite it.
    for (WORD id = 1296; ok && id <= 1301 && o->headerItem == 0; ++id)
        ok = l_read(guarded, devmode, dialog, id, &o->headerItem, &result);
    return result;
}

// ---- The picture -------------------------------------------------------------------------

int bmp_MakeLayerLayout(HINSTANCE first, HINSTANCE second, HWND dialog, int controlId, TVKDEVMODE* devmode,
                        uiBmpLayer** list, HPALETTE* palette) {
    if (list == nullptr)
        return 1;
    *list = nullptr;
    if (first == nullptr || second == nullptr || dialog == nullptr || devmode == nullptr ||
        palette == nullptr)
        return 1;
    HWND control = GetDlgItem(dialog, controlId);
    if (control == nullptr)
        return 1;
    int error = 0;
    bmpLayoutOption option{};
    const int read = bmp_GetLayoutOption(devmode, dialog, &option);
    // The reader's codes are translated: 2 becomes 1 and 4 becomes 3. Blocked settings do not show
    // up here because the reader has replaced them by defaults.
    if (read == 2)
        error = 1;
    else if (read == 4)
        error = 3;
    uiData* data = uiGetUiData(dialog);
    bmpLayoutSlots slots;
    // Only saves regrowth while the slots are added; it is no limit.
    slots.reserve(24);
    if (const int built = bmp_MakeLayoutSlots(&option, &slots, uiCom_IsFaxDriver(data),
                                              uiCom_CheckCapability(data, 0x8000000u));
        built != 0)
        error = built;
    // Any error from reading or building gives no picture at all, although some slots may be
    // filled. Nothing has been allocated for the layers yet.
    if (error != 0)
        return error;
    // Made for the largest case, one layer per slot. Slots without a picture and failed bitmaps
    // leave the end of the list unused.
    uiBmpLayer* layers = bmp_AllocLayerList(DWORD(slots.size()));
    if (layers == nullptr)
        return 2;
    DWORD count = 0;
    int result = 0;
    for (const bmpLayoutSlot& slot : slots) {
        if (slot.bitmapId == 0)
            continue;
        HBITMAP bitmap = nullptr;
        if (bmp_LoadBitmap(slot.source == 1 ? first : second, control, slot.bitmapId, palette, &bitmap) !=
            BMP_OK) {
            result = BMP_ERR_BITMAP;
            // One missing bitmap does not spoil the picture: the other layers are still loaded and
            // the code is returned along with them.
            continue;
        }
        layers[count++] = {bitmap, slot.x, slot.y};
    }
    if (count == 0) {
        // Without a single layer the list is released here and *list stays null.
        bmp_FreeBitmap(layers);
        return result != 0 ? result : BMP_ERR_FAILURE;
    }
    *list = layers;
    // Can be BMP_ERR_BITMAP together with a list, so the caller must release *list by looking at
    // the pointer, not at the code.
    return result;
}

// Lists each bitmap id the tables can produce, sorted and once only, by calling every row function
// for all its keys.
std::vector<DWORD> bmp_LayoutBitmapIds() {
    std::vector<DWORD> ids;
    for (const Table* table : kAllTables)
        for (DWORD k = 0; k < table->rows; ++k)
            if (const DWORD id = table->row(k).id; id != 0)
                ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    // Staples, holes and added-paper icons occur in several rows or tables; unique drops only
    // neighbours, so the sort has to come first.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}
