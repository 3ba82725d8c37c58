// The registry: values of every type, size queries, enumeration order, key rules,
// handles and rights, machine switches, crash safety of writes and the settings cache.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/machine.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace {

using kavtest::utf8;
using Bytes = std::vector<BYTE>;

// Path under HKEY_LOCAL_MACHINE of the platform settings. A new machine already has this key, the
// setting calls write to it, and GetACP takes its answer from AnsiCodePage in it.
constexpr const char16_t* kMachineKey = u"SOFTWARE\\Kavplat\\Machine";
// Scratch key that the tests create themselves. Several of them compare complete lists of its
// subkeys and values, so they need a machine on which it does not exist yet.
constexpr const char16_t* kTestKey = u"SOFTWARE\\KavplatTest";

// An open key, closed at the end of the scope.
class Key {
public:
    Key() = default;
    explicit Key(HKEY h) : h_(h) {}
    Key(Key&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
    // Swapping hands the old handle to other, whose destructor closes it. In "machine = Key()" the
    // temporary therefore closes the previous handle at the end of that statement.
    Key& operator=(Key&& other) noexcept {
        std::swap(h_, other.h_);
        return *this;
    }
    // The result of the close is dropped here. Tests that check it take the handle out with
    // release() and call RegCloseKey themselves.
    ~Key() {
        if (h_)
            RegCloseKey(h_);
    }
    HKEY get() const { return h_; }
    // For calls that return a handle through a pointer. The call writes over h_ without closing
    // what was there, so the Key must be empty at that moment. Using it again after a failed open
    // is fine, since that leaves a null handle.
    HKEY* out() { return &h_; }
    // Gives up ownership: h_ becomes null, so the destructor will not close the handle a second
    // time.
    HKEY release() { return std::exchange(h_, nullptr); }

private:
    HKEY h_ = nullptr;
};

// Uses EXPECT because the ASSERT macros need a function that returns void, so the test goes on
// after a failure. If the caller ignores the returned Key, the handle closes at once and the
// created key stays in the registry.
Key create(HKEY parent, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    Key k;
    EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, k.out(),
                              disposition),
              ERROR_SUCCESS)
        << utf8(path);
    return k;
}

// Fails the test if the path does not open, so a call whose result is ignored serves as a check
// that the key exists.
Key open(HKEY parent, const char16_t* path, REGSAM sam = KEY_ALL_ACCESS) {
    Key k;
    EXPECT_EQ(RegOpenKeyExW(parent, path, 0, sam, k.out()), ERROR_SUCCESS) << utf8(path);
    return k;
}

// Writes the low byte of each unit first, whatever the byte order of the host: u"1" with its NUL
// becomes 31 00 00 00. Taking a view with a length keeps NULs inside the text, which the
// REG_MULTI_SZ case needs.
Bytes utf16le(std::u16string_view text, bool withNul) {
    Bytes out;
    for (char16_t c : text) {
        out.push_back(BYTE(c));
        out.push_back(BYTE(c >> 8));
    }
    if (withNul)
        out.insert(out.end(), 2, 0);
    return out;
}

// The lowest n bytes of v, low byte first: le(932, 4) is A4 03 00 00, because 932 is 0x3A4. n must
// not exceed 8, or the shift would reach the width of v.
Bytes le(uint64_t v, size_t n) {
    Bytes out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(BYTE(v >> (8 * i)));
    return out;
}

// Returns the raw error code so that callers can expect failures too. The size is the exact byte
// count and no terminator is added; text gets one only if utf16le was asked for it.
LONG set(HKEY key, const char16_t* name, DWORD type, const Bytes& data) {
    return RegSetValueExW(key, name, 0, type, data.data(), DWORD(data.size()));
}

// The value's type and bytes, read with a size query first.
std::optional<std::pair<DWORD, Bytes>> get(HKEY key, const char16_t* name) {
    // 0xFFFF is a type that no test writes, so a query that leaves the type unset cannot pass for
    // a match.
    DWORD type = 0xFFFF, size = 0;
    // Any failure becomes an empty result, be it a missing value, a refused right or a bad handle.
    // Tests that must tell these apart call RegQueryValueExW directly.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    Bytes data(size);
    // The second call gets its own copy of the size, so that the length it reports can be compared
    // with the one from the size query. For an empty value both must be 0.
    DWORD size2 = size;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, data.data(), &size2), ERROR_SUCCESS);
    EXPECT_EQ(size2, size);
    return std::make_pair(type, data);
}

std::vector<std::u16string> subkeys(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        // Room for a name of 255 characters and its NUL. The length is set again on each pass
        // because the call replaces the buffer size with the length of the name.
        WCHAR name[256];
        DWORD n = 256;
        LONG e = RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(e, ERROR_SUCCESS);
        // EXPECT only records the failure. Without this break, an error that came back for each
        // index would keep the loop running for ever.
        if (e != ERROR_SUCCESS)
            break;
        // The string built from name ends at the first NUL, so equal lengths show both that the
        // call terminated the name and that n leaves the NUL out.
        EXPECT_EQ(n, std::u16string(name).size());
        names.emplace_back(name, n);
    }
    return names;
}

std::vector<std::u16string> value_names(HKEY key) {
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        // A name too long for this buffer would give ERROR_MORE_DATA, which fails the test and
        // ends the list rather than cutting the name short.
        WCHAR name[512];
        DWORD n = 512;
        LONG e = RegEnumValueW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(e, ERROR_SUCCESS);
        if (e != ERROR_SUCCESS)
            break;
        names.emplace_back(name, n);
    }
    return names;
}

class Registry : public kavtest::MachineTest {};

TEST_F(Registry, EveryTypeReadsBackExactly) {
    // One mebibyte. i * 31 alone would repeat every 256 bytes; the second term adds one every 2048
    // bytes (byte 0 is 0, byte 2048 is 1), so neighbouring blocks that were swapped or repeated
    // show up in the comparison.
    Bytes large(1 << 20);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = BYTE(i * 31 + (i >> 11));
    Bytes all(256);
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = BYTE(i);
    // The final NUL here ends "two", and the one that utf16le adds ends the list: 8 characters
    // plus 1, 18 bytes in all.
    const std::u16string multi = std::u16string(u"one") + u'\0' + u"two" + u'\0';
    struct Case {
        const char16_t* name;
        DWORD type;
        Bytes data;
    };
    // The order counts, as the enumeration below is compared with this array index by index. Text
    // is stored as plain bytes: without a NUL, with 3 bytes or with none, it must come back just
    // so, and an unknown type number must survive as well. A backslash separates levels only in
    // key paths; in a value name it is an ordinary character.
    const Case cases[] = {
        {u"Text", REG_SZ, utf16le(u"hello", true)},
        {u"TextWithoutNul", REG_SZ, utf16le(u"abc", false)},
        {u"OddByteCount", REG_SZ, Bytes{'a', 0, 'b'}},
        {u"EmptyText", REG_SZ, Bytes{}},
        {u"Expand", REG_EXPAND_SZ, utf16le(u"%TEMP%\\kav", true)},
        {u"Multi", REG_MULTI_SZ, utf16le(multi, true)},
        {u"Binary", REG_BINARY, all},
        {u"EmptyBinary", REG_BINARY, Bytes{}},
        {u"Dword", REG_DWORD, le(0x89ABCDEF, 4)},
        {u"Qword", REG_QWORD, le(0x0123456789ABCDEFull, 8)},
        {u"None", REG_NONE, Bytes{1, 2}},
        {u"TypeOfOurOwn", 0x4B41, Bytes{9}},
        {u"Large", REG_BINARY, large},
        {u"Back\\slash in a value name", REG_DWORD, le(7, 4)},
        {u"Non-BMP \U0001F5A8 name \u00C4", REG_BINARY, Bytes{0xFF}},
        {u"", REG_SZ, utf16le(u"default", true)},
    };
    Key key = create(HKEY_LOCAL_MACHINE, kTestKey);
    for (const Case& c : cases)
        ASSERT_EQ(set(key.get(), c.name, c.type, c.data), ERROR_SUCCESS) << utf8(c.name);

    for (const Case& c : cases) {
        auto v = get(key.get(), c.name);
        ASSERT_TRUE(v) << utf8(c.name);
        EXPECT_EQ(v->first, c.type) << utf8(c.name);
        EXPECT_EQ(v->second, c.data) << utf8(c.name);
    }
    // Enumeration gives the same values, names as written, in the order written.
    std::vector<std::u16string> names = value_names(key.get());
    ASSERT_EQ(names.size(), std::size(cases));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i], cases[i].name);
        WCHAR name[512];
        // The buffer has the length of the largest case, so none of the calls runs short.
        // Afterwards size holds the true length, and data is cut to it before the comparison.
        DWORD n = 512, type = 0, size = DWORD(large.size());
        Bytes data(large.size());
        ASSERT_EQ(RegEnumValueW(key.get(), DWORD(i), name, &n, nullptr, &type, data.data(), &size),
                  ERROR_SUCCESS);
        data.resize(size);
        EXPECT_EQ(type, cases[i].type);
        EXPECT_EQ(data, cases[i].data) << utf8(cases[i].name);
    }
    // Replacing a value changes its type and bytes and keeps its place.
    ASSERT_EQ(set(key.get(), u"Text", REG_DWORD, le(5, 4)), ERROR_SUCCESS);
    EXPECT_EQ(get(key.get(), u"Text")->first, DWORD(REG_DWORD));
    // "Text" was written first and must still be first. A replacement done by deleting and
    // inserting would move it to the end.
    EXPECT_EQ(value_names(key.get()).front(), u"Text");
    // HKEY_CURRENT_USER is a hive of its own.
    Key user = create(HKEY_CURRENT_USER, kTestKey);
    // The same path under the other root must not show the value written above, and the write that
    // follows must leave the first hive's value alone.
    EXPECT_FALSE(get(user.get(), u"Dword"));
    ASSERT_EQ(set(user.get(), u"Dword", REG_DWORD, le(1, 4)), ERROR_SUCCESS);
    EXPECT_EQ(get(key.get(), u"Dword")->second, le(0x89ABCDEF, 4));
}

// Each query, enumeration and open that reaches the store counts as one read; a write
// counts as none.
TEST_F(Registry, ReadsAreCounted) {
    Key key = create(HKEY_LOCAL_MACHINE, kTestKey);
    // Taken after the key is created, so that whatever the creation costs is left out. The checks
    // below use only the difference from this number.
    DWORD before = KavPlat_RegistryReads();
    ASSERT_EQ(set(key.get(), u"Dword", REG_DWORD, le(3, 4)), ERROR_SUCCESS);
    EXPECT_EQ(KavPlat_RegistryReads(), before);
    // One direct call with a buffer that fits. The helper get() would not do here, because it
    // queries twice, once for the size and once for the data.
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueExW(key.get(), u"Dword", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(KavPlat_RegistryReads(), before + 1);
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_READ, &opened), ERROR_SUCCESS);
    Key closer(opened);
    EXPECT_EQ(KavPlat_RegistryReads(), before + 2);
}

TEST_F(Registry, SizeQueryAndShortBuffers) {
    Key key = create(HKEY_LOCAL_MACHINE, kTestKey);
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(set(key.get(), u"Value", REG_BINARY, data), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    // With no output pointers at all, the call only tells whether the value exists.
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    BYTE buffer[64] = {};
    // One byte less than the value needs. size goes in as the room in the buffer and comes out as
    // the length of the value, so it has to be set again before each call.
    size = 9;
    type = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u) << "the needed size";
    EXPECT_EQ(type, DWORD(REG_BINARY));
    size = 10;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(buffer, buffer + 10), data);
    // More room than needed: size must fall from 64 to the real 10.
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);
    // A buffer without a size is refused, since the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Value", nullptr, nullptr, buffer, nullptr),
              ERROR_INVALID_PARAMETER);

    size = 77;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Missing", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    // NULL and "" both name the key's default value.
    EXPECT_EQ(RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // Written through NULL and read through "", then deleted through "" and looked up through
    // NULL, so each step crosses the two spellings. The temporary bytes live until the end of the
    // full expression, long enough for the call.
    ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_DWORD, le(3, 4).data(), 4), ERROR_SUCCESS);
    EXPECT_EQ(get(key.get(), u"")->second, le(3, 4));
    EXPECT_EQ(RegDeleteValueW(key.get(), u""), ERROR_SUCCESS);
    EXPECT_FALSE(get(key.get(), nullptr));
    EXPECT_EQ(RegDeleteValueW(key.get(), u"Missing"), ERROR_FILE_NOT_FOUND);
    // A length of 4 with no data is an error, whereas an empty value with a length of 0 can be
    // stored, as the type test shows.
    EXPECT_EQ(RegSetValueExW(key.get(), u"X", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, EnumerationFollowsCreationOrder) {
    Key key = create(HKEY_LOCAL_MACHINE, kTestKey);
    // The names are in no alphabetical order, so a sorted list would fail. "Mike\Deep" makes two
    // levels, of which only "Mike" is a direct subkey and belongs in the list.
    for (const char16_t* name : {u"Zulu", u"alpha", u"Mike\\Deep", u"Bravo"})
        create(key.get(), name);
    EXPECT_EQ(subkeys(key.get()), (std::vector<std::u16string>{u"Zulu", u"alpha", u"Mike", u"Bravo"}));
    ASSERT_EQ(RegDeleteKeyW(key.get(), u"alpha"), ERROR_SUCCESS);
    // A key made again is a new key: it goes to the end of the order and takes the new spelling.
    create(key.get(), u"Alpha");
    EXPECT_EQ(subkeys(key.get()), (std::vector<std::u16string>{u"Zulu", u"Mike", u"Bravo", u"Alpha"}));

    // RegEnumKeyW: the buffer must hold the NUL too.
    WCHAR name[8];
    // "Zulu" has 4 characters, so 4 is one too few and 5 is just enough.
    EXPECT_EQ(RegEnumKeyW(key.get(), 0, name, 4), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyW(key.get(), 0, name, 5), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Zulu");
    // Four subkeys have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(RegEnumKeyW(key.get(), 4, name, 8), ERROR_NO_MORE_ITEMS);
    // Index 2 is now "Bravo", which needs 6 with its NUL. n goes in as the room including the NUL
    // and comes out as the length without it, so 6 becomes 5.
    DWORD n = 4;
    EXPECT_EQ(RegEnumKeyExW(key.get(), 2, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    n = 6;
    FILETIME written{};
    EXPECT_EQ(RegEnumKeyExW(key.get(), 2, name, &n, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::u16string(name), u"Bravo");
    // A FILETIME counts units of 100 ns from the year 1601, so its high half is zero only for the
    // first seven minutes or so. Any real write time passes.
    EXPECT_NE(written.dwHighDateTime, 0u);

    for (const char16_t* v : {u"v3", u"V1", u"v2"})
        ASSERT_EQ(set(key.get(), v, REG_DWORD, le(1, 4)), ERROR_SUCCESS);
    ASSERT_EQ(set(key.get(), u"v1", REG_BINARY, Bytes(100, 7)), ERROR_SUCCESS); // replaced in place
    // "v1" matched "V1": the type and the bytes are new, while the place in the order and the
    // first spelling stay.
    EXPECT_EQ(value_names(key.get()), (std::vector<std::u16string>{u"v3", u"V1", u"v2"}));

    DWORD type = 0, size = 10;
    BYTE data[128];
    // "V1" needs 3 characters of room, so this call fails because of the name, whatever the room
    // for the data.
    n = 2;
    EXPECT_EQ(RegEnumValueW(key.get(), 1, name, &n, nullptr, &type, data, &size), ERROR_MORE_DATA)
        << "no room for the NUL of the name";
    // Now the name fits, but 10 bytes are too few for the 100 of the data. Both counts are set
    // anew, as the call before may have changed them.
    n = 8;
    size = 10;
    EXPECT_EQ(RegEnumValueW(key.get(), 1, name, &n, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 100u) << "the needed size";
    EXPECT_EQ(type, DWORD(REG_BINARY));
    n = 8;
    size = sizeof data;
    EXPECT_EQ(RegEnumValueW(key.get(), 1, name, &n, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 100u);
    n = 8;
    EXPECT_EQ(RegEnumValueW(key.get(), 3, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // maxClass starts at 9 so that the expected 0 must have been written by the call. The counts
    // cover direct children only: "Deep" below "Mike" does not add to the four subkeys.
    DWORD subkeyCount = 0, maxSubkey = 0, maxClass = 9, values = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeyCount, &maxSubkey, &maxClass,
                               &values, &maxValueName, &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeyCount, 4u);
    EXPECT_EQ(maxSubkey, 5u) << "\"Bravo\"/\"Alpha\" in characters, without NUL";
    EXPECT_EQ(maxClass, 0u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxValueName, 2u);
    EXPECT_EQ(maxValue, 100u) << "in bytes";
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirSpelling) {
    create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\MixedCase\\Sub");
    Key sub = open(HKEY_LOCAL_MACHINE, u"software\\KAVPLATTEST\\mixedcase\\sUB");
    ASSERT_EQ(set(sub.get(), u"ValueName", REG_DWORD, le(1, 4)), ERROR_SUCCESS);
    // The name differs only in case, so this replaces the value instead of adding a second one.
    // The list below must still hold one name, in the spelling of the first write.
    ASSERT_EQ(set(sub.get(), u"VALUENAME", REG_DWORD, le(2, 4)), ERROR_SUCCESS);
    EXPECT_EQ(get(sub.get(), u"valuename")->second, le(2, 4));
    EXPECT_EQ(value_names(sub.get()), std::vector<std::u16string>{u"ValueName"});

    DWORD disposition = 0;
    // Creating in another case must find the existing key. The disposition shows that, and the
    // subkey list shows that "MixedCase" was not respelled.
    Key again = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\kavplattest\\MIXEDCASE", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(subkeys(open(HKEY_LOCAL_MACHINE, kTestKey).get()), std::vector<std::u16string>{u"MixedCase"});
    // Only ASCII letters fold: these are two names.
    create(again.get(), u"\u00C4rger");
    create(again.get(), u"\u00E4rger");
    // "Sub" and the two new names. If these letters folded too, the second create would open the
    // first key and the count would be 2.
    EXPECT_EQ(subkeys(again.get()).size(), 3u);
}

TEST_F(Registry, CreateMakesEveryLevelAndReportsIt) {
    DWORD disposition = 0;
    // One backslash at the end is accepted. The disposition speaks of the last level: it is new
    // here, and the second create of the same path without the backslash finds it.
    Key deep = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\A\\B\\C\\", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\A\\B");
    create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\A\\B\\C", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));

    // A subkey of NULL or "" is the key itself.
    for (const char16_t* self : {static_cast<const char16_t*>(nullptr), u""}) {
        Key same;
        ASSERT_EQ(RegOpenKeyExW(deep.get(), self, 0, KEY_ALL_ACCESS, same.out()), ERROR_SUCCESS);
        // Written through one handle and read through the other, which proves that both stand for
        // the same key and not for a child with an empty name.
        ASSERT_EQ(set(same.get(), u"Through", REG_DWORD, le(1, 4)), ERROR_SUCCESS);
        EXPECT_TRUE(get(deep.get(), u"Through"));
        // Removes the value so that the second pass cannot find the one left by the first.
        ASSERT_EQ(RegDeleteValueW(deep.get(), u"Through"), ERROR_SUCCESS);
        Key created = create(deep.get(), self, KEY_ALL_ACCESS, &disposition);
        EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    }
    // RegOpenKeyW and RegCreateKeyW give back the handle itself for an empty subkey.
    HKEY same = nullptr;
    // same is a bare HKEY on purpose. It equals the handle that deep owns, and a second Key around
    // it would close that handle twice.
    EXPECT_EQ(RegOpenKeyW(deep.get(), u"", &same), ERROR_SUCCESS);
    EXPECT_EQ(same, deep.get());
    EXPECT_EQ(RegCreateKeyW(deep.get(), nullptr, &same), ERROR_SUCCESS);
    EXPECT_EQ(same, deep.get());
    Key created, opened;
    // The older call makes the missing levels as well: both "Old" and "Style" are new here.
    EXPECT_EQ(RegCreateKeyW(deep.get(), u"Old\\Style", created.out()), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\A\\B\\C\\Old\\Style", opened.out()),
              ERROR_SUCCESS);
}

TEST_F(Registry, MissingKeysAndBadPaths) {
    create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\Here");
    struct Case {
        const char16_t* path;
        LONG expected;
    };
    // A level that does not exist gives the same error at the end of the path and in its middle. A
    // backslash at the start, or two in a row, makes the path itself malformed, which is another
    // error; a single one at the end is allowed.
    const Case cases[] = {
        {u"SOFTWARE\\KavplatTest\\Missing", ERROR_FILE_NOT_FOUND},
        {u"SOFTWARE\\Missing\\Here", ERROR_FILE_NOT_FOUND},
        {u"SOFTWARE\\KavplatTest\\Here\\", ERROR_SUCCESS},
        {u"\\SOFTWARE\\KavplatTest", ERROR_BAD_PATHNAME},
        {u"SOFTWARE\\\\KavplatTest", ERROR_BAD_PATHNAME},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy, so that a null afterwards must have been written by the
        // failed call.
        HKEY k = reinterpret_cast<HKEY>(uintptr_t(0x1234));
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.path, 0, KEY_READ, &k), c.expected) << utf8(c.path);
        if (c.expected != ERROR_SUCCESS) {
            EXPECT_EQ(k, nullptr) << "a failed open leaves no handle";
        }
        // Takes over only a handle that was really opened, and closes it at the end of the pass.
        Key closeIt(c.expected == ERROR_SUCCESS ? k : nullptr);
    }
    Key k;
    // This root is a known handle, so the answer is a missing key and not an invalid handle.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Anything", 0, KEY_READ, k.out()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"X", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    // One character more than the 255 that a key name may have.
    const std::u16string longName(256, u'n');
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              k.out(), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, KeyWithSubkeysIsNotDeleted) {
    // Despite its name, this handle belongs to "Child", the last level of the path. It stays open
    // while "Child" is deleted below, so an open handle does not prevent a deletion.
    Key parent = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\Parent\\Child");
    Key top = open(HKEY_LOCAL_MACHINE, kTestKey);
    Key p = open(top.get(), u"Parent");
    ASSERT_EQ(set(p.get(), u"Kept", REG_DWORD, le(1, 4)), ERROR_SUCCESS);

    // The refusal must come before anything is removed: the value "Kept" is read again right after
    // it.
    EXPECT_EQ(RegDeleteKeyW(top.get(), u"Parent"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(get(open(top.get(), u"Parent").get(), u"Kept")) << "nothing of a refused key is lost";
    EXPECT_EQ(RegDeleteKeyW(top.get(), u"Parent\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(top.get(), u"Parent\\Child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(top.get(), u"Parent\\Child"), ERROR_FILE_NOT_FOUND);
    // With its child gone the key can be deleted, found without regard to case and although p is
    // still open on it.
    EXPECT_EQ(RegDeleteKeyW(top.get(), u"PARENT"), ERROR_SUCCESS);
    EXPECT_TRUE(subkeys(top.get()).empty());
    // For the open and create calls NULL means the key itself, but a deletion refuses it. Only ""
    // stands for the handle's own key here.
    EXPECT_EQ(RegDeleteKeyW(top.get(), nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED) << "a hive stays";
    // "" deletes the handle's own key.
    Key leaf = create(top.get(), u"Leaf");
    EXPECT_EQ(RegDeleteKeyW(leaf.get(), u""), ERROR_SUCCESS);
    EXPECT_TRUE(subkeys(top.get()).empty());
}

TEST_F(Registry, HandleOfADeletedKeyAnswersKeyDeleted) {
    Key doomed = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\Doomed");
    ASSERT_EQ(set(doomed.get(), u"V", REG_DWORD, le(1, 4)), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\Doomed"), ERROR_SUCCESS);

    // Tries reads, writes, enumeration, open and create on the handle. Each must answer
    // ERROR_KEY_DELETED, even those that name something which never existed, such as "Sub".
    auto all_deleted = [&](HKEY h) {
        DWORD size = 0, n = 8;
        WCHAR name[8];
        Key k;
        EXPECT_EQ(RegQueryValueExW(h, u"V", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
        EXPECT_EQ(set(h, u"V", REG_DWORD, le(2, 4)), ERROR_KEY_DELETED);
        EXPECT_EQ(RegDeleteValueW(h, u"V"), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumValueW(h, 0, name, &n, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumKeyW(h, 0, name, 8), ERROR_KEY_DELETED);
        EXPECT_EQ(RegOpenKeyExW(h, u"", 0, KEY_READ, k.out()), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyExW(h, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, &size, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
    };
    all_deleted(doomed.get());
    // A new key of the same name is another key.
    create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\Doomed");
    // The old handle must not come alive through the matching path. If handles were resolved by
    // name, the calls would now reach the new key, and the write of 2 would land there.
    all_deleted(doomed.get());
    // A deleted key still leaves an open handle, which closes normally. release() keeps the
    // destructor from closing it again.
    EXPECT_EQ(RegCloseKey(doomed.release()), ERROR_SUCCESS);
}

TEST_F(Registry, ReadOnlyHandleCannotWrite) {
    create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\KavplatTest\\Existing");
    Key rw = open(HKEY_LOCAL_MACHINE, kTestKey);
    ASSERT_EQ(set(rw.get(), u"V", REG_DWORD, le(1, 4)), ERROR_SUCCESS);
    // Rights belong to the handle, not to the key: rw is open on the same key and may write, while
    // this one may only read.
    Key ro = open(HKEY_LOCAL_MACHINE, kTestKey, KEY_READ);
    Key k;
    EXPECT_EQ(set(ro.get(), u"V", REG_DWORD, le(2, 4)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(set(ro.get(), u"New", REG_DWORD, le(2, 4)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(ro.get(), u"V"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExW(ro.get(), u"NewKey", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.out(), nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(ro.get(), u"Existing"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(get(ro.get(), u"V")->second, le(1, 4)) << "nothing changed";
    EXPECT_EQ(subkeys(ro.get()), std::vector<std::u16string>{u"Existing"});
    // Opening what exists is no write.
    EXPECT_EQ(RegCreateKeyExW(ro.get(), u"Existing", 0, nullptr, 0, KEY_READ, nullptr, k.out(), nullptr),
              ERROR_SUCCESS);

    // The reverse case: a handle with the right to set values can write but cannot read back what
    // it wrote.
    Key writeOnly = open(HKEY_LOCAL_MACHINE, kTestKey, KEY_SET_VALUE);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(writeOnly.get(), u"V", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(set(writeOnly.get(), u"V", REG_DWORD, le(3, 4)), ERROR_SUCCESS);
}

TEST_F(Registry, CloseChecksTheHandle) {
    // The roots are not opened handles. Closing one succeeds and has no effect, which the open
    // below confirms.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    open(HKEY_LOCAL_MACHINE, kMachineKey); // a hive stays usable
    Key k = create(HKEY_LOCAL_MACHINE, kTestKey);
    // Taken out of k, because the test closes it twice itself and the destructor must not add a
    // third close.
    HKEY h = k.release();
    EXPECT_EQ(RegCloseKey(h), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // The address of a local variable: a non-null pointer that the registry never gave out.
    int notAKey = 0;
    HKEY bogus = reinterpret_cast<HKEY>(&notAKey);
    EXPECT_EQ(RegCloseKey(bogus), ERROR_INVALID_HANDLE);
    DWORD size = 0;
    // A closed handle is invalid. This differs from an open handle on a deleted key, which answers
    // ERROR_KEY_DELETED.
    EXPECT_EQ(RegQueryValueExW(h, u"V", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(bogus, u"V", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(set(bogus, u"V", REG_DWORD, le(1, 4)), ERROR_INVALID_HANDLE);
    Key sub;
    EXPECT_EQ(RegOpenKeyExW(bogus, u"X", 0, KEY_READ, sub.out()), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ValuesSurviveSwitchingTheMachineRoot) {
    // The index is mixed with the number of its 256-byte block, so the 16 blocks all differ and
    // one in the wrong place would be noticed.
    Bytes data(4096);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = BYTE(i ^ (i >> 8));
    Key key = create(HKEY_LOCAL_MACHINE, kTestKey);
    ASSERT_EQ(set(key.get(), u"Blob", REG_BINARY, data), ERROR_SUCCESS);
    ASSERT_EQ(set(key.get(), u"Text", REG_SZ, utf16le(u"kept", true)), ERROR_SUCCESS);

    const std::string other = root() + "-other";
    ASSERT_TRUE(KavPlat_CreateMachineRoot(other.c_str()));
    ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
    // Uses create and not open, because the new machine does not have the test key yet.
    EXPECT_FALSE(get(create(HKEY_LOCAL_MACHINE, kTestKey).get(), u"Blob")) << "machines share nothing";
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"Blob", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE)
        << "a key of another machine";

    // Back on the first machine the data is checked in two ways: through a newly opened handle,
    // and through key, which stayed open during both switches.
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    Key reopened = open(HKEY_LOCAL_MACHINE, kTestKey);
    auto blob = get(reopened.get(), u"Blob");
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->first, DWORD(REG_BINARY));
    EXPECT_EQ(blob->second, data);
    EXPECT_EQ(get(reopened.get(), u"Text")->second, utf16le(u"kept", true));
    EXPECT_EQ(get(key.get(), u"Blob")->second, data) << "the old handle is good on its own machine";
    std::error_code ec;
    // The overload with an error code does not throw, so a failed clean-up does not fail the test.
    fs::remove_all(other, ec);
}

// A writer killed at any moment leaves the old value or the new one, never a mix:
// each write is one transaction. The child rewrites a large value with alternating
// contents (of different sizes) until the parent kills it.
TEST_F(Registry, KilledWriterLeavesOneOfTheContents) {
    // The two contents differ in length as well as in bytes, so a mixture or a cut value equals
    // neither of them.
    const Bytes first(600 * 1024, 0xA1);
    Bytes second(700 * 1024);
    for (size_t i = 0; i < second.size(); ++i)
        second[i] = BYTE(i * 13);
    {
        // The inner block closes this handle before the loop switches the root for the first time.
        Key key = create(HKEY_LOCAL_MACHINE, kTestKey);
        ASSERT_EQ(set(key.get(), u"Large", REG_BINARY, first), ERROR_SUCCESS);
    }
    // Shared memory, so that the parent sees the child's count even after the child is killed. An
    // ordinary variable would be copied by fork() and stay at its old number here.
    auto* writes = static_cast<std::atomic<int>*>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(writes, MAP_FAILED);

    for (int round = 0; round < 8; ++round) {
        // A database connection must not cross fork(): switching to the same root
        // closes this process's connection; each side opens its own.
        ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
        // Back to 0 in each round, since the child reports through the pipe only when the count
        // before its write was 0.
        writes->store(0);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit and uses no test macros, so it neither runs the parent's
        // exit handlers nor reports results of its own. The codes 2, 3 and 4 tell which step
        // failed.
        if (child == 0) {
            close(ready[0]);
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTestKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
                _exit(2);
            // Bounds the life of the child if the parent leaves the test early and never kills it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
                // Even passes write second and odd ones first, so each write replaces the whole
                // value with one of another size.
                const Bytes& data = (i % 2) ? first : second;
                if (set(key, u"Large", REG_BINARY, data) != ERROR_SUCCESS)
                    _exit(3);
                if (writes->fetch_add(1) == 0 && write(ready[1], "w", 1) != 1)
                    _exit(4);
            }
            _exit(0);
        }
        // The parent must close its copy of the write end. Otherwise read() would wait for ever if
        // the child ended before writing; now it returns 0 and the assertion fails.
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child wrote once";
        close(ready[0]);
        // 2 ms in the first round and 37 ms in the last, so that the kills fall at different
        // points of the writing. The wait starts after the first complete write.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + 5 * round));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // False if the child ended by itself, after an error or at its deadline. Such a round
        // would prove nothing about a killed writer.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child was killed, not finished";

        Key key = open(HKEY_LOCAL_MACHINE, kTestKey);
        auto v = get(key.get(), u"Large");
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->second == first || v->second == second)
            << "round " << round << ": " << v->second.size() << " bytes after " << writes->load()
            << " writes";
        // The database takes writes again after the crash.
        EXPECT_EQ(set(key.get(), u"After", REG_DWORD, le(DWORD(round), 4)), ERROR_SUCCESS);
    }
    munmap(writes, sizeof(std::atomic<int>));
}

TEST_F(Registry, NewMachineHasTheDefaultSettings) {
    Key machine = open(HKEY_LOCAL_MACHINE, kMachineKey, KEY_READ);
    struct Case {
        const char16_t* name;
        DWORD type;
        Bytes data;
    };
    // Type and bytes are both compared. Country is text and not a number: "1" with its NUL, 4
    // bytes.
    const Case cases[] = {
        {u"AnsiCodePage", REG_DWORD, le(1252, 4)},
        {u"Country", REG_SZ, utf16le(u"1", true)},
        {u"UserName", REG_SZ, utf16le(u"kavuser", true)},
        {u"IsAdministrator", REG_DWORD, le(1, 4)},
        {u"OsMajor", REG_DWORD, le(5, 4)},
        {u"OsMinor", REG_DWORD, le(1, 4)},
        {u"OsBuild", REG_DWORD, le(2600, 4)},
        {u"OsPlatform", REG_DWORD, le(2, 4)},
    };
    for (const Case& c : cases) {
        auto v = get(machine.get(), c.name);
        ASSERT_TRUE(v) << utf8(c.name);
        EXPECT_EQ(v->first, c.type) << utf8(c.name);
        EXPECT_EQ(v->second, c.data) << utf8(c.name);
    }
    // Absent by default. When it is set, the system clock takes its time from it, as the test of
    // the setting calls shows.
    EXPECT_FALSE(get(machine.get(), u"FixedTime"));
    Key printers = open(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers", KEY_READ);
    EXPECT_TRUE(subkeys(printers.get()).empty());

    // Making the machine again keeps what it holds.
    setDword(u"AnsiCodePage", 932);
    create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Kept");
    ASSERT_TRUE(KavPlat_CreateMachineRoot(root().c_str()));
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_EQ(get(open(HKEY_LOCAL_MACHINE, kMachineKey).get(), u"AnsiCodePage")->second, le(932, 4));
    open(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Kept");
}

TEST_F(Registry, SettingsCacheSeesEveryWrite) {
    // Reads the setting once before any write, so that an answer kept from this call would show up
    // as stale below.
    EXPECT_EQ(GetACP(), 1252u);
    Key machine = open(HKEY_LOCAL_MACHINE, kMachineKey);
    ASSERT_EQ(set(machine.get(), u"AnsiCodePage", REG_DWORD, le(932, 4)), ERROR_SUCCESS);
    EXPECT_EQ(GetACP(), 932u);
    // The cache has to notice a write under another spelling of the name, just as the registry
    // does.
    ASSERT_EQ(set(machine.get(), u"ansicodepage", REG_DWORD, le(1250, 4)), ERROR_SUCCESS);
    EXPECT_EQ(GetACP(), 1250u);
    // Another type is no setting: the platform's default answers.
    ASSERT_EQ(set(machine.get(), u"AnsiCodePage", REG_SZ, utf16le(u"932", true)), ERROR_SUCCESS);
    EXPECT_EQ(GetACP(), 1252u);
    setDword(u"AnsiCodePage", 932);
    EXPECT_EQ(GetACP(), 932u);
    ASSERT_EQ(RegDeleteValueW(machine.get(), u"AnsiCodePage"), ERROR_SUCCESS);
    EXPECT_EQ(GetACP(), 1252u);

    // Without the key, then with it made again through another handle.
    setDword(u"AnsiCodePage", 932);
    EXPECT_EQ(GetACP(), 932u);
    // Closes the old handle by swapping it into a temporary, so the key is deleted and made again
    // without it.
    machine = Key();
    Key software = open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kavplat");
    ASSERT_EQ(RegDeleteKeyW(software.get(), u"Machine"), ERROR_SUCCESS);
    // Deleting the key takes its values along, so the setting falls back from 932 to the default.
    EXPECT_EQ(GetACP(), 1252u);
    // Made under another spelling and through the handle of the parent key. The cache must still
    // recognise it as the settings key.
    Key remade = create(software.get(), u"MACHINE");
    ASSERT_EQ(set(remade.get(), u"AnsiCodePage", REG_DWORD, le(1251, 4)), ERROR_SUCCESS);
    EXPECT_EQ(GetACP(), 1251u);

    // Each machine answers its own settings.
    const std::string other = root() + "-other";
    ASSERT_TRUE(KavPlat_CreateMachineRoot(other.c_str()));
    ASSERT_TRUE(KavPlat_SetMachineRoot(other.c_str()));
    // The 1251 just read on the first machine must not be given as the answer for this one.
    EXPECT_EQ(GetACP(), 1252u);
    ASSERT_TRUE(KavPlat_SetMachineRoot(root().c_str()));
    EXPECT_EQ(GetACP(), 1251u);
    std::error_code ec;
    fs::remove_all(other, ec);
}

TEST_F(Registry, SettingCalls) {
    // Clears the error first, so that the code checked next must come from the call.
    SetLastError(0);
    EXPECT_FALSE(KavPlat_DeleteSetting(u"NoSuchSetting"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(KavPlat_SetSettingDword(nullptr, 1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(KavPlat_SetSettingString(u"UserName", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    ASSERT_TRUE(KavPlat_SetSettingQword(u"FixedTime", 0x01D0000000000000ull));
    ASSERT_TRUE(KavPlat_SetSettingString(u"UserName", u"printer user"));
    Key machine = open(HKEY_LOCAL_MACHINE, kMachineKey, KEY_READ);
    // The setting calls store ordinary typed values: the number as 8 bytes, low byte first, and
    // the text with its NUL, 13 characters or 26 bytes.
    EXPECT_EQ(*get(machine.get(), u"FixedTime"),
              std::make_pair(DWORD(REG_QWORD), le(0x01D0000000000000ull, 8)));
    EXPECT_EQ(*get(machine.get(), u"UserName"),
              std::make_pair(DWORD(REG_SZ), utf16le(u"printer user", true)));
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The upper 32 bits of the value set above. The lower half is not compared.
    EXPECT_EQ(now.dwHighDateTime, 0x01D00000u) << "the clock reads the cached setting";
    EXPECT_TRUE(KavPlat_DeleteSetting(u"FIXEDTIME"));
    EXPECT_FALSE(get(machine.get(), u"FixedTime"));
}

// Threads writing their own keys while others read settings: every write lands.
TEST_F(Registry, ConcurrentThreads) {
    constexpr int kThreads = 4, kValues = 40;
    std::atomic<bool> stop{false};
    // Reads without pause while the writers work. None of them touches AnsiCodePage, so any answer
    // other than 1252 is an error.
    std::thread reader([&] {
        while (!stop.load())
            EXPECT_EQ(GetACP(), 1252u);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads run.
        writers.emplace_back([t] {
            // A single digit, so kThreads must not exceed 10. The test key does not exist
            // beforehand: the threads may create this common parent at the same time, and each of
            // them must succeed.
            std::u16string path = std::u16string(kTestKey) + u"\\T" + char16_t(u'0' + t);
            Key key = create(HKEY_LOCAL_MACHINE, path.c_str());
            for (int i = 0; i < kValues; ++i) {
                std::u16string name = u"v" + kavtest::utf16(std::to_string(i));
                // The number tells the thread and the index apart: thread 2 writes 2039 as its
                // "v39". A value that landed under another thread's key would be recognised.
                EXPECT_EQ(set(key.get(), name.c_str(), REG_DWORD, le(DWORD(t * 1000 + i), 4)), ERROR_SUCCESS);
            }
        });
    }
    // The writers are joined before stop is set, so the reader stays active until the last write
    // is done.
    for (auto& w : writers)
        w.join();
    stop.store(true);
    reader.join();
    Key top = open(HKEY_LOCAL_MACHINE, kTestKey);
    EXPECT_EQ(subkeys(top.get()).size(), size_t(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        std::u16string name = u"T" + std::u16string(1, char16_t(u'0' + t));
        Key k = open(top.get(), name.c_str());
        DWORD values = 0;
        ASSERT_EQ(RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                   nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(values, DWORD(kValues));
        // "v39" is the last value of each thread, since kValues is 40. Both names have to change
        // together.
        EXPECT_EQ(get(k.get(), u"v39")->second, le(DWORD(t * 1000 + 39), 4));
    }
}

} // namespace
