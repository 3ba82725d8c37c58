// kavrod registry: prints every key of the machine's registry with its values.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_order.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

std::string utf8(std::u16string_view text) {
    return kavplat::to_utf8(text);
}

namespace {

std::string describe(DWORD type, const std::vector<BYTE>& data) {
    char buf[64];
    switch (type) {
        case REG_DWORD:
            if (data.size() == 4) {
                DWORD v = 0;
                kav_get_u32le(data, 0, &v);
                std::snprintf(buf, sizeof buf, "REG_DWORD %u", v);
                return buf;
            }
            break;
        case REG_QWORD:
            if (data.size() == 8) {
                DWORD low = 0, high = 0;
                kav_get_u32le(data, 0, &low);
                kav_get_u32le(data, 4, &high);
                const ULONGLONG v = ULONGLONG(high) << 32 | low;
                std::snprintf(buf, sizeof buf, "REG_QWORD %llu", static_cast<unsigned long long>(v));
                return buf;
            }
            break;
        case REG_SZ:
        case REG_EXPAND_SZ: {
            std::u16string text;
            uint16_t c = 0;
            for (size_t i = 0; kav_get_u16le(data, i, &c) && c != 0; i += 2)
                text += char16_t(c);
            return "REG_SZ \"" + utf8(text) + "\"";
        }
        default:
            break;
    }
    std::string out = "type " + std::to_string(type) + ", " + std::to_string(data.size()) + " bytes";
    for (size_t i = 0; i < data.size() && i < 24; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02x", i ? " " : ": ", data[i]);
        out += buf;
    }
    if (data.size() > 24)
        out += " ...";
    return out;
}

void dump_key(HKEY key, const std::string& path, DWORD maxValues) {
    std::printf("%s\n", path.c_str());
    for (DWORD i = 0;; ++i) {
        WCHAR name[16384];
        DWORD nameLen = 16384, type = 0, size = 0;
        LONG rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS)
            break;
        if (i == maxValues) {
            DWORD values = 0;
            RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr);
            std::printf("    ... %u more values\n", values - i);
            break;
        }
        std::vector<BYTE> data(size);
        nameLen = 16384;
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        data.resize(size);
        std::printf("    %s = %s\n", nameLen ? utf8(name).c_str() : "(default)",
                    describe(type, data).c_str());
    }
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD nameLen = 256;
        if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            dump_key(sub, path + "\\" + utf8(name), maxValues);
            RegCloseKey(sub);
        }
    }
}

} // namespace

int cmd_registry(const Options& options) {
    std::string error;
    if (!use_machine(options, error)) {
        std::fprintf(stderr, "kavrod registry: %s\n", error.c_str());
        return 1;
    }
    DWORD maxValues = DWORD(-1);
    for (size_t i = 0; i < options.args.size(); ++i) {
        char* end = nullptr;
        if (options.args[i] == "--max-values" && i + 1 < options.args.size()) {
            maxValues = DWORD(std::strtoul(options.args[++i].c_str(), &end, 10));
            if (*end == 0)
                continue;
        }
        std::fprintf(stderr, "kavrod registry: unexpected argument '%s'\n", options.args[i].c_str());
        return 2;
    }
    dump_key(HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", maxValues);
    dump_key(HKEY_CURRENT_USER, "HKEY_CURRENT_USER", maxValues);
    return 0;
}

} // namespace kavrod
