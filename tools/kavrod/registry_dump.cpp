// kavrod registry: prints every key of the machine's registry with its values.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "byte_order.h"
#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

// Turns one value's raw bytes into the text printed after its name. A number type whose data is
// not exactly 4 or 8 bytes long leaves the switch and gets the hex form instead, so a REG_DWORD
// holding the two bytes 01 00 prints as "type 4, 2 bytes: 01 00".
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
                // The high half is widened before the shift, as shifting a 32-bit value by 32 is
                // undefined. Low 1 and high 2 give 8589934593.
                const ULONGLONG v = ULONGLONG(high) << 32 | low;
                std::snprintf(buf, sizeof buf, "REG_QWORD %llu", static_cast<unsigned long long>(v));
                return buf;
            }
            break;
        case REG_SZ:
        case REG_EXPAND_SZ: {
            std::u16string text;
            uint16_t c = 0;
            // Stops at the first zero unit or at the end of the data, so stored text needs no
            // terminator.
            for (size_t i = 0; kav_get_u16le(data, i, &c) && c != 0; i += 2)
                text += char16_t(c);
            return "REG_SZ \"" + utf8(text) + "\"";
        }
        default:
            break;
    }
    std::string out = "type " + std::to_string(type) + ", " + std::to_string(data.size()) + " bytes";
    // At most 24 bytes are shown; the length printed before them is still the full one.
    for (size_t i = 0; i < data.size() && i < 24; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02x", i ? " " : ": ", data[i]);
        out += buf;
    }
    if (data.size() > 24)
        out += " ...";
    return out;
}

// Prints the key, its values and its subkeys; the first error of a read, else
// ERROR_SUCCESS (ERROR_NO_MORE_ITEMS ends an enumeration).
LONG dump_key(HKEY key, const std::string& path, DWORD maxValues) {
    std::printf("%s\n", path.c_str());
    LONG rc = ERROR_SUCCESS;
    for (DWORD i = 0;; ++i) {
        WCHAR name[16384];
        DWORD nameLen = 16384, type = 0, size = 0;
        // A size query without a data buffer; it also tells whether value i exists at all.
        rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS)
            break;
        // Tested only after value i was found, so a key with exactly maxValues values gets no
        // closing line. With a limit of 3 and 10 values, i is 3 here and the line says 7 more.
        if (i == maxValues) {
            DWORD values = 0;
            RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr);
            std::printf("    ... %u more values\n", values - i);
            // Makes the cut look like a normal end of the enumeration, so the subkeys are still
            // printed.
            rc = ERROR_NO_MORE_ITEMS;
            break;
        }
        std::vector<BYTE> data(size);
        // The size query replaced the capacity with the name's length, so it is set back before
        // the second call.
        nameLen = 16384;
        if ((rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data.data(), &size)) != ERROR_SUCCESS)
            break;
        data.resize(size);
        std::printf("    %s = %s\n", nameLen ? utf8(name).c_str() : "(default)",
                    describe(type, data).c_str());
    }
    if (rc != ERROR_NO_MORE_ITEMS)
        return rc;
    for (DWORD i = 0;; ++i) {
        WCHAR name[256];
        DWORD nameLen = 256;
        if ((rc = RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr)) != ERROR_SUCCESS)
            break;
        HKEY sub;
        if ((rc = RegOpenKeyExW(key, name, 0, KEY_READ, &sub)) != ERROR_SUCCESS)
            break;
        rc = dump_key(sub, path + "\\" + utf8(name), maxValues);
        // Closed before the result is looked at, so a failure deeper down leaves no key open on
        // the way up.
        RegCloseKey(sub);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    return rc == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : rc;
}

} // namespace

int cmd_registry(const Arguments& args) {
    // The largest DWORD stands for no limit. The option is therefore held to one less, and the
    // limit counts for each key separately.
    DWORD maxValues = DWORD(-1);
    if (args.has("--max-values")) {
        const std::string& text = args.value("--max-values");
        char* end = nullptr;
        errno = 0;
        const unsigned long n = std::strtoul(text.c_str(), &end, 10);
        if (*end != 0 || text[0] == '-' || errno != 0 || n > 0xFFFFFFFEul)
            return args.usage_error("--max-values needs a number of values, not '" + text + "'");
        maxValues = DWORD(n);
    }
    std::string error;
    if (!use_machine(args, error))
        return args.fail(error);
    for (const auto& [hive, name] : {std::pair{HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                                     std::pair{HKEY_CURRENT_USER, "HKEY_CURRENT_USER"}}) {
        const LONG rc = dump_key(hive, name, maxValues);
        if (rc != ERROR_SUCCESS)
            return args.fail("cannot read the registry of " + args.root + ": " + error_words(DWORD(rc)));
    }
    return 0;
}

} // namespace kavrod
