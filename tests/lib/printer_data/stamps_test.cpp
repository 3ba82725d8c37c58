// The user's stamps in the per-user registry key: the first access (built-in stamps or
// the machine's template), listing, reading, storing, deleting and comparing, and
// stored values that are not stamps.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "printer_fixture.h"
#include "printer_data/stamp_defaults.h"

namespace {

// Fills a stretch of the stack with a pattern, so that a buffer left uninitialised by
// the next call shows it.
[[gnu::noinline]] void dirtyTheStack() {
    // The volatile writes cannot be optimised away, and the function is kept out of line so that
    // its frame is released on return. The next call then builds its frame over the 4096 bytes of
    // 0xEE, and a field it forgets to clear shows that pattern.
    volatile BYTE junk[4096];
    for (BYTE volatile& b : junk)
        b = 0xEE;
}

// Every character after a field's NUL, up to the field's end, is zero.
bool zeroAfterNul(const WCHAR* field, size_t chars) {
    // Stops at the first NUL or at the field's end. A field without a NUL leaves nothing for the
    // second loop and passes, so this checks the padding and not the termination.
    size_t at = 0;
    while (at < chars && field[at] != 0)
        ++at;
    // Starts on the NUL itself, which passes as zero; the first nonzero character behind it
    // decides the result.
    for (; at < chars; ++at)
        if (field[at] != 0)
            return false;
    return true;
}

// Adds nothing to the base fixture. The test needs its running library services because a row's
// name, text and font face come from the resource strings. It stands outside the KAV_KERNEL guard
// and so is built for both variants.
class StampRecordTest : public printer_test::ServicedPrinterTest {
protected:
};

// Built records are stored byte for byte: what follows a text's NUL in its field must be
// zero, not whatever the stack held.
TEST_F(StampRecordTest, BuiltRecordsHaveNoStackBytesAfterTheirTexts) {
    for (const StampRow& row : QdStampValue) {
        // Left uninitialised on purpose: with an initialiser the padding would be zero whatever
        // SetValueStampInfo does, and the test could not fail.
        StampInfo record;
        // Must stay directly before the call under test, since another call in between could
        // overwrite the pattern on the stack.
        dirtyTheStack();
        ASSERT_TRUE(SetValueStampInfo(&record, &row));
        // The sizes are counts of characters, not bytes: 33 for the name, which leaves 32
        // characters and a NUL, and 65 for the text.
        EXPECT_TRUE(zeroAfterNul(record.name, 33)) << kavtest::utf8(record.name);
        EXPECT_TRUE(zeroAfterNul(record.text, 65)) << kavtest::utf8(record.name);
        EXPECT_TRUE(zeroAfterNul(record.font.lfFaceName, LF_FACESIZE)) << kavtest::utf8(record.name);
        EXPECT_EQ(record.reserved, 0);
    }
    LOGFONTW font;
    dirtyTheStack();
    ASSERT_TRUE(SetDefaultHeaderLogFont(&font));
    EXPECT_TRUE(zeroAfterNul(font.lfFaceName, LF_FACESIZE));
}

} // namespace

#ifndef KAV_KERNEL

#include "printer_data/current_user.h"
#include "printer_data/stamps.h"

namespace {

using namespace printer_test;
using kavtest::utf16;
using kavtest::utf8;

using Bytes = std::vector<BYTE>;

// The machine's template, looked up under HKEY_LOCAL_MACHINE. Both paths begin with the root that
// makeModel writes into the model; if one changes without the other, the template is not found and
// the built-in stamps are written instead.
constexpr char16_t kTemplateStamps[] = u"SOFTWARE\\KavStampTest\\Stamps";
constexpr char16_t kTemplateOthers[] = u"SOFTWARE\\KavStampTest\\Stamps\\Others";

// The built-in names of the resource file.
const std::vector<std::string> kBuiltInNames = {"Confidential", "Draft",      "Copy",
                                                "Urgent",       "Top Secret", "Final"};

// A registry value as stored. The defaulted comparison takes in the type as well as the bytes, so
// equal bytes under REG_SZ and REG_BINARY count as different.
struct Value {
    DWORD type = 0;
    Bytes bytes;
    bool operator==(const Value&) const = default;
};
using Values = std::map<std::string, Value>;

// A registry key closed when it goes.
struct OpenKey {
    // Null means there is nothing to close; code that fails to open a key must leave it null.
    HKEY h = nullptr;
    ~OpenKey() {
        if (h != nullptr)
            RegCloseKey(h);
    }
};

// Takes a snapshot of a key's values, without its subkeys. The map orders them by name, so two
// snapshots compare equal whatever order the registry lists them in. A missing key and an empty
// key both give an empty map.
Values valuesOf(HKEY root, const std::u16string& path) {
    Values values;
    OpenKey key;
    if (RegOpenKeyW(root, path.c_str(), &key.h) != ERROR_SUCCESS) {
        // Keeps the destructor from closing whatever the failed open may have left in the handle.
        key.h = nullptr;
        return values;
    }
    // Has no upper limit of its own: the enumeration ends the loop by failing once the index is
    // past the last value.
    for (DWORD i = 0;; ++i) {
        WCHAR name[300];
        // The call takes the buffer's capacity in chars and gives back the name's length there, so
        // the variable has to start at 300 again for the next value.
        DWORD chars = 300, type = 0, bytes = 0;
        // Without a data buffer the call reports just the size of the data; the vector is made to
        // that size and the second call fills it.
        if (RegEnumValueW(key.h, i, name, &chars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS)
            break;
        Value v{type, Bytes(bytes)};
        if (RegQueryValueExW(key.h, name, nullptr, &type, v.bytes.data(), &bytes) != ERROR_SUCCESS)
            break;
        values[utf8(name)] = v;
    }
    return values;
}

// Creates the key if it is missing and overwrites a value of the same name. The size is in bytes,
// so a string passed with sizeof is stored with its NUL. A failed ASSERT leaves only this helper:
// the test is marked as failed but goes on.
void putValue(HKEY root, const std::u16string& path, const std::u16string& name, DWORD type, const void* data,
              size_t bytes) {
    OpenKey key;
    ASSERT_EQ(RegCreateKeyW(root, path.c_str(), &key.h), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key.h, name.c_str(), 0, type, static_cast<const BYTE*>(data), DWORD(bytes)),
              ERROR_SUCCESS);
}

// Takes the whole record as raw bytes, including what follows the NULs, so an expected value made
// here matches a stored one only if both have the same padding.
Value recordValue(const StampInfo& record) {
    Value v{REG_BINARY, Bytes(sizeof record)};
    std::memcpy(v.bytes.data(), &record, sizeof record);
    return v;
}

// Makes a valid stamp whose small numbers differ from field to field (2, 3, 4, 5, 6), so two
// fields swapped on the way to the registry or back change the bytes.
StampInfo userStamp(const std::u16string& name, const std::u16string& text = u"Text") {
    StampInfo s{};
    // Copies the characters without a NUL and without a bounds check. The zeroed record supplies
    // the NUL, so a name may have at most 32 characters; an empty name leaves the field all zero.
    std::copy(name.begin(), name.end(), s.name);
    std::copy(text.begin(), text.end(), s.text);
    s.color = 0x00112233;
    s.colorIndex = 2;
    s.transparent = 3;
    s.frame = 4;
    s.position = 5;
    s.tiled = 6;
    s.font.lfHeight = -50;
    s.font.lfWeight = 400;
    s.font.lfQuality = 2;
    const std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), s.font.lfFaceName);
    return s;
}

// The names of a list: strings up to the empty one, within `bytes`.
std::vector<std::string> namesOf(const WCHAR* list, size_t bytes) {
    std::vector<std::string> names;
    // The size is in bytes and a WCHAR has two, so 98 bytes give 49 characters to look at.
    const size_t chars = bytes / 2;
    size_t at = 0;
    while (at < chars && list[at] != 0) {
        std::u16string name;
        while (at < chars && list[at] != 0)
            name += list[at++];
        // Steps over the name's NUL. If the name ran into the end of the buffer instead, this
        // moves past the end and the check below fails.
        ++at;
        names.push_back(utf8(name));
    }
    // The index must rest on the final NUL inside the list. For one name "A", 6 bytes give 3
    // characters and the index stops at 2, which passes; with 4 bytes the final NUL is missing,
    // the index is 2 of 2, and the check fails.
    EXPECT_LT(at, chars) << "list without its final NUL";
    return names;
}

// Two bytes for the final NUL, then two for every character and NUL of the names. The six built-in
// names have 42 characters, so they need (42 + 6) * 2 + 2 = 98 bytes. Counting UTF-8 bytes as
// characters holds because the names are plain ASCII.
DWORD listBytes(const std::vector<std::string>& names) {
    DWORD bytes = 2;
    for (const auto& n : names)
        bytes += DWORD((n.size() + 1) * 2);
    return bytes;
}

// Sets up a test printer whose description has registry roots, and opens the printer and the
// description that the stamp functions take. SetUp makes no stamp access itself, so a test can
// still put a template in place or change the resource strings before the user's key comes into
// being.
class StampsTest : public ServicedPrinterTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        // The model has to be compiled and the printer added before the printer can be opened by
        // name.
        makeModel(kTestPrinter, "PTEST.DDD", true);
        printer_.h = openPrinter(kTestPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_.h, nullptr);
        handle_ = openDescription();
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        // The description is released before the base fixture is taken down. Left to the member's
        // destructor, it would go only with the test object, after TearDown.
        handle_.reset();
        ServicedPrinterTest::TearDown();
    }

    // The test model, with the registry roots (items 30 and 33) or without them.
    void makeModel(const std::u16string& printer, const std::string& file, bool withRoots) {
        std::string model = printerModel(ModelOptions{});
        if (withRoots) {
            const std::string from = "\"7\": 3}";
            // Depends on the exact text that printerModel writes: if that text is not there, find
            // gives npos and replace throws std::out_of_range. The four backslashes in the source
            // become two in the model text, where they are one escaped backslash.
            model.replace(model.find(from), from.size(),
                          "\"7\": 3, \"30\": \"SOFTWARE\\\\KavStampTest\\\\\", "
                          "\"33\": \"Software\\\\KavStampTest\\\\\"}");
        }
        // The description file must exist before a printer is added that names it.
        compile(model, file);
        addPrinter(printer, utf16(file));
    }

    HANDLE h() const { return printer_.h; }
    Finfo* handle() const { return handle_.get(); }

    // Asks the library for the path instead of building it here, so the tests follow its layout.
    // The returned string belongs to the caller, is copied and then given back with qdlib_MemFree.
    // A null path becomes an empty string.
    std::u16string userPath(WORD kind = CU_STAMP_KEY) {
        LPWSTR path = nullptr;
        EXPECT_TRUE(GetCurrentUserStampKey(h(), handle(), &path, kind));
        std::u16string s = path != nullptr ? path : u"";
        qdlib_MemFree(path);
        return s;
    }
    // Reads the registry anew on each call, so results taken before and after an operation can be
    // compared.
    Values userStamps() { return valuesOf(HKEY_CURRENT_USER, userPath()); }
    Values userOthers() { return valuesOf(HKEY_CURRENT_USER, userPath(CU_STAMP_OTHERS_KEY)); }

    // Makes the user's stamp key (the built-in stamps) by a first access.
    void firstAccess() {
        // The count is not used; the call is made for its side effect. A template has to be stored
        // before this, because the key is filled when it is first made.
        DWORD count = 0;
        ASSERT_EQ(qdStamp_GetEntryNum(h(), &count, handle()), QDSTAMP_OK);
    }

    // Builds the expected record with the library's own function. Comparisons with it show that a
    // record was stored unchanged, not that its contents are right; the literal checks on "Draft"
    // cover those.
    static StampInfo builtIn(size_t i) {
        StampInfo s;
        EXPECT_TRUE(SetValueStampInfo(&s, &QdStampValue[i]));
        return s;
    }

    std::vector<std::string> listed() {
        WCHAR buffer[2000];
        // The size goes in as the buffer's capacity in bytes, here 4000, and comes out as the
        // bytes of the list, which bounds the parsing below.
        DWORD size = sizeof buffer, count = 0;
        EXPECT_EQ(qdStamp_GetStampList(h(), buffer, &count, &size, handle()), QDSTAMP_OK);
        std::vector<std::string> names = namesOf(buffer, size);
        EXPECT_EQ(count, names.size());
        return names;
    }

    PrinterHandle printer_;
    FinfoPtr handle_;
};

// ---- First access -------------------------------------------------------------------------

TEST_F(StampsTest, FirstAccessWithoutTemplateWritesTheBuiltInStamps) {
    DWORD count = 0;
    ASSERT_EQ(qdStamp_GetEntryNum(h(), &count, handle()), QDSTAMP_OK);
    EXPECT_EQ(count, 6u);

    Values expected;
    // Record i must be stored under name i, so the order of kBuiltInNames has to follow that of
    // QdStampValue.
    for (size_t i = 0; i < STAMP_BUILTIN_COUNT; ++i)
        expected[kBuiltInNames[i]] = recordValue(builtIn(i));
    EXPECT_EQ(userStamps(), expected);
    const char16_t version[] = u"0.01";
    // Five characters with the NUL, so 10 bytes: the version must be stored with its terminator to
    // compare equal.
    Value versionValue{REG_SZ, Bytes(sizeof version)};
    std::memcpy(versionValue.bytes.data(), version, sizeof version);
    EXPECT_EQ(userOthers(), (Values{{"Stamp Version", versionValue}}));

    // A row made into a record: the numbers and the font from the resource strings.
    StampInfo draft{};
    ASSERT_EQ(qdStamp_GetStampInfo(h(), u"Draft", &draft, FALSE, handle()), QDSTAMP_OK);
    EXPECT_EQ(utf8(draft.text), "DRAFT");
    EXPECT_EQ(draft.color, 0x000033FFu);
    EXPECT_EQ(draft.transparent, 0u);
    EXPECT_EQ(draft.frame, 1u);
    EXPECT_EQ(draft.position, 769u);
    EXPECT_EQ(draft.font.lfHeight, 72); // points, as the stamp editor shows them
    EXPECT_EQ(draft.font.lfWeight, 700);
    EXPECT_EQ(draft.font.lfCharSet, 1);
    EXPECT_EQ(utf8(draft.font.lfFaceName), "Times New Roman");

    // The second access finds the key and changes nothing.
    const Values before = userStamps();
    ASSERT_EQ(qdStamp_GetEntryNum(h(), &count, handle()), QDSTAMP_OK);
    EXPECT_EQ(userStamps(), before);
    // Without a place for the count the call is refused, even though the key exists by now.
    EXPECT_EQ(qdStamp_GetEntryNum(h(), nullptr, handle()), QDSTAMP_FAILURE);
}

// The template replaces the built-in stamps and is not merged with them: the count is 1, not 7. It
// is stored before the first stamp call, since that call is what copies it.
TEST_F(StampsTest, WithATemplateTheUsersKeyBecomesItsCopy) {
    const StampInfo mine = userStamp(u"Mine");
    putValue(HKEY_LOCAL_MACHINE, kTemplateStamps, u"Mine", REG_BINARY, &mine, sizeof mine);
    const char16_t version[] = u"9.99";
    putValue(HKEY_LOCAL_MACHINE, kTemplateOthers, u"Stamp Version", REG_SZ, version, sizeof version);

    DWORD count = 0;
    ASSERT_EQ(qdStamp_GetEntryNum(h(), &count, handle()), QDSTAMP_OK);
    EXPECT_EQ(count, 1u);
    // The Others key lies below the Stamps key in the template, but valuesOf passes over subkeys,
    // so the two are compared separately.
    EXPECT_EQ(userStamps(), valuesOf(HKEY_LOCAL_MACHINE, kTemplateStamps));
    EXPECT_EQ(userOthers(), valuesOf(HKEY_LOCAL_MACHINE, kTemplateOthers));
    // The built-in stamps are not stored, only known.
    StampInfo s{};
    // FALSE searches the user's stored stamps, where "Draft" is missing here; TRUE goes to the
    // built-in ones and finds it.
    EXPECT_EQ(qdStamp_GetStampInfo(h(), u"Draft", &s, FALSE, handle()), QDSTAMP_FAILURE);
    EXPECT_EQ(qdStamp_GetStampInfo(h(), u"Draft", &s, TRUE, handle()), QDSTAMP_OK);
    EXPECT_EQ(utf8(s.text), "DRAFT");
    EXPECT_EQ(listed(), std::vector<std::string>{"Mine"});
}

TEST_F(StampsTest, AMissingResourceStringNamesTheBuiltInStampUndefined) {
    // The stamp strings without the name of the second built-in stamp (1797).
    std::string strings =
        "1790 1\n1791 Undefined Stamp\n1792 Stamp\n1793 Arial\n1794 Confidential\n"
        "1795 CONFIDENTIAL\n1796 Arial\n1798 DRAFT\n1799 Times New Roman\n1800 Copy\n"
        "1801 COPY\n1802 Times New Roman\n1803 Urgent\n1804 URGENT\n1805 Times New Roman\n"
        "1806 Top Secret\n1807 TOP SECRET\n1808 Arial\n1809 Final\n1810 FINAL\n1811 Arial\n";
    // Both ranges include their last number, so they add 7 and 14 strings; 5156 and 5157 are in
    // neither.
    for (int id = 5149; id <= 5155; ++id)
        strings += std::to_string(id) + " -96\n";
    for (int id = 5158; id <= 5171; ++id)
        strings += std::to_string(id) + " 0\n";
    makeLibrary("kavrodhr.vrz", strings);
    // SetUp has already started the services, so they are restarted here, before the first stamp
    // access, to work with the new strings.
    stopLibraryServices();
    ASSERT_NO_FATAL_FAILURE(startLibraryServices());

    firstAccess();
    const Values stored = userStamps();
    ASSERT_EQ(stored.count("Undefined"), 1u);
    EXPECT_EQ(stored.count("Draft"), 0u);
    StampInfo s{};
    ASSERT_EQ(qdStamp_GetStampInfo(h(), u"Undefined", &s, FALSE, handle()), QDSTAMP_OK);
    // Only the name falls back. The text and the face still come from the row's own strings, 1798
    // and 1799, so this is the "Draft" stamp under another name.
    EXPECT_EQ(utf8(s.text), "DRAFT");
    EXPECT_EQ(utf8(s.font.lfFaceName), "Times New Roman");
    // The replaced name is recognised as built in too, so the stamp stays protected from deletion.
    EXPECT_EQ(qdStamp_EliminationCheck(h(), u"Undefined", handle()), QDSTAMP_BUILTIN);
}

// ---- Listing and reading ------------------------------------------------------------------

TEST_F(StampsTest, ListReportsTheSizeItNeeds) {
    firstAccess();
    // 98 bytes for the six names and the final NUL. The cut sizes in the table follow from it: 96
    // lacks just the final NUL, and 38 holds "Confidential" and "Draft" with their NULs, (13 + 6)
    // * 2.
    const DWORD needed = listBytes(kBuiltInNames);
    struct Case {
        const char* what;
        bool buffer;
        DWORD size;
        WORD result;
        std::vector<std::string> copied; // names in the buffer
    };
    const Case cases[] = {
        {"size 0 with a buffer", true, 0, QDSTAMP_BUFFER_SMALL, {}},
        {"no buffer", false, 1000, QDSTAMP_BUFFER_SMALL, {}},
        {"exact size", true, needed, QDSTAMP_OK, kBuiltInNames},
        {"room for all names but the final NUL", true, needed - 2, QDSTAMP_BUFFER_SMALL, kBuiltInNames},
        {"room for the first two names",
         true,
         DWORD(listBytes({"Confidential", "Draft"}) - 2),
         QDSTAMP_BUFFER_SMALL,
         {"Confidential", "Draft"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroed and 8 characters longer than needed, so the copied names can be read back even
        // when the library had no room for the final NUL.
        std::vector<WCHAR> buffer(needed / 2 + 8, 0);
        // The count starts at 99, which no case expects, so a count left unset on the failing
        // paths would show.
        DWORD size = c.size, count = 99;
        EXPECT_EQ(qdStamp_GetStampList(h(), c.buffer ? buffer.data() : nullptr, &count, &size, handle()),
                  c.result);
        // Size and count describe the full list whatever was copied, so a caller can allocate from
        // the first answer and call again.
        EXPECT_EQ(size, needed);
        EXPECT_EQ(count, 6u);
        if (c.buffer) {
            buffer.back() = 0;
            std::vector<std::string> names;
            // Moves by the name's length in UTF-16 units and its NUL: from "Confidential" at 0 to
            // "Draft" at 13.
            for (size_t at = 0; buffer[at] != 0; at += utf16(names.back()).size() + 1)
                names.push_back(utf8(buffer.data() + at));
            EXPECT_EQ(names, c.copied);
        }
    }
    DWORD count = 0;
    // The size is required, unlike the buffer: without it the call fails and does not report a
    // small buffer.
    EXPECT_EQ(qdStamp_GetStampList(h(), nullptr, &count, nullptr, handle()), QDSTAMP_FAILURE);
}

TEST_F(StampsTest, WithoutAStampKeyTheBuiltInStampsServe) {
    // A description without registry roots: the user's key cannot be had.
    makeModel(u"No Roots", "NOROOTS.DDD", false);
    PrinterHandle p(openPrinter(u"No Roots", PRINTER_ALL_ACCESS));
    FinfoPtr handle = openDescription(u"No Roots");
    const DWORD needed = listBytes(kBuiltInNames);

    DWORD size = 0, count = 0;
    // On this path a null buffer is a plain question for the size and gives OK; with a stamp key
    // the same question gives QDSTAMP_BUFFER_SMALL. The count may be null.
    EXPECT_EQ(qdStamp_GetStampList(p.h, nullptr, nullptr, &size, handle.get()), QDSTAMP_OK);
    EXPECT_EQ(size, needed);
    WCHAR buffer[200];
    size = 0;
    EXPECT_EQ(qdStamp_GetStampList(p.h, buffer, &count, &size, handle.get()), QDSTAMP_BUFFER_SMALL);
    EXPECT_EQ(size, needed);
    size = sizeof buffer;
    EXPECT_EQ(qdStamp_GetStampList(p.h, buffer, &count, &size, handle.get()), QDSTAMP_OK);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(namesOf(buffer, size), kBuiltInNames);

    StampInfo s{};
    EXPECT_EQ(qdStamp_GetStampInfo(p.h, u"Urgent", &s, FALSE, handle.get()), QDSTAMP_OK);
    EXPECT_EQ(utf8(s.text), "URGENT");
    // A name that is not built in gives a result of its own here, which tells a key that cannot be
    // had from a stamp that is not in it.
    EXPECT_EQ(qdStamp_GetStampInfo(p.h, u"Mine", &s, FALSE, handle.get()), QDSTAMP_KEY_ERROR);
    EXPECT_EQ(qdStamp_EliminationCheck(p.h, u"Mine", handle.get()), QDSTAMP_FAILURE);
    EXPECT_EQ(qdStamp_Registration(p.h, &s, handle.get()), QDSTAMP_FAILURE);
}

TEST_F(StampsTest, GetStampInfoChoosesStoredBuiltInOrFallback) {
    firstAccess();
    StampInfo mine = userStamp(u"Mine", u"My text");
    ASSERT_EQ(qdStamp_Registration(h(), &mine, handle()), QDSTAMP_OK);
    StampInfo fallback;
    ASSERT_TRUE(SetValueStampInfo(&fallback, &DefaultStampValue));
    // Index 4 is "Top Secret". Registering it under its own name overwrites the stored copy, which
    // makes the stored and the built-in record differ in colour.
    StampInfo copy = builtIn(4);
    copy.color = 0x00ABCDEF; // the stored built-in stamp, changed by the user
    ASSERT_EQ(qdStamp_Registration(h(), &copy, handle()), QDSTAMP_OK);

    struct Case {
        const char16_t* name;
        BOOL builtInOnly;
        WORD result;
        std::string expectedName; // of the record given
        DWORD color;
    };
    const Case cases[] = {
        {u"Mine", FALSE, QDSTAMP_OK, "Mine", 0x00112233},
        {u"Top Secret", FALSE, QDSTAMP_OK, "Top Secret", 0x00ABCDEF}, // as stored
        {u"Top Secret", TRUE, QDSTAMP_OK, "Top Secret", 0x000033FF},  // as built in
        {u"Mine", TRUE, QDSTAMP_OK, "Undefined Stamp", 0x000033FF},   // not built in: fallback
        {nullptr, FALSE, QDSTAMP_OK, "Undefined Stamp", 0x000033FF},
        {u"mine", FALSE, QDSTAMP_FAILURE, "", 0}, // names compare exactly
        {u"Nothing", FALSE, QDSTAMP_FAILURE, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? utf8(c.name) : "<null>");
        StampInfo s{};
        ASSERT_EQ(qdStamp_GetStampInfo(h(), c.name, &s, c.builtInOnly, handle()), c.result);
        // A refused call promises nothing about the record, so its fields are not looked at.
        if (c.result != QDSTAMP_OK)
            continue;
        EXPECT_EQ(utf8(s.name), c.expectedName);
        EXPECT_EQ(s.color, c.color);
    }
    EXPECT_EQ(qdStamp_GetStampInfo(h(), u"Mine", nullptr, FALSE, handle()), QDSTAMP_FAILURE);
    StampInfo s{};
    ASSERT_EQ(qdStamp_GetStampInfo(h(), nullptr, &s, FALSE, handle()), QDSTAMP_OK);
    // Compares the whole record, padding included, so the fallback must be built the same way as
    // the expected one.
    EXPECT_EQ(std::memcmp(&s, &fallback, sizeof s), 0);
}

// ---- Storing and deleting -----------------------------------------------------------------

TEST_F(StampsTest, AtMost32StampsAndOverwritingByName) {
    firstAccess();
    // Six built-in stamps and 26 of the user's, "User 0" to "User 25", make the limit of 32.
    for (int i = 0; i < 26; ++i) {
        const std::u16string name = u"User " + utf16(std::to_string(i));
        ASSERT_EQ(qdStamp_RegistrationCheck(h(), name.c_str(), handle()), QDSTAMP_OK) << i;
        const StampInfo s = userStamp(name);
        ASSERT_EQ(qdStamp_Registration(h(), &s, handle()), QDSTAMP_OK) << i;
    }
    DWORD count = 0;
    ASSERT_EQ(qdStamp_GetEntryNum(h(), &count, handle()), QDSTAMP_OK);
    EXPECT_EQ(count, 32u);

    // A 33rd name.
    const StampInfo extra = userStamp(u"One Too Many");
    EXPECT_EQ(qdStamp_RegistrationCheck(h(), extra.name, handle()), QDSTAMP_FULL);
    // Registration checks the limit itself, so a caller that skips the check cannot go past it.
    EXPECT_EQ(qdStamp_Registration(h(), &extra, handle()), QDSTAMP_FULL);
    EXPECT_EQ(userStamps().count("One Too Many"), 0u);

    // One of the 32 by its own name.
    EXPECT_EQ(qdStamp_RegistrationCheck(h(), u"User 7", handle()), QDSTAMP_EXISTS);
    const StampInfo changed = userStamp(u"User 7", u"New text");
    ASSERT_EQ(qdStamp_Registration(h(), &changed, handle()), QDSTAMP_OK);
    EXPECT_EQ(userStamps().at("User 7"), recordValue(changed));
    EXPECT_EQ(userStamps().size(), 32u);

    // Built-in names are taken; no name may always be stored.
    EXPECT_EQ(qdStamp_RegistrationCheck(h(), u"Draft", handle()), QDSTAMP_EXISTS);
    EXPECT_EQ(qdStamp_RegistrationCheck(h(), nullptr, handle()), QDSTAMP_OK);

    // Deleting one makes room again.
    ASSERT_EQ(qdStamp_Elimination(h(), u"User 7", handle()), QDSTAMP_OK);
    // 31 stamps are left after the deletion, so the name refused above now fits as the 32nd.
    EXPECT_EQ(qdStamp_RegistrationCheck(h(), extra.name, handle()), QDSTAMP_OK);
    EXPECT_EQ(qdStamp_Registration(h(), &extra, handle()), QDSTAMP_OK);
    EXPECT_EQ(listed().size(), 32u);
}

TEST_F(StampsTest, RegistrationRefusesARecordWithoutAUsableName) {
    firstAccess();
    StampInfo unterminated = userStamp(u"");
    // Fills the whole field, its last character included, so there is no NUL within its bounds.
    for (WCHAR& c : unterminated.name)
        c = u'N';
    const StampInfo empty = userStamp(u"");
    EXPECT_EQ(qdStamp_Registration(h(), &unterminated, handle()), QDSTAMP_FAILURE);
    EXPECT_EQ(qdStamp_Registration(h(), &empty, handle()), QDSTAMP_FAILURE);
    EXPECT_EQ(qdStamp_Registration(h(), nullptr, handle()), QDSTAMP_FAILURE);
    EXPECT_EQ(userStamps().size(), 6u);
}

TEST_F(StampsTest, DeletingKeepsTheBuiltInStamps) {
    firstAccess();
    const StampInfo mine = userStamp(u"Mine");
    ASSERT_EQ(qdStamp_Registration(h(), &mine, handle()), QDSTAMP_OK);
    struct Case {
        const char16_t* name;
        WORD check;
        WORD eliminate;
    };
    // The rows run in order on the same store: the first "Mine" row deletes the stamp and the
    // second expects it to be gone.
    const Case cases[] = {
        {u"Draft", QDSTAMP_BUILTIN, QDSTAMP_BUILTIN},   {u"Final", QDSTAMP_BUILTIN, QDSTAMP_BUILTIN},
        {u"Nothing", QDSTAMP_FAILURE, QDSTAMP_FAILURE}, {u"MINE", QDSTAMP_FAILURE, QDSTAMP_FAILURE},
        {nullptr, QDSTAMP_FAILURE, QDSTAMP_FAILURE},    {u"Mine", QDSTAMP_OK, QDSTAMP_OK},
        {u"Mine", QDSTAMP_FAILURE, QDSTAMP_FAILURE}, // gone now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? utf8(c.name) : "<null>");
        // The check has to come first, because the deletion changes what it would answer.
        EXPECT_EQ(qdStamp_EliminationCheck(h(), c.name, handle()), c.check);
        EXPECT_EQ(qdStamp_Elimination(h(), c.name, handle()), c.eliminate);
    }
    Values expected;
    for (size_t i = 0; i < STAMP_BUILTIN_COUNT; ++i)
        expected[kBuiltInNames[i]] = recordValue(builtIn(i));
    // Byte for byte the state after the first access: the refused deletions changed nothing and
    // "Mine" left nothing behind.
    EXPECT_EQ(userStamps(), expected);
}

// ---- Comparing ----------------------------------------------------------------------------

TEST_F(StampsTest, AdjustmentCheckComparesAllButTheQuality) {
    firstAccess();
    const StampInfo stored = userStamp(u"Mine", u"Text");
    ASSERT_EQ(qdStamp_Registration(h(), &stored, handle()), QDSTAMP_OK);
    struct Case {
        const char* what;
        void (*change)(StampInfo&);
        WORD result;
    };
    // Each row changes one thing. Text index 40 lies behind the NUL of "Text" at index 4 and must
    // not count, so texts compare as strings, not as fields. Changing the name to "Zine" leaves no
    // stored record to compare with.
    const Case cases[] = {
        {"same", [](StampInfo&) {}, QDSTAMP_OK},
        {"quality", [](StampInfo& s) { s.font.lfQuality = 5; }, QDSTAMP_OK},
        {"bytes after the text's NUL", [](StampInfo& s) { s.text[40] = u'x'; }, QDSTAMP_OK},
        {"text", [](StampInfo& s) { s.text[0] = u't'; }, QDSTAMP_DIFFERS},
        {"colour", [](StampInfo& s) { s.color = 0; }, QDSTAMP_DIFFERS},
        {"value 200", [](StampInfo& s) { s.colorIndex = 9; }, QDSTAMP_DIFFERS},
        {"value 204", [](StampInfo& s) { s.transparent = 9; }, QDSTAMP_DIFFERS},
        {"value 208", [](StampInfo& s) { s.frame = 9; }, QDSTAMP_DIFFERS},
        {"value 210", [](StampInfo& s) { s.position = 9; }, QDSTAMP_DIFFERS},
        {"value 212", [](StampInfo& s) { s.tiled = 9; }, QDSTAMP_DIFFERS},
        {"height", [](StampInfo& s) { s.font.lfHeight = -51; }, QDSTAMP_DIFFERS},
        {"escapement", [](StampInfo& s) { s.font.lfEscapement = 450; }, QDSTAMP_DIFFERS},
        {"weight", [](StampInfo& s) { s.font.lfWeight = 700; }, QDSTAMP_DIFFERS},
        {"italic", [](StampInfo& s) { s.font.lfItalic = 1; }, QDSTAMP_DIFFERS},
        {"character set", [](StampInfo& s) { s.font.lfCharSet = 128; }, QDSTAMP_DIFFERS},
        {"pitch and family", [](StampInfo& s) { s.font.lfPitchAndFamily = 1; }, QDSTAMP_DIFFERS},
        {"face name", [](StampInfo& s) { s.font.lfFaceName[0] = u'a'; }, QDSTAMP_DIFFERS},
        {"no stored stamp of the name", [](StampInfo& s) { s.name[0] = u'Z'; }, QDSTAMP_NOT_STORED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, so the changes do not add up.
        StampInfo probe = stored;
        c.change(probe);
        EXPECT_EQ(qdStamp_AdjustmentCheck(h(), &probe, handle()), c.result);
    }
    EXPECT_EQ(qdStamp_AdjustmentCheck(h(), nullptr, handle()), QDSTAMP_FAILURE);
}

// ---- Stored values that are not stamps ----------------------------------------------------

// The registry is outside input: values of other types or sizes and records whose name
// has no NUL within its field are no stamps; nothing reads past them (the sanitizer
// watches).
TEST_F(StampsTest, ValuesThatAreNotStampsArePassedOver) {
    // Has to come before the values are put: putValue would otherwise create the key itself, and
    // the first access would find it there and not write the built-in stamps.
    firstAccess();
    const std::u16string path = userPath();
    const StampInfo good = userStamp(u"Good");
    putValue(HKEY_CURRENT_USER, path, u"Good", REG_BINARY, &good, sizeof good);
    const StampInfo shortOne = userStamp(u"Short");
    // One byte short, and the next value one byte too long: a stamp's size must match exactly.
    putValue(HKEY_CURRENT_USER, path, u"Short", REG_BINARY, &shortOne, sizeof shortOne - 1);
    Bytes longer(sizeof(StampInfo) + 1, 0);
    const StampInfo longOne = userStamp(u"Long");
    std::memcpy(longer.data(), &longOne, sizeof longOne);
    putValue(HKEY_CURRENT_USER, path, u"Long", REG_BINARY, longer.data(), longer.size());
    Bytes huge(20000, 0x41);
    putValue(HKEY_CURRENT_USER, path, u"Huge", REG_BINARY, huge.data(), huge.size());
    const StampInfo text = userStamp(u"Text");
    // The right size and a valid name under the wrong type.
    putValue(HKEY_CURRENT_USER, path, u"Text", REG_SZ, &text, sizeof text);
    StampInfo unterminated = userStamp(u"");
    for (WCHAR& c : unterminated.name)
        c = u'N';
    putValue(HKEY_CURRENT_USER, path, u"Unterminated", REG_BINARY, &unterminated, sizeof unterminated);
    const StampInfo empty = userStamp(u"");
    putValue(HKEY_CURRENT_USER, path, u"Empty", REG_BINARY, &empty, sizeof empty);
    const StampInfo longName = userStamp(u"Long Value Name");
    // The record is sound, but its value name has 80 characters where a stamp's name can have 32.
    putValue(HKEY_CURRENT_USER, path, std::u16string(80, u'V'), REG_BINARY, &longName, sizeof longName);

    DWORD count = 0;
    ASSERT_EQ(qdStamp_GetEntryNum(h(), &count, handle()), QDSTAMP_OK);
    // The six built-in stamps and "Good"; the other seven values put here do not count.
    EXPECT_EQ(count, 7u);
    std::vector<std::string> expected = kBuiltInNames;
    expected.push_back("Good");
    std::vector<std::string> names = listed();
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);

    // The first 32 of these characters are the longest name that fits the field with a NUL. A
    // reader that cut the unterminated name there would find it.
    const std::u16string unterminatedName(33, u'N');
    for (const std::u16string& name :
         {std::u16string(u"Short"), std::u16string(u"Long"), std::u16string(u"Text"),
          unterminatedName.substr(0, 32), std::u16string(u"Long Value Name")}) {
        SCOPED_TRACE(utf8(name));
        StampInfo s{};
        EXPECT_EQ(qdStamp_GetStampInfo(h(), name.c_str(), &s, FALSE, handle()), QDSTAMP_FAILURE);
        EXPECT_EQ(qdStamp_EliminationCheck(h(), name.c_str(), handle()), QDSTAMP_FAILURE);
        // A passed-over value does not take its name: the name can still be registered.
        EXPECT_EQ(qdStamp_RegistrationCheck(h(), name.c_str(), handle()), QDSTAMP_OK);
    }
    StampInfo s{};
    EXPECT_EQ(qdStamp_GetStampInfo(h(), u"Good", &s, FALSE, handle()), QDSTAMP_OK);
    EXPECT_EQ(qdStamp_AdjustmentCheck(h(), &good, handle()), QDSTAMP_OK);
}

} // namespace

#endif
