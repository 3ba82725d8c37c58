// Fuzz entry of the favorites store: the favorite list, the favorites' records (brought
// to the current layout by the settings record upgrade), names, comments, flags and
// per-paper margins below the user's key. The input is a list of records
// (fuzz_machine.h); of slot s, s / 8 is the favorite number n and s mod 8 the value:
//   0 "Favorite" "UserIndex" (REG_BINARY)        1 "Favorite\UserSel<n>" "DEVMODE" (REG_BINARY)
//   2 ... "Name" (REG_SZ)                          3 ... "Comment" (REG_SZ)
//   4 ... "Flag" (REG_DWORD)                       5 ... "PaperMargin", a named value (REG_BINARY)
//   6 ... "PaperMargin" "Num" (REG_DWORD)          7 "Favorite\UserSel<n>", a named value
// A named value's bytes are its name (UTF-16LE, ended by a 0 unit) and its data; a named
// value in slot 7 is REG_SZ for an odd n, else REG_BINARY.
#include <string>

#include "fuzz/fuzz_machine.h"
#include "fuzz/stored_read_all.h"

namespace {

// The value of each slot mod 8: its fixed name (NULL: named by the record), its type and
// its key ("Favorite", the favorite's key or its "PaperMargin").
enum class Key { Favorites, Favorite, Margins };
struct Field {
    const char16_t* name;
    DWORD type;
    Key key;
};
constexpr Field kFields[8] = {
    {u"UserIndex", REG_BINARY, Key::Favorites}, {u"DEVMODE", REG_BINARY, Key::Favorite},
    {u"Name", REG_SZ, Key::Favorite},           {u"Comment", REG_SZ, Key::Favorite},
    {u"Flag", REG_DWORD, Key::Favorite},        {nullptr, REG_BINARY, Key::Margins},
    {u"Num", REG_DWORD, Key::Margins},          {nullptr, REG_BINARY, Key::Favorite},
};

std::u16string subkeyOf(Key key, unsigned number) {
    if (key == Key::Favorites)
        return u"Favorite";
    const std::u16string digits = kav_fuzz::decimal(number);
    const std::u16string favorite = u"Favorite\\UserSel" + (digits.size() < 2 ? u"0" + digits : digits);
    return key == Key::Margins ? favorite + u"\\PaperMargin" : favorite;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    kav_fuzz::clearUserKeys();
    for (const kav_fuzz::Record& r : kav_fuzz::records(data, size)) {
        const unsigned number = r.slot / 8;
        const Field& field = kFields[r.slot % 8];
        std::u16string name = field.name != nullptr ? field.name : u"";
        std::span<const uint8_t> bytes = r.bytes;
        DWORD type = field.type;
        if (field.name == nullptr) {
            const kav_fuzz::NamedBytes named = kav_fuzz::splitName(r.bytes);
            name = named.name;
            bytes = named.bytes;
            if (field.key == Key::Favorite && number % 2 == 1)
                type = REG_SZ;
        }
        static const BYTE none = 0;
        SaveCurrentUserData(m.printer, m.description, bytes.empty() ? &none : bytes.data(),
                            DWORD(bytes.size()), type, subkeyOf(field.key, number).c_str(), name.c_str());
    }
    stored_fuzz::readFavorites(m.printer, m.description, kav_fuzz::kPrinter);
    return 0;
}
