// The fax send sheet: the user's form called by name, the default form file copied as
// it is, and the sheet texts placed by fixed layout tables and drawn with a device font
// whose advances come from its widths in the device description.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_order.h"
#include "cache/attribute_cache.h"
#include "ddd/ddd_access.h"
#include "ddd/ddd_records.h"
#include "ddd/printer_description.h"
#include "common/resource_service.h"
#include "context/inidriver.h"
#include "fax/fax_control.h"
#include "fax/fax_settings.h"
#include "parser/record_object.h"
#include "printer_language/char_widths.h"
#include "qdlib/qdlib_memory.h"
#include "tempfiles/temp_files.h"

namespace {

// ---- layout tables ------------------------------------------------------------------------

enum RowKind : SHORT {
    kSheetNumber = 0,
    kResourceText = 1,
    kRecipient = 2,
    kHonorific1 = 3,
    kRecipient2 = 4,
    kHonorific2 = 5,
    kNumberLabel = 7,
    kNumber = 8,
    kComment1 = 9,
    kComment2 = 10,
    kEndOfTable = 11,
};
// In the sender table kinds 2, 4, 6 and 8 are the sender texts 1 to 4.
enum Group { kGroupSheetNumber, kGroupAddress, kGroupSender, kGroupComment };

struct LayoutRow {
    SHORT kind;
    WORD stringId;
    SHORT fontKind;
    SHORT align; // 1: right-aligned at x
    SHORT zero;
    WORD size; // 0.1 point
    SHORT x;
    WORD y; // 0.1 mm
    SHORT bytesPerLine;
    WORD maxLines;
    SHORT pitch; // 0.1 mm
};

constexpr LayoutRow kEnd{kEndOfTable, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

constexpr LayoutRow kSheetNumberJ[] = {
    {kResourceText, 1774, 1, 1, 0, 100, 1750, 518, 0, 0, 0},
    {kSheetNumber, 0, 1, 1, 0, 100, 1397, 518, 0, 0, 0},
    kEnd,
};
constexpr LayoutRow kSheetNumberE[] = {
    {kResourceText, 1775, 1, 1, 0, 100, 1750, 518, 0, 0, 0},
    {kSheetNumber, 0, 1, 1, 0, 100, 1715, 518, 0, 0, 0},
    kEnd,
};
constexpr LayoutRow kAddressJ[] = {
    {kResourceText, 1776, 1, 0, 0, 110, 350, 680, 0, 0, 0},
    {kRecipient, 0, 1, 0, 0, 145, 680, 669, 0, 0, 0},
    {kHonorific1, 0, 1, 0, 0, 120, 1708, 676, 0, 0, 0},
    {kRecipient2, 0, 1, 0, 0, 90, 680, 762, 40, 2, 40},
    {kHonorific2, 0, 1, 1, 0, 90, 1750, 762, 0, 0, 0},
    {kNumberLabel, 1778, 1, 0, 0, 90, 350, 870, 0, 0, 0},
    {kNumber, 0, 1, 0, 0, 120, 680, 864, 0, 0, 0},
    kEnd,
};
constexpr LayoutRow kAddressE[] = {
    {kResourceText, 1777, 1, 0, 0, 110, 350, 680, 0, 0, 0},
    {kRecipient, 0, 1, 0, 0, 145, 680, 669, 0, 0, 0},
    {kRecipient2, 0, 1, 0, 0, 90, 680, 762, 40, 2, 40},
    {kNumberLabel, 1779, 1, 0, 0, 90, 350, 870, 0, 0, 0},
    {kNumber, 0, 1, 0, 0, 120, 680, 864, 0, 0, 0},
    kEnd,
};
constexpr LayoutRow kSenderJ[] = {
    {kResourceText, 1780, 1, 0, 0, 110, 350, 1021, 0, 0, 0},
    {2, 0, 1, 0, 0, 145, 680, 1010, 0, 0, 0},
    {4, 0, 1, 0, 0, 90, 680, 1101, 40, 5, 40},
    {kResourceText, 1782, 1, 0, 0, 90, 350, 1335, 0, 0, 0},
    {6, 0, 1, 0, 0, 140, 680, 1323, 0, 0, 0},
    {kResourceText, 1784, 1, 0, 0, 90, 350, 1418, 0, 0, 0},
    {8, 0, 1, 0, 0, 140, 680, 1406, 0, 0, 0},
    kEnd,
};
constexpr LayoutRow kSenderE[] = {
    {kResourceText, 1781, 1, 0, 0, 110, 350, 1021, 0, 0, 0},
    {2, 0, 1, 0, 0, 145, 680, 1010, 0, 0, 0},
    {4, 0, 1, 0, 0, 90, 680, 1101, 40, 5, 40},
    {kResourceText, 1783, 1, 0, 0, 90, 350, 1335, 0, 0, 0},
    {6, 0, 1, 0, 0, 140, 680, 1323, 0, 0, 0},
    {kResourceText, 1785, 1, 0, 0, 90, 350, 1418, 0, 0, 0},
    {8, 0, 1, 0, 0, 140, 680, 1406, 0, 0, 0},
    kEnd,
};
constexpr LayoutRow kCommentJ[] = {
    {kResourceText, 1786, 1, 0, 0, 100, 350, 1650, 0, 0, 0},
    {kComment1, 0, 1, 0, 0, 130, 680, 1640, 0, 0, 0},
    {kResourceText, 1788, 1, 0, 0, 90, 350, 1744, 0, 0, 0},
    {kComment2, 0, 1, 0, 0, 110, 680, 1744, 40, 16, 49},
    kEnd,
};
constexpr LayoutRow kCommentE[] = {
    {kResourceText, 1787, 1, 0, 0, 100, 350, 1650, 0, 0, 0},
    {kComment1, 0, 1, 0, 0, 130, 680, 1640, 0, 0, 0},
    {kResourceText, 1789, 1, 0, 0, 90, 350, 1744, 0, 0, 0},
    {kComment2, 0, 1, 0, 0, 110, 680, 1744, 40, 16, 49},
    kEnd,
};

constexpr const LayoutRow* kTablesJ[] = {kSheetNumberJ, kAddressJ, kSenderJ, kCommentJ};
constexpr const LayoutRow* kTablesE[] = {kSheetNumberE, kAddressE, kSenderE, kCommentE};

constexpr size_t kResourceTextChars = 49;
constexpr size_t kNumberFitBytes = 51; // a longer fax number is made to fit 107 mm
constexpr double kPointMm = 0.35277777777777775;
constexpr double kPointsPerCm = 28.34645669291339;
constexpr size_t kDrawnTextBytes = 258;
constexpr DWORD kFormPiece = 16 * 1024;
constexpr DWORD kFormRead = 512;
constexpr DWORD kFormNameBytes = 255;
constexpr WORD kSheetFontItem = 27;
constexpr WORD kDefaultFormItem = 28;
constexpr size_t kVfmTextBase = 6;

std::u16string l_resourceText(WORD id) {
    WCHAR text[kResourceTextChars + 1] = {};
    const int n = qdlib_LoadString(resource_get_hInstance(), id, text, int(kResourceTextChars + 1));
    return n > 0 ? std::u16string(text, size_t(n)) : std::u16string();
}

// The text a row shows for the destination, empty for none.
std::u16string l_rowText(Group group, const LayoutRow& row, const BYTE* info, const FaxCoverSheetInfo& cover,
                         const FaxLineKitInfo* kit) {
    const bool common = cover.wCommonRecipient == 1;
    const bool speedDial = kav_u16le({info, FAX_ADDRESSINFO_SIZE}, offsetof(DFaxEntry, wNumberKind)) == 1;
    if (row.kind == kResourceText)
        return l_resourceText(row.stringId);
    if (row.kind == kSheetNumber)
        return cover.szSheetNumber;
    if (group == kGroupSender) {
        switch (row.kind) {
            case 2:
                return cover.szSender1;
            case 4:
                return cover.szSender2;
            case 6:
                return cover.szSender3;
            case 8:
                return cover.szSender4;
            default:
                return {};
        }
    }
    if (group == kGroupComment) {
        if (row.kind == kComment1)
            return faxset_TextAt(info + FAX_ADDRESSINFO_COMMENT1, 41);
        if (row.kind == kComment2)
            return faxset_TextAt(info + FAX_ADDRESSINFO_COMMENT2, 671);
        return {};
    }
    switch (row.kind) {
        case kRecipient:
            return common ? std::u16string(cover.szCommonRecipient)
                          : faxset_TextAt(info + offsetof(DFaxEntry, szRecipient), 41);
        case kHonorific1:
            if (common)
                return {};
            return cover.wHonorific1 == 1   ? l_resourceText(1770)
                   : cover.wHonorific1 == 2 ? l_resourceText(1771)
                                            : std::u16string();
        case kRecipient2:
            return common ? std::u16string() : faxset_TextAt(info + offsetof(DFaxEntry, szRecipient2), 83);
        case kHonorific2:
            if (common)
                return {};
            return cover.wHonorific2 == 1   ? l_resourceText(1772)
                   : cover.wHonorific2 == 2 ? l_resourceText(1773)
                                            : std::u16string();
        case kNumberLabel:
            return common || speedDial ? std::u16string() : l_resourceText(row.stringId);
        case kNumber: {
            if (common || speedDial)
                return {};
            std::u16string prefix;
            const WORD line = kav_u16le({info, FAX_ADDRESSINFO_SIZE}, offsetof(DFaxEntry, wLine));
            if (cover.wPrefix == 1 && kit != nullptr)
                prefix = line == 2 ? kit->szLine2Prefix : line == 1 ? kit->szLine1Prefix : u"";
            return prefix + faxset_TextAt(info + offsetof(DFaxEntry, szNumber), 129);
        }
        default:
            return {};
    }
}

bool l_isLead(BYTE b) {
    return IsDBCSLeadByteEx(CP_ACP, b) != FALSE;
}

// Cuts ANSI text to at most limit bytes, never inside a double-byte character.
void l_cutAnsi(std::string& ansi, size_t limit) {
    size_t cut = 0;
    while (cut < ansi.size()) {
        const size_t width = l_isLead(BYTE(ansi[cut])) && cut + 1 < ansi.size() ? 2 : 1;
        if (cut + width > limit)
            break;
        cut += width;
    }
    ansi.resize(cut);
}

// Breaks the text into lines of at most bytesPerLine bytes of the ANSI code page: a CR LF
// ends a line and is dropped, a double-byte character is never split; at most maxLines.
bool MakeStringList(const std::u16string& text, size_t bytesPerLine, size_t maxLines,
                    std::vector<std::string>& lines) {
    lines.clear();
    std::string ansi;
    if (!faxset_ToAnsi(text, ansi))
        return false;
    std::string line;
    for (size_t i = 0; i < ansi.size() && lines.size() < maxLines;) {
        if (ansi[i] == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            i += 2;
            continue;
        }
        const size_t width = l_isLead(BYTE(ansi[i])) && i + 1 < ansi.size() ? 2 : 1;
        if (line.size() + width > bytesPerLine) {
            if (line.empty())
                break; // a row too narrow for one character
            lines.push_back(line);
            line.clear();
            continue;
        }
        line.append(ansi, i, width);
        i += width;
    }
    if (!line.empty() && lines.size() < maxLines)
        lines.push_back(line);
    return true;
}

// One line back to UTF-16 for its record; false when it cannot be converted.
bool SetLineString(const std::string& line, std::u16string& wide) {
    wide.clear();
    if (line.empty())
        return true;
    LPWSTR out = nullptr;
    DWORD length = 0;
    if (!faxLibMultiByteToWideChar(line.c_str(), &out, &length))
        return false;
    wide.assign(out, length);
    qdlib_MemFree(out);
    return true;
}

// Places one text of a row as one record per line.
bool MakeStringTable(const std::u16string& text, const LayoutRow& row, bool faxNumber, FaxSheetText* texts,
                     DWORD& count) {
    std::vector<std::u16string> wideLines;
    std::vector<size_t> ansiLengths;
    if (row.maxLines <= 1) {
        std::string ansi;
        if (!faxset_ToAnsi(text, ansi))
            return false;
        wideLines.push_back(text);
        ansiLengths.push_back(ansi.size());
    } else {
        std::vector<std::string> lines;
        if (!MakeStringList(text, size_t(row.bytesPerLine), row.maxLines, lines))
            return false;
        for (const std::string& line : lines) {
            std::u16string wide;
            if (!SetLineString(line, wide))
                return false;
            wideLines.push_back(wide);
            ansiLengths.push_back(line.size());
        }
    }
    for (size_t i = 0; i < wideLines.size(); ++i) {
        if (wideLines[i].empty())
            continue;
        if (count >= FAX_SHEET_MAX_TEXTS)
            return false;
        FaxSheetText& t = texts[count];
        t = FaxSheetText{};
        SHORT size = SHORT(row.size);
        if (faxNumber && ansiLengths[i] > kNumberFitBytes)
            size = SHORT(std::trunc(107.0 / double(ansiLengths[i]) * 2 * kPointsPerCm));
        t.size = size;
        t.y = SHORT(row.y + i * row.pitch);
        t.x = row.x;
        if (row.align == 1)
            t.x = SHORT(row.x - std::trunc(row.size * 0.1 * kPointMm * (double(ansiLengths[i]) * 0.5) * 10));
        t.fontKind = row.fontKind;
        // A text longer than the record (a fax number with its prefix) is cut, never split
        // inside a surrogate pair.
        size_t n = wideLines[i].size() < FAX_SHEET_TEXT_CHARS ? wideLines[i].size() : FAX_SHEET_TEXT_CHARS;
        if (n < wideLines[i].size() && n > 0 && wideLines[i][n - 1] >= 0xD800 &&
            wideLines[i][n - 1] <= 0xDBFF)
            --n;
        std::memcpy(t.text, wideLines[i].data(), n * sizeof(WCHAR));
        t.text[n] = 0;
        ++count;
    }
    return true;
}

// ---- drawing ------------------------------------------------------------------------------

struct DescriptionCloser {
    void operator()(Finfo* handle) const { cddd_Close(handle); }
};

// A device font of the sheet: its record (kept while it is drawn with) and width cursor.
struct SheetFont {
    LPVOID record = nullptr;
    WORD id = 0;
    TvkFontInfo cursor{};
    ~SheetFont() {
        if (record != nullptr)
            ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
};

bool l_openFont(Finfo* description, SHORT fontKind, SheetFont& font) {
    if (fontKind != 1 && fontKind != 2)
        return false;
    font.id = WORD(ddd_GetPrinterInfo_orderedItem_Indirect(description->mainContext, kSheetFontItem, 2,
                                                           WORD(fontKind - 1)));
    for (WORD n = 1; n != 0; ++n) {
        LPVOID record = nullptr;
        const WORD read = ddd_GetDataByIndexX(DDD_READ_ALL, description->mainContext,
                                              description->baseContext, DDD_KIND_FONT, n, &record);
        if (read != 0 || record == nullptr)
            return false;
        if (static_cast<DRecordHeader*>(record)->id == font.id) {
            font.record = record;
            break;
        }
        ddd_Free(&record, DDD_FREE_OWN_KIND);
    }
    const LPBYTE vfm = ddd_GetVFMData(font.record);
    const DWORD size = ddd_GetVFMSize(font.record);
    return vfm != nullptr && size > kVfmTextBase &&
           setTvkFontInfo(vfm + kVfmTextBase, &font.cursor, size - DWORD(kVfmTextBase)) == 0;
}

// Big-endian operands into the reserved buffer; a write past it fails the drawing.
struct SheetOut {
    LPBYTE buffer;
    DWORD size;
    DWORD used = 0;
    bool ok = true;
    void bytes(const void* data, size_t n) {
        if (!ok || n > size - used) {
            ok = false;
            return;
        }
        std::memcpy(buffer + used, data, n);
        used += DWORD(n);
    }
    void op(const char* code) { bytes(code, 2); }
    void u8(BYTE v) { bytes(&v, 1); }
    void u16(WORD v) {
        const BYTE b[2] = {BYTE(v >> 8), BYTE(v)};
        bytes(b, 2);
    }
    void u32(DWORD v) {
        const BYTE b[4] = {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
        bytes(b, 4);
    }
    void f32(float v) {
        DWORD bits = 0;
        std::memcpy(&bits, &v, 4);
        u32(bits);
    }
};

constexpr DWORD kSheetStateBytes = 19; // AR, AK, AL, AM
constexpr DWORD kFontRecordBytes = 4;  // DA
constexpr DWORD kSizeRecordBytes = 26; // Db
constexpr DWORD kTextRecordBytes = 15; // Dd without its advances and text

bool l_records(LPCVOID addressInfo, const FaxCoverSheetInfo* cover, const FaxLineKitInfo* lineKit,
               std::vector<FaxSheetText>& texts) {
    texts.assign(FAX_SHEET_MAX_TEXTS, FaxSheetText{});
    DWORD count = 0;
    if (!GetCoverSheetInfo(addressInfo, cover, lineKit, texts.data(), &count))
        return false;
    texts.resize(count);
    return true;
}

bool l_userFormName(INIDRIVER* ctx, std::string& name) {
    const std::u16string path = faxset_Text(ctx, 1830);
    const size_t slash = path.find_last_of(u"\\/:");
    std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.find_last_of(u'.');
    if (dot != std::u16string::npos)
        file.resize(dot);
    if (!faxset_ToAnsi(file, name))
        return false;
    l_cutAnsi(name, kFormNameBytes);
    return true;
}

} // namespace

// ---- records ---------------------------------------------------------------------------------

int GetCoverSheetInfo(LPCVOID addressInfo, const FaxCoverSheetInfo* cover, const FaxLineKitInfo* lineKit,
                      FaxSheetText* texts, LPDWORD count) {
    if (count != nullptr)
        *count = 0;
    if (addressInfo == nullptr || cover == nullptr || texts == nullptr || count == nullptr)
        return 0;
    const BYTE* info = static_cast<const BYTE*>(addressInfo);
    const auto& tables = cover->wLanguage == 0 ? kTablesJ : kTablesE;
    DWORD n = 0;
    for (int g = kGroupSheetNumber; g <= kGroupComment; ++g) {
        const Group group = Group(g);
        for (const LayoutRow* row = tables[g]; row->kind != kEndOfTable; ++row) {
            const std::u16string text = l_rowText(group, *row, info, *cover, lineKit);
            if (text.empty())
                continue;
            if (!MakeStringTable(text, *row, group == kGroupAddress && row->kind == kNumber, texts, n))
                return 0;
        }
    }
    *count = n;
    return 1;
}

LONG cfax_SendSheetStringSize(LPCVOID addressInfo, const FaxCoverSheetInfo* cover,
                              const FaxLineKitInfo* lineKit) {
    std::vector<FaxSheetText> texts;
    if (!l_records(addressInfo, cover, lineKit, texts))
        return -1;
    DWORD size = kSheetStateBytes;
    SHORT font = 0, pointSize = 0;
    for (const FaxSheetText& t : texts) {
        std::string ansi;
        if (!faxset_ToAnsi(t.text, ansi))
            return -1;
        size += (t.fontKind != font ? kFontRecordBytes : 0) + (t.size != pointSize ? kSizeRecordBytes : 0) +
                kTextRecordBytes + 5 * DWORD(ansi.size() < kDrawnTextBytes ? ansi.size() : kDrawnTextBytes);
        font = t.fontKind;
        pointSize = t.size;
    }
    return LONG(size);
}

LONG cfax_getSendSheetString(LPCVOID addressInfo, const FaxCoverSheetInfo* cover,
                             const FaxLineKitInfo* lineKit, INIDRIVER* ctx, const DWORD* /*paper*/,
                             LPBYTE buffer, DWORD bufferSize) {
    if (ctx == nullptr || buffer == nullptr)
        return -1;
    std::vector<FaxSheetText> texts;
    if (!l_records(addressInfo, cover, lineKit, texts))
        return -1;
    std::unique_ptr<Finfo, DescriptionCloser> description(cddd_Open(ctx->hPrinter));
    if (description == nullptr)
        return -1;
    const double dpiX = faxset_Number(ctx, 20), dpiY = faxset_Number(ctx, 21);
    SheetFont fonts[2];
    SheetOut out{buffer, bufferSize};
    out.op("AR");
    out.op("AK");
    out.u8(2);
    out.op("AL");
    out.u8(1);
    out.u32(13);
    out.op("AM");
    const BYTE black[] = {2, 4, 0, 0, 0};
    out.bytes(black, sizeof black);
    SHORT lastFont = 0, lastSize = 0;
    for (const FaxSheetText& t : texts) {
        std::string ansi;
        if (!faxset_ToAnsi(t.text, ansi))
            return -1;
        if (ansi.empty())
            continue;
        l_cutAnsi(ansi, kDrawnTextBytes);
        if (t.fontKind != 1 && t.fontKind != 2)
            return -1;
        SheetFont& font = fonts[t.fontKind - 1];
        if (font.record == nullptr && !l_openFont(description.get(), t.fontKind, font))
            return -1;
        std::vector<float> advances;
        for (size_t i = 0; i < ansi.size();) {
            WORD code = BYTE(ansi[i]);
            size_t width = 1;
            if (l_isLead(BYTE(ansi[i])) && i + 1 < ansi.size()) {
                code = WORD(BYTE(ansi[i]) << 8 | BYTE(ansi[i + 1]));
                width = 2;
            }
            const SHORT w = vfm_getCharWidth(&font.cursor, code);
            if (w < 0 || !font.cursor.valid)
                return -1;
            advances.push_back(float(double(w) * t.size * 0.001 * dpiX / 72 * 0.1));
            i += width;
        }
        if (t.fontKind != lastFont) {
            out.op("DA");
            out.u16(WORD(font.id | 1));
        }
        if (t.size != lastSize) {
            out.op("Db");
            out.f32(float(t.size * dpiX / 720));
            out.f32(0);
            out.f32(0);
            out.f32(float(-t.size * dpiY / 720));
            out.f32(0);
            out.f32(0);
        }
        lastFont = t.fontKind;
        lastSize = t.size;
        out.op("Dd");
        out.f32(float(t.x * dpiX / 254));
        out.f32(float(t.y * dpiY / 254));
        out.u8(2);
        out.u16(WORD(advances.size()));
        for (float a : advances)
            out.f32(a);
        out.u16(WORD(ansi.size()));
        out.bytes(ansi.data(), ansi.size());
    }
    return out.ok ? LONG(out.used) : -1;
}

// ---- the job's send sheet ------------------------------------------------------------------------

int faxctrl_GetCoverSheetInfo(INIDRIVER* ctx, FaxCoverSheetInfo* cover) {
    if (ctx == nullptr || cover == nullptr)
        return -1;
    *cover = FaxCoverSheetInfo{};
    cover->wLanguage = WORD(faxset_Number(ctx, 1804));
    faxset_CopyText(faxset_Text(ctx, 1805), cover->szSheetNumber, 4);
    cover->wCommonRecipient = faxinfo_DestinationCount(ctx) >= 2 ? WORD(faxset_Number(ctx, 379)) : 0;
    faxset_CopyText(faxset_Text(ctx, 1806), cover->szCommonRecipient, 27);
    cover->wHonorific1 = WORD(faxset_Number(ctx, 1807));
    cover->wHonorific2 = WORD(faxset_Number(ctx, 1808));
    cover->wPrefix = WORD(faxset_Number(ctx, 1809));
    faxset_CopyText(faxset_Text(ctx, 1820), cover->szSender1, 39);
    faxset_CopyText(faxset_Text(ctx, 1821), cover->szSender2, 207);
    faxset_CopyText(faxset_Text(ctx, 1822), cover->szSender3, 29);
    faxset_CopyText(faxset_Text(ctx, 1823), cover->szSender4, 30);
    return 0;
}

int faxctrl_GetSheetPaperInfo(INIDRIVER* ctx, DWORD paper[8]) {
    if (ctx == nullptr || paper == nullptr)
        return -1;
    for (size_t i = 0; i < 8; ++i) {
        const BYTE* p = ctx->abSheetPaper + 4 * i;
        paper[i] = DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
    }
    return 0;
}

LONG cfax_FaxFormSize(INIDRIVER* ctx) {
    std::string name;
    if (ctx == nullptr || !l_userFormName(ctx, name))
        return -1;
    return name.empty() ? 0 : LONG(name.size() + 29);
}

LONG cfax_getFaxForm(INIDRIVER* ctx, LPBYTE buffer, DWORD bufferSize) {
    std::string name;
    if (ctx == nullptr || buffer == nullptr || !l_userFormName(ctx, name) || name.empty())
        return -1;
    SheetOut out{buffer, bufferSize};
    out.op("Eg");
    out.u16(WORD(name.size()));
    out.bytes(name.data(), name.size());
    for (float m : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
        out.f32(m);
    out.u8(0);
    return out.ok ? LONG(out.used) : -1;
}

int jobOutput_SendsheetUserForm(INIDRIVER* ctx) {
    const LONG size = cfax_FaxFormSize(ctx);
    if (size <= 0)
        return size == 0 ? 0 : -1;
    std::vector<BYTE> command(static_cast<size_t>(size));
    const LONG written = cfax_getFaxForm(ctx, command.data(), DWORD(command.size()));
    if (written != size)
        return -1;
    return _PutData(ctx, command.data(), DWORD(written)) ? 0 : -1;
}

HANDLE cfax_DefaultFaxFormHandle(INIDRIVER* ctx) {
    if (ctx == nullptr)
        return INVALID_HANDLE_VALUE;
    std::unique_ptr<Finfo, DescriptionCloser> description(cddd_Open(ctx->hPrinter));
    if (description == nullptr)
        return INVALID_HANDLE_VALUE;
    LPWSTR name = nullptr;
    if (ddd_GetPrinterInfo_orderedString(description->mainContext, kDefaultFormItem, 0, &name) != 0 ||
        name == nullptr)
        return INVALID_HANDLE_VALUE;
    std::u16string path;
    if (LPWSTR directory = MyGetDriverDirectory(ctx->hPrinter)) {
        path = std::u16string(directory) + name;
        qdlib_MemFree(directory);
    }
    ddd_Free(reinterpret_cast<LPVOID*>(&name), 0);
    if (path.empty() || path.size() >= MAX_PATH)
        return INVALID_HANDLE_VALUE;
    return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BOOL cfax_getDefaultFaxForm(HANDLE file, DWORD n, LPBYTE buffer, LPDWORD got) {
    *got = 0;
    while (*got < n) {
        const DWORD want = n - *got < kFormRead ? n - *got : kFormRead;
        DWORD read = 0;
        if (!ReadFile(file, buffer + *got, want, &read, nullptr))
            return FALSE;
        if (read == 0)
            break;
        *got += read;
    }
    return TRUE;
}

int jobOutput_SendsheetDefault(INIDRIVER* ctx) {
    HANDLE file = cfax_DefaultFaxFormHandle(ctx);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    std::vector<BYTE> piece(kFormPiece);
    int result = 0;
    for (;;) {
        DWORD got = 0;
        if (!cfax_getDefaultFaxForm(file, kFormPiece, piece.data(), &got)) {
            result = -1;
            break;
        }
        if (got == 0)
            break;
        // After a failed write the file is still read to its end, but no longer written.
        if (result == 0 && !_PutData(ctx, piece.data(), got))
            result = -1;
    }
    CloseHandle(file);
    // The form's bytes may set any state on the printer behind the attribute cache.
    cgs_init_atPage(ctx);
    return result;
}

int jobOutput_SendsheetString(INIDRIVER* ctx, LPCVOID addressInfo) {
    if (ctx == nullptr || addressInfo == nullptr)
        return -1;
    FaxCoverSheetInfo cover;
    FaxLineKitInfo lineKit;
    DWORD paper[8];
    if (faxctrl_GetCoverSheetInfo(ctx, &cover) != 0 || faxctrl_GetSheetPaperInfo(ctx, paper) != 0 ||
        faxctrl_GetLineKitInfo(ctx, &lineKit) != 0)
        return -1;
    const LONG size = cfax_SendSheetStringSize(addressInfo, &cover, &lineKit);
    if (size < 0)
        return -1;
    std::vector<BYTE> buffer(static_cast<size_t>(size));
    const LONG drawn = cfax_getSendSheetString(addressInfo, &cover, &lineKit, ctx, paper, buffer.data(),
                                               DWORD(buffer.size()));
    if (drawn < 0)
        return -1;
    const int result = _PutData(ctx, buffer.data(), DWORD(drawn)) ? 0 : -1;
    // The sheet's clip, draw mode, raster operation, colour, font and scale went to the
    // printer behind the attribute cache: what the cache holds is no longer in force,
    // so the records after the sheet are written again.
    cgs_init_atPage(ctx);
    return result;
}
