// Fuzz entry of the stamps: the stored stamp records of the user's "Stamps" key and the
// machine's template keys that a user's first use copies. The input is a list of records
// (fuzz_machine.h) whose bytes are a value name (UTF-16LE, ended by a 0 unit) and the
// value's data. Of slot s, s mod 4 picks the key and (s / 4) mod 4 the value type:
//   key   0 the user's "Stamps", 1 the user's "Stamps\Others",
//         2 the template "Stamps", 3 the template "Stamps\Others"
//   type  0 REG_BINARY, 1 REG_SZ, 2 REG_DWORD, 3 REG_NONE
// Without a record for a user key the user has no stamp key, as before the first use.
#include <string>

#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"
#include "printer_data/current_user.h"

namespace {

std::u16string keyPath(kav_fuzz::Machine& m, unsigned key) {
    LPWSTR path = nullptr;
    const bool made = key < 2 ? GetCurrentUserStampKey(m.printer, m.description, &path, WORD(key))
                              : local_MakeRegName(m.description, WORD(key - 2), &path);
    std::u16string result = made && path != nullptr ? std::u16string(path) : std::u16string();
    qdlib_MemFree(path);
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    static const std::u16string paths[4] = {keyPath(m, 0), keyPath(m, 1), keyPath(m, 2), keyPath(m, 3)};
    static constexpr DWORD types[4] = {REG_BINARY, REG_SZ, REG_DWORD, REG_NONE};
    kav_fuzz::clearUserKeys();
    for (const kav_fuzz::Record& r : kav_fuzz::records(data, size)) {
        const std::u16string& path = paths[r.slot % 4];
        const kav_fuzz::NamedBytes value = kav_fuzz::splitName(r.bytes);
        HKEY key = nullptr;
        if (path.empty() || RegCreateKeyW(r.slot % 4 < 2 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE,
                                          path.c_str(), &key) != ERROR_SUCCESS)
            continue;
        static const BYTE none = 0;
        RegSetValueExW(key, value.name.c_str(), 0, types[(r.slot / 4) % 4],
                       value.bytes.empty() ? &none : value.bytes.data(), DWORD(value.bytes.size()));
        RegCloseKey(key);
    }
    stored_fuzz::readStamps(m.printer, m.description);
    return 0;
}
