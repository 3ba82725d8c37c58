// The timing texts of "EP": made when the record is parsed, from the tick counter, the
// local time, the job's names, the description files and the system version.
#include <cstdio>
#include <cstring>

#include "ddd/printer_description.h"
#include "context/inidriver.h"
#include "output/kelpo_output.h"
#include "parser/record_object.h"
#include "qdlib/qdlib_memory.h"
#include "setting_ids.h"
#include "settings/setting_access.h"

namespace {

// The length of a timing text is stored in a single byte by TimeOut_MakeText, so 255 is the most
// it can describe.
constexpr size_t kTextLimit = 255;

std::u16string l_ascii(const char* text) {
    std::u16string out;
    // Going through BYTE keeps a character above 0x7F from being sign-extended when it is widened.
    for (const char* c = text; *c != 0; ++c)
        out.push_back(char16_t(BYTE(*c)));
    return out;
}

// Copies up to the terminator or to capacity, whichever comes first, so a field filled to its last
// character without a terminator is not read past its end.
std::u16string l_terminated(const WCHAR* text, size_t capacity) {
    size_t n = 0;
    while (n < capacity && text[n] != 0)
        ++n;
    return std::u16string(text, n);
}

// "[%ldms]" of Windows: a 32-bit count.
std::u16string l_ms(DWORD elapsed) {
    char text[32];
    // The cast to a signed 32-bit value comes first, so the printed number does not depend on the
    // width of long: an elapsed value of 0xFFFFFFFF prints as [-1ms].
    std::snprintf(text, sizeof text, "[%ldms]", long(int32_t(elapsed)));
    return l_ascii(text);
}

// Kind 6: the description file, its versions, the system version and setting 8205.
std::u16string l_versions(INIDRIVER* ctx, DWORD elapsed) {
    // Made before anything is looked up, because each early return below hands it back.
    const std::u16string noVersions = l_ms(elapsed) + u"[NO Versions]";
    LPWSTR path = cdddGetFileName(ctx->hPrinter);
    if (path == nullptr)
        return noVersions;
    std::u16string name(path);
    // The path belongs to this function once returned; name already holds a copy, so it can be
    // freed before the directory part is cut off.
    qdlib_MemFree(path);
    const size_t slash = name.rfind(u'\\');
    if (slash != std::u16string::npos)
        name.erase(0, slash + 1);
    OSVERSIONINFOW os{};
    // GetVersionExW fails unless the structure size is filled in beforehand.
    os.dwOSVersionInfoSize = sizeof os;
    if (!GetVersionExW(&os))
        return noVersions;
    Finfo* description = cddd_Open(ctx->hPrinter);
    if (description == nullptr)
        return noVersions;
    // Both versions are copied out while the description is open; a context that is absent counts
    // as version 0.
    const DWORD mainVersion =
        description->mainContext != nullptr ? description->mainContext->packedVersion : 0;
    const DWORD baseVersion =
        description->baseContext != nullptr ? description->baseContext->packedVersion : 0;
    cddd_Close(description);
    const DWORD pdl = DWORD(CoreDDM_GetValueEx(&ctx->devmode.tvk, &ctx->printerData, DDMID_PDLVERSION, 0));
    char a[64], b[96], c[32];
    // The pieces join to one line with hexadecimal numbers. With 12 ms, a file a.dat, versions
    // 0x10 and 2, system 10.0 build 19045 on platform 2, no service pack text and a setting of 3
    // it reads [12ms][a.dat:10:2][a:0:4a65:2:][3].
    std::snprintf(a, sizeof a, ":%lx:%lx][", (unsigned long)mainVersion, (unsigned long)baseVersion);
    std::snprintf(b, sizeof b, "%lx:%lx:%lx:%lx:", (unsigned long)os.dwMajorVersion,
                  (unsigned long)os.dwMinorVersion, (unsigned long)os.dwBuildNumber,
                  (unsigned long)os.dwPlatformId);
    std::snprintf(c, sizeof c, "][%lx]", (unsigned long)pdl);
    return l_ms(elapsed) + u"[" + name + l_ascii(a) + l_ascii(b) +
           l_terminated(os.szCSDVersion, sizeof os.szCSDVersion / sizeof(WCHAR)) + l_ascii(c);
}

} // namespace

// Converts to the ANSI code page and keeps at most limit bytes without splitting a double-byte
// character. Empty text or a failed conversion gives an empty string.
std::string Kelpo_AnsiCut(std::u16string_view text, size_t limit) {
    std::string out;
    if (text.empty())
        return out;
    // The first call asks for the size. The text length is passed explicitly, so no terminator is
    // counted or written.
    const int need =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (need <= 0)
        return out;
    out.resize(size_t(need));
    const int got =
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), need, nullptr, nullptr);
    out.resize(got > 0 ? size_t(got) : 0);
    // The code page is asked once for the text, not once for each of its bytes.
    const UINT codePage = GetACP();
    size_t cut = 0;
    for (size_t i = 0; i < out.size();) {
        // A lead byte at the very end has no partner and counts as one byte, which keeps the index
        // inside the string.
        const size_t width = IsDBCSLeadByteEx(codePage, BYTE(out[i])) && i + 1 < out.size() ? 2 : 1;
        // With a limit of 255 and 254 bytes already taken, a double-byte character would end at
        // 256, so the text stops at 254.
        if (i + width > limit)
            break;
        i += width;
        cut = i;
    }
    out.resize(cut);
    return out;
}

std::string TimeOut_Text(INIDRIVER* ctx, BYTE kind, DWORD tick) {
    if (ctx == nullptr)
        return {};
    // Job start sets the zero point that the other kinds measure from, so it has to come before
    // them in a job.
    if (kind == TVK_EP_JOBSTART)
        ctx->dwTimingStartTick = tick;
    // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and a
    // tick of 0x10 give 32 ms.
    const DWORD elapsed = tick - ctx->dwTimingStartTick;
    std::u16string text;
    switch (kind) {
        case TVK_EP_JOBSTART: {
            SYSTEMTIME st{};
            GetLocalTime(&st);
            char date[64];
            std::snprintf(date, sizeof date, "\"[%04d,%02d/%02d,%02d:%02d:%02d][", st.wYear, st.wMonth,
                          st.wDay, st.wHour, st.wMinute, st.wSecond);
            text = l_ascii(date) + l_terminated(ctx->szDocName, INIDRIVER_DOCNAME_CHARS + 1) + u"][" +
                   l_terminated(ctx->szPortName, INIDRIVER_PORTNAME_CHARS + 1) + u"]\"";
            break;
        }
        case TVK_EP_LOGICALSTART:
            text = u"\"" + l_ms(elapsed) + u"StartPage\"";
            break;
        case TVK_EP_PHYSICALEND:
            text = u"\"" + l_ms(elapsed) + u"EndPage of Physical\"";
            break;
        case TVK_EP_LOGICALEND:
            text = u"\"" + l_ms(elapsed) + u"EndPage of Logical\"";
            break;
        case TVK_EP_JOBEND:
            text = u"\"" + l_ms(elapsed) + u"EndJob\"";
            break;
        case TVK_EP_AFTERJOBSTART:
            text = l_versions(ctx, elapsed);
            break;
        // This kind keeps the text empty, so its record gets a block with a zero length byte and
        // nothing after it.
        case 15:
            break;
        default:
            text = u"\"" + l_ms(elapsed) + u"\"";
            break;
    }
    return Kelpo_AnsiCut(text, kTextLimit);
}

BOOL TimeOut_MakeText(INIDRIVER* ctx, LPBYTE payload) {
    // The kind is read from payload[0], so the record must hold at least one byte.
    if (ctx == nullptr || payload == nullptr || TVKObjHeader(payload)->dwLength < 1)
        return FALSE;
    const std::string text = TimeOut_Text(ctx, payload[0], GetTickCount());
    // The block is one length byte followed by the text without a terminator: "[5ms]" with its
    // quotes is 7 bytes and needs a block of 8.
    LPBYTE block = TVKAllocMore(ctx, payload, DWORD(1 + text.size()));
    if (block == nullptr)
        return FALSE;
    block[0] = BYTE(text.size());
    std::memcpy(block + 1, text.data(), text.size());
    // The part is attached once it is filled; on a failed allocation the record's part pointer
    // stays as it was.
    TVKObjHeader(payload)->apParts[0] = block;
    return TRUE;
}
