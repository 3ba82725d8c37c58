// Which device fonts of the description a physical device offers to the engine.
#include "fonts/device_font_enable.h"
#include "fonts/device_font_metrics.h"

#include <cstring>
#include <string>
#include <string_view>

#include "byte_order.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "pdev/kernel_services.h"
#include "printer_data/system_font_list.h"
#include "qdlib/qdlib_memory.h"
#include "settings/setting_access.h"
#include "setting_ids.h"

// Reads the font records of the printer description twice: once to count them, and once to fill a
// table entry for each and a metrics block for those the engine is offered. A record is left out
// when it repeats the name of the one before it, when the system already lists its face, or when
// its metrics are not sound. The results reach the DEVDATA only if the whole pass succeeds, and
// SetDefaultFont_pdl then searches them.
HSEMAPHORE hGlyphSetSemaphore = nullptr;

namespace {

constexpr WORD kFontCategory = 11;
using namespace vfm_field;

// A face name from the system list (UTF-16 names each with its NUL, then one more NUL).
bool l_inSystemList(LPCBYTE list, LPCWSTR face) {
    if (list == nullptr)
        return false;
    for (LPCWSTR at = reinterpret_cast<LPCWSTR>(list); *at != 0;) {
        size_t n = 0;
        while (at[n] != 0 && at[n] == face[n])
            ++n;
        // Equal units here can only be the two NULs, so whole names must match, case included.
        // Face "Ari" against "Arial" stops at n = 3, n then runs on to 5, and the next name starts
        // 6 units further.
        if (at[n] == face[n])
            return true;
        while (at[n] != 0)
            ++n;
        at += n + 1;
    }
    return false;
}

// The entry of a font record and its VFM's second name (the text right behind the face
// name). FALSE when the record has no name or its metric head is cut.
bool l_fillEntry(const Font* font, DeviceFontEntry* entry, std::string_view* secondName) {
    const BYTE* vfm = font->vfm;
    const size_t size = font->vfmSize;
    if (vfm == nullptr || font->name == nullptr || size < kHeadSize)
        return false;
    // At most 31 characters are copied and no NUL is written, so the entry has to arrive zeroed,
    // as EnablePDEVDeviceFonts leaves it.
    for (size_t i = 0; i < 31 && font->name[i] != 0; ++i)
        entry->faceName[i] = font->name[i];
    uint16_t weight = 0;
    kav_get_u16le({vfm, size}, kWeight, &weight);
    entry->weight = weight;
    entry->charSet = vfm[kCharSet];
    entry->pitchAndFamily = vfm[kPitchAndFamily];
    std::string_view face, number;
    vfm_Texts(vfm, DWORD(size), &face, secondName, &number);
    entry->fontNumber = HexFontNumber(number);
    return true;
}

} // namespace

BOOL EnableDriverDeviceFonts() {
    if (hGlyphSetSemaphore == nullptr)
        hGlyphSetSemaphore = EngCreateSemaphore();
    return hGlyphSetSemaphore != nullptr;
}

BOOL EnablePDEVDeviceFonts(DEVDATA* pdev) {
    pdev->deviceFonts = nullptr;
    pdev->deviceFontMetrics = nullptr;
    pdev->deviceFontCount = 0;
    pdev->allFontCount = 0;
    WORD count = 0;
    // Indices in the category start at 1, and the first one that cannot be read ends the count.
    for (;; ++count) {
        LPVOID record = nullptr;
        if (ddd_GetDataByIndexX(DDD_READ_HEAD_ONLY, pdev->dddMain, pdev->dddBase, kFontCategory,
                                WORD(count + 1), &record) != DDD_OK)
            break;
        ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
    if (count == 0)
        return FALSE;
    auto* entries = static_cast<DeviceFontEntry*>(_HEAPALLOC(pdev->heap, sizeof(DeviceFontEntry) * count));
    auto* metrics = static_cast<LPBYTE*>(_HEAPALLOC(pdev->heap, sizeof(LPBYTE) * count));
    if (entries == nullptr || metrics == nullptr) {
        HEAPFREE(pdev->heap, entries);
        HEAPFREE(pdev->heap, metrics);
        return FALSE;
    }
    std::memset(metrics, 0, sizeof(LPBYTE) * count);
    std::memset(entries, 0, sizeof(DeviceFontEntry) * count);
    LPBYTE systemList = GetSystemTrueTypeFontList(EngGetPrinterDataFileName(HDEV(pdev->engineDevice)));
    // The second name points into a record that is freed at the end of its round, so a copy is
    // kept. havePrevious tells the first record from one with an empty name.
    std::string previous;
    bool havePrevious = false;
    BOOL ok = TRUE;
    DWORD registered = 0;
    for (WORD n = 1; n <= count && ok; ++n) {
        LPVOID record = nullptr;
        if (ddd_GetDataByIndexX(DDD_READ_ALL, pdev->dddMain, pdev->dddBase, kFontCategory, n, &record) !=
            DDD_OK) {
            ok = FALSE;
            break;
        }
        std::string_view second;
        DeviceFontEntry& entry = entries[n - 1];
        if (!l_fillEntry(static_cast<const Font*>(record), &entry, &second)) {
            ok = FALSE;
        } else if (havePrevious && second == previous) {
            entry.registered = FALSE; // a second size of the same face
        } else {
            previous.assign(second);
            havePrevious = true;
            entry.registered = !l_inSystemList(systemList, entry.faceName);
        }
        if (ok && entry.registered) {
            // A record whose metrics point outside it is not offered to the engine.
            const Font* font = static_cast<const Font*>(record);
            // Soundness is tested before the converter tests it again, so that an unsound record
            // only drops out, while a null block for a sound one fails the whole call. metrics is
            // filled in registered order, not by record: if record 2 of 3 is left out, record 3
            // has entries[2] but metrics[1].
            if (!vfm_IsSound(font->vfm, font->vfmSize))
                entry.registered = FALSE;
            else if ((metrics[registered] = pntfmConvertVfmToNtm(pdev, font->vfm, font->vfmSize)) == nullptr)
                ok = FALSE;
            else
                ++registered;
        }
        ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
    qdlib_MemFree(systemList);
    if (!ok) {
        // Only the slots below registered own a block; the next one may hold the null of a failed
        // conversion.
        for (DWORD i = 0; i < registered; ++i)
            HEAPFREE(pdev->heap, metrics[i]);
        HEAPFREE(pdev->heap, metrics);
        HEAPFREE(pdev->heap, entries);
        return FALSE;
    }
    pdev->deviceFonts = entries;
    pdev->deviceFontMetrics = metrics;
    pdev->allFontCount = count;
    pdev->deviceFontCount = registered;
    return TRUE;
}

BOOL SetDefaultFont_pdl(DEVDATA* pdev, LOGFONTW* font) {
    // The first registered entry with this number wins, and font is left untouched when there is
    // none.
    const DWORD wanted = DDMS_GetUlong(pdev, DDMID_DEFAULTDEVICEFONT);
    for (DWORD i = 0; i < pdev->allFontCount; ++i) {
        const DeviceFontEntry& entry = pdev->deviceFonts[i];
        if (!entry.registered || entry.fontNumber != wanted)
            continue;
        std::memset(font, 0, sizeof *font);
        std::memcpy(font->lfFaceName, entry.faceName, sizeof entry.faceName);
        font->lfCharSet = entry.charSet;
        font->lfPitchAndFamily = entry.pitchAndFamily;
        // Ten points at the print quality: 600 gives 6000 / 72 = 83, so -83. A negative lfHeight
        // asks for character height instead of cell height.
        font->lfHeight = -LONG(SHORT(DDMS_GetShort(pdev, DDMID_PRINTQUALITY)) * 10 / 72);
        font->lfWeight = 400;
        return TRUE;
    }
    return FALSE;
}
