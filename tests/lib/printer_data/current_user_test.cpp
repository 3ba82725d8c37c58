// The printer identifier, the per-user key and its value access, and the user setting
// info, through printers of the sample model in a fresh machine.
#ifndef KAV_KERNEL
#include <array>
#include <optional>
#include <span>
#include <cstring>
#include <string>
#include <vector>

#include "printer_data/current_user.h"
#include "support/registry_values.h"
#include "support/setting_values.h"
#include "qdlib/md5_digest.h"
#include "printer_fixture.h"

namespace {

using namespace printer_test;
using kavtest::utf8;

using Bytes = std::vector<BYTE>;
using Id = std::array<BYTE, PRNID_SIZE>;

// FILETIME ticks of 1970-01-01 00:00:00, where time() is 0.
constexpr ULONGLONG kEpochTicks = 116444736000000000ull;
// The name is part of the digest input for the second identifier below and is expected as text at
// offset 8 of the setting record, so changing it invalidates both expectations.
constexpr char16_t kSample[] = u"KAV C3520";
// The trailing backslash belongs to the root, because the identifier's digits are appended to it
// directly.
constexpr char kUserRoot[] = "Software\\Solvi Dalmor\\KAV Printer Driver\\";

// Writes two uppercase digits per byte, high half first and without separators, so 0x0F gives 0F.
// userKey relies on this being the form the key names use.
std::string hex(const BYTE* bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Hashes the whole string in one append. The length comes from the string, not from a terminator,
// so the empty text is valid input too.
std::string md5Hex(const std::string& data) {
    md5_state_t state;
    md5_init(&state);
    md5_append(&state, reinterpret_cast<const BYTE*>(data.data()), data.size());
    BYTE digest[MD5_DIGEST_BYTES];
    md5_finish(&state, digest);
    return hex(digest, sizeof digest);
}

TEST(Md5Digest, MatchesTheTestVectorsOfItsStandard) {
    EXPECT_EQ(md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(md5Hex("abc"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(md5Hex("message digest"), "F96B697D7CB7938D525A2F31AAF161D0");
    // Fed in pieces across a block boundary, the digest is the same.
    const std::string longText(200, 'k');
    md5_state_t state;
    md5_init(&state);
    // Since 200 is 28 times 7 plus 4, the last piece has only 4 bytes. The piece that starts at 63
    // runs across the 64-byte block boundary, which makes the digest code carry a partly filled
    // block over.
    for (size_t at = 0; at < longText.size(); at += 7)
        md5_append(&state, reinterpret_cast<const BYTE*>(longText.data()) + at,
                   std::min<size_t>(7, longText.size() - at));
    BYTE digest[MD5_DIGEST_BYTES];
    md5_finish(&state, digest);
    EXPECT_EQ(hex(digest, sizeof digest), md5Hex(longText));
}

// Adds the sample printer to the base fixture and offers helpers that look at the results from
// outside: the identifier through the printer's data, the user's values straight from the
// registry. The tests can thus tell what a call stored from what it merely returned.
class CurrentUserTest : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        addPrinter(kSample, u"KAVC3520.DDD");
    }

    // Full access is what lets the code under test store an identifier on the printer. The raw
    // handle is meant to be put into a PrinterHandle at once, which then owns it.
    static HANDLE admin(const std::u16string& printer = kSample) {
        return openPrinter(printer, PRINTER_ALL_ACCESS);
    }

    // Uses a handle of its own and only reads, so asking does not create an identifier. False
    // means that none of the right size is stored.
    static bool storedId(const std::u16string& printer, Id& id) {
        PrinterHandle p(openPrinter(printer));
        return getPRNID(p.h, id.data()) != FALSE;
    }
    // Asks for the size first and then for the bytes. A missing value does not answer
    // ERROR_MORE_DATA and comes back as an empty vector.
    static Bytes storedPrinterData(const std::u16string& printer, const char16_t* name) {
        PrinterHandle p(openPrinter(printer));
        // The name is copied because GetPrinterDataW takes a pointer to writable text.
        std::u16string valueName = name;
        DWORD type = 0, needed = 0;
        if (GetPrinterDataW(p.h, valueName.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA)
            return {};
        Bytes b(needed);
        GetPrinterDataW(p.h, valueName.data(), &type, b.data(), needed, &needed);
        return b;
    }

    // HKEY_CURRENT_USER path of the sample printer's user key [+ "\" + subkey].
    static std::u16string userKey(const Id& id, const std::string& subkey = "") {
        // The digits follow the root without a separator, and a backslash is added only for a
        // non-empty subkey, so the printer's own key has no trailing one.
        std::string path = kUserRoot + hex(id.data(), id.size());
        if (!subkey.empty())
            path += "\\" + subkey;
        return kavtest::utf16(path);
    }
    // Opens rather than creates the key, so the question cannot make its own answer true.
    static bool keyExists(const std::u16string& path) {
        HKEY key = nullptr;
        if (RegOpenKeyW(HKEY_CURRENT_USER, path.c_str(), &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    // The optional result keeps a missing value apart from one that exists with no bytes, a
    // difference the copy test depends on.
    static std::optional<Bytes> hkcuValue(const std::u16string& path, const char16_t* name,
                                          DWORD* type = nullptr) {
        return kavtest::registryValue(HKEY_CURRENT_USER, path, name, type);
    }
    // RegCreateKeyW also makes the missing parent keys, so a deep path needs one call. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    static void setHkcuValue(const std::u16string& path, const char16_t* name, DWORD type,
                             const Bytes& bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, path.c_str(), &key), ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, bytes.data(), DWORD(bytes.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Takes over the path and frees it, so the caller must not use the pointer again. A null path
    // gives a marker text, which turns a missing path into a readable mismatch.
    static std::string pathText(LPWSTR path) {
        std::string s = path != nullptr ? utf8(path) : "<none>";
        qdlib_MemFree(path);
        return s;
    }
};

// Pins the digest input to known bytes, so that the expected value can be worked out apart from
// the driver code. For P that is six bytes: four of time and one UTF-16 character without its
// terminator.
TEST_F(CurrentUserTest, IdentifierOfPrinterPAtTimeZeroIsTheDigestOfTimeAndName) {
    addPrinter(u"P", u"KAVC3520.DDD");
    setQword(u"FixedTime", kEpochTicks);
    PrinterHandle p(admin(u"P"));
    ASSERT_NE(p.h, nullptr);
    Id id{};
    ASSERT_TRUE(CrUsrReg_QdzCreatePRNID(p.h, id.data()));
    // MD5 of 00 00 00 00 'P' 00.
    EXPECT_EQ(hex(id.data(), id.size()), "70D9A3412B0CC0F76342E6CDF30794A4");

    // The time goes in as 4 little-endian bytes before the UTF-16 name.
    setQword(u"FixedTime", kEpochTicks + 1700000000ull * 10000000ull);
    // A time of zero cannot show the byte order, but 1700000000 is 0x6553F100 and must go in as 00
    // F1 53 65. The factor 10000000 turns seconds into FILETIME ticks of 100 ns.
    PrinterHandle sample(admin());
    ASSERT_TRUE(CrUsrReg_QdzCreatePRNID(sample.h, id.data()));
    EXPECT_EQ(hex(id.data(), id.size()), "344D320F2C76CA010FA5AB8F491C8E04");

    // The key of printer P ends with its digest.
    setQword(u"FixedTime", kEpochTicks);
    FinfoPtr handle(cddd_Open(p.h));
    ASSERT_NE(handle, nullptr);
    LPWSTR path = nullptr;
    ASSERT_TRUE(GetCurrentUserPpMgnKey(p.h, handle.get(), &path));
    EXPECT_EQ(pathText(path), std::string(kUserRoot) + "70D9A3412B0CC0F76342E6CDF30794A4\\Paper Margin");
}

// The clock moves between the calls, so an identifier computed anew would differ from the stored
// one and name another key.
TEST_F(CurrentUserTest, IdentifierIsCreatedOnceAndReused) {
    setQword(u"FixedTime", kEpochTicks + 5ull * 10000000ull);
    PrinterHandle p(admin());
    FinfoPtr handle(cddd_Open(p.h));
    ASSERT_NE(handle, nullptr);
    Id none{};
    // Opening the printer and its description alone has not stored an identifier; the key access
    // below does.
    EXPECT_FALSE(storedId(kSample, none));

    HKEY key = nullptr;
    // A null subkey stands for the printer's own key, which this call creates together with the
    // identifier it is named after.
    ASSERT_TRUE(OpenCurrentUser(p.h, handle.get(), nullptr, &key));
    RegCloseKey(key);
    Id first{};
    ASSERT_TRUE(storedId(kSample, first));
    EXPECT_TRUE(keyExists(userKey(first)));
    EXPECT_EQ(storedPrinterData(kSample, u"PRNID").size(), PRNID_SIZE);

    // Later calls, at another time, keep the stored identifier.
    setQword(u"FixedTime", kEpochTicks + 99ull * 10000000ull);
    ASSERT_TRUE(SaveCurrentUserData(p.h, handle.get(), "x", 2, REG_BINARY, u"Sub", u"V"));
    Id second{};
    ASSERT_TRUE(storedId(kSample, second));
    EXPECT_EQ(first, second);
    EXPECT_TRUE(keyExists(userKey(first, "Sub")));
}

// The first identifier wins because the users' keys are named after it; replacing it would cut
// them off from their stored settings.
TEST_F(CurrentUserTest, SetPrnIdKeepsAnExistingIdentifier) {
    PrinterHandle p(admin());
    const Id original = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(setPRNID(p.h, original.data()));
    const Id other = {0xAA};
    // The call reports success although it stores nothing new. A caller that needs the identifier
    // in force has to read it back with getPRNID.
    EXPECT_TRUE(setPRNID(p.h, other.data()));
    Id stored{};
    ASSERT_TRUE(getPRNID(p.h, stored.data()));
    EXPECT_EQ(stored, original);
}

// An identifier that is present but has the wrong size is neither used nor replaced, so key access
// fails until the printer's data changes.
TEST_F(CurrentUserTest, IdentifierOfAnotherSizeNamesNoKeyAndIsKept) {
    PrinterHandle p(admin());
    FinfoPtr handle(cddd_Open(p.h));
    ASSERT_NE(handle, nullptr);
    // One size is below and one above PRNID_SIZE, so neither padding a short value nor cutting a
    // long one can pass.
    for (const size_t size : {size_t(4), size_t(20)}) {
        SCOPED_TRACE(size);
        Bytes odd(size, 0x5A);
        // The cast is needed because SetPrinterDataW takes its name as a pointer to writable text.
        ASSERT_EQ(SetPrinterDataW(p.h, const_cast<LPWSTR>(u"PRNID"), REG_BINARY, odd.data(), DWORD(size)),
                  DWORD(ERROR_SUCCESS));
        Id id{};
        EXPECT_FALSE(getPRNID(p.h, id.data()));
        HKEY key = nullptr;
        EXPECT_FALSE(OpenCurrentUser(p.h, handle.get(), nullptr, &key));
        EXPECT_EQ(storedPrinterData(kSample, u"PRNID"), odd);
    }
}

// The identifier belongs to the printer and needs printer rights, while the key belongs to the
// user. Without a stored identifier an ordinary user therefore gets nowhere, and with one needs no
// further rights.
TEST_F(CurrentUserTest, UserWithoutPrinterRightsCannotCreateTheKeyButUsesAnExistingId) {
    setDword(u"IsAdministrator", 0);
    {
        PrinterHandle p(openPrinter(kSample));
        ASSERT_NE(p.h, nullptr);
        FinfoPtr handle(cddd_Open(p.h));
        ASSERT_NE(handle, nullptr);
        HKEY key = nullptr;
        EXPECT_FALSE(OpenCurrentUser(p.h, handle.get(), nullptr, &key));
        EXPECT_FALSE(SaveCurrentUserData(p.h, handle.get(), "x", 2, REG_BINARY, nullptr, u"V"));
        LPWSTR path = nullptr;
        EXPECT_FALSE(GetCurrentUserStampKey(p.h, handle.get(), &path, CU_STAMP_KEY));
        // A failed request leaves the path null, so there is nothing for the caller to free.
        EXPECT_EQ(path, nullptr);
        BYTE buffer[4] = {};
        // Reading answers 1, the result for nothing loaded, and not -1, which stands for missing
        // arguments or a description without a user root.
        EXPECT_EQ(LoadCurrentUserData(p.h, handle.get(), buffer, sizeof buffer, REG_BINARY, nullptr, u"V"),
                  1);
        Id id{};
        EXPECT_FALSE(storedId(kSample, id));
    }
    // Once an administrator has identified the printer, the user's own key works.
    setDword(u"IsAdministrator", 1);
    {
        PrinterHandle p(admin());
        // The remaining 14 bytes are zero. Any 16 bytes will do, since the identifier only has to
        // be stored, not to match a digest.
        const Id id = {0x10, 0x20};
        ASSERT_TRUE(setPRNID(p.h, id.data()));
    }
    setDword(u"IsAdministrator", 0);
    PrinterHandle p(openPrinter(kSample));
    FinfoPtr handle(cddd_Open(p.h));
    ASSERT_NE(handle, nullptr);
    // The size of 3 includes the terminator, which is what lets the loaded bytes be compared as a
    // string.
    EXPECT_TRUE(SaveCurrentUserData(p.h, handle.get(), "ok", 3, REG_BINARY, nullptr, u"V"));
    char buffer[3] = {};
    EXPECT_EQ(LoadCurrentUserData(p.h, handle.get(), buffer, sizeof buffer, REG_BINARY, nullptr, u"V"), 0);
    EXPECT_STREQ(buffer, "ok");
}

TEST_F(CurrentUserTest, KeyPathIsRootDigitsAndSubkey) {
    // The bytes include 00, 01, 0F and F0, so a dropped leading zero or swapped halves would
    // change the expected digits.
    const Id id = {0x00, 0x01, 0xAB, 0xCD, 0xEF, 0x10, 0x9F, 0xF0,
                   0x0F, 0x7E, 0x80, 0x08, 0x11, 0x22, 0x33, 0xFF};
    struct Case {
        const char16_t* root;
        const char16_t* subkey;
        const char* expected;
    } cases[] = {
        {u"Root\\", nullptr, "Root\\0001ABCDEF109FF00F7E8008112233FF"},
        {u"Root\\", u"Favorite\\UserSel07", "Root\\0001ABCDEF109FF00F7E8008112233FF\\Favorite\\UserSel07"},
        {u"Root", u"", "Root0001ABCDEF109FF00F7E8008112233FF"}, // digits follow the root directly
        {u"", u"Stamps", "0001ABCDEF109FF00F7E8008112233FF\\Stamps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        LPWSTR path = nullptr;
        ASSERT_TRUE(local_CreatePRNIDKey(c.root, id.data(), c.subkey, &path));
        EXPECT_EQ(pathText(path), c.expected);
    }
    // The pointer starts as a non-null dummy, so the null check below proves that a refused call
    // resets it.
    LPWSTR path = reinterpret_cast<LPWSTR>(1);
    EXPECT_FALSE(local_CreatePRNIDKey(nullptr, id.data(), nullptr, &path));
    EXPECT_EQ(path, nullptr);
    EXPECT_FALSE(local_CreatePRNIDKey(u"R", nullptr, nullptr, &path));
}

TEST_F(CurrentUserTest, StampAndMarginKeyPaths) {
    PrinterHandle p(admin());
    FinfoPtr handle(cddd_Open(p.h));
    ASSERT_NE(handle, nullptr);
    LPWSTR path = nullptr;
    ASSERT_TRUE(GetCurrentUserStampKey(p.h, handle.get(), &path, CU_STAMP_KEY));
    Id id{};
    ASSERT_TRUE(storedId(kSample, id)); // asking for a path makes sure of the identifier
    EXPECT_EQ(pathText(path), utf8(userKey(id, "Stamps")));
    ASSERT_TRUE(GetCurrentUserStampKey(p.h, handle.get(), &path, CU_STAMP_OTHERS_KEY));
    EXPECT_EQ(pathText(path), utf8(userKey(id, "Stamps\\Others")));
    EXPECT_FALSE(GetCurrentUserStampKey(p.h, handle.get(), &path, 2));
    // The pointer still held the address that pathText had freed, so only a reset by the refused
    // call makes it null.
    EXPECT_EQ(path, nullptr);
    ASSERT_TRUE(GetCurrentUserPpMgnKey(p.h, handle.get(), &path));
    EXPECT_EQ(pathText(path), utf8(userKey(id, "Paper Margin")));
    EXPECT_FALSE(keyExists(userKey(id, "Stamps"))); // a path only, no key
}

// Follows one value from saving to deletion and separates three results of loading: 0 for copied,
// 1 for nothing suitable stored, and -1 for missing arguments. The buffer may be written only on
// 0.
TEST_F(CurrentUserTest, ValuesAreSavedAndLoadedWithinTheirSize) {
    PrinterHandle p(admin());
    FinfoPtr handle(cddd_Open(p.h));
    ASSERT_NE(handle, nullptr);
    BYTE buffer[8];
    // Nothing is made by reading: no identifier yet.
    EXPECT_EQ(LoadCurrentUserData(p.h, handle.get(), buffer, sizeof buffer, REG_BINARY, nullptr, u"V"), 1);
    Id id{};
    EXPECT_FALSE(storedId(kSample, id));

    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(SaveCurrentUserData(p.h, handle.get(), eight.data(), 8, REG_BINARY, u"Part", u"V"));
    ASSERT_TRUE(storedId(kSample, id));
    DWORD type = 0;
    // Read straight from the registry, so that saving is checked without relying on the load
    // function.
    EXPECT_EQ(hkcuValue(userKey(id, "Part"), u"V", &type), eight);
    EXPECT_EQ(type, DWORD(REG_BINARY));

    // The whole value in new memory.
    LPBYTE data = nullptr;
    DWORD size = 0;
    // This variant allocates the memory and reports its size; the caller owns it and frees it with
    // qdlib_MemFree.
    ASSERT_EQ(local_LoadCurrentUserData(p.h, handle.get(), &data, &size, REG_BINARY, u"Part", u"V"), 0);
    EXPECT_EQ(Bytes(data, data + size), eight);
    qdlib_MemFree(data);

    // Each refused case differs from the fitting one in a single argument, so the result can be
    // traced to that argument.
    struct Case {
        const char* what;
        DWORD capacity;
        DWORD type;
        const char16_t* subkey;
        const char16_t* name;
        int result;
    } cases[] = {
        {"fits exactly", 8, REG_BINARY, u"Part", u"V", 0},
        {"larger than the buffer", 7, REG_BINARY, u"Part", u"V", 1},
        {"another type", 8, REG_SZ, u"Part", u"V", 1},
        {"no such value", 8, REG_BINARY, u"Part", u"W", 1},
        {"no such key", 8, REG_BINARY, u"Other", u"V", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored bytes run from 1 to 8, so 0xEE occurs in none of them and even a partial copy
        // would show.
        std::memset(buffer, 0xEE, sizeof buffer);
        EXPECT_EQ(LoadCurrentUserData(p.h, handle.get(), buffer, c.capacity, c.type, c.subkey, c.name),
                  c.result);
        if (c.result == 0)
            EXPECT_EQ(Bytes(buffer, buffer + 8), eight);
        else
            EXPECT_EQ(Bytes(buffer, buffer + 8), Bytes(8, 0xEE)); // refused: untouched
    }

    // A value beyond 65535 bytes is refused whatever the capacity.
    const Bytes big(70000, 7);
    ASSERT_TRUE(
        SaveCurrentUserData(p.h, handle.get(), big.data(), DWORD(big.size()), REG_BINARY, nullptr, u"Big"));
    Bytes into(80000, 0);
    EXPECT_EQ(
        LoadCurrentUserData(p.h, handle.get(), into.data(), DWORD(into.size()), REG_BINARY, nullptr, u"Big"),
        1);
    // The value consists of sevens, so a zero here means that its beginning was not copied.
    EXPECT_EQ(into[0], 0);

    // Missing arguments.
    EXPECT_EQ(LoadCurrentUserData(p.h, handle.get(), nullptr, 8, REG_BINARY, nullptr, u"V"), -1);
    EXPECT_EQ(local_LoadCurrentUserData(p.h, nullptr, &data, &size, REG_BINARY, nullptr, u"V"), -1);
    EXPECT_EQ(local_LoadCurrentUserData(p.h, handle.get(), nullptr, &size, REG_BINARY, nullptr, u"V"), -1);

    // Deleting the subkey.
    EXPECT_TRUE(DeleteCurrentUser(p.h, handle.get(), u"Part"));
    EXPECT_FALSE(keyExists(userKey(id, "Part")));
    // The second deletion fails because the subkey is already gone, so false does not mean that
    // the key still exists.
    EXPECT_FALSE(DeleteCurrentUser(p.h, handle.get(), u"Part"));
}

TEST_F(CurrentUserTest, DescriptionWithoutUserRootFailsEveryAccess) {
    makePrinter(); // the fixture's test model has no registry roots
    PrinterHandle p(admin(kTestPrinter));
    FinfoPtr handle(cddd_Open(p.h));
    ASSERT_NE(handle, nullptr);
    HKEY key = nullptr;
    EXPECT_FALSE(OpenCurrentUser(p.h, handle.get(), nullptr, &key));
    LPBYTE data = nullptr;
    DWORD size = 0;
    // Without a root no key path can be formed, which counts as -1 here and not as 1 for a value
    // that is absent.
    EXPECT_EQ(local_LoadCurrentUserData(p.h, handle.get(), &data, &size, REG_BINARY, nullptr, u"V"), -1);
    LPWSTR path = nullptr;
    EXPECT_FALSE(GetCurrentUserPpMgnKey(p.h, handle.get(), &path));
}

// The source tree holds the shapes a copy could lose: a value without bytes, a default value, a
// key two levels down whose parent has no values, and a key with nothing in it.
TEST_F(CurrentUserTest, RegCopyAllCopiesATreeExactly) {
    const std::u16string from = u"Software\\CopyFrom";
    const std::u16string to = u"Software\\CopyTo";
    const Bytes dword = {0x78, 0x56, 0x34, 0x12};
    // The text ab as UTF-16 with its terminator, six bytes, so the copy can be compared byte by
    // byte.
    const Bytes text = {'a', 0, 'b', 0, 0, 0};
    const Bytes empty;
    setHkcuValue(from, u"Top", REG_DWORD, dword);
    setHkcuValue(from, u"Empty", REG_BINARY, empty);
    setHkcuValue(from + u"\\A", u"Name", REG_SZ, text);
    setHkcuValue(from + u"\\A\\Deep\\Deeper", u"Bin", REG_BINARY, Bytes(300, 0xC3));
    setHkcuValue(from + u"\\B", u"", REG_SZ, text); // the default value
    HKEY keyB = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, (from + u"\\B\\EmptyKey").c_str(), &keyB), ERROR_SUCCESS);
    RegCloseKey(keyB);
    // This value exists only in the destination. It must survive, as the copy merges into the key
    // and does not replace it.
    setHkcuValue(to, u"Kept", REG_DWORD, dword);

    HKEY source = nullptr, destination = nullptr;
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, from.c_str(), &source), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, to.c_str(), &destination), ERROR_SUCCESS);
    // The destination comes first and the source second. The result is 1 on success, and 0 for the
    // null destination tried at the end.
    EXPECT_EQ(RegCopyAll(destination, source), 1);
    RegCloseKey(source);
    RegCloseKey(destination);

    DWORD type = 0;
    EXPECT_EQ(hkcuValue(to, u"Top", &type), dword);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(hkcuValue(to, u"Empty", &type), empty);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(hkcuValue(to, u"Kept"), dword);
    EXPECT_EQ(hkcuValue(to + u"\\A", u"Name", &type), text);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(hkcuValue(to + u"\\A\\Deep\\Deeper", u"Bin"), Bytes(300, 0xC3));
    EXPECT_EQ(hkcuValue(to + u"\\B", u""), text);
    EXPECT_TRUE(keyExists(to + u"\\B\\EmptyKey"));
    EXPECT_EQ(hkcuValue(from + u"\\A", u"Name"), text); // the source stays

    EXPECT_EQ(RegCopyAll(nullptr, HKEY_CURRENT_USER), 0);
}

// Printer, handle and identifier stay the same while the user name changes, so only the user's own
// registry part can keep the values apart.
TEST_F(CurrentUserTest, TwoUsersOfOneMachineKeepTheirSettingsApart) {
    PrinterHandle p(admin());
    FinfoPtr handle(cddd_Open(p.h));
    ASSERT_NE(handle, nullptr);
    setString(u"UserName", u"alice");
    ASSERT_TRUE(SaveCurrentUserData(p.h, handle.get(), "alice", 6, REG_BINARY, nullptr, u"Who"));
    setString(u"UserName", u"bob");
    char buffer[6] = {};
    // The identifier exists by now, but bob has no value under it; getting alice's text instead
    // would mean that the users share a key.
    EXPECT_EQ(LoadCurrentUserData(p.h, handle.get(), buffer, sizeof buffer, REG_BINARY, nullptr, u"Who"), 1);
    ASSERT_TRUE(SaveCurrentUserData(p.h, handle.get(), "bob", 4, REG_BINARY, nullptr, u"Who"));
    setString(u"UserName", u"alice");
    ASSERT_EQ(LoadCurrentUserData(p.h, handle.get(), buffer, sizeof buffer, REG_BINARY, nullptr, u"Who"), 0);
    EXPECT_STREQ(buffer, "alice");
    setString(u"UserName", u"bob");
    // The 4 bytes of bob with its terminator overwrite the start of alice in the buffer, so the
    // comparison ends before the leftover characters.
    ASSERT_EQ(LoadCurrentUserData(p.h, handle.get(), buffer, sizeof buffer, REG_BINARY, nullptr, u"Who"), 0);
    EXPECT_STREQ(buffer, "bob");
}

// ---- User setting info ----------------------------------------------------------------

std::string fieldText(const void* record, size_t offset, size_t size) {
    const auto* b = static_cast<const BYTE*>(record) + offset;
    std::u16string s;
    // Stops at a zero character or after the last whole one, so a field filled without a
    // terminator is still read within its size: 10 bytes give at most 5 characters.
    for (size_t i = 0; i + 1 < size && (b[i] | b[i + 1]) != 0; i += 2)
        s += char16_t(b[i] | (b[i + 1] << 8));
    return utf8(s);
}
// Reads from the highest byte down, as the fields are little-endian: 34 12 becomes 0x12 and then
// 0x1234. A size above 4 would push the upper bytes out of the DWORD.
DWORD fieldNumber(const void* record, size_t offset, size_t size) {
    const auto* b = static_cast<const BYTE*>(record) + offset;
    DWORD v = 0;
    for (size_t i = size; i-- > 0;)
        v = (v << 8) | b[i];
    return v;
}
// Only the low byte of each character is written, so the text has to be ASCII; clearing the field
// first supplies the high bytes and the terminator. Text that fills the field ends up without one.
void putText(void* record, size_t offset, size_t size, const std::string& text) {
    auto* b = static_cast<BYTE*>(record) + offset;
    std::memset(b, 0, size);
    for (size_t i = 0; i < text.size() && 2 * i + 1 < size; ++i)
        b[2 * i] = BYTE(text[i]);
}
// The counterpart of fieldNumber, lowest byte first, cutting the number to the field: with size 2,
// 0x4242 is written as 42 42.
void putNumber(void* record, size_t offset, size_t size, DWORD v) {
    auto* b = static_cast<BYTE*>(record) + offset;
    for (size_t i = 0; i < size; ++i, v >>= 8)
        b[i] = BYTE(v);
}

// Settings of the record: id, type, offset, size.
struct Row {
    WORD id;
    // Type 6 marks UTF-16 text here. The other types are numbers and are passed on unchanged to
    // ddm_SetValue.
    WORD type;
    // Counted from the start of the whole record, not of its document or printer part.
    DWORD offset;
    // In bytes, for text including the terminator, so 50 bytes hold 24 characters.
    DWORD size;
};
// These rows follow each other without gaps from 74 to 428, which gives the document length of 354
// expected below.
constexpr Row kDocRows[] = {
    {5129, 6, 74, 50}, {5130, 6, 124, 10}, {5146, 3, 134, 2}, {5147, 6, 136, 258}, {5159, 6, 394, 34},
};
// The rows begin at 432 and end at 978. With the unnamed bytes 625 to 627, 893, 978 and 979 the
// part is 548 bytes long and the record 980. Tests pick rows by index, such as 16 for 5185, so the
// order matters.
constexpr Row kPrnRows[] = {
    {5150, 6, 432, 66}, {5148, 6, 498, 26}, {5161, 6, 524, 34}, {5167, 6, 558, 66}, {5165, 8, 624, 1},
    {5169, 1, 628, 4},  {5171, 1, 632, 4},  {5173, 1, 636, 4},  {5178, 3, 640, 2},  {5174, 6, 642, 66},
    {5175, 6, 708, 34}, {5176, 6, 742, 66}, {5180, 6, 808, 50}, {5182, 6, 858, 34}, {5183, 8, 892, 1},
    {5184, 6, 894, 50}, {5185, 6, 944, 34},
};

// Adds printer data with a valid header and an open sample printer to the fixture. The settings
// are reached by their numbers in the printer data and by byte offsets in the record, so the two
// views check each other.
class UserSettingInfoTest : public CurrentUserTest {
protected:
    void SetUp() override {
        CurrentUserTest::SetUp();
        // The services run before the description is opened, and TearDown goes the other way: the
        // description is released first, then the services stop, then the base fixture ends.
        ASSERT_NO_FATAL_FAILURE(startLibraryServices());
        std::memset(&pd_, 0, sizeof pd_);
        pd_.wSize = PRINTERDATA_SIZE;
        pd_.wStructVersion = PRINTERDATA_STRUCT_VERSION;
        pd_.wDriverVersion = PRINTERDATA_DRIVER_VERSION;
        printer_.h = admin();
        handle_.reset(cddd_Open(printer_.h));
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        handle_.reset();
        stopLibraryServices();
        CurrentUserTest::TearDown();
    }

    // A text (for strings) or number unique to the setting, for the row.
    // As many characters as the field holds with its NUL.
    static std::string textOf(const Row& r) {
        // For 5130 with 10 bytes, s5130 and five x are cut to 10 / 2 - 1 = 4 characters, giving
        // s513. Filling each field up to its terminator exposes wrong offsets and sizes.
        return ("s" + std::to_string(r.id) + std::string(r.size / 2, 'x')).substr(0, r.size / 2 - 1);
    }
    // A one-byte field keeps only the low byte of the setting number: 5183 is 0x143F and becomes
    // 0x3F.
    static DWORD numberOf(const Row& r) { return r.size == 1 ? r.id & 0xFF : r.id; }

    // Sets the rows through the setting functions and not by offset, so the record built later
    // does not depend on this helper's layout. Callers wrap it in ASSERT_NO_FATAL_FAILURE, because
    // a failed ASSERT only leaves the helper.
    void fillPrinterData(std::span<const Row> rows) {
        for (const Row& r : rows) {
            if (r.type == 6) {
                ASSERT_NO_FATAL_FAILURE(
                    kavtest::setSettingText(r.id, nullptr, &pd_, kavtest::utf16(textOf(r))));
            } else {
                DDMSLOT slot = numberOf(r);
                ASSERT_EQ(ddm_SetValue(r.id, nullptr, &pd_, r.type, r.size, &slot), DDM_OK) << r.id;
            }
        }
    }
    std::string pdText(WORD id) { return utf8(kavtest::settingText(id, nullptr, &pd_)); }
    DWORD pdNumber(WORD id) { return kavtest::settingNumber(id, nullptr, &pd_); }
    // The record with every row filled with its own value.
    UserSettingInfo filledInfo() {
        // Zeroing first gives the bytes that no row covers a fixed value, which comparisons of
        // whole records need.
        UserSettingInfo info{};
        info.wVersion = 3;
        info.wDocLength = USER_SETTING_INFO_DOC_LENGTH;
        info.wPrnLength = USER_SETTING_INFO_PRN_LENGTH;
        for (const auto* rows : {&kDocRows[0], &kPrnRows[0]}) {
            // The loop variable is a plain pointer without an array length, so the number of rows
            // is found by comparing it with the first table.
            const size_t n = rows == kDocRows ? std::size(kDocRows) : std::size(kPrnRows);
            for (size_t i = 0; i < n; ++i) {
                const Row& r = rows[i];
                if (r.type == 6)
                    putText(&info, r.offset, r.size, textOf(r));
                else
                    putNumber(&info, r.offset, r.size, numberOf(r));
            }
        }
        return info;
    }
    // Gives no value both when the printer has no identifier and when the user has no record, and
    // creates neither.
    std::optional<Bytes> storedInfo() {
        Id id{};
        if (!storedId(kSample, id))
            return std::nullopt;
        return hkcuValue(userKey(id), u"UserSettingInfo");
    }
    // Stores bytes of any length without the record functions, so that old, damaged and oversized
    // records can be set up. Saving also creates the identifier if there is none yet.
    void storeRaw(const Bytes& bytes) {
        ASSERT_TRUE(SaveCurrentUserData(printer_.h, handle_.get(), bytes.data(), DWORD(bytes.size()),
                                        REG_BINARY, nullptr, u"UserSettingInfo"));
    }

    PrinterData pd_{};
    PrinterHandle printer_;
    FinfoPtr handle_;
};

TEST_F(UserSettingInfoTest, IsBuiltFromThePrinterDataAtItsOffsets) {
    ASSERT_NO_FATAL_FAILURE(fillPrinterData(kDocRows));
    ASSERT_NO_FATAL_FAILURE(fillPrinterData(kPrnRows));
    DDMSLOT model = 0x1234;
    ASSERT_EQ(ddm_SetValue(5137, nullptr, &pd_, 3, 2, &model), DDM_OK);
    UserSettingInfo info;
    // The fill makes untouched bytes visible; without it the check for zero gaps at the end could
    // pass by chance.
    std::memset(&info, 0xEE, sizeof info);
    ASSERT_TRUE(GetCurrentUserSettingInfo(printer_.h, handle_.get(), &pd_, &info));
    EXPECT_EQ(fieldNumber(&info, 0, 2), 3u);
    EXPECT_EQ(fieldNumber(&info, 2, 2), pdNumber(8203));
    EXPECT_EQ(fieldNumber(&info, 4, 2), PRINTERDATA_STRUCT_VERSION);
    EXPECT_EQ(fieldNumber(&info, 6, 2), 0x1234u);
    EXPECT_EQ(fieldText(&info, 8, 64), "KAV C3520");
    EXPECT_EQ(fieldNumber(&info, 72, 2), 354u);
    EXPECT_EQ(fieldNumber(&info, 428, 2), 548u);
    EXPECT_EQ(fieldNumber(&info, 430, 2), 0u);
    for (const auto& rows : {std::span<const Row>(kDocRows), std::span<const Row>(kPrnRows)})
        for (const Row& r : rows) {
            SCOPED_TRACE(r.id);
            if (r.type == 6)
                EXPECT_EQ(fieldText(&info, r.offset, r.size), textOf(r));
            else
                EXPECT_EQ(fieldNumber(&info, r.offset, r.size), numberOf(r));
        }
    // Bytes that no row names are zero.
    for (const size_t gap : {625u, 626u, 627u, 893u, 978u, 979u})
        EXPECT_EQ(reinterpret_cast<const BYTE*>(&info)[gap], 0) << gap;

    EXPECT_FALSE(GetCurrentUserSettingInfo(printer_.h, handle_.get(), nullptr, &info));
}

// Part 7 is written back like the whole record. Saving to the registry treats an unknown part
// differently: there it keeps the stored printer part.
TEST_F(UserSettingInfoTest, SetWritesTheRowsOfThePartBack) {
    const UserSettingInfo info = filledInfo();
    struct Case {
        WORD part;
        bool printer;
        bool document;
    } cases[] = {{CU_PART_PRINTER, true, false},
                 {CU_PART_DOCUMENT, false, true},
                 {CU_PART_ALL, true, true},
                 {7, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Only the settings are cleared and the header stays valid, so a part that is not written
        // reads as empty text and zero.
        std::memset(pd_.abData, 0, sizeof pd_.abData);
        ASSERT_TRUE(SetCurrentUserSettingInfo(&pd_, &info, c.part));
        EXPECT_EQ(pdText(5150), c.printer ? textOf(kPrnRows[0]) : "");
        EXPECT_EQ(pdNumber(5169), c.printer ? 5169u : 0u);
        EXPECT_EQ(pdNumber(5183), c.printer ? 5183u & 0xFF : 0u);
        EXPECT_EQ(pdText(5185), c.printer ? textOf(kPrnRows[16]) : "");
        EXPECT_EQ(pdText(5129), c.document ? textOf(kDocRows[0]) : "");
        EXPECT_EQ(pdNumber(5146), c.document ? 5146u : 0u);
        EXPECT_EQ(pdText(5159), c.document ? textOf(kDocRows[4]) : "");
    }
}

TEST_F(UserSettingInfoTest, SetCutsAStoredStringThatFillsItsField) {
    // The field after 5130 holds the number 5146, which is not zero, so a reader looking for a
    // terminator would run into it. Five characters are stored, and one gives way to the
    // terminator.
    UserSettingInfo info = filledInfo();
    // 5130: 10 bytes of 'A' without NUL, followed by the next field.
    for (int i = 0; i < 10; i += 2)
        putNumber(&info, 124 + i, 2, 'A');
    ASSERT_TRUE(SetCurrentUserSettingInfo(&pd_, &info, CU_PART_DOCUMENT));
    EXPECT_EQ(pdText(5130), "AAAA");
}

TEST_F(UserSettingInfoTest, DefaultsFollowTheCapabilityFlag) {
    for (const BOOL capability : {FALSE, TRUE}) {
        SCOPED_TRACE(capability);
        // Starting from a filled record proves that the defaults overwrite each row and do not
        // merely leave zeros standing.
        UserSettingInfo info = filledInfo();
        info.wVersion = 77;
        ASSERT_TRUE(SetDefaultCurrentUserSettingInfo(capability, &info));
        EXPECT_EQ(info.wVersion, 77); // the header is left as it was
        EXPECT_EQ(info.wDocLength, USER_SETTING_INFO_DOC_LENGTH);
        for (const auto& rows : {std::span<const Row>(kDocRows), std::span<const Row>(kPrnRows)})
            for (const Row& r : rows) {
                SCOPED_TRACE(r.id);
                // These two texts are the only defaults that depend on the flag: User without the
                // capability, empty with it.
                if (r.id == 5150 || r.id == 5174)
                    EXPECT_EQ(fieldText(&info, r.offset, r.size), capability ? "" : "User");
                else if (r.type == 6)
                    EXPECT_EQ(fieldText(&info, r.offset, r.size), "");
                else
                    EXPECT_EQ(fieldNumber(&info, r.offset, r.size),
                              r.id == 5169 || r.id == 5171 || r.id == 5173 ? 1u : 0u);
            }
    }
}

TEST_F(UserSettingInfoTest, SaveKeepsTheOtherPartOfTheStoredValue) {
    const UserSettingInfo first = filledInfo();
    UserSettingInfo second = filledInfo();
    putText(&second, 74, 50, "new doc");  // 5129
    putText(&second, 432, 66, "new prn"); // 5150
    putNumber(&second, 628, 4, 0xABCDEF); // 5169

    // A null text means that the stored record's own text is expected, since that part is not
    // saved.
    struct Case {
        WORD part;
        const char* doc;
        const char* prn;
    } cases[] = {
        {CU_PART_ALL, "new doc", "new prn"},
        {CU_PART_PRINTER, nullptr, "new prn"}, // the stored document part stays
        {CU_PART_DOCUMENT, "new doc", nullptr},
        {9, "new doc", nullptr}, // any other non-zero part keeps the printer part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        // Saving takes the record as writable and fills in the part it keeps, so each round works
        // on copies and leaves first and second intact.
        UserSettingInfo base = first;
        // A full save puts the same starting record in place, so no case depends on the one before
        // it.
        ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_.h, handle_.get(), &base, CU_PART_ALL));
        UserSettingInfo saved = second;
        ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_.h, handle_.get(), &saved, c.part));
        const auto stored = storedInfo();
        ASSERT_TRUE(stored.has_value());
        ASSERT_EQ(stored->size(), USER_SETTING_INFO_SIZE);
        // The caller's info holds what was written, its other part taken from the store.
        EXPECT_EQ(*stored,
                  Bytes(reinterpret_cast<BYTE*>(&saved), reinterpret_cast<BYTE*>(&saved) + sizeof saved));
        EXPECT_EQ(fieldText(stored->data(), 74, 50), c.doc ? c.doc : textOf(kDocRows[0]));
        EXPECT_EQ(fieldText(stored->data(), 432, 66), c.prn ? c.prn : textOf(kPrnRows[0]));
        // 5169 lies in the printer part and must follow its text; this shows that the part is
        // exchanged as a unit and not only its first field.
        EXPECT_EQ(fieldNumber(stored->data(), 628, 4), c.prn ? 0xABCDEFu : 5169u);
    }
}

TEST_F(UserSettingInfoTest, SaveOfAPartRepairsAStoredValueItCannotRead) {
    // A newer driver's version and a damaged version-3 value load as the defaults; a
    // partial save writes the info whole, its other part those defaults, and the next
    // partial save keeps the part it does not save again.
    Bytes newer(USER_SETTING_INFO_SIZE, 0x11);
    // Only the version is out of range here: the size is that of a full record, so the size check
    // cannot be what refuses it.
    putNumber(newer.data(), 0, 2, 4);
    // The opposite case: the version is known, but 100 bytes are too few for it.
    Bytes damaged(100, 0x22);
    putNumber(damaged.data(), 0, 2, 3);
    for (const Bytes& value : {newer, damaged})
        for (WORD part : {WORD(CU_PART_PRINTER), WORD(CU_PART_DOCUMENT)}) {
            SCOPED_TRACE(testing::Message() << "size " << value.size() << " part " << part);
            ASSERT_NO_FATAL_FAILURE(storeRaw(value));
            UserSettingInfo defaults{};
            // Taken while the unreadable value is still stored, because the save below replaces
            // it.
            ASSERT_TRUE(LoadCurrentUserSettingInfo(printer_.h, handle_.get(), &defaults, nullptr, FALSE));
            UserSettingInfo info = filledInfo();
            // The save overwrites the other part of info with defaults, so the values as entered
            // must be copied beforehand.
            const UserSettingInfo typed = info;
            ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_.h, handle_.get(), &info, part));
            EXPECT_EQ(storedInfo(),
                      Bytes(reinterpret_cast<BYTE*>(&info), reinterpret_cast<BYTE*>(&info) + sizeof info));
            UserSettingInfo loaded{};
            // Loading again proves that the repaired value is now readable; the two comparisons
            // then cover the parts in full, including bytes without a row.
            ASSERT_TRUE(LoadCurrentUserSettingInfo(printer_.h, handle_.get(), &loaded, nullptr, FALSE));
            const bool printerPart = part == CU_PART_PRINTER;
            EXPECT_EQ(std::memcmp(loaded.abPrn, (printerPart ? typed : defaults).abPrn, sizeof loaded.abPrn),
                      0);
            EXPECT_EQ(std::memcmp(loaded.abDoc, (printerPart ? defaults : typed).abDoc, sizeof loaded.abDoc),
                      0);

            // Saved again, the other part is now the one stored.
            UserSettingInfo other = filledInfo();
            putText(&other, 74, 50, "doc again");  // 5129
            putText(&other, 432, 66, "prn again"); // 5150
            // Saving the opposite part leaves the part of the first save as the one to be kept, so
            // both directions are covered.
            const WORD otherPart = printerPart ? WORD(CU_PART_DOCUMENT) : WORD(CU_PART_PRINTER);
            ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_.h, handle_.get(), &other, otherPart));
            const auto stored = storedInfo();
            ASSERT_TRUE(stored.has_value());
            EXPECT_EQ(fieldText(stored->data(), 74, 50),
                      printerPart ? "doc again" : fieldText(&loaded, 74, 50));
            EXPECT_EQ(fieldText(stored->data(), 432, 66),
                      printerPart ? fieldText(&loaded, 432, 66) : "prn again");
        }
}

TEST_F(UserSettingInfoTest, SaveOfAPartWithNothingStoredWritesTheInfoWhole) {
    UserSettingInfo info = filledInfo();
    ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_.h, handle_.get(), &info, CU_PART_PRINTER));
    const auto stored = storedInfo();
    ASSERT_TRUE(stored.has_value());
    // Compared with info as the call left it, over its full size, although only the printer part
    // was asked for. A part alone is never what ends up in the registry here.
    EXPECT_EQ(*stored, Bytes(reinterpret_cast<BYTE*>(&info), reinterpret_cast<BYTE*>(&info) + sizeof info));
}

// Stored records of each version and size, loaded over the defaults.
TEST_F(UserSettingInfoTest, LoadUpgradesEachStoredVersion) {
    // Version 1 has its own layout: the printer texts 5150 and 5148 come before the document
    // fields, which start at 164 and not at 74. The last field gives the length, 226 + 258 = 484.
    auto version1 = [] {
        Bytes b(484, 0);
        putNumber(b.data(), 0, 2, 1);
        putText(b.data(), 72, 66, "v1 5150");
        putText(b.data(), 138, 26, "v1 5148");
        putText(b.data(), 164, 50, "v1 5129");
        putText(b.data(), 214, 10, "v1");
        putNumber(b.data(), 224, 2, 0x4242);
        putText(b.data(), 226, 258, "v1 5147");
        return b;
    };
    // Takes a copy and drops one byte, giving 483 for version 1 and 555 for version 2, the largest
    // sizes that are still too short.
    auto shorter = [](Bytes b) {
        b.pop_back();
        return b;
    };
    // Version 2 uses the offsets of the current record but ends at 556, inside 5161, which starts
    // at 524. The remaining 32 bytes hold its 16 characters, so only the terminator is lost and
    // must come from the defaults.
    auto version2 = [this] {
        UserSettingInfo info = filledInfo();
        info.wVersion = 2;
        Bytes b(reinterpret_cast<BYTE*>(&info), reinterpret_cast<BYTE*>(&info) + 556);
        return b;
    };
    // Resizing cuts the record or pads it with zeros, so one helper makes the exact, the short and
    // the long value as well as other version numbers.
    auto version3 = [this](size_t size, WORD version = 3) {
        UserSettingInfo info = filledInfo();
        info.wVersion = version;
        Bytes b(reinterpret_cast<BYTE*>(&info), reinterpret_cast<BYTE*>(&info) + sizeof info);
        b.resize(size, 0);
        return b;
    };
    struct Case {
        const char* what;
        Bytes stored;
        BOOL flag;
        bool upgraded; // else the defaults
        // With the flag, an upgrade from version 1 or 2 sets 5178 to 7. A version 3 record brings
        // its own value, and the defaults have 0 whatever the flag says.
        DWORD value5178;
    } cases[] = {
        {"version 1", version1(), FALSE, true, 0},
        {"version 1 with the flag", version1(), TRUE, true, 7},
        {"version 1 too short", shorter(version1()), TRUE, false, 0},
        {"version 2", version2(), FALSE, true, 0},
        {"version 2 with the flag", version2(), TRUE, true, 7},
        {"version 2 too short", shorter(version2()), FALSE, false, 0},
        {"version 3", version3(980), TRUE, true, 5178},
        {"version 3 longer", version3(1000), FALSE, true, 5178},
        {"version 3 too short", version3(979), FALSE, false, 0},
        {"version 4", version3(980, 4), FALSE, false, 0},
        {"version 0", version3(980, 0), FALSE, false, 0},
        {"one byte", Bytes{3}, FALSE, false, 0},
        {"empty", Bytes{}, FALSE, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(storeRaw(c.stored));
        UserSettingInfo info;
        std::memset(&info, 0xEE, sizeof info);
        // Loading succeeds even for a record it cannot read and gives the defaults then, so
        // success does not tell the caller that anything was stored.
        ASSERT_TRUE(LoadCurrentUserSettingInfo(printer_.h, handle_.get(), &info, nullptr, c.flag));
        // The size is checked first because the one-byte and empty records have no complete
        // version field.
        const WORD version = c.stored.size() >= 2 ? WORD(c.stored[0] | (c.stored[1] << 8)) : 0;
        EXPECT_EQ(fieldNumber(&info, 640, 2), c.value5178);
        if (!c.upgraded) {
            EXPECT_EQ(fieldText(&info, 432, 66), "User");
            EXPECT_EQ(fieldText(&info, 74, 50), "");
            EXPECT_EQ(fieldNumber(&info, 628, 4), 1u);
            continue;
        }
        EXPECT_EQ(info.wVersion, 3); // in memory the record has the current layout
        EXPECT_EQ(info.wDocLength, USER_SETTING_INFO_DOC_LENGTH);
        EXPECT_EQ(info.wPrnLength, USER_SETTING_INFO_PRN_LENGTH);
        if (version == 1) {
            EXPECT_EQ(fieldText(&info, 432, 66), "v1 5150");
            EXPECT_EQ(fieldText(&info, 498, 26), "v1 5148");
            EXPECT_EQ(fieldText(&info, 74, 50), "v1 5129");
            EXPECT_EQ(fieldText(&info, 124, 10), "v1");
            EXPECT_EQ(fieldNumber(&info, 134, 2), 0x4242u);
            EXPECT_EQ(fieldText(&info, 136, 258), "v1 5147");
            EXPECT_EQ(fieldText(&info, 394, 34), "");     // 5159: default
            EXPECT_EQ(fieldText(&info, 642, 66), "User"); // 5174: default
        } else if (version == 2) {
            // The stored strings 5150, 5148 and 5161 (cut at byte 556), defaults after.
            EXPECT_EQ(fieldText(&info, 432, 66), textOf(kPrnRows[0]));
            EXPECT_EQ(fieldText(&info, 498, 26), textOf(kPrnRows[1]));
            EXPECT_EQ(fieldText(&info, 524, 34), textOf(kPrnRows[2]).substr(0, 16));
            EXPECT_EQ(fieldText(&info, 394, 34), textOf(kDocRows[4]));
            EXPECT_EQ(fieldText(&info, 558, 66), "");
            EXPECT_EQ(fieldNumber(&info, 628, 4), 1u);
            EXPECT_EQ(fieldText(&info, 642, 66), "User");
        } else {
            EXPECT_EQ(fieldText(&info, 944, 34), textOf(kPrnRows[16]));
            EXPECT_EQ(fieldNumber(&info, 628, 4), 5169u);
        }
    }
}

TEST_F(UserSettingInfoTest, LoadWithNothingStoredGivesTheDefaultsAndMakesNoIdentifier) {
    // Starts filled, so the texts found afterwards must have been written by the load.
    UserSettingInfo info = filledInfo();
    ASSERT_TRUE(LoadCurrentUserSettingInfo(printer_.h, handle_.get(), &info, nullptr, TRUE));
    EXPECT_EQ(fieldText(&info, 432, 66), "User");
    // The flag is set, yet 5178 stays 0, because the flag acts only when an older record is
    // upgraded.
    EXPECT_EQ(fieldNumber(&info, 640, 2), 0u);
    Id id{};
    EXPECT_FALSE(storedId(kSample, id));
    EXPECT_FALSE(LoadCurrentUserSettingInfo(printer_.h, nullptr, &info, nullptr, FALSE));
}

// The check looks at the size alone: the accepted 980 bytes of 3 have the version number 0x0303.
// It is also stricter than loading, which accepts a version 3 record of 1000 bytes.
TEST_F(UserSettingInfoTest, RegCheckWantsAValueThatFitsTheRecord) {
    EXPECT_FALSE(CurrentUserSettingInfoRegCheck(printer_.h, handle_.get()));
    Id id{};
    EXPECT_FALSE(storedId(kSample, id)); // the check makes nothing
    ASSERT_NO_FATAL_FAILURE(storeRaw(Bytes(981, 3)));
    EXPECT_FALSE(CurrentUserSettingInfoRegCheck(printer_.h, handle_.get()));
    ASSERT_NO_FATAL_FAILURE(storeRaw(Bytes(980, 3)));
    EXPECT_TRUE(CurrentUserSettingInfoRegCheck(printer_.h, handle_.get()));
}

// Needs no printer or registry, because the upgrade works on bytes in memory.
TEST(VersionUpCurrentUserSettingInfo, RefusesWhatItCannotRead) {
    UserSettingInfo info{};
    // The bytes form a known version, 2, so with both of them given the refusal comes from the
    // missing rest of the record; with a size of 1 not even the version is complete.
    const BYTE two[2] = {2, 0};
    // The size passed is that of a full record, which leaves the null pointer as the only reason
    // to refuse.
    EXPECT_FALSE(VersionUpCurrentUserSettingInfo(nullptr, 980, &info, FALSE));
    EXPECT_FALSE(VersionUpCurrentUserSettingInfo(two, sizeof two, &info, FALSE));
    EXPECT_FALSE(VersionUpCurrentUserSettingInfo(two, 1, &info, FALSE));
    EXPECT_FALSE(VersionUpCurrentUserSettingInfo(two, sizeof two, nullptr, FALSE));
}

} // namespace
#endif // KAV_KERNEL
