// EngComputeGlyphSet: the single-byte characters of a code page as a glyph set whose
// handles are the byte codes.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "winapi/engine.h"
#include "winapi/strings.h"

namespace {

constexpr ULONG kGlyphSetTag = 0x476B6176; // 'Gkav'

} // namespace

KAVPLAT_API FD_GLYPHSET* APIENTRY EngComputeGlyphSet(INT nCodePage, INT nFirstChar, INT cChars) {
    if (nFirstChar < 0 || cChars <= 0 || nFirstChar + cChars > 256) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // (character, code) for every code that reads as one character on its own.
    std::vector<std::pair<WCHAR, HGLYPH>> chars;
    for (INT code = nFirstChar; code < nFirstChar + cChars; ++code) {
        char byte = static_cast<char>(code);
        WCHAR wc = 0;
        if (MultiByteToWideChar(UINT(nCodePage), MB_ERR_INVALID_CHARS, &byte, 1, &wc, 1) == 1)
            chars.emplace_back(wc, HGLYPH(code));
        else if (GetLastError() == ERROR_INVALID_PARAMETER)
            return nullptr; // the code page itself is unknown
    }
    // Several codes may read as one character (a best-fit table): the first code wins.
    std::stable_sort(chars.begin(), chars.end(), [](auto& a, auto& b) { return a.first < b.first; });
    chars.erase(std::unique(chars.begin(), chars.end(), [](auto& a, auto& b) { return a.first == b.first; }),
                chars.end());

    ULONG runs = 0;
    for (size_t i = 0; i < chars.size(); ++i)
        if (i == 0 || chars[i].first != chars[i - 1].first + 1)
            ++runs;
    ULONG header = offsetof(FD_GLYPHSET, awcrun) + std::max<ULONG>(runs, 1) * sizeof(WCRUN);
    ULONG bytes = header + ULONG(chars.size() * sizeof(HGLYPH));
    auto* set = static_cast<FD_GLYPHSET*>(EngAllocMem(FL_ZERO_MEMORY, bytes, kGlyphSetTag));
    if (set == nullptr)
        return nullptr;
    set->cjThis = bytes;
    set->flAccel = GS_8BIT_HANDLES;
    set->cGlyphsSupported = ULONG(chars.size());
    set->cRuns = runs;
    auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + header);
    WCRUN* run = nullptr;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || chars[i].first != chars[i - 1].first + 1) {
            run = run == nullptr ? set->awcrun : run + 1;
            run->wcLow = chars[i].first;
            run->phg = handles + i;
        }
        ++run->cGlyphs;
        handles[i] = chars[i].second;
    }
    return set;
}
