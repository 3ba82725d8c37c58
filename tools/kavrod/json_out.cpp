// JSON output of the subcommands that print JSON, the UTF-8 of their texts and the
// integers of their arguments (the sheet script's player, linked alone, takes them too).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "kavplat_text.h"
#include "kavrod.h"

namespace kavrod {

// Converts UTF-16 text to UTF-8, escapes it for JSON or for messages, and reads bounded integers
// from text. Conversion comes first and escaping works on the resulting bytes, so multi-byte
// characters pass through json_string unchanged. Message text takes a second pass, in which
// in_quotes runs the finished JSON string through printable_text to catch the controls JSON lets
// stand. The functions share no state and can be called in any order.
std::string utf8(std::u16string_view text) {
    return kavplat::to_utf8(text);
}

// Writes value only on success, so a caller's default survives a false return. A leading zero does
// not mean octal: "010" gives 10.
bool parse_integer(const std::string& text, long long& value) {
    if (text.empty() || text.size() > 20)
        return false;
    const bool negative = text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    // A bare "0x" is not taken as hexadecimal; it falls to the decimal branch, where the 'x' is
    // refused.
    const bool hex = digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    const std::string body = hex ? digits.substr(2) : digits;
    if (body.empty())
        return false;
    unsigned long long v = 0;
    for (char c : body) {
        int d = c >= '0' && c <= '9' ? c - '0' : -1;
        // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 'f' (0x66), giving 5 + 10
        // = 15.
        if (hex && d < 0 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            d = (c | 0x20) - 'a' + 10;
        if (d < 0)
            return false;
        v = v * (hex ? 16 : 10) + unsigned(d);
        // Checked after each digit, so v is at most 32 bits wide before the next multiplication
        // and the 64-bit sum cannot wrap.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
    return true;
}

void json_string(std::string& out, std::u16string_view text) {
    const std::string bytes = utf8(text);
    out += '"';
    // The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 would be negative and
    // fall under the 0x20 test below.
    for (unsigned char c : bytes) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

// Leaves quotes and backslashes alone, so text that is already escaped is not escaped twice.
std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        unsigned code = c;
        if (c1)
            code = static_cast<unsigned char>(text[++i]);
        else if (c >= 0x20 && c != 0x7F) {
            out += char(c);
            continue;
        }
        switch (code) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", code);
                out += escape;
            }
        }
    }
    return out;
}

std::string in_quotes(std::u16string_view text) {
    std::string out;
    json_string(out, text);
    // DEL and the C1 controls are still raw after json_string; this pass escapes them.
    return printable_text(out);
}

std::string json_logfont(const LOGFONTW& font) {
    std::string out = "{\"lfHeight\": " + std::to_string(font.lfHeight);
    out += ", \"lfWidth\": " + std::to_string(font.lfWidth);
    out += ", \"lfEscapement\": " + std::to_string(font.lfEscapement);
    out += ", \"lfOrientation\": " + std::to_string(font.lfOrientation);
    out += ", \"lfWeight\": " + std::to_string(font.lfWeight);
    out += ", \"lfItalic\": " + std::to_string(font.lfItalic);
    out += ", \"lfUnderline\": " + std::to_string(font.lfUnderline);
    out += ", \"lfStrikeOut\": " + std::to_string(font.lfStrikeOut);
    out += ", \"lfCharSet\": " + std::to_string(font.lfCharSet);
    out += ", \"lfOutPrecision\": " + std::to_string(font.lfOutPrecision);
    out += ", \"lfClipPrecision\": " + std::to_string(font.lfClipPrecision);
    out += ", \"lfQuality\": " + std::to_string(font.lfQuality);
    out += ", \"lfPitchAndFamily\": " + std::to_string(font.lfPitchAndFamily);
    std::u16string face(LF_FACESIZE, u'\0');
    std::memcpy(face.data(), font.lfFaceName, sizeof font.lfFaceName);
    // A name that fills the whole array has no terminator: find then returns npos, and min keeps
    // the full length.
    face.resize(std::min(face.find(u'\0'), face.size()));
    out += ", \"lfFaceName\": ";
    json_string(out, face);
    return out + "}";
}

} // namespace kavrod
