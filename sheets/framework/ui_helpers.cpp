// Common helpers of the property sheets: message boxes from resource strings, the texts
// of the whole-record check at a sheet's opening, numbers to and from text, and queries
// on the description and the file system.
#include "framework/ui_helpers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/resource_service.h"
#include "constraints/constraints.h"
#include "helpers/ui_common.h"
#include "framework/ui_data.h"
#include "qdlib/capabilities.h"
#include "qdlib/ordered_sprintf.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/wide_length.h"
#include "settings/settings_merge.h"

namespace {

constexpr int kDefaultMsgChars = 256;
constexpr int kCaptionChars = 128;
constexpr int kMessageChars = 256;
// Room beyond the caller's size when a message is formatted: the formatter leaves out a
// piece that does not fit whole, so the text is formatted where every piece fits and
// measured afterwards.
constexpr UINT kFormatSlack = 65536;
// Passed in place of a string id, it means that no resource string is to be loaded.
constexpr int kNone = -3;

// Shared by the sheets of the process. Only the pointer is kept, so the registered table must stay
// valid until another one or NULL is set.
const uiCnstIAInterface* g_imageableChecks = nullptr;

void l_freeTexts(uiAllConstCheckTexts* texts) {
    if (texts == nullptr)
        return;
    qdlib_MemFree(texts->first);
    qdlib_MemFree(texts->second);
    qdlib_MemFree(texts);
}

} // namespace

// ---- Messages ----------------------------------------------------------------------

int uiMakeMsg(LPVOID /*unused*/, LPWSTR* out, int size, UINT stringId, ...) {
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (size < 1)
        size = kDefaultMsgChars;
    // One element more than size, so a resource string of size characters fits with its
    // terminator; a longer one is cut by the load.
    std::vector<WCHAR> format(size_t(size) + 1, 0);
    if (qdlib_LoadString(uiGetDlgHInst(nullptr), stringId, format.data(), size + 1) <= 0)
        return 0;
    std::vector<WCHAR> work(size_t(size) + kFormatSlack, 0);
    va_list args;
    va_start(args, stringId);
    const int length = OrderedVSprintf(work.data(), UINT(work.size()), format.data(), args);
    va_end(args);
    // The accepted length is at most size - 2, so the copy below, terminator included, stays
    // inside the block of size characters. With size 256, a text of 254 characters passes and one
    // of 255 is refused.
    if (length < 0 || length >= size - 1)
        return 0;
    auto* text = static_cast<LPWSTR>(qdlib_MemAlloc(size_t(size) * sizeof(WCHAR)));
    if (text == nullptr)
        return 0;
    std::memcpy(text, work.data(), (size_t(length) + 1) * sizeof(WCHAR));
    *out = text;
    return 1;
}

int uiMsgWindow(HWND owner, int captionId, LPCWSTR captionText, UINT style, int messageId,
                LPCWSTR messageText) {
    WCHAR caption[kCaptionChars + 1] = {};
    WCHAR message[kMessageChars + 1] = {};
    // A NULL captionText with caption id -3 reaches MessageBoxW as NULL, which then shows its own
    // default title.
    LPCWSTR shownCaption = captionText;
    if (captionId != kNone) {
        // Without its caption no box is shown. The -1 differs from MessageBoxW's own failure
        // value, which is 0.
        if (qdlib_LoadString(uiGetDlgHInst(owner), UINT(captionId), caption, kCaptionChars + 1) <= 0)
            return -1;
        shownCaption = caption;
    }
    LPCWSTR shownMessage = messageText;
    if (messageId != kNone) {
        // A missing message string shows an empty box, as the caption is there.
        qdlib_LoadString(uiGetDlgHInst(owner), UINT(messageId), message, kMessageChars + 1);
        shownMessage = message;
    } else if (messageText == nullptr) {
        return -1;
    }
    return MessageBoxW(owner, shownMessage, shownCaption, style);
}

// ---- Whole-record check texts --------------------------------------------------------

void uiCnstIA_SetInterface(const uiCnstIAInterface* checks) {
    g_imageableChecks = checks;
}

// Runs up to three checks in a fixed order: the whole record, the printable area of the user
// papers, the poster. The first two share texts->first, the second appending to what the first
// left there. Failures of the paper check release what was gathered so far and leave *out NULL.
int uiComAllConstCheckCreate(HINSTANCE module, HANDLE printer, Finfo* ddd, TVKDEVMODE* devmode,
                             TVKDEVMODE* previous, PrinterData* printerData, BOOL formFlag, DWORD checks,
                             BOOL userSize, UINT messageId, const WORD* paperSizeUnit,
                             uiAllConstCheckTexts** out, WORD* deferredPapers) {
    if (out == nullptr)
        return 0;
    *out = nullptr;
    // The fields are read below without having been set, so this relies on qdlib_MemAlloc
    // returning zero-filled memory.
    auto* texts = static_cast<uiAllConstCheckTexts*>(qdlib_MemAlloc(sizeof(uiAllConstCheckTexts)));
    if (texts == nullptr)
        return 0;

    if (checks & UI_ALLCONST_CHECK_DEVMODE) {
        LPWSTR text = nullptr;
        // Only result 4 delivers a text to show. For other results the text is released here, as
        // nothing else would hold it.
        if (const_CheckAndSolveDEVMODE(formFlag, module, printer, ddd, devmode, previous, printerData,
                                       messageId, paperSizeUnit, &text) == 4)
            texts->first = text;
        else
            qdlib_MemFree(text);
    }

    const uiCnstIAInterface* ia = g_imageableChecks;
    if (userSize && ia != nullptr && ia->checkUserPapers != nullptr) {
        const uiCnstIAContext context{ddd, devmode, printerData};
        WORD papers[UI_USER_PAPER_LIST] = {};
        // The answer has three values: 0 is a failure, -1 means that papers holds offending ids,
        // and 1 needs no action.
        const int checked = ia->checkUserPapers(printer, devmode, printerData, &context, papers);
        if (checked == 0) {
            l_freeTexts(texts);
            return 0;
        }
        if (checked == -1) {
            // The stored margins of the offending papers go back to their defaults, at once
            // or when the caller stores them; the message tells the user so.
            if (deferredPapers != nullptr)
                std::copy(papers, papers + UI_USER_PAPER_LIST, deferredPapers);
            else if (ia->setDefaultMargins == nullptr || !ia->setDefaultMargins(printer, &context, papers)) {
                l_freeTexts(texts);
                return 0;
            }
            if (ia->makeMessage == nullptr) {
                l_freeTexts(texts);
                return 0;
            }
            // With a text already present the message is appended to it and gets -3 as its string
            // id; otherwise it starts a new text with messageId. makeMessage may replace the
            // block, so it takes the address of texts->first.
            const BOOL append = texts->first != nullptr;
            if (!ia->makeMessage(module, &context, append ? kNone : int(messageId), papers, &texts->first,
                                 append)) {
                l_freeTexts(texts);
                return 0;
            }
        }
    }

    if (checks & UI_ALLCONST_CHECK_POSTER) {
        LPWSTR text = nullptr;
        if (const_CheckDEVMODE_POSTER(module, printer, ddd, devmode, printerData, paperSizeUnit, &text) ==
            11) {
            // The poster text moves up when nothing came before it, so that a lone text is found
            // at index 0.
            if (texts->first == nullptr) {
                texts->first = text;
                *out = texts;
                return 1;
            }
            texts->second = text;
        } else {
            qdlib_MemFree(text);
        }
    }

    // Nothing to tell is a success with *out NULL. Callers must therefore tell it from a failure
    // by the return value, not by the pointer.
    if (texts->first == nullptr && texts->second == nullptr) {
        l_freeTexts(texts);
        return 1;
    }
    *out = texts;
    return 1;
}

BOOL uiCom_IsMarginDefaultPaper(const uiData* data, DWORD paperId) {
    // 0 marks a free entry of the list, so it cannot be looked up as a paper.
    if (data == nullptr || paperId == 0)
        return FALSE;
    return std::find(std::begin(data->marginDefaultPapers), std::end(data->marginDefaultPapers),
                     WORD(paperId)) != std::end(data->marginDefaultPapers);
}

void uiCom_DropMarginDefaultPaper(uiData* data, DWORD paperId) {
    if (data == nullptr || paperId == 0)
        return;
    // Clears each matching entry and leaves the gap where it is. Gaps do no harm, as the other
    // functions treat 0 as no paper.
    for (WORD& paper : data->marginDefaultPapers)
        if (paper == paperId)
            paper = 0;
}

BOOL uiCom_StoreMarginDefaults(uiData* data, TVKDEVMODE* devmode, PrinterData* printerData) {
    if (data == nullptr)
        return FALSE;
    // An empty list returns before the interface is looked at, so the call succeeds even when no
    // checks are registered.
    if (std::all_of(std::begin(data->marginDefaultPapers), std::end(data->marginDefaultPapers),
                    [](WORD paper) { return paper == 0; }))
        return TRUE;
    const uiCnstIAInterface* ia = g_imageableChecks;
    const uiCnstIAContext context{data->ddd, devmode, printerData};
    if (ia == nullptr || ia->setDefaultMargins == nullptr ||
        !ia->setDefaultMargins(data->printer, &context, data->marginDefaultPapers))
        return FALSE;
    // The list is emptied only after the defaults were stored; after a failure it is unchanged and
    // the call can be repeated.
    std::fill(std::begin(data->marginDefaultPapers), std::end(data->marginDefaultPapers), WORD(0));
    return TRUE;
}

LPCWSTR uiComAllConstCheckStrGet(const uiAllConstCheckTexts* texts, int index, BOOL* noText) {
    if (noText != nullptr)
        *noText = FALSE;
    if (texts == nullptr)
        return nullptr;
    if (index != 0 && index != 1) {
        if (noText != nullptr)
            *noText = TRUE;
        return nullptr;
    }
    // The text still belongs to the pair and is gone after uiComAllConstCheckDestroy. It may be
    // NULL while *noText is FALSE, which means a valid index without a text.
    return index == 0 ? texts->first : texts->second;
}

void uiComAllConstCheckDestroy(uiAllConstCheckTexts** texts) {
    if (texts == nullptr)
        return;
    l_freeTexts(*texts);
    *texts = nullptr;
}

// ---- Numbers and texts ---------------------------------------------------------------

int uiCom_FloatNumtoStr(LPWSTR* out, DWORD decimals, BOOL signedFlag, DWORD flags, LONG value) {
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (!(flags & UI_FLOAT_FIXED))
        return 0;
    DWORD magnitude = DWORD(value);
    const char* sign = "";
    if (signedFlag && value < 0) {
        sign = "-";
        // Negated as unsigned, since the lowest LONG has no positive counterpart: -2147483648
        // gives the magnitude 2147483648.
        magnitude = DWORD(0) - DWORD(value);
    }
    // Ten digits are all a u32 holds; more decimals are all fraction.
    unsigned long long scale = 1;
    // Stops at 19 because 10^19 still fits in 64 unsigned bits and 10^20 does not.
    for (DWORD i = 0; i < decimals && i < 19; ++i)
        scale *= 10;
    const unsigned long long whole = magnitude / scale;
    const unsigned long long fraction = magnitude % scale;
    char text[64];
    if (decimals == 0 || ((flags & UI_FLOAT_DROP_ZERO) && fraction == 0)) {
        std::snprintf(text, sizeof text, "%s%llu", sign, whole);
    } else {
        // The fraction is padded with zeros to the number of decimals. The value 1205 with 2
        // decimals has scale 100, whole 12 and fraction 5, and gives "12.05"; without the padding
        // it would read "12.5".
        std::snprintf(text, sizeof text, "%s%llu.%0*llu", sign, whole, int(decimals < 19 ? decimals : 19),
                      fraction);
    }
    const size_t length = std::strlen(text);
    auto* wide = static_cast<LPWSTR>(qdlib_MemAlloc((length + 1) * sizeof(WCHAR)));
    if (wide == nullptr)
        return 0;
    // The text consists of ASCII digits, sign and point, so widening each char is a full
    // conversion. The loop runs to length inclusive to copy the terminator.
    for (size_t i = 0; i <= length; ++i)
        wide[i] = WCHAR(text[i]);
    *out = wide;
    return 1;
}

int uiComAtoDW(LPCSTR text, DWORD* out) {
    if (text == nullptr || out == nullptr)
        return 0;
    const char* digits = text;
    bool negative = false;
    if (*digits == '+' || *digits == '-') {
        negative = *digits == '-';
        ++digits;
    }
    size_t count = 0;
    while (digits[count] >= '0' && digits[count] <= '9')
        ++count;
    // Refuses a lone sign, trailing characters and more than 10 digits. Leading zeros count as
    // digits, so "00000000001" is refused although its value is 1.
    if (count == 0 || count > 10 || digits[count] != 0)
        return 0;
    // Ten digits: compared as text with the largest value of the sign.
    if (count == 10) {
        // Both sides have the same length, so text order equals numeric order. "4294967296" is
        // refused and "4294967295" accepted; the negative case compares with the sign included on
        // both sides.
        if (negative ? std::strcmp(text, "-2147483648") > 0 : std::strcmp(digits, "4294967295") > 0)
            return 0;
    }
    DWORD value = 0;
    // The tests above keep the value within 32 bits, so this cannot overflow. A negative number is
    // returned as its two's complement: "-5" gives 4294967291.
    for (size_t i = 0; i < count; ++i)
        value = value * 10 + DWORD(digits[i] - '0');
    *out = negative ? DWORD(0) - value : value;
    return 1;
}

DWORD uiCom_GetStringLength(LPCWSTR text) {
    if (text == nullptr)
        return 0;
    // With length -1 the count includes the terminator, which is taken off below; 0 signals a
    // failed conversion and must not be decremented.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? DWORD(bytes - 1) : 0;
}

LPCWSTR uiCom_GetFileNamePointer(LPCWSTR path) {
    if (path == nullptr)
        return nullptr;
    LPCWSTR name = path;
    // The result points into path and is not a copy. Only backslashes separate, and a path that
    // ends in one gives an empty text.
    for (LPCWSTR p = path; *p != 0; ++p) {
        if (*p == u'\\')
            name = p + 1;
    }
    return name;
}

// ---- Queries -------------------------------------------------------------------------

int uiCom_CheckPrinterSupportColor(Finfo* ddd) {
    const int color = cdmGetPrinterColor(ddd);
    if (color == 0xFFFF)
        return 0xFFFF;
    // Both answers are nonzero, so callers have to compare with 1 or 2 and cannot use the result
    // as a yes or no.
    return color == 1 ? 2 : 1;
}

int uiCom_IsUiGray(TVKDEVMODE* devmode, Finfo* ddd) {
    if (devmode == nullptr || ddd == nullptr)
        return -1;
    const int color = uiCom_CheckPrinterSupportColor(ddd);
    if (color == 0xFFFF)
        return -1;
    // A monochrome printer is decided here without reading setting 270, so a record that lacks the
    // setting gives no error in this case.
    if (color == 2)
        return 1;
    DWORD mode = 0;
    if (!ddm_GetNumber(270, devmode, nullptr, &mode))
        return -1;
    return mode == 1 ? 1 : 2;
}

BOOL uiCom_CheckCapability(const uiData* data, DWORD capability) {
    if (data == nullptr)
        return FALSE;
    return qdLib_CheckCapability(data->capabilities, capability);
}

BOOL uiCom_IsFaxDriver(const uiData* data) {
    if (data == nullptr || data->ddd == nullptr)
        return FALSE;
    return qdLib_WhatDevice(data->ddd->mainContext, nullptr) == 2;
}

BOOL uiComExistDir(LPCWSTR path) {
    if (path == nullptr || *path == 0)
        return FALSE;
    // Asked directly: the current folder is the whole process's, and the library runs in
    // processes with other threads.
    const DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so without the first
    // test a missing path would count as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
