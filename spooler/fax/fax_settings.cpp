// Settings reads of the fax module and the text helpers it shares.
#include "fax/fax_settings.h"

#include <cstring>

#include "context/inidriver.h"
#include "qdlib/qdlib_memory.h"
#include "qdlib/string_convert.h"
#include "settings/setting_access.h"

DWORD faxset_Number(INIDRIVER* ctx, WORD id) {
    DWORD value = 0;
    if (!ddm_GetNumber(id, &ctx->devmode.tvk, &ctx->printerData, &value))
        return 0;
    return value;
}

std::u16string faxset_Text(INIDRIVER* ctx, WORD id) {
    DDMSLOT slot = 0;
    WORD type = 0;
    DWORD size = 0;
    if (ddm_GetValue(id, &ctx->devmode.tvk, &ctx->printerData, &type, &size, &slot) != 0 || type != 6)
        return {};
    return faxset_TextAt(reinterpret_cast<const BYTE*>(slot), size / 2);
}

void faxset_CopyText(const std::u16string& text, LPWSTR field, size_t units) {
    const size_t n = text.size() < units ? text.size() : units;
    std::memcpy(field, text.data(), n * sizeof(WCHAR));
    field[n] = 0;
}

std::u16string faxset_TextAt(const BYTE* bytes, size_t units) {
    std::u16string text;
    for (size_t i = 0; bytes != nullptr && i < units; ++i) {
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
    qdlib_MemFree(out);
    return true;
}
