// The metrics block of a device font, built from its VFM record: the widths of codes
// 0-255, the engine's IFIMETRICS with the bold and italic simulations, the kerning
// pairs and a copy of the record. The record comes from the description file, so every
// offset and count in it is checked before it is followed.
#include "fonts/device_font_metrics.h"

#include <cstring>
#include <span>
#include <string_view>

#include "byte_order.h"
#include "pdev/kernel_services.h"

namespace {

using namespace vfm_field;

// Turns a VFM record into one heap block that the engine can use, with all parts addressed by
// offsets. The converter first has the record checked, then computes the layout, allocates and
// zeroes the block, and fills it part by part. Widths come before the IFIMETRICS, because a
// missing average width is computed from them. Reads go through a bounded view that gives 0
// outside the record, and an offset of 0 means that the part is absent. The remaining functions
// convert names, font numbers and character sets for this and for other font code.
constexpr size_t kExtMetricsBytes = 2 * VFM_EXTMETRICS_WORDS;
constexpr size_t kNameChars = 32;

// A view of a record that it does not own. A number that cannot be read comes back as 0, so a
// caller that must tell a cut record from a real 0 has to run vfm_IsSound first.
struct Vfm {
    std::span<const uint8_t> bytes;

    uint32_t u(size_t at, size_t width) const {
        uint32_t v = 0;
        return kav_get_le(bytes, at, width, &v) ? v : 0;
    }
    SHORT i16(size_t at) const { return SHORT(u(at, 2)); }
    WORD u16(size_t at) const { return WORD(u(at, 2)); }
    BYTE u8(size_t at) const { return BYTE(u(at, 1)); }
    // The record position of a text offset field, or 0 for an offset of 0.
    size_t at(size_t field) const {
        // Offsets in the record count from kTextBase, not from its start. 0 is kept as 0, so
        // callers can test the result for an absent part.
        const uint32_t offset = u(field, 4);
        return offset == 0 ? 0 : kTextBase + size_t(offset);
    }
    // Room for n bytes at position p.
    bool holds(size_t p, size_t n) const { return p <= bytes.size() && n <= bytes.size() - p; }
    // The NUL-terminated text at position p, or none when it runs past the record.
    bool text(size_t p, std::string_view* out) const {
        // Position 0 is what at() gives for an absent text, so it is refused here. On failure out
        // keeps its old value, and callers pass in an empty view.
        if (p == 0 || p >= bytes.size())
            return false;
        const void* end = std::memchr(bytes.data() + p, 0, bytes.size() - p);
        if (end == nullptr)
            return false;
        *out = std::string_view(reinterpret_cast<const char*>(bytes.data() + p),
                                static_cast<const uint8_t*>(end) - (bytes.data() + p));
        return true;
    }
    SHORT ext(size_t word) const {
        const size_t p = at(kExtMetrics);
        return p == 0 ? 0 : i16(p + 2 * word);
    }
    BYTE first() const { return u8(kFirstChar); }
    BYTE last() const { return u8(kLastChar); }
    // Both ends count: 32 to 255 gives 224 codes. With first above last the unsigned result would
    // wrap to a huge number, which is why vfm_IsSound rejects such a record.
    size_t codeCount() const { return size_t(last()) - first() + 1; }
    // The low bit is set for variable pitch, the reverse of what its name in the Windows headers
    // suggests.
    bool fixedPitch() const { return (u8(kPitchAndFamily) & 1) == 0; }
};

// One code of a code page as UTF-16; 0 when it does not convert.
WCHAR l_wide(UINT codePage, BYTE code) {
    WCHAR wide[2] = {};
    CHAR narrow[1] = {CHAR(code)};
    // The call returns bytes, so 2 means exactly one UTF-16 unit. Code 0 also yields 0 and cannot
    // be told from a failure by the result alone.
    return EngMultiByteToWideChar(codePage, wide, sizeof wide, narrow, 1) == 2 ? wide[0] : 0;
}

// An ANSI name to UTF-16, cut at kNameChars characters.
void l_name(LPWSTR out, std::string_view text) {
    CHAR narrow[kNameChars + 1] = {};
    // narrow has one byte more than is ever copied and starts zeroed, so a name cut at 32
    // characters still ends in a NUL.
    std::memcpy(narrow, text.data(), text.size() < kNameChars ? text.size() : kNameChars);
    CopyStr2Unicode(out, narrow, kNameChars + 1);
}

// vReadCharWidths: the default character's width for every code, then the table's;
// without a table the maximum width, halved for double-byte character sets.
void vReadCharWidths(const Vfm& v, WORD* widths) {
    const size_t table = v.at(kWidthTable);
    if (table == 0) {
        WORD width = v.u16(kMaximumWidth);
        if (IsDBCSCharSet(v.u8(kCharSet)))
            width /= 2;
        for (size_t c = 0; c < 256; ++c)
            widths[c] = width;
        return;
    }
    auto widthOf = [&](size_t index) {
        // A negative width in the table counts as 0; cast straight to WORD, -1 would become 65535.
        const SHORT w = v.i16(table + 2 * index);
        return w < 0 ? WORD(0) : WORD(w);
    };
    // The default character is stored relative to the first code, so it serves directly as a table
    // index. One beyond the table falls back to the first code's width.
    const size_t defaultIndex = v.u8(kDefaultChar) < v.codeCount() ? v.u8(kDefaultChar) : 0;
    for (size_t c = 0; c < 256; ++c)
        widths[c] = widthOf(defaultIndex);
    // This pass must follow the default fill, which it overwrites for the codes the table covers.
    // With codes 32 to 126, code 65 takes table entry 33, while code 200 keeps the default width.
    for (size_t i = 0; i < v.codeCount(); ++i)
        widths[v.first() + i] = widthOf(i);
}

// The sizes of the block's parts, computed before anything is written.
struct Layout {
    size_t ifi, faceName, familyName, fontSim, kernPairs, vfm, size;
};

Layout l_layout(size_t kernCount, size_t vfmSize) {
    // Rounds up to a multiple of 8, so 132 becomes 136. The two names have a size that need not
    // suit the structures placed behind them.
    auto align8 = [](size_t n) { return (n + 7) & ~size_t(7); };
    Layout l{};
    l.ifi = align8(sizeof(DeviceFontMetrics));
    l.faceName = l.ifi + sizeof(IFIMETRICS);
    l.familyName = l.faceName + (kNameChars + 1) * sizeof(WCHAR);
    l.fontSim = align8(l.familyName + (kNameChars + 1) * sizeof(WCHAR));
    l.kernPairs = l.fontSim + sizeof(FONTSIM) + 3 * sizeof(FONTDIFF);
    // One pair more than the record has is reserved for the zero pair that ends the list.
    l.vfm = l.kernPairs + (kernCount + 1) * sizeof(FD_KERNINGPAIR);
    l.size = l.vfm + vfmSize;
    return l;
}

// vPscriptFill_IFIMETRICS
void vPscriptFill_IFIMETRICS(const Vfm& v, const WORD* widths, size_t kernCount, const Layout& l,
                             BYTE* block) {
    auto* ifi = reinterpret_cast<IFIMETRICS*>(block + l.ifi);
    std::string_view face, family;
    // Both texts are taken without testing the result, so the record must already have passed
    // vfm_IsSound.
    const size_t faceAt = v.at(kFaceName);
    v.text(faceAt, &face);
    v.text(faceAt + face.size() + 1, &family);
    l_name(reinterpret_cast<LPWSTR>(block + l.faceName), face);
    l_name(reinterpret_cast<LPWSTR>(block + l.familyName), family);
    // The engine's structure extends over the names and the simulations up to the kerning pairs,
    // and the offsets below count from its own start, not from the block's.
    ifi->cjThis = ULONG(l.kernPairs - l.ifi);
    ifi->dpwszFaceName = PTRDIFF(l.faceName - l.ifi);
    ifi->dpwszFamilyName = PTRDIFF(l.familyName - l.ifi);
    ifi->dpwszStyleName = ifi->dpwszFaceName;
    ifi->dpwszUniqueName = ifi->dpwszFaceName;
    ifi->dpFontSim = PTRDIFF(l.fontSim - l.ifi);

    const BYTE charSet = v.u8(kCharSet);
    const BYTE pitchAndFamily = v.u8(kPitchAndFamily);
    const bool fixed = v.fixedPitch();
    const bool dbcs = IsDBCSCharSet(charSet);
    ifi->jWinCharSet = charSet;
    // The record's single pitch bit becomes the two-value form of LOGFONT, 1 for fixed and 2 for
    // variable, and the family bits stay as they are.
    ifi->jWinPitchAndFamily = BYTE((pitchAndFamily & 0xF0) + (fixed ? 1 : 2));
    const WORD weight = v.u16(kWeight);
    ifi->usWinWeight = weight == 0 || weight > 1000 ? 400 : weight;
    ifi->flInfo = 0x82010;
    // A fixed single-byte font ends up with 0x483010 and a fixed double-byte one with 0x10482010;
    // variable pitch keeps 0x82010.
    if (fixed) {
        ifi->flInfo |= 0x401000;
        if (dbcs)
            ifi->flInfo = (ifi->flInfo & ~ULONG(0x1000)) | 0x10400000;
    }
    ifi->fsSelection =
        USHORT((v.u8(kUnderline) ? FM_SEL_UNDERSCORE : 0) | (v.u8(kStrikeOut) ? FM_SEL_STRIKEOUT : 0));
    ifi->fsType = 2;
    ifi->fwdUnitsPerEm = 1000;
    ifi->fwdLowestPPEm = v.ext(4);
    const SHORT ascent = v.i16(kAscent);
    const SHORT internalLeading = v.i16(kInternalLeading);
    const SHORT externalLeading = v.i16(kExternalLeading);
    ifi->fwdWinAscender = ascent;
    // The cell is the 1000-unit em plus the internal leading, and the part not above the baseline
    // is the descent. Ascent 880 and leading 50 give 170, which the Mac and typographic fields
    // hold as -170.
    ifi->fwdWinDescender = FWORD(internalLeading - ascent + 1000);
    ifi->fwdMacAscender = ascent;
    ifi->fwdMacDescender = FWORD(-ifi->fwdWinDescender);
    const int gap = externalLeading - internalLeading;
    ifi->fwdMacLineGap = FWORD(gap < 0 ? 0 : gap);
    ifi->fwdTypoAscender = ifi->fwdMacAscender;
    ifi->fwdTypoDescender = ifi->fwdMacDescender;
    ifi->fwdTypoLineGap = ifi->fwdMacLineGap;
    FWORD average = FWORD(v.u16(kAverageWidth));
    // Without a stored average, the mean over the record's codes is used, and half the count is
    // added to round it. Two codes of 500 and 501 give (1001 + 1) / 2 = 501. The maximum below is
    // then never less than the average.
    if (average == 0) {
        unsigned long sum = 0;
        for (size_t c = v.first(); c <= v.last(); ++c)
            sum += widths[c];
        average = FWORD((sum + v.codeCount() / 2) / v.codeCount());
    }
    ifi->fwdAveCharWidth = average;
    const FWORD maximum = FWORD(v.u16(kMaximumWidth));
    ifi->fwdMaxCharInc = maximum < average ? average : maximum;
    ifi->fwdCapHeight = v.ext(7);
    ifi->fwdXHeight = v.ext(8);
    ifi->fwdSubscriptYSize = v.ext(15);
    ifi->fwdSubscriptYOffset = v.ext(13);
    ifi->fwdSuperscriptYSize = v.ext(14);
    ifi->fwdSuperscriptYOffset = v.ext(12);
    ifi->fwdUnderscoreSize = v.ext(17);
    // Half the thickness below the baseline, so a size of 50 gives -25.
    ifi->fwdUnderscorePosition = FWORD(v.ext(17) / -2);
    ifi->fwdStrikeoutSize = v.ext(23);
    // The divisor depends on the value itself: 880 gives 440, but 900 gives 225.
    ifi->fwdStrikeoutPosition = FWORD(v.ext(9) > 880 ? v.ext(9) / 4 : v.ext(9) / 2);

    ifi->chFirstChar = v.first();
    ifi->chLastChar = v.last();
    // The record stores both characters relative to its first code: with first 32, a stored 14
    // means code 46. Character set 128 replaces these results with fixed values.
    ifi->chDefaultChar = BYTE(v.first() + v.u8(kDefaultChar));
    ifi->chBreakChar = BYTE(v.first() + v.u8(kBreakChar));
    if (charSet == 128) {
        ifi->chDefaultChar = 0xA5;
        ifi->chBreakChar = 0x20;
        ifi->wcDefaultChar = 0xFF65;
        ifi->wcBreakChar = 0x20;
        ifi->wcFirstChar = 0;
        ifi->wcLastChar = 0xFFE5;
    } else {
        ifi->wcDefaultChar = l_wide(1252, ifi->chDefaultChar);
        ifi->wcBreakChar = l_wide(1252, ifi->chBreakChar);
        // Finds the lowest and highest UTF-16 value that code page 1252 reaches, whatever the
        // font's own character set. A 0 counts only for code 0, since for any other code it means
        // that the conversion failed; low therefore ends at 0.
        WCHAR low = 0xFFFF, high = 0;
        for (int c = 0; c < 256; ++c) {
            const WCHAR w = l_wide(1252, BYTE(c));
            if (w == 0 && c != 0)
                continue;
            low = w < low ? w : low;
            high = w > high ? w : high;
        }
        ifi->wcFirstChar = low;
        ifi->wcLastChar = high;
    }
    ifi->ptlBaseline = {1, 0};
    ifi->ptlAspect = {LONG(v.u16(kHorzRes)), LONG(v.u16(kVertRes))};
    ifi->lItalicAngle = v.ext(11);
    ifi->ptlCaret = ifi->lItalicAngle == 0 ? POINTL{0, 1} : POINTL{1, 2};
    ifi->rclFontBox = {0, ifi->fwdMacAscender, ifi->fwdMaxCharInc, ifi->fwdMacDescender};
    std::memcpy(ifi->achVendId, "Unkn", 4);
    ifi->cKerningPairs = ULONG(kernCount);
    const bool family_ = (pitchAndFamily & 0xF0) != 0;
    ifi->panose.bFamilyType = family_ ? 1 : 0;
    ifi->panose.bSerifStyle = family_ ? 1 : 0;
    // Weight 400 gives 5 and 700 gives 8. The bold simulation adds 1 here and 300 to the Windows
    // weight.
    ifi->panose.bWeight = BYTE(ifi->usWinWeight / 100 + 1);
    ifi->panose.bProportion = fixed ? 9 : 0;

    auto* sim = reinterpret_cast<FONTSIM*>(block + l.fontSim);
    auto* diffs = reinterpret_cast<FONTDIFF*>(block + l.fontSim + sizeof(FONTSIM));
    // These offsets count from the FONTSIM, and their order must match the loop: entry 0 is bold,
    // 1 italic, 2 both.
    sim->dpBold = PTRDIFF(sizeof(FONTSIM));
    sim->dpItalic = PTRDIFF(sizeof(FONTSIM) + sizeof(FONTDIFF));
    sim->dpBoldItalic = PTRDIFF(sizeof(FONTSIM) + 2 * sizeof(FONTDIFF));
    for (int n = 0; n < 3; ++n) {
        FONTDIFF& d = diffs[n];
        const bool bold = n != 1, italic = n != 0;
        d.bWeight = BYTE(ifi->panose.bWeight + (bold ? 1 : 0));
        d.usWinWeight = USHORT(ifi->usWinWeight + (bold ? 300 : 0));
        d.fsSelection = FSHORT(ifi->fsSelection | (bold ? FM_SEL_BOLD : 0) | (italic ? FM_SEL_ITALIC : 0));
        d.fwdAveCharWidth = FWORD(ifi->fwdAveCharWidth + (bold ? 1 : 0));
        d.fwdMaxCharInc = FWORD(ifi->fwdMaxCharInc + (bold ? 1 : 0));
        d.ptlCaret = italic ? POINTL{1, 3} : ifi->ptlCaret;
    }
}

// vFillKernPairs: the codes in the code page of the record's character set.
void vFillKernPairs(const Vfm& v, size_t count, FD_KERNINGPAIR* pairs) {
    const BYTE charSet = v.u8(kCharSet);
    // Character sets 1 and 2 name no code page of their own and are read as 1252.
    const UINT codePage = CodePageOfCharSet(charSet == 1 || charSet == 2 ? 0 : charSet);
    // The table opens with a 2-byte count, then has 4 bytes a pair: two codes and a signed amount.
    // The third pair thus starts 10 bytes in. For an absent table the count is 0 and this position
    // is not used.
    const size_t at = v.at(kKernPairs) + 2;
    for (size_t i = 0; i < count; ++i) {
        pairs[i].wcFirst = l_wide(codePage, v.u8(at + 4 * i));
        pairs[i].wcSecond = l_wide(codePage, v.u8(at + 4 * i + 1));
        pairs[i].fwdKern = v.i16(at + 4 * i + 2);
    }
    pairs[count] = FD_KERNINGPAIR{};
}

} // namespace

// Reads up to the first character that is not a hexadecimal digit, so "1F" gives 31, "12-3" gives
// 18 and an empty text 0. Beyond eight digits only the last eight remain.
DWORD HexFontNumber(std::string_view text) {
    DWORD value = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            break;
        value = value << 4 | DWORD(digit);
    }
    return value;
}

// Any character set not listed, including 0, 1 and 2, falls to 1252. The four double-byte sets
// here are the ones IsDBCSCharSet names, and their pages are those of IsDBCSCodePage, so the three
// must change together.
UINT CodePageOfCharSet(BYTE charSet) {
    switch (charSet) {
        case 128:
            return 932;
        case 129:
            return 949;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        default:
            return 1252;
    }
}

BOOL IsDBCSCharSet(BYTE charSet) {
    return charSet == 128 || charSet == 129 || charSet == 134 || charSet == 136;
}

BOOL IsDBCSCodePage(UINT codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// characters counts the NUL, so one unit is held back from the conversion. The text is read in the
// system's current ANSI code page, and a null text or a failed conversion leaves an empty string.
void CopyStr2Unicode(LPWSTR out, LPCSTR text, DWORD characters) {
    if (out == nullptr || characters == 0)
        return;
    out[0] = 0;
    if (text == nullptr)
        return;
    USHORT oem = 0, ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    const size_t length = std::strlen(text);
    const INT written = EngMultiByteToWideChar(ansi, out, INT((characters - 1) * sizeof(WCHAR)),
                                               const_cast<LPSTR>(text), INT(length));
    out[written > 0 ? size_t(written) / sizeof(WCHAR) : 0] = 0;
}

// Ends with a NUL even when it cuts: "ABCDE" into 4 units gives "ABC". The rest of the buffer is
// zeroed, and a null text clears all of it.
void CopyStringW(LPWSTR out, LPCWSTR text, DWORD characters) {
    if (out == nullptr || characters == 0)
        return;
    DWORD n = 0;
    for (; text != nullptr && n + 1 < characters && text[n] != 0; ++n)
        out[n] = text[n];
    for (; n < characters; ++n)
        out[n] = 0;
}

// The views point into the record and last only as long as it does. Unlike vfm_IsSound this
// rejects nothing: a missing or unterminated text is left empty, and without a face there is no
// second name either.
void vfm_Texts(const BYTE* vfm, DWORD size, std::string_view* face, std::string_view* second,
               std::string_view* number) {
    *face = *second = *number = {};
    if (vfm == nullptr)
        return;
    const Vfm v{std::span<const uint8_t>(vfm, size)};
    const size_t faceAt = v.at(kFaceName);
    if (v.text(faceAt, face))
        v.text(faceAt + face->size() + 1, second);
    v.text(v.at(kFontNumber), number);
}

// Passing this lets the builders follow offsets without further tests. The two names are required;
// the font number, extended metrics, widths and kerning pairs may be absent, but if present must
// fit. The code range is tested first, because the width table's size depends on it: codes 32 to
// 255 need 448 bytes.
BOOL vfm_IsSound(const BYTE* vfm, DWORD size) {
    if (vfm == nullptr)
        return FALSE;
    const Vfm v{std::span<const uint8_t>(vfm, size)};
    if (size < kHeadSize || v.first() > v.last())
        return FALSE;
    std::string_view face, family, number;
    const size_t faceAt = v.at(kFaceName);
    if (!v.text(faceAt, &face) || !v.text(faceAt + face.size() + 1, &family))
        return FALSE;
    if (v.at(kFontNumber) != 0 && !v.text(v.at(kFontNumber), &number))
        return FALSE;
    if (v.at(kExtMetrics) != 0 && !v.holds(v.at(kExtMetrics), kExtMetricsBytes))
        return FALSE;
    if (v.at(kWidthTable) != 0 && !v.holds(v.at(kWidthTable), 2 * v.codeCount()))
        return FALSE;
    const size_t kern = v.at(kKernPairs);
    // The count itself must lie in the record before it can be used; 10 pairs then need 42 bytes
    // in all.
    if (kern != 0 && (!v.holds(kern, 2) || !v.holds(kern + 2, 4 * size_t(v.u16(kern)))))
        return FALSE;
    return TRUE;
}

// The caller owns the block and returns it to pdev->heap. Null means an unsound record, no memory
// or parts that do not add up.
LPBYTE pntfmConvertVfmToNtm(DEVDATA* pdev, const BYTE* vfm, DWORD size) {
    if (!vfm_IsSound(vfm, size))
        return nullptr;
    const Vfm v{std::span<const uint8_t>(vfm, size)};
    const size_t kernCount = v.at(kKernPairs) != 0 ? v.u16(v.at(kKernPairs)) : 0;
    const Layout l = l_layout(kernCount, size);
    auto* block = static_cast<BYTE*>(_HEAPALLOC(pdev->heap, l.size));
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, l.size);
    auto* head = reinterpret_cast<DeviceFontMetrics*>(block);
    head->version = FONT_METRICS_VERSION;
    head->ifiOffset = DWORD(l.ifi);
    head->kernPairCount = DWORD(kernCount);
    head->kernPairOffset = DWORD(l.kernPairs);
    head->vfmSize = size;
    head->vfmOffset = DWORD(l.vfm);
    std::string_view number;
    if (v.text(v.at(kFontNumber), &number))
        head->fontNumber = HexFontNumber(number);
    // Each 32-bit element takes two of the 16-bit words, the earlier one in its low half, so half
    // as many rounds cover them all.
    for (size_t i = 0; i < VFM_EXTMETRICS_WORDS / 2; ++i)
        head->extMetrics[i] = v.at(kExtMetrics) != 0 ? v.u(v.at(kExtMetrics) + 4 * i, 4) : 0;
    std::memcpy(block + l.vfm, vfm, size);
    // The width tables are opened on the copy inside the block, which therefore has to be made
    // first. The caller may free its record as soon as this function returns.
    head->widthTablesOpen =
        setTvkFontInfo(block + l.vfm + kTextBase, &head->widthCursor, size - DWORD(kTextBase)) == 0;
    vReadCharWidths(v, head->widths);
    vPscriptFill_IFIMETRICS(v, head->widths, kernCount, l, block);
    vFillKernPairs(v, kernCount, reinterpret_cast<FD_KERNINGPAIR*>(block + l.kernPairs));
    // The parts must end where the layout put them.
    const auto* ifi = reinterpret_cast<const IFIMETRICS*>(block + l.ifi);
    head->size = DWORD(l.vfm + size);
    if (head->size != l.size || l.ifi + ifi->cjThis != l.kernPairs ||
        head->kernPairOffset + (head->kernPairCount + 1) * sizeof(FD_KERNINGPAIR) != head->vfmOffset) {
        HEAPFREE(pdev->heap, block);
        return nullptr;
    }
    return block;
}
