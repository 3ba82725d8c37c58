// The font-information record: the callbacks that list the full names of the
// system's TrueType faces into it, and its freeing.
#include "printer_data/font_info_record.h"

#include <cstring>

#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "qdlib/wide_string.h"

void ttsb_FreeTrueTypeSubstTable(LPBYTE table) {
    if (table != nullptr)
        qdlib_MemFree(table);
}

#ifndef KAV_KERNEL

namespace {

bool l_sameName(LPCWSTR listed, const WCHAR* name, size_t length) {
    return qdlib_WideLength(listed, length + 1) == length &&
           std::memcmp(listed, name, length * sizeof(WCHAR)) == 0;
}

} // namespace

int CALLBACK uiEnumFontFamilyProc(const LOGFONTW* lpelf, const TEXTMETRICW*, DWORD fontType, LPARAM lParam) {
    auto* info = reinterpret_cast<UI_FONTINFO*>(lParam);
    if (!(fontType & TRUETYPE_FONTTYPE))
        return 1;
    if (info == nullptr || lpelf == nullptr)
        return 0;
    // The face name as a terminated text; an empty one would ask for every family.
    WCHAR family[LF_FACESIZE];
    const size_t length = qdlib_WideLength(lpelf->lfFaceName, LF_FACESIZE - 1);
    if (length == 0)
        return 1;
    std::memcpy(family, lpelf->lfFaceName, length * sizeof(WCHAR));
    family[length] = 0;
    return EnumFontFamiliesW(info->hdc, family, uiEnumFontFaceProc, lParam);
}

int CALLBACK uiEnumFontFaceProc(const LOGFONTW* lpelf, const TEXTMETRICW*, DWORD fontType, LPARAM lParam) {
    auto* info = reinterpret_cast<UI_FONTINFO*>(lParam);
    if (!(fontType & TRUETYPE_FONTTYPE))
        return 1;
    if (info == nullptr || lpelf == nullptr)
        return 0;
    // The enumeration hands an ENUMLOGFONTW whose first member is this LOGFONTW.
    const WCHAR* fullName = reinterpret_cast<const ENUMLOGFONTW*>(lpelf)->elfFullName;
    const size_t length = qdlib_WideLength(fullName, LF_FULLFACESIZE);
    // An empty name would read as the end of the list in the font list file.
    if (length == 0)
        return 1;

    UI_FONTNAME** tail = &info->pFirstName;
    for (UI_FONTNAME* node = info->pFirstName; node != nullptr; node = node->pNext) {
        if (l_sameName(node->pName, fullName, length))
            return 1;
        tail = &node->pNext;
    }

    auto* node = static_cast<UI_FONTNAME*>(qdlib_MemAlloc(sizeof(UI_FONTNAME)));
    LPWSTR name = qdlib_WideDup(fullName, length);
    if (node == nullptr || name == nullptr) {
        qdlib_MemFree(node);
        qdlib_MemFree(name);
        info->bSuccess = 0;
        return 0;
    }
    node->pName = name;
    *tail = node;
    ++info->dwNameCount;
    const DWORD bytes = static_cast<DWORD>((length + 1) * sizeof(WCHAR));
    // Saturates: a total this large is refused by every user of it anyway.
    info->dwByteTotal = info->dwByteTotal > 0xFFFFFFFFu - bytes ? 0xFFFFFFFFu : info->dwByteTotal + bytes;
    return 1;
}

void uiFreeFontNames(UI_FONTINFO* info) {
    UI_FONTNAME* node = info->pFirstName;
    while (node != nullptr) {
        UI_FONTNAME* next = node->pNext;
        qdlib_MemFree(node->pName);
        qdlib_MemFree(node);
        node = next;
    }
    info->pFirstName = nullptr;
}

void uiFreeFontInfo(UI_FONTINFO** fontInfo) {
    if (fontInfo == nullptr || *fontInfo == nullptr)
        return;
    UI_FONTINFO* info = *fontInfo;
    uiFreeFontNames(info);
    info->dwNameCount = 0;
    ttsb_FreeTrueTypeSubstTable(info->pSubstTable);
    qdlib_MemFree(info->pPrinterFontNames);
    qdlib_MemFree(info);
    *fontInfo = nullptr;
}

#endif
