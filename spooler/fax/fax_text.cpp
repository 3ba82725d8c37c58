// The text helpers of the fax module: fixed UTF-16 fields and the ANSI code page.
#include <cstring>

#include "fax/fax_settings.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/string_convert.h"

// Moves text between strings, fixed UTF-16 fields and the ANSI code page, keeping no state between
// calls.
void faxset_CopyText(const std::u16string& text, LPWSTR field, size_t units) {
    const size_t n = text.size() < units ? text.size() : units;
    std::memcpy(field, text.data(), n * sizeof(WCHAR));
    // With units 4, a 6-character text is cut to 4 and the zero lands in field[4], so the field
    // needs units + 1 characters.
    field[n] = 0;
}

std::u16string faxset_TextAt(const BYTE* bytes, size_t units) {
    std::u16string text;
    for (size_t i = 0; bytes != nullptr && i < units; ++i) {
        // Low byte first: 0x34, 0x12 gives 0x1234.
        const char16_t unit = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

bool faxset_ToAnsi(const std::u16string& text, std::string& ansi) {
    ansi.clear();
    if (text.empty())
        return true;
    LPSTR out = nullptr;
    DWORD length = 0;
    if (!qdlib_WideCharToMultiByte(text.c_str(), &out, &length, 0) || out == nullptr)
        return false;
    ansi.assign(out, length);
    // ansi holds its own copy by now, so the converter's buffer can go.
    qdlib_MemFree(out);
    return true;
}
