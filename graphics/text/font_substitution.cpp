// Font substitution: the printer's substitution table first, then a score over every
// device font of the description (character set, alias group of the face name, pitch
// and family, italic and weight); of equal scores the font earlier in the description
// wins.
#include "text/font_substitution.h"

#include <cstring>
#include <iterator>

#include "printer_data/tt_subst_table.h"
#include "settings/setting_access.h"
#include "setting_ids.h"

namespace {

constexpr ULONG kTagScores = ULONG('S') | ULONG('c') << 8 | ULONG('o') << 16 | ULONG('r') << 24;

// Face-name groups that count as the same design; "@" marks the vertical form.
constexpr const char16_t* kGroup1[] = {u"QD リョービ 本明朝-L", u"平成明朝", u"ＭＳ 明朝", nullptr};
// The NULL at the end of a group is what stops the loops in l_aliasGroup and l_inGroup.
constexpr const char16_t* kGroup2[] = {u"QD リョービ P本明朝-L", u"ＭＳ Ｐ明朝", nullptr};
constexpr const char16_t* kGroup3[] = {u"@QD リョービ 本明朝-L", u"@平成明朝", u"@ＭＳ 明朝", nullptr};
constexpr const char16_t* kGroup4[] = {u"@QD リョービ P本明朝-L", u"@ＭＳ Ｐ明朝", nullptr};
constexpr const char16_t* kGroup5[] = {u"QD リョービ ゴシック-B", u"平成角ゴシック", u"ＭＳ ゴシック",
                                       nullptr};
constexpr const char16_t* kGroup6[] = {u"QD リョービ Pゴシック-B", u"ＭＳ Ｐゴシック", nullptr};
constexpr const char16_t* kGroup7[] = {u"@QD リョービ ゴシック-B", u"@平成角ゴシック", u"@ＭＳ ゴシック",
                                       nullptr};
constexpr const char16_t* kGroup8[] = {u"@QD リョービ Pゴシック-B", u"@ＭＳ Ｐゴシック", nullptr};
constexpr const char16_t* kGroup9[] = {u"Arial", u"CS Triumvirate", u"Helv", u"Helvetica", u"Swiss", nullptr};
constexpr const char16_t* kGroup10[] = {u"Courier New", u"CS Courier", u"Courier", nullptr};
constexpr const char16_t* kGroup11[] = {u"Times New Roman", u"CS Times Roman",  u"Tms Rmn", u"Times Roman",
                                        u"TimesRoman",      u"Times",           u"TmsRmn",  u"Varitimes",
                                        u"Dutch",           u"TimesNewRomanPS", nullptr};
constexpr const char16_t* kGroup12[] = {u"Bookman Old Style", u"ITC Bookman", u"Bookman", nullptr};
constexpr const char16_t* kGroup13[] = {u"Century", u"Classic", nullptr};
constexpr const char16_t* kGroup14[] = {u"Century Schoolbook",   u"NewCenturySchlbk",
                                        u"NewCenturySchoolBook", u"New Century SchoolBook",
                                        u"CenturySchoolBook",    nullptr};
constexpr const char16_t* kGroup15[] = {
    u"Book Antiqua", u"Modern", u"Bookman Antiqua", u"Zapf Calligraphic", u"ZapfCalligraphic",
    u"Paratino",     nullptr};

// Order matters: l_aliasGroup stops at the first group with a matching member, and a short member
// also matches longer names that begin with it, as "Arial" does "Arial Narrow".
constexpr const char16_t* const* kSet15[] = {kGroup1,  kGroup2,  kGroup3,  kGroup4,  kGroup5,
                                             kGroup6,  kGroup7,  kGroup8,  kGroup9,  kGroup10,
                                             kGroup11, kGroup12, kGroup13, kGroup14, kGroup15};
// The smaller set has no groups for the proportional Japanese faces, so a face such as "ＭＳ Ｐ明朝"
// gets no alias group here.
constexpr const char16_t* const* kSet7[] = {kGroup1, kGroup3, kGroup5, kGroup7, kGroup9, kGroup10, kGroup11};

constexpr const char16_t* kSwissRomanFaces[] = {u"Century", u"Century Gothic", u"Colonna MT",
                                                u"Footlight MT Light", u"Garamond"};
constexpr const char16_t* kSwissModernFaces[] = {u"Arial", u"Arial Black", u"Arial Narrow",
                                                 u"Arial Rounded MT Bold", u"Kino MT"};

// Family codes as they stand in the high four bits of a Windows pitch-and-family byte.
constexpr BYTE kFamilyRoman = 0x10, kFamilySwiss = 0x20, kFamilyModern = 0x30;

// Folds a to z alone; full-width and accented letters must match exactly.
char16_t l_fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

size_t l_length(LPCWSTR s) {
    size_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// Equal ignoring case over the length of the shorter name.
bool l_prefixEqual(LPCWSTR a, LPCWSTR b) {
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (l_fold(*a) != l_fold(*b))
            return false;
    return true;
}

// Comparing the lengths first turns the prefix comparison into a whole-name one.
bool l_equalNoCase(LPCWSTR a, LPCWSTR b) {
    return l_length(a) == l_length(b) && l_prefixEqual(a, b);
}

// Case-sensitive, unlike the other comparisons; it matches the name given by the substitution
// table to a device font.
bool l_equal(LPCWSTR a, LPCWSTR b) {
    for (; *a != 0 && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// IFIMETRICS holds its names as byte offsets from its own start, hence the cast to BYTE before
// adding.
LPCWSTR l_name(const IFIMETRICS* ifi, PTRDIFF offset) {
    return reinterpret_cast<LPCWSTR>(reinterpret_cast<const BYTE*>(ifi) + offset);
}

// The first group of the set in force with a member equal to the face by the shortened
// comparison; NULL for none.
const char16_t* const* l_aliasGroup(LPCWSTR face) {
    // An empty name is a prefix of every name and would match the first group.
    if (face[0] == 0)
        return nullptr;
    DWORD count = 0;
    const char16_t* const* const* groups = common_aliasGroups(&count);
    for (DWORD g = 0; g < count; ++g)
        for (const char16_t* const* member = groups[g]; *member != nullptr; ++member)
            if (l_prefixEqual(*member, face))
                return groups[g];
    return nullptr;
}

// A NULL group, as l_aliasGroup returns for an unlisted face, matches nothing.
bool l_inGroup(const char16_t* const* group, LPCWSTR name) {
    for (; group != nullptr && *group != nullptr; ++group)
        if (l_prefixEqual(*group, name))
            return true;
    return false;
}

template <size_t N> bool l_oneOf(const char16_t* const (&faces)[N], LPCWSTR name) {
    for (const char16_t* f : faces)
        if (l_equalNoCase(f, name))
            return true;
    return false;
}

// The name score of a device font against the TrueType face and its alias group.
BYTE l_nameScore(LPCWSTR device, LPCWSTR face, const char16_t* const* group) {
    // A vertical face never gets points from a horizontal font, or the reverse, and this is
    // settled before the group is looked at.
    if (device[0] == 0 || face[0] == 0 || (device[0] == u'@') != (face[0] == u'@'))
        return 0;
    // The group is tested first, so for the face "Arial" the device fonts "Arial" and "Helvetica"
    // both get 2. The 4 goes to an equal name outside the face's group; an unrelated name gets 1.
    if (l_inGroup(group, device))
        return 2;
    return l_equalNoCase(device, face) ? 4 : 1;
}

BYTE l_best(const BYTE* scores, DWORD count) {
    BYTE best = 0;
    for (DWORD i = 0; i < count; ++i)
        if (scores[i] > best)
            best = scores[i];
    return best;
}

// The callers pass a score that l_best just found in the same array, so the 0 at the end is a
// fallback. Taking the first hit gives ties to the earlier font.
DWORD l_firstWith(const BYTE* scores, DWORD count, BYTE score) {
    for (DWORD i = 0; i < count; ++i)
        if (scores[i] == score)
            return i;
    return 0;
}

bool l_italic(FONTOBJ* font, const IFIMETRICS* ifi) {
    return (font->flFontType & FO_SIM_ITALIC) != 0 || (ifi->fsSelection & FM_SEL_ITALIC) != 0;
}

// Zeroed scores for every device font, freed with the holder.
struct Scores {
    BYTE* s = nullptr;
    explicit Scores(DWORD count) {
        // At least one byte is asked for, so NULL means that memory ran out and not that there are
        // no fonts. The user of the holder must test s.
        s = static_cast<BYTE*>(EngAllocMem(FL_ZERO_MEMORY, count != 0 ? count : 1, kTagScores));
    }
    ~Scores() {
        if (s != nullptr)
            EngFreeMem(s);
    }
    // A copy would free the same block twice.
    Scores(const Scores&) = delete;
    Scores& operator=(const Scores&) = delete;
};

// Character sets 0 to 2 (ANSI, default and symbol) count as near one another; above 2 they must be
// equal, so 128 goes with 128 alone.
bool l_nearCharSets(BYTE a, BYTE b) {
    return (a <= 2 && b <= 2) || (a > 2 && b > 2 && a == b);
}

// The printer's substitution table, loaded once per device.
LPCBYTE l_substTable(DEVDATA* pdev) {
    // The table stays in pdev for later calls; a failed load leaves NULL there, so the next call
    // tries again.
    if (pdev->substTable == nullptr)
        pdev->substTable = ttsb_CurrentTrueTypeSubstTable(pdev->printer, nullptr, nullptr);
    return pdev->substTable;
}

} // namespace

const char16_t* const* const* common_aliasGroups(DWORD* count) {
    if (common_fontSet() == 0) {
        *count = DWORD(std::size(kSet7));
        return kSet7;
    }
    *count = DWORD(std::size(kSet15));
    return kSet15;
}

// A second round among the fonts tied at best: the others keep their score, and the new highest
// score is returned. The scores coming in reach at most 44 and at most 97 is added, so the sum
// fits a BYTE.
BYTE scoreItalicsAndBold(const DEVDATA* pdev, FONTOBJ* font, const IFIMETRICS* ifi, BYTE* scores, BYTE best) {
    const bool ttItalic = l_italic(font, ifi);
    const DWORD count = pdev->allFontCount;
    for (DWORD i = 0; i < count; ++i) {
        if (scores[i] != best)
            continue;
        const DeviceFontEntry& e = pdev->deviceFonts[i];
        const bool devItalic = e.italic != 0;
        // Equal slant is worth most. An italic face on an upright font still gets 45, but an
        // upright face on an italic font gets nothing.
        BYTE add = ttItalic == devItalic ? 57 : ttItalic ? 45 : 0;
        add = BYTE(add + 10);
        if (e.weight <= ifi->usWinWeight)
            add = BYTE(add + 30);
        const int difference = int(e.weight) - int(ifi->usWinWeight);
        // Each full 100 of weight difference costs one point. For an upright face of weight 700,
        // upright fonts of 700, 400 and 900 get 97, 94 and 65: the heavier one misses the 30
        // points above.
        add = BYTE(add - (difference < 0 ? -difference : difference) / 100);
        scores[i] = BYTE(scores[i] + add);
    }
    return l_best(scores, count);
}

// Looks the name up in the printer's table and picks among the device fonts with the name found
// there. index is set on SUBST_FOUND alone. SUBST_NOT_FOUND lets common_selectDevFont go on to its
// own scoring, while the other failures end the search.
int common_selectSubstFont(DEVDATA* pdev, FONTOBJ* font, LPCWSTR name, DWORD* index) {
    if (pdev == nullptr || font == nullptr || index == nullptr)
        return SUBST_FAILED;
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    if (ifi == nullptr)
        return SUBST_NO_METRICS;
    const DWORD count = pdev->allFontCount;
    if (count == 0 || pdev->deviceFonts == nullptr || name == nullptr || name[0] == 0)
        return SUBST_NOT_FOUND;
    LPCBYTE table = l_substTable(pdev);
    if (table == nullptr)
        return SUBST_FAILED;
    LPCWSTR device = ttsb_FindTrueTypeSubstTable(table, name);
    if (device == nullptr)
        return SUBST_NOT_FOUND;
    Scores scores(count);
    if (scores.s == nullptr)
        return SUBST_NO_MEMORY;
    for (DWORD i = 0; i < count; ++i)
        if (l_equal(pdev->deviceFonts[i].faceName, device))
            scores.s[i] = BYTE(scores.s[i] + 2);
    BYTE best = l_best(scores.s, count);
    if (best == 0)
        return SUBST_NOT_FOUND;
    for (DWORD i = 0; i < count; ++i)
        if (scores.s[i] == best && l_nearCharSets(pdev->deviceFonts[i].charSet, ifi->jWinCharSet))
            scores.s[i] = BYTE(scores.s[i] + 16);
    // Fonts with the table's name stand at 2 and rise to 18 when their character set is near. No
    // rise means that none of them suits the face, so the table entry is not used.
    const BYTE risen = l_best(scores.s, count);
    if (risen == best)
        return SUBST_NOT_FOUND;
    best = scoreItalicsAndBold(pdev, font, ifi, scores.s, risen);
    *index = l_firstWith(scores.s, count, best);
    return SUBST_FOUND;
}

// Scores in rounds: character set, then name, then pitch and family if the name didn't settle it,
// then slant and weight.
int common_selectDevFont(DEVDATA* pdev, FONTOBJ* font, LPCWSTR familyName, DWORD* index) {
    const int first = common_selectSubstFont(pdev, font, familyName, index);
    if (first != SUBST_NOT_FOUND)
        return first;
    // No NULL test is needed on the metrics: common_selectSubstFont has already returned another
    // result for NULL arguments or missing metrics.
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    const DWORD count = pdev->allFontCount;
    if (count == 0 || pdev->deviceFonts == nullptr)
        return SUBST_NOT_FOUND;
    Scores scores(count);
    if (scores.s == nullptr)
        return SUBST_NO_MEMORY;
    // The 16 points outweigh the name round's highest 4, so when some font has the face's
    // character set, a name match in another set can't win.
    for (DWORD i = 0; i < count; ++i)
        if (pdev->deviceFonts[i].charSet == ifi->jWinCharSet)
            scores.s[i] = BYTE(scores.s[i] + 16);
    BYTE best = l_best(scores.s, count);
    LPCWSTR face = l_name(ifi, ifi->dpwszFaceName);
    bool nameDecided = false;
    // familyName only decides whether names are scored; the comparison itself uses the face name
    // from the metrics.
    if (familyName != nullptr && familyName[0] != 0) {
        const char16_t* const* group = l_aliasGroup(face);
        for (DWORD i = 0; i < count; ++i)
            scores.s[i] = BYTE(scores.s[i] + l_nameScore(pdev->deviceFonts[i].faceName, face, group));
        const BYTE after = l_best(scores.s, count);
        // From 16, a group match gives 18 or an equal name 20, which decides. A rise to 17 means
        // merely a different name, so pitch and family are scored next.
        nameDecided = after >= best + 2;
        best = after;
    }
    if (!nameDecided) {
        const BYTE ttPitch = ifi->jWinPitchAndFamily & 3;
        const BYTE ttFamily = ifi->jWinPitchAndFamily & 0xF0;
        for (DWORD i = 0; i < count; ++i) {
            if (scores.s[i] != best)
                continue;
            const DeviceFontEntry& e = pdev->deviceFonts[i];
            const bool variable = (e.pitchAndFamily & 1) != 0;
            BYTE add = 0;
            // The two sides code pitch differently: bit 0 set means variable in the device font's
            // byte, while the face's low two bits hold 1 for fixed and 2 for variable. A face with
            // pitch 0 earns no points here.
            if ((variable && ttPitch == 2) || (!variable && ttPitch == 1))
                add = BYTE(add + 16);
            const BYTE family = e.pitchAndFamily & 0xF0;
            if (family == ttFamily)
                add = BYTE(add + 8);
            // These faces accept a font of another family at half the points of an equal one: for
            // "Arial", a Modern font of the same pitch gets 20 and a Swiss one 24.
            if (ttFamily == kFamilySwiss && ((family == kFamilyRoman && l_oneOf(kSwissRomanFaces, face)) ||
                                             (family == kFamilyModern && l_oneOf(kSwissModernFaces, face))))
                add = BYTE(add + 4);
            scores.s[i] = BYTE(scores.s[i] + add);
        }
        best = l_best(scores.s, count);
    }
    best = scoreItalicsAndBold(pdev, font, ifi, scores.s, best);
    *index = l_firstWith(scores.s, count, best);
    return SUBST_FOUND;
}

// Starts from the device font's number and writes the style of the face into its low byte: bit 3
// for italic, the high four bits for weight in hundreds.
BOOL GetDevfontIDforSubstFont(DEVDATA* pdev, FONTOBJ* font, DWORD index, WORD* number) {
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    if (ifi == nullptr || index >= pdev->allFontCount || number == nullptr)
        return FALSE;
    WORD n = WORD(pdev->deviceFonts[index].fontNumber);
    const bool simItalic = (font->flFontType & FO_SIM_ITALIC) != 0;
    const bool simBold = (font->flFontType & FO_SIM_BOLD) != 0;
    if ((ifi->fsSelection & FM_SEL_ITALIC) != 0 && !simItalic)
        n |= 0x8;
    // A truly bold face replaces the weight digit with its own: weight 700 turns 0x40 into 0x70.
    if ((ifi->fsSelection & FM_SEL_BOLD) != 0 && !simBold)
        n = WORD((n & ~0xF0u) | ((ifi->usWinWeight / 100u) & 0xFu) << 4);
    if (simItalic)
        n |= 0x8;
    // Simulated bold adds three steps to the device font's weight, 0x40 becoming 0x70. From 0xD0
    // up the digit is set to 0xF0 instead, since adding would carry into the bits above.
    if (simBold)
        n = (n & 0xF0u) < 0xD0u ? WORD(n + 0x30) : WORD(n | 0xF0u);
    *number = n;
    return TRUE;
}

// Returns 1 with number set, SUBST_NONE when substitution doesn't apply to this font or these
// settings, and 0 when it was tried and failed.
DWORD SubstituteIFace(DEVDATA* pdev, FONTOBJ* font, WORD* number) {
    if (pdev->allFontCount == 0 || (font->flFontType & FO_TYPE_TRUETYPE) == 0)
        return SUBST_NONE;
    const DWORD ttOption = TextSettingShort(pdev, DDMID_TTOPTION);
    const DWORD handling = TextSettingShort(pdev, DDMID_TRUETYPEHANDLING);
    if (ttOption != 3 || (handling != 2 && handling != 0))
        return SUBST_NONE;
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    if (ifi == nullptr)
        return 0;
    DWORD index = 0;
    int r = common_selectSubstFont(pdev, font, l_name(ifi, ifi->dpwszFaceName), &index);
    // With handling 0 a miss in the table leads to the scored search, which first tries the table
    // again, now with the family name instead of the face name. With handling 2 the table alone
    // counts, and a miss means no substitution.
    if (r == SUBST_NOT_FOUND && handling == 0)
        r = common_selectDevFont(pdev, font, l_name(ifi, ifi->dpwszFamilyName), &index);
    else if (r == SUBST_NOT_FOUND)
        return SUBST_NONE;
    if (r != SUBST_FOUND)
        return 0;
    return GetDevfontIDforSubstFont(pdev, font, index, number) ? 1 : 0;
}
