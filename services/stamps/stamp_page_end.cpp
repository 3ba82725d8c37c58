// The document events of a page: the application margins at its start; at its end (and
// at the document's end) the stamp and the header/footer texts the graphics library
// says are due, and the header/footer texts fixed at the start of the document.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "byte_order.h"
#include "ddd/printer_description.h"
#include "docevents/doc_event_escape.h"
#include "docevents/doc_events.h"
#include "qdlib/capabilities.h"
#include "qdlib/ordered_sprintf.h"
#include "common/resource_service.h"
#include "setting_ids.h"
#include "settings/setting_access.h"
#include "stamps/stamp_draw_calls.h"
#include "stamps/stamps.h"

namespace {

// Answers the page and document events by talking to the graphics library through escapes.
// DocEventStartPage sends the application margins. DocEventEndPage and DocEventEndDoc go through
// stampCheckAndCall, which asks what is due, reads the settings and runs PrintStamp and
// HeaderFooter; both switch a mode on, draw with PrintWaterMark and switch it off.
// HeaderFooterStartDocProc fills the header/footer record at the start of the document, in the
// layout HeaderFooter later reads. The margins kept per printer handle are the shared state,
// guarded by a lock and dropped when a document starts.
constexpr WORD kStampText = 299;
constexpr WORD kStampColour = 301;
constexpr WORD kStampFrame = 302;
constexpr WORD kStampPosition = 303;
constexpr WORD kStampFont = 304;
constexpr WORD kStampTiled = 1288;
constexpr WORD kHeaderFont = 357;
constexpr WORD kHeaderColour = 373;
constexpr WORD kResolution = 20;
// In the item order of kItemFields, as one index is used for both. The fourth switch, the page
// number, has no text field.
constexpr WORD kItemSwitches[HF_ITEMS] = {1296, 1297, 1298, 1299, 1300, 1301};

constexpr UINT kPageSuffixString = 5145;
constexpr UINT kTimeString = 5178;
constexpr UINT kDateStrings[3] = {5179, 5180, 5181}; // month-day-year, day-month-year, year-month-day
constexpr DWORD kCapabilityOwnerOnly = 0x2000000u;   // the host item is the owner alone
constexpr DWORD kOwnerChars = 1024;
// This and the next limit count bytes of the ANSI code page, not characters, because WStringCopy
// converts through it.
constexpr int kUserBytes = 63;
constexpr int kHostBytes = 31;
// The host item's computer name when it cannot be read.
constexpr char16_t kUnknownHost[] = u"UnknownHost";

struct ItemField {
    size_t offset;
    size_t chars;
};
// User, host, document, page (no text), date, time.
constexpr ItemField kItemFields[HF_ITEMS] = {
    {HF_USER, HF_USER_CHARS}, {HF_HOST, HF_HOST_CHARS}, {HF_DOCUMENT, HF_DOCUMENT_CHARS}, {0, 0},
    {HF_DATE, HF_DATE_CHARS}, {HF_TIME, HF_TIME_CHARS},
};
constexpr size_t kHostItem = 1, kPageItem = 3;

// An unreadable setting gives 0, which the caller cannot tell from a stored 0.
DWORD l_number(WORD id, TVKDEVMODE* devmode, PrinterData* printerData = nullptr) {
    DWORD value = 0;
    if (!ddm_GetNumber(id, devmode, printerData, &value))
        return 0;
    return value;
}

// A text or font setting: a pointer into the record (NULL when it cannot be read).
const void* l_pointer(WORD id, TVKDEVMODE* devmode, WORD wanted, DWORD& size) {
    WORD type = 0;
    DDMSLOT slot = 0;
    size = 0;
    // The type must match before the slot is taken for a pointer. The pointer is good only as long
    // as the settings record, so l_text and l_font copy from it at once.
    if (ddm_GetValue(id, devmode, nullptr, &type, &size, &slot) != DDM_OK || type != wanted || slot == 0)
        return nullptr;
    return reinterpret_cast<const void*>(slot);
}

std::u16string l_text(WORD id, TVKDEVMODE* devmode) {
    DWORD size = 0;
    const void* p = l_pointer(id, devmode, DDM_TYPE_STRING, size);
    std::u16string text;
    if (p == nullptr)
        return text;
    const auto* bytes = static_cast<const BYTE*>(p);
    // The size is in bytes and may be odd: with 5 bytes only the two whole characters are read.
    // Copying by bytes also spares the pointer any alignment.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        char16_t c;
        std::memcpy(&c, bytes + i, 2);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

bool l_font(WORD id, TVKDEVMODE* devmode, LOGFONTW& font) {
    DWORD size = 0;
    const void* p = l_pointer(id, devmode, DDM_TYPE_LOGFONT, size);
    if (p == nullptr)
        return false;
    std::memcpy(&font, p, sizeof font);
    // A stored face name may fill the whole array, but GDI reads it as a string and needs the end
    // mark.
    font.lfFaceName[LF_FACESIZE - 1] = 0;
    return true;
}

// A text of the header/footer record, read up to its field's end.
std::u16string l_field(const BYTE* record, const ItemField& field) {
    std::u16string text;
    // A text that fills its field needs no end mark, and the page item with its length of 0 gives
    // an empty text.
    for (size_t i = 0; i < field.chars; ++i) {
        char16_t c;
        std::memcpy(&c, record + field.offset + 2 * i, 2);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

void l_putField(BYTE* record, const ItemField& field, const char16_t* text) {
    // Cleared in full first, so that nothing of a longer earlier text stays behind the new one.
    std::memset(record + field.offset, 0, field.chars * 2);
    size_t n = 0;
    // Leaves room for the end mark: a field of 16 characters takes at most 15.
    while (n + 1 < field.chars && text[n] != 0)
        ++n;
    std::memcpy(record + field.offset, text, n * 2);
}

std::u16string l_string(UINT id, int chars) {
    std::u16string buffer(size_t(chars) + 1, u'\0');
    const HINSTANCE module = resource_get_hInstance();
    // The buffer length counts the end mark, the result does not. A missing module or string gives
    // an empty text, which the callers check before using it as a format.
    const int n = module != nullptr ? LoadStringW(module, id, buffer.data(), chars + 1) : 0;
    buffer.resize(n > 0 ? size_t(n) : 0);
    return buffer;
}

bool l_readSettings(HDC hdc, TVKDEVMODEEX& devmode) {
    return docev_Ask(hdc, DOCESC_GETDEVMODE, TVKDEVMODE_FULL_SIZE, &devmode);
}

bool l_mode(HDC hdc, int escape, DWORD on) {
    BYTE in[4];
    kav_put_u32le(std::span<BYTE>(in), 0, on);
    return docev_Send(hdc, escape, sizeof in, in);
}

// The date and time items.
void l_dateItem(BYTE* record, const SYSTEMTIME& now) {
    WCHAR answer[8] = {};
    DWORD order = 2;
    // Only an answer of exactly one digit is accepted; anything else keeps year-month-day, and so
    // do the digits 3 to 9 through the cap below.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IDATE, answer, 8) > 0 && answer[0] >= u'0' &&
        answer[0] <= u'9' && answer[1] == 0)
        order = DWORD(answer[0] - u'0');
    if (order > 2)
        order = 2;
    const std::u16string format = l_string(kDateStrings[order], 12);
    WCHAR month[8], day[8], date[HF_DATE_CHARS] = {};
    // Month and day become text first to keep their leading zero, so 5 March gives "03" and "05".
    // The three formats get the same arguments in the same order, so each format string has to
    // place them itself.
    wsprintfW(month, u"%02d", int(now.wMonth));
    wsprintfW(day, u"%02d", int(now.wDay));
    if (!format.empty())
        OrderedSprintf(date, HF_DATE_CHARS, format.c_str(), int(now.wYear), month, day);
    l_putField(record, kItemFields[4], date);
}

void l_timeItem(BYTE* record, const SYSTEMTIME& now) {
    const std::u16string format = l_string(kTimeString, 10);
    // wsprintfW writes no more than 1024 characters, so the format from the resources cannot
    // outgrow this buffer; l_putField then cuts the text to its field.
    WCHAR time[1024] = {};
    if (!format.empty())
        wsprintfW(time, format.c_str(), int(now.wHour), int(now.wMinute));
    l_putField(record, kItemFields[5], time);
}

// The application-margin block of the page's paper, kept per printer handle (one per
// device context) for its document: the paper's lookup reads the spooler's forms, far too
// slow for every page. A change of the paper (ResetDC) looks it up again; every document
// starts without it.
struct PageMargins {
    DWORD paperSize = 0;
    BYTE block[APPMARGININFO_SIZE] = {};
};
// Guards the map below, which all printer handles share; the three functions that touch it each
// take the lock.
std::mutex S_marginsLock;
std::map<HANDLE, PageMargins> S_margins;

void l_forgetMargins(HANDLE hPrinter) {
    std::lock_guard<std::mutex> guard(S_marginsLock);
    S_margins.erase(hPrinter);
}

bool l_knownMargins(HANDLE hPrinter, DWORD paperSize, BYTE (&block)[APPMARGININFO_SIZE]) {
    std::lock_guard<std::mutex> guard(S_marginsLock);
    const auto it = S_margins.find(hPrinter);
    // An entry for another paper counts as unknown, and l_keepMargins then overwrites it, so there
    // is one entry per handle.
    if (it == S_margins.end() || it->second.paperSize != paperSize)
        return false;
    // Copied out under the lock, as the entry may be erased as soon as the lock is released.
    std::memcpy(block, it->second.block, sizeof block);
    return true;
}

void l_keepMargins(HANDLE hPrinter, DWORD paperSize, const BYTE (&block)[APPMARGININFO_SIZE]) {
    std::lock_guard<std::mutex> guard(S_marginsLock);
    PageMargins& m = S_margins[hPrinter];
    m.paperSize = paperSize;
    std::memcpy(m.block, block, sizeof block);
}

} // namespace

int WStringCopy(LPCWSTR source, LPWSTR destination, int n) {
    // n is the limit in bytes without the end mark, so destination must hold n + 1 characters. A
    // rejected call leaves destination as it was.
    if (source == nullptr || destination == nullptr || n < 0 || n >= 1024)
        return 0;
    char bytes[1025] = {};
    // A text that needs more than n bytes is not cut: the conversion returns 0 and destination
    // ends up empty. Characters the code page lacks come back replaced.
    const int converted = WideCharToMultiByte(CP_ACP, 0, source, -1, bytes, n + 1, nullptr, nullptr);
    destination[0] = 0;
    if (converted <= 0)
        return 0;
    const int back = MultiByteToWideChar(CP_ACP, 0, bytes, -1, destination, n + 1);
    if (back <= 0)
        destination[0] = 0;
    return converted;
}

int HeaderFooterStartDocProc(LPBYTE record, HANDLE hPrinter, HDC, TVKDEVMODE* devmode,
                             PrinterData* printerData, LPCWSTR documentName, Finfo* handle) {
    // Comes before the check of the record, so that a document without one also starts with no
    // kept margins.
    l_forgetMargins(hPrinter);
    if (record == nullptr)
        return 1;
    std::memset(record, 0, HF_RECORD_SIZE);
    bool on[HF_ITEMS];
    bool any = false;
    for (size_t i = 0; i < HF_ITEMS; ++i) {
        on[i] = l_number(kItemSwitches[i], devmode, printerData) == 1;
        any = any || on[i];
    }
    std::u16string owner(kOwnerChars, u'\0');
    bool ownerRead = false;
    // The user and host items both need the name, so it is read at most once, and not at all when
    // both are off. A failed read leaves it empty.
    const auto readOwner = [&] {
        if (ownerRead)
            return;
        ownerRead = true;
        DWORD chars = kOwnerChars;
        if (!GetUserName(owner.data(), &chars))
            owner[0] = 0;
        owner.resize(std::char_traits<char16_t>::length(owner.c_str()));
    };
    // Has to hold at least kUserBytes + 1 characters, the most WStringCopy may write here.
    WCHAR copied[HF_DOCUMENT_CHARS] = {};
    if (on[0]) {
        readOwner();
        WStringCopy(owner.c_str(), copied, kUserBytes);
        l_putField(record, kItemFields[0], copied);
    }
    if (on[1]) {
        readOwner();
        std::u16string host = owner;
        // Without the capability the item is owner, backslash, computer, such as user\PC7.
        if (!qdLib_CheckCapability_Indirect(handle != nullptr ? handle->mainContext : nullptr,
                                            kCapabilityOwnerOnly)) {
            WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
            DWORD chars = MAX_COMPUTERNAME_LENGTH + 1;
            host += u"\\";
            host +=
                GetComputerNameW(computer, &chars) ? std::u16string(computer) : std::u16string(kUnknownHost);
        }
        copied[0] = 0;
        WStringCopy(host.c_str(), copied, kHostBytes);
        l_putField(record, kItemFields[1], copied);
    }
    if (on[2] && documentName != nullptr)
        l_putField(record, kItemFields[2], documentName);
    // One reading of the clock serves both items, so they agree even when the document starts at
    // midnight.
    if (on[4] || on[5]) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        if (on[4])
            l_dateItem(record, now);
        if (on[5])
            l_timeItem(record, now);
    }
    // The page switch counts here too, although its text is only made in HeaderFooter, where the
    // page number is known.
    kav_put_u32le(std::span<BYTE>(record, HF_RECORD_SIZE), HF_ENABLE, any ? 1u : 0u);
    return 1;
}

int PrintStamp(HDC hdc, TVKDEVMODE* devmode, const StampPageInfo* page) {
    // Once the mode is on, the code below runs through to the call that turns it off, even when
    // the font cannot be read or the drawing fails.
    if (!l_mode(hdc, STPESC_STAMPMODE, 1))
        return -1;
    const bool tiled = l_number(kStampTiled, devmode) != 0;
    LOGFONTW font{};
    int result = -1;
    if (l_font(kStampFont, devmode, font)) {
        const std::u16string text = l_text(kStampText, devmode);
        result = PrintWaterMark(hdc, page, int(l_number(kResolution, devmode)),
                                tiled ? WORD(STAMP_TILED) : WORD(l_number(kStampPosition, devmode)), &font,
                                text.c_str(), COLORREF(l_number(kStampColour, devmode)),
                                WORD(l_number(kStampFrame, devmode)),
                                tiled ? STAMP_MODE_PAPER : STAMP_MODE_PRINTABLE);
    }
    l_mode(hdc, STPESC_STAMPMODE, 0);
    return result;
}

int HeaderFooter(HDC hdc, TVKDEVMODE* devmode, const StampPageInfo* page) {
    BYTE record[HF_RECORD_SIZE];
    if (!docev_Ask(hdc, STPESC_GETHEADERFOOTER, HF_RECORD_SIZE, record))
        return -1;
    const std::span<const BYTE> view(record, HF_RECORD_SIZE);
    // Checked before header mode is switched on, so this return has nothing to switch off.
    if (kav_u32le(view, HF_ENABLE) == 0)
        return 1;
    if (!l_mode(hdc, STPESC_HEADERMODE, 1))
        return -1;
    const COLORREF colour = COLORREF(l_number(kHeaderColour, devmode));
    const int resolution = int(l_number(kResolution, devmode));
    LOGFONTW font{};
    const bool haveFont = l_font(kHeaderFont, devmode, font);
    const std::u16string suffix = l_string(kPageSuffixString, 20);
    // A working copy, because items joined to an earlier one are struck out of it.
    WORD positions[HF_ITEMS];
    for (size_t i = 0; i < HF_ITEMS; ++i)
        positions[i] = kav_u16le(view, HF_POSITIONS + 2 * i);
    const auto itemText = [&](size_t i) {
        if (i == kPageItem) {
            // Wide enough: a 16-bit number has at most 5 digits and the suffix was loaded with at
            // most 20 characters.
            WCHAR number[64] = {};
            wsprintfW(number, u"%d%s", int(kav_u16le(view, HF_PAGENUMBER)), suffix.c_str());
            return std::u16string(number);
        }
        return l_field(record, kItemFields[i]);
    };
    int result = -1;
    for (size_t i = 0; i < HF_ITEMS; ++i) {
        if (positions[i] == HF_POSITION_OFF)
            continue;
        std::u16string text = itemText(i);
        // Items at the same position become one text in item order, joined by " : ", as separate
        // texts would be drawn over each other.
        for (size_t j = i + 1; j < HF_ITEMS; ++j) {
            if (positions[j] != positions[i])
                continue;
            const std::u16string more = itemText(j);
            // An empty host is left out together with its separator; other empty items still add
            // theirs.
            if (j != kHostItem || !more.empty())
                text += u" : " + more;
            positions[j] = HF_POSITION_OFF;
        }
        result = haveFont ? PrintWaterMark(hdc, page, resolution, positions[i], &font, text.c_str(), colour,
                                           STAMP_FRAME_NONE, STAMP_MODE_PAPER)
                          : -1;
        // Leaves the loop rather than the function, so that the mode is still switched off.
        if (result == -1)
            break;
    }
    // Header mode always ends, so that the application's later drawing is not marked.
    l_mode(hdc, STPESC_HEADERMODE, 0);
    return result;
}

int stampCheckAndCall(HDC hdc, DWORD endOfDocument) {
    if (hdc == nullptr)
        return -1;
    int result = 1;
    bool started = false;
    BYTE in[4];
    kav_put_u32le(std::span<BYTE>(in), 0, endOfDocument);
    StampPageInfo page{};
    if (docev_Escape(hdc, STPESC_PAGEINFO, sizeof in, in, sizeof page, &page) <= 0)
        return 1;
    // The settings are read only when something is due, which spares a plain page that escape.
    if (page.stampOnOwnSheet == 0 && page.stampOnPage == 0 && page.headerFooter == 0)
        return 1;
    TVKDEVMODEEX devmode{};
    if (!l_readSettings(hdc, devmode))
        return 1;
    const StampDrawCalls& g = stamp_draw_calls();
    if (page.stampOnPage != 0)
        result = PrintStamp(hdc, &devmode.tvk, &page);
    if (page.stampOnOwnSheet != 0) {
        // After the last page none is open for the stamp's own sheet, so one is started here.
        // started lets the header/footer share that sheet instead of opening a second one.
        if (endOfDocument != 0) {
            g.startPage(hdc);
            started = true;
        }
        result = PrintStamp(hdc, &devmode.tvk, &page);
    }
    if (page.headerFooter != 0) {
        if (endOfDocument != 0 && !started) {
            g.startPage(hdc);
            started = true;
        }
        result = HeaderFooter(hdc, &devmode.tvk, &page);
    }
    // Closes only a page that was started here; at a page's end the page belongs to the
    // application.
    if (started)
        g.endPage(hdc);
    return result;
}

int DocEventStartPage(HANDLE hPrinter, HDC hdc, ULONG, PVOID) {
    if (hdc == nullptr)
        return -1;
    TVKDEVMODEEX devmode{};
    if (!l_readSettings(hdc, devmode))
        return -1;
    const DWORD paperSize = DWORD(WORD(l_number(DDMID_PAPERSIZE, &devmode.tvk)));
    BYTE block[APPMARGININFO_SIZE];
    if (l_knownMargins(hPrinter, paperSize, block))
        return docev_Send(hdc, STPESC_APPMARGIN, sizeof block, block) ? 1 : -1;
    // These values are sent when either the form or its margins cannot be found, as both lookups
    // must succeed before they are replaced together.
    WORD margin[5] = {256, APPMARGIN_DEFAULT, APPMARGIN_DEFAULT, APPMARGIN_DEFAULT, APPMARGIN_DEFAULT};
    SHORT paperId = 0;
    if (form_GetPaperIDByFormID(hPrinter, paperSize, &paperId) == FORM_PAPER_FOUND) {
        WORD left, right, top, bottom;
        if (getAppMarginByPaperID(hPrinter, WORD(paperId), &left, &right, &top, &bottom) == 0) {
            margin[0] = WORD(paperId);
            margin[1] = left;
            margin[2] = right;
            margin[3] = top;
            margin[4] = bottom;
        }
    }
    // Five 16-bit little-endian values at offsets 0 to 8: paper, left, right, top, bottom.
    for (size_t i = 0; i < 5; ++i)
        kav_put_u16le(std::span<BYTE>(block), 2 * i, margin[i]);
    // Defaults are kept as well, so a paper that was not found is not looked up again on the next
    // page.
    l_keepMargins(hPrinter, paperSize, block);
    return docev_Send(hdc, STPESC_APPMARGIN, sizeof block, block) ? 1 : -1;
}

void DocEventForgetPages(HANDLE hPrinter) {
    l_forgetMargins(hPrinter);
}

int DocEventEndPage(HANDLE, HDC hdc) {
    // The 0 says a page is still open, so the drawing goes onto it; DocEventEndDoc passes 1, which
    // makes stampCheckAndCall start a page when something is due.
    return hdc == nullptr ? -1 : stampCheckAndCall(hdc, 0);
}

int DocEventEndDoc(HANDLE, HDC hdc) {
    return hdc == nullptr ? -1 : stampCheckAndCall(hdc, 1);
}
