// Stored formats of the printer's data, of the user's key and of the system directory,
// cut at every byte (or, for the large records, at every byte of their heads and layout
// boundaries and at a stride between): a good value as the library's writer stores it is
// handed to the readers in each of its prefixes. Every cut ends in a clean refusal or a
// sound result, never in a read past the stored bytes (the sanitizer build shows it).
// The readers are those of the fuzz entries (tests/fuzz/stored_read_all.h).
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fax_blob.h"
#include "fuzz/stored_read_all.h"
#include "sample_printer_fixture.h"
#include "settings/settings_upgrade.h"

namespace {

using namespace printer_test;
using Bytes = std::vector<BYTE>;

// Copies the object's bytes as they lie in memory. The result is independent of the source, which
// the callers may free right after.
Bytes bytesOf(const void* data, size_t size) {
    const auto* p = static_cast<const BYTE*>(data);
    return Bytes(p, p + size);
}
// Needs n to be at most the size; 0 gives an empty vector.
Bytes prefix(const Bytes& bytes, size_t n) {
    return Bytes(bytes.begin(), bytes.begin() + long(n));
}

// Every cut of a value of `size` bytes from 0 to size; for a value above `small` bytes
// only those within `small` of a boundary and every `stride`-th between.
std::vector<size_t> cutsOf(size_t size, std::initializer_list<size_t> boundaries = {}, size_t small = 4096,
                           size_t stride = 53) {
    std::vector<size_t> cuts;
    // Both ends are included: a value of 84 bytes gives 85 cuts, from nothing to the whole.
    if (size <= small) {
        for (size_t n = 0; n <= size; ++n)
            cuts.push_back(n);
        return cuts;
    }
    // A set, because the strides and the windows below can meet on the same cut; it also returns
    // the cuts in ascending order.
    std::set<size_t> at;
    for (size_t n = 0; n <= size; n += stride)
        at.insert(n);
    // Takes 8 bytes on either side of a boundary, so 100 gives 92 to 108. The start is held at 0
    // for boundaries up to 8, where the unsigned subtraction would wrap, and cuts past the size
    // are left out.
    for (size_t b : boundaries)
        for (size_t n = b > 8 ? b - 8 : 0; n <= b + 8 && n <= size; ++n)
            at.insert(n);
    // Adds the last bytes and the whole value, which a stride may miss: at 5000 bytes and a stride
    // of 53 the last step is 4982. The tests rely on the cut equal to the size to see a good value
    // read.
    for (size_t n = size > 8 ? size - 8 : 0; n <= size; ++n)
        at.insert(n);
    return std::vector<size_t>(at.begin(), at.end());
}

// Adds the writing of chunked values to the sample printer, so that a cut can be stored in the
// kernel variant as well as in user mode.
class StoredFormatsTruncationTest : public SamplePrinterTest {
protected:
    // A chunked value stored the way the library's writer stores it (the kernel variant
    // has no writer), after the pieces of an earlier value are removed; nothing for 0 bytes.
    void putChunks(const std::u16string& name, const Bytes& bytes) {
        // Pieces are numbered from 1 without gaps, so the first one that cannot be deleted ends
        // the search. Pieces left from a longer value would otherwise stand behind the new ones.
        for (DWORD piece = 1; piece <= PD_MAX_CHUNKS; ++piece) {
            std::u16string pieceName = name + kavtest::utf16(std::to_string(piece));
            if (DeletePrinterDataW(printer_.h, pieceName.data()) != ERROR_SUCCESS)
                break;
        }
        std::u16string sizeName = name + u"Size";
        // The result is ignored, since before the first store there is no size value to delete.
        DeletePrinterDataW(printer_.h, sizeName.data());
        // A cut at 0 therefore tests a value that is absent, not one stored with size 0.
        if (bytes.empty())
            return;
        // The size is that of the cut itself, so the pieces and the size agree and the reader gets
        // a consistent but too short value.
        DWORD size = DWORD(bytes.size());
        ASSERT_EQ(SetPrinterDataW(printer_.h, sizeName.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&size), 4),
                  DWORD(ERROR_SUCCESS));
        for (size_t at = 0, piece = 1; at < bytes.size(); at += PD_CHUNK_BYTES, ++piece) {
            std::u16string pieceName = name + kavtest::utf16(std::to_string(piece));
            // The last piece takes the rest: one byte more than PD_CHUNK_BYTES gives a second
            // piece of one byte.
            const DWORD length = DWORD(std::min<size_t>(PD_CHUNK_BYTES, bytes.size() - at));
            ASSERT_EQ(SetPrinterDataW(printer_.h, pieceName.data(), REG_BINARY,
                                      const_cast<LPBYTE>(bytes.data() + at), length),
                      DWORD(ERROR_SUCCESS));
        }
    }
};

TEST_F(StoredFormatsTruncationTest, PrinterDataRecordCutAtEveryByteGivesARecordOfTheCurrentLayout) {
    const PrinterData full = stored_fuzz::defaultPrinterData(handle_.get());
    const Bytes stored = bytesOf(&full, sizeof full);
    // The ends of the first and fifth pieces are boundaries, because there the number of stored
    // pieces changes from one cut to the next.
    for (size_t n : cutsOf(stored.size(), {PD_CHUNK_BYTES, 5 * PD_CHUNK_BYTES}, 1024, 17)) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        ASSERT_NO_FATAL_FAILURE(putChunks(u"PrinterData", prefix(stored, n)));
        PrinterData read;
        // Every cut reads: what cannot be converted gives the defaults.
        ASSERT_TRUE(stored_fuzz::readPrinterData(printer_.h, handle_.get(), &read));
        // Just the whole record must bring back its own start, and only the first 16 bytes are
        // compared; for the shorter cuts a successful read is enough.
        if (n == stored.size()) {
            EXPECT_EQ(std::memcmp(&read, &full, 16), 0);
        }
    }
}

TEST_F(StoredFormatsTruncationTest, TrueTypeSubstTableCutAtEveryByteReadsItsCompletePairs) {
    LPBYTE table = ttsb_DefaultTrueTypeSubstTable(handle_.get());
    ASSERT_NE(table, nullptr);
    const size_t chars = stored_fuzz::listChars(reinterpret_cast<LPCWSTR>(table));
    // One character more than the list's length, so that the final NUL is part of the stored
    // value.
    const Bytes stored = bytesOf(table, (chars + 1) * sizeof(WCHAR));
    // Counted before the table is freed; this is the upper limit for what a cut may give.
    const size_t pairs = stored_fuzz::walkTrueTypeSubstTable(table);
    ttsb_FreeTrueTypeSubstTable(table);
    // With more than two pairs, cuts fall inside a pair as well as between pairs.
    ASSERT_GT(pairs, 2u);
    for (size_t n : cutsOf(stored.size())) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        ASSERT_NO_FATAL_FAILURE(putChunks(u"FontSubTable", prefix(stored, n)));
        LPBYTE read = ttsb_CurrentTrueTypeSubstTableNODEFAULT(printer_.h, nullptr);
        // Null is expected for cut 0 alone, where nothing is stored. A cut too short for a single
        // pair still gives a table, though an empty one.
        ASSERT_EQ(read == nullptr, n == 0);
        if (read != nullptr) {
            // The complete pairs of the cut, in the stored order.
            const size_t readChars = stored_fuzz::listChars(reinterpret_cast<LPCWSTR>(read));
            // What was read must lie within the cut and equal its beginning, so a pair cut in the
            // middle may neither appear in part nor be filled up.
            EXPECT_LE(readChars * sizeof(WCHAR), n);
            EXPECT_EQ(std::memcmp(read, stored.data(), readChars * sizeof(WCHAR)), 0);
            ttsb_FreeTrueTypeSubstTable(read);
        }
        // The same cut through the reader that takes the description. A cut can lose pairs but not
        // add any, and the whole value must give the full count.
        const long readPairs = stored_fuzz::readTrueTypeSubstTable(printer_.h, handle_.get());
        EXPECT_LE(readPairs, long(pairs));
        if (n == stored.size()) {
            EXPECT_EQ(readPairs, long(pairs));
        }
    }
}

#ifdef KAV_KERNEL

// The list file of the faces, in the layout the writer of the user-interface library uses.
Bytes fontListFile(const std::vector<std::u16string>& names) {
    // Each name is written as UTF-16 with the low byte first and a two-byte NUL, and one more NUL
    // ends the list.
    Bytes body;
    for (const std::u16string& name : names) {
        for (char16_t c : name) {
            body.push_back(BYTE(c));
            body.push_back(BYTE(c >> 8));
        }
        body.insert(body.end(), 2, 0);
    }
    body.insert(body.end(), 2, 0);
    // The length in front has four bytes, low byte first, and counts the body without itself. The
    // three names of the test below make a body of 80 bytes, (6 + 16 + 17) * 2 + 2, and a file of
    // 84.
    Bytes file = {BYTE(body.size()), BYTE(body.size() >> 8), BYTE(body.size() >> 16),
                  BYTE(body.size() >> 24)};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

TEST_F(StoredFormatsTruncationTest, SystemFontListCutAtEveryByteIsRefused) {
    const Bytes file = fontListFile({u"Arial", u"Times New Roman", u"DejaVu Sans Bold"});
    const std::string path = host(u"C:\\Windows\\System32\\kavrttvk.tmp");
    static constexpr char16_t kDataFile[] = KAVPLAT_DRIVER_DIRECTORY u"KAVC3520.DDD";
    for (size_t n : cutsOf(file.size())) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        const Bytes cut = prefix(file, n);
        // Cut 0 leaves an empty file in place, which is not the same case as a missing one.
        writeHostFile(path, std::string(cut.begin(), cut.end()));
        // Even a file that lacks just the last byte of the final NUL is refused as a whole: the
        // names that are still complete are not given.
        EXPECT_EQ(stored_fuzz::readSystemFontList(kDataFile), n == file.size() ? 3 : -1);
    }
}

#else // user-mode libraries

// ---- The user's setting info ------------------------------------------------------------

TEST_F(StoredFormatsTruncationTest, UserSettingInfoOfEveryVersionCutAtEveryByteKeepsTheDefaults) {
    // Version 3 as the library stores it; version 2 is its first 556 bytes, version 1 has
    // six of its fields at places of its own.
    PrinterData record = stored_fuzz::defaultPrinterData(handle_.get());
    UserSettingInfo mine;
    ASSERT_TRUE(GetCurrentUserSettingInfo(printer_.h, handle_.get(), &record, &mine));
    // A value that differs from the defaults, so that a record really read can be told from one
    // that fell back. The size includes the NUL.
    std::memcpy(mine.abPrn, u"Owner", sizeof u"Owner"); // setting 5150 at 432
    ASSERT_TRUE(SaveCurrentUserSettingInfo(printer_.h, handle_.get(), &mine, CU_PART_ALL));
    LPBYTE block = nullptr;
    DWORD size = 0;
    // This loader returns 0 for success, unlike the calls above, and hands over a block that is
    // copied and then freed with GlobalFree.
    ASSERT_EQ(local_LoadCurrentUserData(printer_.h, handle_.get(), &block, &size, REG_BINARY, nullptr,
                                        u"UserSettingInfo"),
              0);
    const Bytes v3(block, block + size);
    GlobalFree(block);
    ASSERT_EQ(v3.size(), USER_SETTING_INFO_SIZE);
    // The layouts share their beginning, so the cut and a changed version byte are all it takes.
    Bytes v2(v3.begin(), v3.begin() + 556);
    v2[0] = 2;
    Bytes v1(484, 0);
    v1[0] = 1;
    // One field's offset in version 1, its offset in version 3 and its length in bytes.
    struct Moved {
        size_t v1, v3, size;
    };
    // In version 1 the fields lie end to end from 72: 72 + 66 = 138, and so on to 226 + 258 = 484,
    // the size of the record. The first one carries "Owner" over from 432.
    for (const Moved& f : {Moved{72, 432, 66}, Moved{138, 498, 26}, Moved{164, 74, 50}, Moved{214, 124, 10},
                           Moved{224, 134, 2}, Moved{226, 136, 258}})
        std::memcpy(v1.data() + f.v1, v3.data() + f.v3, f.size);

    UserSettingInfo defaults;
    // Bytes that the defaults do not set must be known as well, because the arrays are compared
    // with memcmp.
    std::memset(&defaults, 0, sizeof defaults);
    SetDefaultCurrentUserSettingInfo(qdLib_CheckCapability_Indirect(handle_->mainContext, 0x2000000),
                                     &defaults);
    for (const Bytes* stored : std::initializer_list<const Bytes*>{&v1, &v2, &v3}) {
        for (size_t n : cutsOf(stored->size())) {
            SCOPED_TRACE("version " + std::to_string((*stored)[0]) + " cut at " + std::to_string(n));
            const Bytes cut = prefix(*stored, n);
            // An empty vector may give a null pointer, so cut 0 passes the address of a real byte
            // with length 0.
            static const BYTE none = 0;
            ASSERT_TRUE(SaveCurrentUserData(printer_.h, handle_.get(), n > 0 ? cut.data() : &none, DWORD(n),
                                            REG_BINARY, nullptr, u"UserSettingInfo"));
            // The conversion is tried directly on a record that holds the defaults; it must report
            // success for the whole value and for no shorter cut.
            UserSettingInfo upgraded;
            std::memcpy(&upgraded, &defaults, sizeof upgraded);
            EXPECT_EQ(
                VersionUpCurrentUserSettingInfo(n > 0 ? cut.data() : &none, DWORD(n), &upgraded, FALSE) != 0,
                n == stored->size());
            // The same stored cut is then read through the registry, where a refused conversion
            // must come out as defaults.
            UserSettingInfo loaded;
            stored_fuzz::readUserSettingInfo(printer_.h, handle_.get(), &loaded);
            if (n < stored->size()) {
                // The two arrays are compared by themselves, so other fields of the record do not
                // decide the test.
                EXPECT_EQ(std::memcmp(loaded.abDoc, defaults.abDoc, sizeof loaded.abDoc), 0);
                EXPECT_EQ(std::memcmp(loaded.abPrn, defaults.abPrn, sizeof loaded.abPrn), 0);
            } else {
                // Holds for the three versions alike, as each carries the field at its own place.
                EXPECT_EQ(std::memcmp(loaded.abPrn, u"Owner", sizeof u"Owner"), 0);
            }
        }
    }
}

// ---- Stamps ------------------------------------------------------------------------------

TEST_F(StoredFormatsTruncationTest, StampRecordCutAtEveryByteIsNoStamp) {
    // A null name gives the fallback stamp, which serves as a sound record to be renamed.
    StampInfo mine;
    ASSERT_EQ(qdStamp_GetStampInfo(printer_.h, nullptr, &mine, FALSE, handle_.get()), QDSTAMP_OK);
    // Clears the whole field first, so that nothing of the longer old name is left behind the new
    // NUL.
    std::memset(mine.name, 0, sizeof mine.name);
    std::memcpy(mine.name, u"Mine", sizeof u"Mine");
    const Bytes stored = bytesOf(&mine, sizeof mine);
    DWORD count = 0;
    // This first access also creates the user's stamp key, which is opened below.
    ASSERT_EQ(qdStamp_GetEntryNum(printer_.h, &count, handle_.get()), QDSTAMP_OK); // the built-in six
    ASSERT_EQ(count, 6u);
    LPWSTR path = nullptr;
    ASSERT_TRUE(GetCurrentUserStampKey(printer_.h, handle_.get(), &path, CU_STAMP_KEY));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, path, &key), ERROR_SUCCESS);
    qdlib_MemFree(path);
    for (size_t n : cutsOf(stored.size())) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        // Left in place, that stamp would be counted in the next round. The result is ignored
        // because the value need not exist yet.
        RegDeleteValueW(key, u"Fuzz"); // stored by the reads of the last cut
        // Overwrites the previous cut under the same value name. Here cut 0 stores a value that
        // exists and has no data.
        ASSERT_EQ(RegSetValueExW(key, u"Mine", 0, REG_BINARY, stored.data(), DWORD(n)), ERROR_SUCCESS);
        StampInfo read;
        EXPECT_EQ(qdStamp_GetStampInfo(printer_.h, u"Mine", &read, FALSE, handle_.get()),
                  n == stored.size() ? QDSTAMP_OK : QDSTAMP_FAILURE);
        // Six built-in stamps, and a seventh when "Mine" is whole: a cut record must not disturb
        // the reading of the others.
        EXPECT_EQ(stored_fuzz::readStamps(printer_.h, handle_.get()), n == stored.size() ? 7u : 6u);
    }
    RegCloseKey(key);
}

// ---- Favorites -----------------------------------------------------------------------------

TEST_F(StoredFormatsTruncationTest, FavoriteValuesCutAtEveryByteAreRefusedOrRead) {
    const stored_fuzz::RecordPtr current = stored_fuzz::defaultRecord(handle_.get(), kTestPrinter);
    PrinterData printerData = stored_fuzz::defaultPrinterData(handle_.get());
    const DWORD user = CU_FAVORITE_USER;
    const WORD list[1] = {1};
    const DWORD margins[4] = {50, 60, 70, 80};
    // Writes a complete favorite number 1 with its index and margins. An ASSERT in the lambda
    // leaves only the lambda, so its callers wrap it in ASSERT_NO_FATAL_FAILURE.
    auto storeGoodFavorite = [&] {
        ASSERT_TRUE(SaveCurrentUserUserSel(printer_.h, handle_.get(), 1, current.get(), u"Mine",
                                           u"My settings", &user));
        ASSERT_TRUE(SaveCurrentUserUserInfo(printer_.h, handle_.get(), list, 1));
        ASSERT_TRUE(SaveCurrentUserUserSelPpMgnbyPaperID(printer_.h, handle_.get(), 1, 1, u"9", margins));
        ASSERT_TRUE(SaveCurrentUserUserSelPpMgnNum(printer_.h, handle_.get(), 1, 1));
    };
    ASSERT_NO_FATAL_FAILURE(storeGoodFavorite());
    // Fetches a value as the library stored it, to be cut later. If the load fails the result is
    // empty or the expectation has failed, and the loop below stops on an empty value.
    auto storedValue = [&](const char16_t* subkey, const char16_t* name, DWORD type) {
        LPBYTE data = nullptr;
        DWORD size = 0;
        EXPECT_EQ(local_LoadCurrentUserData(printer_.h, handle_.get(), &data, &size, type, subkey, name), 0);
        Bytes bytes(data, data + size);
        GlobalFree(data);
        return bytes;
    };
    // Loads favorite 1 into a new record and tells whether that worked. A buffer passed for the
    // name must hold 64 characters; without one the name goes to a local buffer.
    auto loads = [&](WCHAR* name = nullptr) {
        WCHAR text[64], comment[256];
        DWORD flag = 0;
        stored_fuzz::RecordPtr record(dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL));
        const BOOL loaded = LoadCurrentUserUserSel(printer_.h, handle_.get(), current.get(), &printerData, 1,
                                                   record.get(), name != nullptr ? name : text, 64, comment,
                                                   256, &flag, stored_fuzz::kFavoriteCapacity);
        // A cut that loads must still give a record the driver accepts as its own, so success
        // alone is not enough.
        if (loaded) {
            EXPECT_TRUE(wNTc_IsDevmodeOurs(record.get()));
        }
        return loaded != FALSE;
    };
    // Opens the margin key of favorite 1 for one read and closes it again, so no handle is open
    // when the next cut is stored.
    auto marginOf = [&](const char16_t* valueName) {
        HKEY key = nullptr;
        EXPECT_TRUE(OpenCurrentUserUserSelPpMgn(printer_.h, handle_.get(), &key, 1));
        DWORD ui[4];
        const bool read = GetCurrentUserUserSelPpMgnbyPaperID(printer_.h, key, valueName, 1, ui) != FALSE;
        RegCloseKey(key);
        return read;
    };

    // One stored value, with where it lies, how it is cut and what its readers must then give.
    struct Row {
        const char16_t* subkey;
        const char16_t* name;
        DWORD type;
        std::vector<size_t> cuts; // empty: every byte
        // Checks the reads of a cut of n of the value's `size` bytes.
        std::function<void(size_t n, size_t size)> check;
    };
    const Row rows[] = {
        {u"Favorite\\UserSel01", u"DEVMODE", REG_BINARY,
         cutsOf(TVKDEVMODE_FULL_SIZE, {TVK_DM_SIZE, TVKDEVMODE_PUBLIC_SIZE}, 1024, 31),
         [&](size_t n, size_t size) {
             // A record cut before its model name is another model's: a favorite of the
             // user's own then fails; otherwise it is brought to the current layout.
             const bool loaded = loads();
             // A cut below TVK_DM_SIZE + 4 must fail and the whole must load. In between both
             // outcomes are allowed, and loads() checks the record if there is one.
             if (n < TVK_DM_SIZE + 4 || n == size) {
                 EXPECT_EQ(loaded, n == size);
             }
         }},
        {u"Favorite\\UserSel01",
         u"Name",
         REG_SZ,
         {},
         [&](size_t, size_t) {
             WCHAR name[64];
             ASSERT_TRUE(loads(name));
             const std::u16string read = name;
             // A cut name still loads and must be a beginning of "Mine": 4 bytes hold "Mi". A read
             // longer than four characters fails too, because compare then sees different lengths.
             EXPECT_EQ(std::u16string(u"Mine").compare(0, read.size(), read), 0);
         }},
        {u"Favorite\\UserSel01",
         u"Flag",
         REG_DWORD,
         {},
         [&](size_t n, size_t size) { EXPECT_EQ(loads(), n == size); }},
        {u"Favorite",
         u"UserIndex",
         REG_BINARY,
         {},
         [&](size_t n, size_t size) {
             // Filled with 7 so that entries left untouched show. One index is stored and two are
             // asked for, so the second must come back as 0.
             WORD read[2] = {7, 7};
             ASSERT_TRUE(LoadCurrentUserUserInfo(printer_.h, handle_.get(), read, 2));
             EXPECT_EQ(read[0], n == size ? 1 : 0);
             EXPECT_EQ(read[1], 0);
         }},
        {u"Favorite\\UserSel01\\PaperMargin",
         u"9",
         REG_BINARY,
         {},
         [&](size_t n, size_t size) { EXPECT_EQ(marginOf(u"9"), n == size); }},
        {u"Favorite\\UserSel01\\PaperMargin",
         u"Num",
         REG_DWORD,
         {},
         [&](size_t n, size_t size) {
             // A count that is not whole reads as 0 margins, not as a number made from part of its
             // bytes.
             EXPECT_EQ(GetCurrentUserUserSelPpMgnNum(printer_.h, handle_.get(), 1), n == size ? 1u : 0u);
         }},
    };
    for (const Row& row : rows) {
        // Cuts ascend, so the previous row ended with its whole value stored and the favorite is
        // complete again here.
        const Bytes stored = storedValue(row.subkey, row.name, row.type);
        ASSERT_FALSE(stored.empty());
        for (size_t n : row.cuts.empty() ? cutsOf(stored.size()) : row.cuts) {
            SCOPED_TRACE(kavtest::utf8(row.name) + " cut at " + std::to_string(n));
            // Repeated for each cut, so that just one value is damaged at a time and nothing a
            // reader changed is carried over.
            ASSERT_NO_FATAL_FAILURE(storeGoodFavorite());
            static const BYTE none = 0;
            ASSERT_TRUE(SaveCurrentUserData(printer_.h, handle_.get(), n > 0 ? stored.data() : &none,
                                            DWORD(n), row.type, row.subkey, row.name));
            row.check(n, stored.size());
            // Runs the remaining favorite readers over the same state. No result is compared; the
            // run is for the sanitizer.
            stored_fuzz::readFavorites(printer_.h, handle_.get(), kTestPrinter);
        }
    }
}

// ---- Non-device data and document-property files --------------------------------------------

TEST_F(StoredFormatsTruncationTest, NonDeviceDataCutAtEveryByteIsRefused) {
    std::vector<BYTE> data(NONDEVDAT_SIZE);
    ASSERT_TRUE(nonDev_SetDefaultData(printer_.h, data.data()));
    // A blob with the size for one entry: zeroed, then the magic, then a 1 in the byte behind it.
    Bytes fax(dfax_BlobSize(1), 0);
    std::memcpy(fax.data(), DFAX_MAGIC, DFAX_MAGIC_BYTES);
    fax[DFAX_MAGIC_BYTES] = 1;
    static constexpr BYTE mark[] = {'H', 'I', 'D', 'D', 'E', 'N'};
    // With no file name the data goes to the printer's own values; the same call with a file name
    // writes the document-property file further down.
    ASSERT_TRUE(nonDev_SaveNonDevDat(printer_.h, nullptr, nullptr, nullptr, fax.data(), WORD(fax.size()),
                                     data.data(), mark, sizeof mark));
    auto chunked = [&](const char16_t* name) {
        LPBYTE block = nullptr;
        DWORD size = 0;
        EXPECT_TRUE(pd_LoadChunkedValue(printer_.h, name, &block, &size));
        Bytes bytes(block, block + size);
        GlobalFree(block);
        return bytes;
    };
    const Bytes ndev = chunked(u"N_Dev"), kwz = chunked(u"KWZInfo");
    // Fixes the layout the cuts rely on: a head, the data and the blob in one value, a head and
    // the mark in the other.
    ASSERT_EQ(ndev.size(), NDEV_RECORD_HEAD + NONDEVDAT_SIZE + fax.size());
    ASSERT_EQ(kwz.size(), KWZ_RECORD_HEAD + sizeof mark);
    // A cut exactly in front of the blob is a valid record without a blob, so it has to load,
    // unlike its neighbours.
    const Bytes ndevAlone = prefix(ndev, NDEV_RECORD_HEAD + NONDEVDAT_SIZE);

    struct Row {
        const char16_t* name;
        const Bytes* stored;
        size_t alsoWhole; // a cut that is a whole value of its own (the record without the blob)
    };
    for (const Row& row : {Row{u"N_Dev", &ndev, ndevAlone.size()}, Row{u"KWZInfo", &kwz, kwz.size()}}) {
        for (size_t n : cutsOf(row.stored->size(), {NDEV_RECORD_HEAD, ndevAlone.size()}, 512, 7)) {
            SCOPED_TRACE(kavtest::utf8(row.name) + " cut at " + std::to_string(n));
            // Both values are restored before one of them is cut. The load needs both, so a
            // damaged KWZInfo must refuse the data even though N_Dev is whole.
            ASSERT_NO_FATAL_FAILURE(putChunks(u"N_Dev", ndev));
            ASSERT_NO_FATAL_FAILURE(putChunks(u"KWZInfo", kwz));
            ASSERT_NO_FATAL_FAILURE(putChunks(row.name, prefix(*row.stored, n)));
            const stored_fuzz::NonDeviceData read = stored_fuzz::readNonDeviceData(printer_.h, nullptr);
            const bool whole = n == row.stored->size() || n == row.alsoWhole;
            EXPECT_EQ(read.loaded != FALSE, whole);
            if (read.loaded) {
                EXPECT_EQ(read.data, data);
                // The blob is missing just when N_Dev was cut in front of it; in the KWZInfo rows
                // N_Dev is whole and the blob must be there.
                EXPECT_EQ(read.faxBlob.empty(), row.stored == &ndev && n < ndev.size());
            }
        }
    }

    // The document-property file: the records and then the blob.
    static constexpr char16_t kFile[] = u"C:\\Windows\\Temp\\document.kdp";
    const std::string path = host(kFile);
    writeHostFile(path, "");
    ASSERT_TRUE(nonDev_SaveNonDevDat(printer_.h, nullptr, kFile, nullptr, fax.data(), WORD(fax.size()),
                                     data.data(), mark, sizeof mark));
    const std::string file = readHostFile(path);
    // The blob is the last part of the file, so taking off its size gives the one shorter length
    // that is complete in itself.
    const size_t withoutBlob = file.size() - fax.size();
    for (size_t n : cutsOf(file.size(), {NDEV_RECORD_HEAD + NONDEVDAT_SIZE, withoutBlob}, 512, 7)) {
        SCOPED_TRACE("file cut at " + std::to_string(n));
        writeHostFile(path, file.substr(0, n));
        const stored_fuzz::NonDeviceData read = stored_fuzz::readNonDeviceData(printer_.h, kFile);
        EXPECT_EQ(read.loaded != FALSE, n == file.size() || n == withoutBlob);
        if (read.loaded) {
            // The mark lies in front of the blob in the file, so it must be intact in both lengths
            // that load.
            EXPECT_EQ(read.hiddenMark, Bytes(mark, mark + sizeof mark));
        }
    }
}

#endif // KAV_KERNEL

} // namespace
