/*
 * Converts UTF-8 text to one of two ANSI code pages and names the first character that has no
 * place there. to_ansi() picks the converter: 1252 is done by hand, one code point at a time with
 * a small table, and 932 goes through iconv. Both refuse NUL. When they fail, they set the problem
 * text and out must not be used.
 */
#include "ansi_text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <vector>

namespace dddc {
namespace {

// Code page 1252: 0x00-0x7F and 0xA0-0xFF are Latin-1; these are the letters of
// 0x80-0x9F. The five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) are not used.
struct Cp1252High {
    uint32_t code;
    uint8_t byte;
};
// A code point missing here, U+0081 for instance, ends as an error in to_1252().
constexpr Cp1252High kCp1252High[] = {
    {0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
    {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
    {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
    {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
    {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F},
};

std::string code_name(uint32_t c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", unsigned(c));
    return buf;
}

// Decodes the next code point; the source parser has already refused bad UTF-8.
uint32_t next_code(std::string_view s, size_t& i) {
    // The lead byte gives the length and the top bits, and each further byte adds six. For E2 82
    // AC: 0x2, then 0x82, then 0x20AC.
    unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
    uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    // The bound keeps a cut-off sequence from reading past the end.
    for (int k = 1; k < n && i + k < s.size(); ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return c;
}

bool to_1252(std::string_view utf8, std::string& out, std::string& problem) {
    for (size_t i = 0; i < utf8.size();) {
        uint32_t c = next_code(utf8, i);
        if (c == 0) {
            problem = "the text holds a NUL character";
            return false;
        }
        // U+0080 to U+009F are left to the table, because code page 1252 has other characters at
        // those bytes.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
            continue;
        }
        bool found = false;
        for (const Cp1252High& h : kCp1252High) {
            if (h.code == c) {
                out += char(h.byte);
                found = true;
                break;
            }
        }
        if (!found) {
            problem = "the character " + code_name(c) + " has no place in code page 1252";
            return false;
        }
    }
    return true;
}

bool to_932(std::string_view utf8, std::string& out, std::string& problem) {
    // iconv would convert a NUL like any other character, so it is looked for first.
    for (char ch : utf8) {
        if (ch == 0) {
            problem = "the text holds a NUL character";
            return false;
        }
    }
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == iconv_t(-1)) {
        problem = "code page 932 is not available (iconv)";
        return false;
    }
    // iconv takes a pointer to non-const input, hence the copy.
    std::vector<char> in(utf8.begin(), utf8.end());
    // Code page 932 needs at most two bytes per character, so twice the UTF-8 length is enough.
    std::vector<char> buf(utf8.size() * 2 + 16);
    char* inp = in.data();
    size_t inLeft = in.size();
    char* outp = buf.data();
    size_t outLeft = buf.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) {
            // On failure iconv leaves inp at the character it could not convert, which is decoded
            // again for the message.
            size_t at = size_t(inp - in.data());
            size_t i = at;
            uint32_t c = at < utf8.size() ? next_code(utf8, i) : 0;
            problem = "the character " + code_name(c) + " has no place in code page 932";
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (ok)
        out.assign(buf.data(), size_t(outp - buf.data()));
    return ok;
}

} // namespace

bool known_code_page(int codePage) {
    return codePage == 1252 || codePage == 932;
}

bool to_ansi(std::string_view utf8, int codePage, std::string& out, std::string& problem) {
    out.clear();
    if (codePage == 932)
        return to_932(utf8, out, problem);
    return to_1252(utf8, out, problem);
}

} // namespace dddc
