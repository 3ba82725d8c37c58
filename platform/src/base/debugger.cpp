// Debugger output: OutputDebugStringW/A and EngDebugPrint append their text, as
// UTF-8 and unchanged, to <machine root>/debugger.log.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>

#include "base/base_internal.h"
#include "winapi/engine.h"
#include "winapi/kavplat.h"
#include "winapi/strings.h"
#include "winapi/system.h"

namespace {

// Text from the three output calls ends in debugger_write, which holds one process-wide lock while
// it picks the path and appends the bytes. Wide text is converted to UTF-8 first; ANSI text goes
// through UTF-16 on the way. EngDebugPrint expands its format with format_debug, which parses each
// specification itself, fetches the argument at its Windows size and hands the host's printf a
// rewritten specification. The log's path is rebuilt when the machine generation changes, and
// earlier paths are kept.
struct DebuggerLog {
    std::mutex lock;               // one append at a time, so that texts never interleave
    std::deque<std::string> paths; // one per machine generation; never moved
    // The generation that the last entry of paths was built for; it means nothing while paths is
    // empty.
    uint64_t generation = 0;
};
// Never destroyed: static destructors elsewhere may still write to the debugger.
DebuggerLog& debugger_log() {
    static DebuggerLog* log = new DebuggerLog;
    return *log;
}

// The log path of the current machine; the caller holds the lock.
const std::string& current_path(DebuggerLog& log) {
    const uint64_t generation = kavplat::machine_generation();
    // The empty test is needed because generation starts at 0, which could equal the machine's own
    // first value.
    if (log.paths.empty() || generation != log.generation) {
        log.paths.push_back(kavplat::machine_root() + "/debugger.log");
        log.generation = generation;
    }
    return log.paths.back();
}

} // namespace

namespace kavplat {

// Appends the whole text or, when the file can't be opened or written, drops the rest silently:
// callers get no result. Empty text returns before the open, so it doesn't create the file.
void debugger_write(std::string_view utf8) {
    if (utf8.empty())
        return;
    DebuggerLog& log = debugger_log();
    std::lock_guard<std::mutex> guard(log.lock);
    // open, write and close may all change errno, and a debug line must not disturb the code that
    // prints it.
    const int saved = errno;
    // Opened anew for each text, so the output follows a change of machine. O_APPEND puts each
    // write at the file's current end, even when another descriptor has extended it.
    int fd = ::open(current_path(log).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const char* p = utf8.data();
        size_t left = utf8.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // the debugger is gone: the text is lost, as on Windows
            // A write may take only part: with 100 bytes left and 60 taken, the next turn writes
            // the other 40.
            p += n;
            left -= size_t(n);
        }
        ::close(fd);
    }
    errno = saved;
}

} // namespace kavplat

// The pointer stays valid after the lock is released and after later generations, since entries
// are only added at the deque's end, which doesn't move the existing ones.
KAVPLAT_API const char* KavPlat_DebuggerLogPath(void) {
    DebuggerLog& log = debugger_log();
    std::lock_guard<std::mutex> guard(log.lock);
    return current_path(log).c_str();
}

KAVPLAT_API void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (lpOutputString != nullptr)
        kavplat::debugger_write(kavplat::to_utf8(lpOutputString));
}

KAVPLAT_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString == nullptr || *lpOutputString == 0)
        return;
    // The text is in the ANSI code page; the log holds UTF-8.
    const DWORD saved = GetLastError();
    // With length -1 the count includes the terminating NUL, so "abc" in a single-byte code page
    // gives 4; the NUL is removed again before the write.
    int n = MultiByteToWideChar(CP_ACP, 0, lpOutputString, -1, nullptr, 0);
    std::u16string wide(n > 0 ? size_t(n) : 0, u'\0');
    if (n > 0 && MultiByteToWideChar(CP_ACP, 0, lpOutputString, -1, wide.data(), n) == n) {
        wide.pop_back(); // the NUL
        kavplat::debugger_write(kavplat::to_utf8(wide));
    } else {
        // When the conversion fails, the bytes are logged as they came rather than lost.
        kavplat::debugger_write(lpOutputString);
    }
    // The conversion may set the last error; the caller gets back the value it had before.
    SetLastError(saved);
}

// ---- EngDebugPrint ----------------------------------------------------------------------

namespace {

// Widths and precisions beyond this are clamped: a debug line is never that long.
constexpr long kMaxFieldWidth = 4096;

// Formats one specification into a stack buffer first; vsnprintf returns the full length without
// the NUL, so 255 characters still fit and 256 take the second pass.
void append_printf(std::string& out, const char* pattern, ...) {
    va_list ap;
    va_start(ap, pattern);
    va_list again;
    // The first vsnprintf uses up ap, so the second pass needs its own copy, made beforehand.
    va_copy(again, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, pattern, ap);
    if (n >= 0 && size_t(n) < sizeof small) {
        out.append(small, size_t(n));
    } else if (n > 0) {
        std::string big(size_t(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), pattern, again);
        out.append(big.data(), size_t(n));
    }
    va_end(again);
    va_end(ap);
}

// The precision limits UTF-16 units, not UTF-8 bytes: a precision of 2 turns "abc" into "ab".
std::string wide_text(const WCHAR* s, bool hasPrecision, long precision) {
    if (s == nullptr)
        return "(null)";
    size_t n = 0;
    while (s[n] != 0 && (!hasPrecision || n < size_t(precision)))
        ++n;
    return kavplat::to_utf8(std::u16string_view(s, n));
}

// printf formatting with the conventions of kernel-mode debug output: "l" is 32 bits
// (LONG), "I64"/"ll" 64 bits, "I"/"z" pointer-sized, and %ls, %ws, %S and %lc, %wc, %C
// take UTF-16 text (WCHAR), which the host's printf would read as wchar_t. %n writes
// nothing.
std::string format_debug(const char* format, va_list ap) {
    std::string out;
    if (format == nullptr)
        return out;
    // Arguments are taken from a copy, so the caller's list is not advanced.
    va_list args;
    va_copy(args, ap);
    for (const char* p = format; *p != 0;) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        std::string flags;
        // strchr also finds the terminating NUL of its set, so without the test for 0 the loop
        // would run past the end of the format.
        while (*p != 0 && std::strchr("-+ #0", *p) != nullptr)
            flags += *p++;
        long width = -1;
        if (*p == '*') {
            width = va_arg(args, int);
            // As in C, a negative '*' width means left-aligned: -8 becomes the flag '-' and width
            // 8.
            if (width < 0) {
                flags += '-';
                width = -width;
            }
            ++p;
        } else if (*p >= '0' && *p <= '9') {
            width = 0;
            // Clamping at every digit keeps the product from overflowing: 99999 goes 9, 99, 999,
            // 4096, 4096.
            while (*p >= '0' && *p <= '9')
                width = std::min(width * 10 + (*p++ - '0'), kMaxFieldWidth);
        }
        width = std::min(width, kMaxFieldWidth);
        bool hasPrecision = false;
        long precision = 0;
        if (*p == '.') {
            ++p;
            hasPrecision = true;
            if (*p == '*') {
                precision = va_arg(args, int);
                // A negative '*' precision counts as none given.
                hasPrecision = precision >= 0;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9')
                    precision = std::min(precision * 10 + (*p++ - '0'), kMaxFieldWidth);
            }
            precision = std::min(precision, kMaxFieldWidth);
        }
        enum class Len { Int, Char, Short, Long64, Pointer, LongDouble, Wide } len = Len::Int;
        // Longer prefixes are tested before their shorter forms, or "hh" would be read as "h" and
        // "I64" as "I". Each && stops at the first mismatch, so the lookahead never passes the
        // NUL.
        if (p[0] == 'h' && p[1] == 'h') {
            len = Len::Char;
            p += 2;
        } else if (p[0] == 'h') {
            len = Len::Short;
            ++p;
        } else if (p[0] == 'l' && p[1] == 'l') {
            len = Len::Long64;
            p += 2;
        } else if (p[0] == 'l' || p[0] == 'w') {
            len = Len::Wide; // 32-bit integer, or UTF-16 text with s and c
            ++p;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            len = Len::Long64;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            // len stays Int, which already fetches 32 bits.
            p += 3;
        } else if (p[0] == 'I' || p[0] == 'z' || p[0] == 't' || p[0] == 'j') {
            len = p[0] == 'j' ? Len::Long64 : Len::Pointer;
            ++p;
        } else if (p[0] == 'L') {
            len = Len::LongDouble;
            ++p;
        }
        const char conv = *p;
        // The format ends inside a specification: "50%" prints its '%' as written.
        if (conv == 0) {
            out.append(start);
            break;
        }
        ++p;
        // Rebuilt with the resolved numbers and without the length prefix: "%-*I64x" with width 8
        // becomes "%-8" here and "%-8llx" below.
        std::string pattern = "%" + flags;
        if (width >= 0)
            pattern += std::to_string(width);
        if (hasPrecision)
            pattern += "." + std::to_string(precision);
        switch (conv) {
            case 'd':
            case 'i': {
                long long v;
                if (len == Len::Long64)
                    v = va_arg(args, long long);
                else if (len == Len::Pointer)
                    v = va_arg(args, ptrdiff_t);
                else
                    v = va_arg(args, int);
                // Short arguments arrive promoted to int, so they are cut back first: 65535 under
                // %hd prints -1.
                if (len == Len::Short)
                    v = static_cast<short>(v);
                else if (len == Len::Char)
                    v = static_cast<signed char>(v);
                append_printf(out, (pattern + "lld").c_str(), v);
                break;
            }
            case 'u':
            case 'o':
            case 'x':
            case 'X': {
                unsigned long long v;
                if (len == Len::Long64)
                    v = va_arg(args, unsigned long long);
                else if (len == Len::Pointer)
                    v = va_arg(args, size_t);
                else
                    v = va_arg(args, unsigned);
                // Fetching as unsigned keeps 32-bit values from being sign-extended: -1 under %x
                // prints ffffffff, not sixteen digits. %hx cuts 0x12345 to 2345.
                if (len == Len::Short)
                    v = static_cast<unsigned short>(v);
                else if (len == Len::Char)
                    v = static_cast<unsigned char>(v);
                append_printf(out, (pattern + "ll" + conv).c_str(), v);
                break;
            }
            case 'c':
            case 'C': {
                const unsigned v = va_arg(args, unsigned);
                std::string text;
                // %C is wide unless 'h' precedes it, %c narrow unless 'l' or 'w' does; %s and %S
                // follow the same rule.
                if (len == Len::Wide || (conv == 'C' && len != Len::Short))
                    text = kavplat::to_utf8(std::u16string(1, char16_t(v)));
                else
                    text.assign(1, char(v));
                append_printf(out, ("%" + flags + (width >= 0 ? std::to_string(width) : "") + "s").c_str(),
                              text.c_str());
                break;
            }
            case 's':
            case 'S': {
                std::string text;
                if (len == Len::Wide || (conv == 'S' && len != Len::Short)) {
                    text = wide_text(va_arg(args, const WCHAR*), hasPrecision, precision);
                    // The precision counted UTF-16 characters; it is not applied again.
                    pattern = "%" + flags + (width >= 0 ? std::to_string(width) : "");
                } else {
                    // With a precision, strnlen reads at most that many bytes, so the text needs
                    // no NUL within them.
                    const char* s = va_arg(args, const char*);
                    if (s == nullptr)
                        text = "(null)";
                    else
                        text.assign(s, hasPrecision ? strnlen(s, size_t(precision)) : std::strlen(s));
                }
                append_printf(out, (pattern + "s").c_str(), text.c_str());
                break;
            }
            case 'p':
                append_printf(out, (pattern + "p").c_str(), va_arg(args, void*));
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                // A float argument arrives promoted to double, so only 'L' needs another type.
                if (len == Len::LongDouble)
                    append_printf(out, (pattern + "L" + conv).c_str(), va_arg(args, long double));
                else
                    append_printf(out, (pattern + conv).c_str(), va_arg(args, double));
                break;
            // The pointer is still taken, so that later conversions get their own arguments.
            case 'n':
                (void)va_arg(args, void*);
                break;
            default:
                // Not a conversion we know: print it as written, take no argument.
                out.append(start, size_t(p - start));
                break;
        }
    }
    va_end(args);
    return out;
}

} // namespace

// Prefix and message are joined first, so one locked append keeps them together. The prefix is not
// a format: a '%' in it prints as is. No line end is added.
KAVPLAT_API void APIENTRY EngDebugPrint(PCHAR StandardPrefix, PCHAR DebugMessage, va_list ap) {
    std::string text = StandardPrefix != nullptr ? StandardPrefix : "";
    text += format_debug(DebugMessage, ap);
    kavplat::debugger_write(text);
}
