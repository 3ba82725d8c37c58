// The insert positions and their shown text.
#include "controls/insert_positions.h"

#include <string>

#include "settings/setting_access.h"

namespace {

// Turns a list of numeric settings into one comma-separated text. The text is built in full, then
// cut and copied, so a setting that cannot be read leaves the caller's buffer untouched.
constexpr WORD kShown = UI_DSP_RENEW_ON_ACTIVE | UI_DSP_RENEW_ON_UPDATE;

} // namespace

const uiDspInfo DspInfoInsertPosition[UI_CVI_POSITIONS] = {
    {1834, kShown}, {1835, kShown}, {1836, kShown}, {1837, kShown}, {1838, kShown},
    {1839, kShown}, {1840, kShown}, {1841, kShown}, {1842, kShown}, {1843, kShown},
    {1844, kShown}, {1845, kShown}, {1846, kShown}, {1847, kShown}, {1848, kShown},
    {1849, kShown}, {1850, kShown}, {1851, kShown}, {1852, kShown}, {1853, kShown}};

int uiCvi_MakeDispPosStrByDmValue(LPWSTR out, DWORD size, HWND, TVKDEVMODE* devmode, const uiDspInfo* list,
                                  DWORD count) {
    // The size is in bytes: 200 give 100 characters, so at most 99 of text.
    const DWORD chars = size / sizeof(WCHAR);
    if (out == nullptr || chars == 0 || devmode == nullptr || list == nullptr)
        return 0;
    std::u16string text;
    for (DWORD i = 0; i < count; ++i) {
        DWORD value = 0;
        if (!ddm_GetNumber(list[i].id, devmode, nullptr, &value))
            return 0;
        // Values 3, 7, 0, 9 give "3,7"; a leading 0 gives an empty text, which still counts as
        // made.
        if (value == 0)
            break;
        if (!text.empty())
            text += u',';
        for (char c : std::to_string(value))
            text += char16_t(c);
    }
    // Twenty positions of five digits do not fit the field: the text is cut at its limit.
    const DWORD limit = chars - 1 < UI_CVI_TEXT_LIMIT ? chars - 1 : UI_CVI_TEXT_LIMIT;
    if (text.size() > limit)
        text.resize(limit);
    // copy writes no terminator; the limit keeps one character free for it.
    text.copy(out, text.size());
    out[text.size()] = u'\0';
    return 1;
}
