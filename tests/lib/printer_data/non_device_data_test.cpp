// The non-device data kept as printer data ("N_Dev", "KWZInfo") and in a document-property
// file, with the fax address blob and the hidden-mark data, and "FaxSendList".
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "fax_blob.h"
#include "printer_data/non_device_data.h"
#include "printer_data/printer_data_store.h"
#include "printer_fixture.h"
#include "settings_record.h"

#ifndef KAV_KERNEL

namespace {

using namespace printer_test;

using Bytes = std::vector<BYTE>;

// The save and load calls get this Windows path, while docFile() maps it to the host path through
// which the tests create, read and look for the same file.
constexpr char16_t kDocFile[] = u"C:\\Documents\\job.kdp";

// Writes the value low byte first, so 0x5030 becomes 30 50 00 00. The four bytes must already
// exist in the vector, as nothing is grown or checked here.
void putU32(Bytes& b, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = BYTE(v >> (8 * i));
}
// Each byte is widened to DWORD before the shift, so a top byte of 0x80 or more does not run into
// the sign bit of an int.
DWORD getU32(const Bytes& b, size_t at) {
    return DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24;
}
// A name field is 8 UTF-16 units, 16 bytes, low byte first. Units past the end of the name are
// written as zero, so putting a name over an existing record leaves nothing of the old one;
// "NDEV001" has 7 characters and so ends in one zero unit.
void putName(Bytes& b, size_t at, const char16_t* name) {
    for (size_t i = 0; i < 8; ++i) {
        const char16_t c = i < std::char_traits<char16_t>::length(name) ? name[i] : 0;
        b[at + 2 * i] = BYTE(c);
        b[at + 2 * i + 1] = BYTE(c >> 8);
    }
}
// Stops at the first zero unit, after 8 units or at the end of the vector, so a value that is too
// short gives a shorter name and a failed comparison instead of a read past the end.
std::u16string nameAt(const Bytes& b, size_t at) {
    std::u16string s;
    for (size_t i = 0; i < 8 && at + 2 * i + 1 < b.size(); ++i) {
        const char16_t c = char16_t(b[at + 2 * i] | b[at + 2 * i + 1] << 8);
        if (c == 0)
            break;
        s += c;
    }
    return s;
}
// The i / 251 term keeps the bytes from repeating every 256. With seed 5, byte 0 is 5 and byte 256
// is 6, so data that was moved by a whole 256 bytes does not compare equal. A byte depends on its
// index and the seed but not on the size, so a shorter pattern is the start of a longer one.
Bytes pattern(size_t size, BYTE seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = BYTE(i * 13 + seed + i / 251);
    return b;
}
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A "NDEV001" record of the version with `size` patterned bytes.
Bytes ndevRecord(DWORD version, DWORD size, BYTE seed = 3) {
    // The name takes bytes 0 to 15, the version is at 16, the data size at 20 and the data follows
    // the head. The size agrees with the data here; tests that need a mismatch patch offset 20
    // afterwards.
    Bytes b(NDEV_RECORD_HEAD);
    putName(b, 0, u"NDEV001");
    putU32(b, 16, version);
    putU32(b, 20, size);
    const Bytes data = pattern(size, seed);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
// The size is at offset 16, directly after the name, since this record has no version. Empty data
// gives a bare head with size 0, which is also what a save without hidden-mark data stores.
Bytes kwzRecord(const Bytes& data) {
    Bytes b(KWZ_RECORD_HEAD);
    putName(b, 0, u"KWZINFO");
    putU32(b, 16, DWORD(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}
// A fax address blob with `entries` entries whose header claims `count`.
Bytes faxBlob(WORD entries, WORD count, const char16_t* magic = u"DFAX001") {
    // The length follows `entries` while the WORD at offset 16 takes `count`, so the two can be
    // made to disagree. The name and the count go over the pattern, which fills the remaining
    // bytes.
    Bytes b = pattern(dfax_BlobSize(entries), 9);
    putName(b, 0, magic);
    b[16] = BYTE(count);
    b[17] = BYTE(count >> 8);
    return b;
}
// The well-formed blob, whose count agrees with its length.
Bytes faxBlob(WORD entries) {
    return faxBlob(entries, entries);
}

// Gives each test a new printer with an open handle, and helpers that reach the stored bytes from
// both sides: store() and makeDocFile() put raw records in place without the save function, and
// stored() and docFileBytes() read back what a save wrote without the load function.
class NonDeviceDataTest : public ServicedPrinterTest {
protected:
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        makePrinter();
        printer_.h = openPrinter(kTestPrinter, PRINTER_ALL_ACCESS);
        ASSERT_NE(printer_.h, nullptr);
    }
    // GoogleTest runs this even after a fatal failure in SetUp, so the handle may still be null.
    // It is closed and cleared before the base class takes its environment down.
    void TearDown() override {
        if (printer_.h != nullptr)
            ClosePrinter(printer_.h);
        printer_.h = nullptr;
        ServicedPrinterTest::TearDown();
    }
    HANDLE printer() const { return printer_.h; }

    // Uses EXPECT because an ASSERT macro returns void and cannot stand in a function that returns
    // a value.
    Bytes defaults() {
        Bytes out(NONDEVDAT_SIZE);
        EXPECT_TRUE(nonDev_SetDefaultData(printer(), out.data()));
        return out;
    }
    // A fatal failure here ends this helper and not the calling test, which goes on with the value
    // missing.
    void store(const std::u16string& name, const Bytes& bytes) {
        ASSERT_TRUE(pd_WriteChunkedValue(printer(), name.c_str(), bytes.data(), DWORD(bytes.size())));
    }
    // A value that is missing or cannot be loaded gives an empty vector. The loaded block belongs
    // to the caller and is freed once its bytes are copied.
    Bytes stored(const std::u16string& name) {
        LPBYTE block = nullptr;
        DWORD size = 0;
        if (!pd_LoadChunkedValue(printer(), name.c_str(), &block, &size))
            return {};
        Bytes out(block, block + size);
        GlobalFree(block);
        return out;
    }
    // Asks with a buffer of size 0, so an existing value answers with an error about the size and
    // a missing one with ERROR_FILE_NOT_FOUND. Whatever else comes back counts as present, so a
    // check that expects false cannot pass because of some other error.
    bool hasValue(const std::u16string& name) {
        DWORD type = 0;
        DWORD needed = 0;
        std::u16string n = name;
        return GetPrinterDataW(printer(), n.data(), &type, nullptr, 0, &needed) != ERROR_FILE_NOT_FOUND;
    }
    std::string docFile() const { return host(kDocFile); }
    // The string is built from a range and not from a C string, so zero bytes stay in the file.
    // Without an argument the file exists but is empty.
    void makeDocFile(const Bytes& bytes = {}) const {
        writeHostFile(docFile(), std::string(bytes.begin(), bytes.end()));
    }
    Bytes docFileBytes() const {
        const std::string s = readHostFile(docFile());
        return Bytes(s.begin(), s.end());
    }

    // What a load gave.
    struct Loaded {
        BOOL ok = FALSE;
        Bytes data;
        bool faxAsked = true;
        LPBYTE fax = nullptr;
        LPBYTE mark = nullptr;
        DWORD markSize = 0;
        Loaded() = default;
        // The destructor frees both blocks, so a copy would free them a second time.
        Loaded(const Loaded&) = delete;
        Loaded& operator=(const Loaded&) = delete;
        ~Loaded() {
            if (fax != nullptr)
                GlobalFree(fax);
            if (mark != nullptr)
                GlobalFree(mark);
        }
        Bytes faxBytes() const {
            if (fax == nullptr)
                return {};
            // The load reports no size for the blob, so its length is worked out from the entry
            // count in bytes 16 and 17.
            return Bytes(fax, fax + dfax_BlobSize(DWORD(fax[16] | fax[17] << 8)));
        }
        Bytes markBytes() const { return mark == nullptr ? Bytes() : Bytes(mark, mark + markSize); }
    };
    // Loads into a buffer filled with 0xAB, asking for everything.
    void load(Loaded& r, LPCWSTR path = nullptr, bool askFax = true) {
        // The fill value makes bytes that a failed load wrote stand out. Use a new Loaded for each
        // load that can hand out a block, since a second load puts its pointers over the first
        // ones and those blocks would not be freed.
        r.data.assign(NONDEVDAT_SIZE, 0xAB);
        r.faxAsked = askFax;
        r.ok = nonDev_LoadNonDevDat(printer(), nullptr, path, nullptr, askFax ? &r.fax : nullptr,
                                    r.data.data(), &r.mark, &r.markSize);
    }

private:
    PrinterHandle printer_;
};

// ---- Defaults --------------------------------------------------------------------------------

TEST_F(NonDeviceDataTest, DefaultsAreTheNonDeviceDataOfTheDefaultRecord) {
    // The test model has no colour capability, so the walk of the application's part
    // stops at dmColor; the later lists and the non-device data are filled all the same,
    // and the record counts as made (the outcome of its last entry).
    Bytes expected;
    {
        // The expected bytes come from a complete default record made by another function, so both
        // ways of making the defaults have to agree.
        TVKDEVMODE* devmode = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
        ASSERT_NE(devmode, nullptr);
        FinfoPtr handle = openDescription();
        EXPECT_TRUE(cdm_SetDefaultDevmode(handle.get(), devmode, nullptr, u"DummyName"));
        const BYTE* record = reinterpret_cast<const BYTE*>(devmode);
        // Copied before the record is deleted. The comparison below also covers the length, so the
        // tail of the full record has to be exactly NONDEVDAT_SIZE bytes.
        expected.assign(record + NONDEVDAT_OFFSET, record + TVKDEVMODE_FULL_SIZE);
        dmDeleteTVKDEVMODE(devmode);
    }

    const Bytes got = defaults();
    EXPECT_EQ(got, expected);
    // The data starts with its own structure version, low byte first: 0x40 and 0x50 give 0x5040.
    EXPECT_EQ(got[0] | got[1] << 8, int(NDEV_VERSION));

    // A refused call must not write to the buffer, not even a part of the defaults.
    Bytes untouched(NONDEVDAT_SIZE, 0xAB);
    EXPECT_FALSE(nonDev_SetDefaultData(nullptr, untouched.data()));
    EXPECT_FALSE(nonDev_SetDefaultData(printer(), nullptr));
    EXPECT_EQ(untouched, Bytes(NONDEVDAT_SIZE, 0xAB));
}

// ---- Printer data ------------------------------------------------------------------------------

TEST_F(NonDeviceDataTest, RoundTripThroughPrinterDataKeepsEveryPiece) {
    // The pattern starts with the bytes 5 and 18, which are not the current version, so the
    // exchange of the first two bytes during the load can be seen.
    const Bytes data = pattern(NONDEVDAT_SIZE, 5);
    const Bytes fax = faxBlob(2);
    const Bytes mark = pattern(1000, 77);
    // A null path sends the save to the printer data. The blob size is a WORD, so a blob must stay
    // below 64 KiB.
    ASSERT_TRUE(nonDev_SaveNonDevDat(printer(), nullptr, nullptr, nullptr, fax.data(), WORD(fax.size()),
                                     data.data(), mark.data(), DWORD(mark.size())));

    // The stored layout: the record with its head, then the blob; the hidden-mark record.
    const Bytes ndev = stored(u"N_Dev");
    ASSERT_EQ(ndev.size(), NDEV_RECORD_HEAD + NONDEVDAT_SIZE + fax.size());
    EXPECT_EQ(nameAt(ndev, 0), u"NDEV001");
    EXPECT_EQ(getU32(ndev, 16), NDEV_VERSION);
    EXPECT_EQ(getU32(ndev, 20), NONDEVDAT_SIZE);
    // The save stores the data as given, including the first two bytes; the current version is put
    // in by the load.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), ndev.begin() + NDEV_RECORD_HEAD));
    EXPECT_TRUE(std::equal(fax.begin(), fax.end(), ndev.begin() + NDEV_RECORD_HEAD + NONDEVDAT_SIZE));
    EXPECT_EQ(stored(u"KWZInfo"), kwzRecord(mark));

    Loaded r;
    load(r);
    ASSERT_TRUE(r.ok);
    Bytes expected = data;
    expected[0] = 0x40; // the structure version is always the current one
    expected[1] = 0x50;
    EXPECT_EQ(r.data, expected);
    EXPECT_EQ(r.faxBytes(), fax);
    EXPECT_EQ(r.markBytes(), mark);

    // Without asking for the blob and the hidden-mark data only the buffer is filled.
    Bytes buffer(NONDEVDAT_SIZE, 0xAB);
    // Both hidden-mark outputs may be left out together. Leaving out just one is refused, as
    // LoadNeedsTheBufferAndBothHiddenMarkOutputs checks.
    ASSERT_TRUE(
        nonDev_LoadNonDevDat(printer(), nullptr, nullptr, nullptr, nullptr, buffer.data(), nullptr, nullptr));
    EXPECT_EQ(buffer, expected);
}

// The hidden-mark record has to be written even when there is nothing to keep, because a load
// fails when "KWZInfo" is missing.
TEST_F(NonDeviceDataTest, SaveWithoutHiddenMarkOrFaxStoresAnEmptyHiddenMarkRecord) {
    const Bytes data = pattern(NONDEVDAT_SIZE, 5);
    ASSERT_TRUE(
        nonDev_SaveNonDevDat(printer(), nullptr, nullptr, nullptr, nullptr, 0, data.data(), nullptr, 0));
    EXPECT_EQ(stored(u"N_Dev").size(), NDEV_RECORD_HEAD + NONDEVDAT_SIZE);
    EXPECT_EQ(stored(u"KWZInfo"), kwzRecord({}));

    // "N_Dev" holds only the record: no blob even when it is asked for, and no
    // hidden-mark block for a size of 0.
    Loaded r;
    load(r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.fax, nullptr);
    EXPECT_EQ(r.mark, nullptr);
    EXPECT_EQ(r.markSize, 0u);
}

TEST_F(NonDeviceDataTest, SaveRefusesBadArgumentsAndStoresNothing) {
    const Bytes data = pattern(NONDEVDAT_SIZE, 5);
    const Bytes fax = faxBlob(1);
    // One byte more than the largest size that is accepted, so the same buffer serves the refused
    // save and the accepted one at the end.
    const Bytes big = pattern(65536, 1);
    struct Case {
        const char* what;
        HANDLE printer;
        const void* fax;
        WORD faxSize;
        const void* data;
        const void* mark;
        DWORD markSize;
    };
    // A pointer and its size have to agree: data with size 0 is refused, whereas a null pointer
    // with size 0 means that there is none.
    const Case cases[] = {
        {"hidden-mark data of size 0", printer(), nullptr, 0, data.data(), big.data(), 0},
        {"fax blob of size 0", printer(), fax.data(), 0, data.data(), nullptr, 0},
        {"no non-device data", printer(), nullptr, 0, nullptr, nullptr, 0},
        {"no printer", nullptr, nullptr, 0, data.data(), nullptr, 0},
        {"hidden-mark data above 65535 bytes", printer(), nullptr, 0, data.data(), big.data(), 65536},
    };
    // Nothing is cleaned up between the rows, so a row that stored something would make the later
    // ones fail too. The save that succeeds therefore has to come after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(nonDev_SaveNonDevDat(c.printer, nullptr, nullptr, nullptr, c.fax, c.faxSize, c.data,
                                          c.mark, c.markSize));
        EXPECT_FALSE(hasValue(u"N_DevSize"));
        EXPECT_FALSE(hasValue(u"KWZInfoSize"));
    }
    // The largest hidden-mark data that is provided for is stored whole.
    ASSERT_TRUE(nonDev_SaveNonDevDat(printer(), nullptr, nullptr, nullptr, nullptr, 0, data.data(),
                                     big.data(), 65535));
    Loaded r;
    load(r);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.markBytes(), Bytes(big.begin(), big.begin() + 65535));
}

// An older record lies over the defaults; the fields it holds come from it.
TEST_F(NonDeviceDataTest, OlderOrShorterRecordLiesOverTheDefaults) {
    struct Case {
        DWORD version;
        DWORD size;
    };
    // With version 0x5030 and size 2000, bytes 0 to 1999 come from the record and 2000 to 3815
    // from the defaults. With size 2 the record holds just the version bytes, which are replaced,
    // so the result equals the defaults. The last row shows that a short record of the current
    // version is filled up as well.
    const Case cases[] = {{0x5030, 2000}, {0x5030, NONDEVDAT_SIZE}, {0x4000, 2}, {NDEV_VERSION, 100}};
    const Bytes def = defaults();
    // The load needs this record too; without it each row would fail for another reason than the
    // one tested.
    store(u"KWZInfo", kwzRecord({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " size " << std::dec << c.size);
        const Bytes record = ndevRecord(c.version, c.size);
        store(u"N_Dev", record);
        Loaded r;
        load(r);
        ASSERT_TRUE(r.ok);
        Bytes expected = def;
        std::copy(record.begin() + NDEV_RECORD_HEAD, record.end(), expected.begin());
        expected[0] = 0x40;
        expected[1] = 0x50;
        EXPECT_EQ(r.data, expected);
    }
    // A record longer than the buffer gives its first 3816 bytes; the rest is skipped,
    // and a fax blob after it is still found.
    const Bytes fax = faxBlob(1);
    // The record claims 3826 bytes, so the blob starts at 24 + 3826 = 3850. It is found by the
    // size in the head and not by the size of the buffer, which would point 10 bytes too early.
    store(u"N_Dev", concat({ndevRecord(NDEV_VERSION, NONDEVDAT_SIZE + 10), fax}));
    Loaded r;
    load(r);
    ASSERT_TRUE(r.ok);
    // The first 3816 bytes of the longer pattern, as a pattern does not depend on its size.
    Bytes expected = pattern(NONDEVDAT_SIZE, 3);
    expected[0] = 0x40;
    expected[1] = 0x50;
    EXPECT_EQ(r.data, expected);
    EXPECT_EQ(r.faxBytes(), fax);
}

// Damaged or newer values fail the load, leave the buffer untouched and hand out
// nothing.
TEST_F(NonDeviceDataTest, DamagedValuesAreRefusedAndLeaveTheBufferUntouched) {
    const Bytes goodNdev = ndevRecord(NDEV_VERSION, NONDEVDAT_SIZE);
    const Bytes goodKwz = kwzRecord(pattern(50, 1));
    Bytes wrongName = goodNdev;
    putName(wrongName, 0, u"NDEV002");
    // Claims 3817 data bytes where 3816 follow the head, the smallest possible excess.
    Bytes sizeBeyond = goodNdev;
    putU32(sizeBeyond, 20, NONDEVDAT_SIZE + 1);
    Bytes kwzBeyond = goodKwz;
    putU32(kwzBeyond, 16, 51);
    Bytes kwzHuge = goodKwz;
    // In 32 bits, 0xFFFFFFF0 plus the head of 20 wraps around to 4, so a check that adds the two
    // before comparing would let this size through.
    putU32(kwzHuge, 16, 0xFFFFFFF0u);
    Bytes kwzWrongName = goodKwz;
    putName(kwzWrongName, 0, u"KWZINFX");
    struct Case {
        const char* what;
        Bytes ndev; // empty: not stored
        Bytes kwz;
    };
    // Each row damages or leaves out one of the two values and keeps the other good, so the
    // failure has one cause. After the record there may be nothing or exactly one blob: a blob of
    // 2 entries claiming 3 is too short, one claiming 1 leaves bytes over, and a second blob is
    // left over as a whole.
    const Case cases[] = {
        {"newer version 0x5041", ndevRecord(0x5041, NONDEVDAT_SIZE), goodKwz},
        {"record name", wrongName, goodKwz},
        {"record size beyond the value", sizeBeyond, goodKwz},
        {"record size of 0xFFFFFFFF",
         [&] {
             Bytes b = goodNdev;
             // Adding the head of 24 would wrap this around to 23, which is less than the length
             // of the value.
             putU32(b, 20, 0xFFFFFFFFu);
             return b;
         }(),
         goodKwz},
        {"value shorter than a record head", Bytes(goodNdev.begin(), goodNdev.begin() + 20), goodKwz},
        {"fax blob of 2 entries claiming 3", concat({goodNdev, faxBlob(2, 3)}), goodKwz},
        {"fax blob of 2 entries claiming 1", concat({goodNdev, faxBlob(2, 1)}), goodKwz},
        {"fax blob with another name", concat({goodNdev, faxBlob(1, 1, u"DFAX002")}), goodKwz},
        {"a few trailing bytes", concat({goodNdev, Bytes(10, 0)}), goodKwz},
        {"two fax blobs", concat({goodNdev, faxBlob(1), faxBlob(1)}), goodKwz},
        {"no N_Dev", {}, goodKwz},
        {"no KWZInfo", goodNdev, {}},
        {"hidden-mark size beyond the value", goodNdev, kwzBeyond},
        {"hidden-mark size near 4 GiB", goodNdev, kwzHuge},
        {"hidden-mark record name", goodNdev, kwzWrongName},
        {"hidden-mark value shorter than its head", goodNdev, Bytes(goodKwz.begin(), goodKwz.begin() + 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the size entry is enough to make a value count as missing, even if pieces from
        // the row before are still stored. The result is not looked at, because the first row has
        // nothing to delete.
        DeletePrinterDataW(printer(), const_cast<LPWSTR>(u"N_DevSize"));
        DeletePrinterDataW(printer(), const_cast<LPWSTR>(u"KWZInfoSize"));
        if (!c.ndev.empty())
            store(u"N_Dev", c.ndev);
        if (!c.kwz.empty())
            store(u"KWZInfo", c.kwz);
        Loaded r;
        load(r);
        EXPECT_FALSE(r.ok);
        // This holds for the rows with a good "N_Dev" and a damaged "KWZInfo" too, so the load has
        // to check both values before it writes to the buffer.
        EXPECT_EQ(r.data, Bytes(NONDEVDAT_SIZE, 0xAB));
        EXPECT_EQ(r.fax, nullptr);
        EXPECT_EQ(r.mark, nullptr);
        EXPECT_EQ(r.markSize, 0u);
    }
}

// The blob has room for 2 entries and claims 3. A caller that passes no blob output still gets its
// data, while one that asks for the blob gets a failure.
TEST_F(NonDeviceDataTest, TrailingBytesAreOnlyCheckedWhenTheBlobIsAskedFor) {
    store(u"N_Dev", concat({ndevRecord(NDEV_VERSION, NONDEVDAT_SIZE), faxBlob(2, 3)}));
    store(u"KWZInfo", kwzRecord({}));
    Loaded r;
    load(r, nullptr, /*askFax=*/false);
    EXPECT_TRUE(r.ok);
    // The same Loaded can be used again because the first load handed out no block: the blob was
    // not asked for and the hidden-mark size is 0.
    load(r, nullptr, /*askFax=*/true);
    EXPECT_FALSE(r.ok);
}

TEST_F(NonDeviceDataTest, LoadNeedsTheBufferAndBothHiddenMarkOutputs) {
    // A good save comes first, so that the refusals below are due to the arguments and not to
    // missing values. The temporary from defaults() lives until the call has returned.
    ASSERT_TRUE(nonDev_SaveNonDevDat(printer(), nullptr, nullptr, nullptr, nullptr, 0, defaults().data(),
                                     nullptr, 0));
    Bytes buffer(NONDEVDAT_SIZE, 0xAB);
    LPBYTE mark = nullptr;
    DWORD markSize = 0;
    EXPECT_FALSE(
        nonDev_LoadNonDevDat(printer(), nullptr, nullptr, nullptr, nullptr, nullptr, &mark, &markSize));
    EXPECT_FALSE(
        nonDev_LoadNonDevDat(printer(), nullptr, nullptr, nullptr, nullptr, buffer.data(), &mark, nullptr));
    EXPECT_FALSE(nonDev_LoadNonDevDat(printer(), nullptr, nullptr, nullptr, nullptr, buffer.data(), nullptr,
                                      &markSize));
    EXPECT_FALSE(
        nonDev_LoadNonDevDat(nullptr, nullptr, nullptr, nullptr, nullptr, buffer.data(), nullptr, nullptr));
    EXPECT_EQ(buffer, Bytes(NONDEVDAT_SIZE, 0xAB));
}

// ---- Document-property file --------------------------------------------------------------------

TEST_F(NonDeviceDataTest, SaveNeverCreatesAMissingFile) {
    const Bytes data = pattern(NONDEVDAT_SIZE, 5);
    EXPECT_FALSE(
        nonDev_SaveNonDevDat(printer(), nullptr, kDocFile, nullptr, nullptr, 0, data.data(), nullptr, 0));
    // The document file has to exist before a save; the failed call must not leave even an empty
    // one.
    EXPECT_FALSE(hostFileExists(docFile()));
    Loaded r;
    load(r, kDocFile);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.data, Bytes(NONDEVDAT_SIZE, 0xAB));
}

TEST_F(NonDeviceDataTest, RoundTripThroughAFileTruncatesAndKeepsTheLayout) {
    makeDocFile(Bytes(20000, 0x55)); // longer than what is written
    const Bytes data = pattern(NONDEVDAT_SIZE, 5);
    const Bytes fax = faxBlob(3);
    const Bytes mark = pattern(123, 77);
    // With a path the save needs no printer. load() still passes one, since an older record in a
    // file is filled up from the defaults of the printer.
    ASSERT_TRUE(nonDev_SaveNonDevDat(nullptr, nullptr, kDocFile, nullptr, fax.data(), WORD(fax.size()),
                                     data.data(), mark.data(), DWORD(mark.size())));
    // The printer data is not touched by a file save.
    EXPECT_FALSE(hasValue(u"N_DevSize"));

    const Bytes file = docFileBytes();
    // 3860 is 24 + 3816 for the first record and 16 + 4 for the head of the second. In a file the
    // blob comes last, after the hidden-mark data, whereas in the printer data it directly follows
    // the "N_Dev" record.
    ASSERT_EQ(file.size(), 3860 + mark.size() + fax.size());
    EXPECT_EQ(nameAt(file, 0), u"NDEV001");
    EXPECT_EQ(getU32(file, 16), NDEV_VERSION);
    EXPECT_EQ(getU32(file, 20), NONDEVDAT_SIZE);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 24));
    // 3840 is the end of the first record, 24 + 3816, and the size of the second follows its
    // 16-byte name at 3856.
    EXPECT_EQ(nameAt(file, 3840), u"KWZINFO");
    EXPECT_EQ(getU32(file, 3856), mark.size());
    EXPECT_TRUE(std::equal(mark.begin(), mark.end(), file.begin() + 3860));
    EXPECT_TRUE(std::equal(fax.begin(), fax.end(), file.begin() + 3860 + long(mark.size())));

    Loaded r;
    load(r, kDocFile);
    ASSERT_TRUE(r.ok);
    Bytes expected = data;
    expected[0] = 0x40;
    expected[1] = 0x50;
    EXPECT_EQ(r.data, expected);
    EXPECT_EQ(r.faxBytes(), fax);
    EXPECT_EQ(r.markBytes(), mark);

    // Saved again without blob and hidden-mark data, the file holds the two records only.
    ASSERT_TRUE(
        nonDev_SaveNonDevDat(nullptr, nullptr, kDocFile, nullptr, nullptr, 0, data.data(), nullptr, 0));
    // The file shrinks to the two records, so neither blob nor hidden-mark data of the save before
    // is left behind.
    EXPECT_EQ(docFileBytes().size(), 3860u);
    Loaded again;
    load(again, kDocFile);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.fax, nullptr);
    EXPECT_EQ(again.mark, nullptr);
}

// The file is written whole beside itself and put in its place: a save leaves no other
// file in its folder, and one that cannot replace the file (a job holds it open) leaves
// the old bytes as they were.
TEST_F(NonDeviceDataTest, ADocumentPropertyFileIsWrittenWholeOrLeftAsItWas) {
    const Bytes old(5000, 0x55);
    makeDocFile(old);
    const std::filesystem::path folder = std::filesystem::path(docFile()).parent_path();
    // Reads the folder anew at each call; the empty braces are the end iterator. A temporary file
    // left behind by a save would raise the count.
    const auto entries = [&] { return std::distance(std::filesystem::directory_iterator(folder), {}); };
    const auto before = entries();
    const Bytes data = pattern(NONDEVDAT_SIZE, 5);
    // Shares reading but neither writing nor deleting, so the file cannot be replaced while this
    // handle is open. It has to be closed before the second save, which must succeed.
    HANDLE held = CreateFileW(kDocFile, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(
        nonDev_SaveNonDevDat(nullptr, nullptr, kDocFile, nullptr, nullptr, 0, data.data(), nullptr, 0));
    CloseHandle(held);
    EXPECT_EQ(docFileBytes(), old);
    EXPECT_EQ(entries(), before);
    ASSERT_TRUE(
        nonDev_SaveNonDevDat(nullptr, nullptr, kDocFile, nullptr, nullptr, 0, data.data(), nullptr, 0));
    // The old file had 5000 bytes, so the length alone tells the new file from the old one.
    EXPECT_EQ(docFileBytes().size(), 3860u);
    EXPECT_EQ(entries(), before);
}

TEST_F(NonDeviceDataTest, DamagedFilesAreRefused) {
    const Bytes ndev = ndevRecord(NDEV_VERSION, NONDEVDAT_SIZE);
    const Bytes kwz = kwzRecord(pattern(40, 1));
    Bytes kwzBeyond = kwz;
    putU32(kwzBeyond, 16, 41);
    Bytes oversized = concat({ndev, kwz});
    // One byte above 16 MiB, with two good records at the front and zeros after them.
    oversized.resize(16u * 1024u * 1024u + 1, 0);
    struct Case {
        const char* what;
        Bytes file;
    };
    // The blob of 87 entries has a matching count and is refused for its length alone, which no
    // longer fits a WORD. The row that ends after the first record shows that the hidden-mark
    // record is required in a file too.
    const Case cases[] = {
        {"empty file", {}},
        {"head only", Bytes(ndev.begin(), ndev.begin() + NDEV_RECORD_HEAD)},
        {"no hidden-mark record", ndev},
        {"hidden-mark size beyond the file", concat({ndev, kwzBeyond})},
        {"newer version", concat({ndevRecord(0x5041, NONDEVDAT_SIZE), kwz})},
        {"fax blob of 2 entries claiming 3", concat({ndev, kwz, faxBlob(2, 3)})},
        {"fax blob of 87 entries, above its 16-bit size", concat({ndev, kwz, faxBlob(87)})},
        {"over 16 MiB", oversized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeDocFile(c.file);
        Loaded r;
        load(r, kDocFile);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.data, Bytes(NONDEVDAT_SIZE, 0xAB));
        EXPECT_EQ(r.fax, nullptr);
        EXPECT_EQ(r.mark, nullptr);
    }
    // An older record in a file lies over the defaults of the printer.
    makeDocFile(concat({ndevRecord(0x5030, 2000), kwz}));
    Loaded r;
    load(r, kDocFile);
    ASSERT_TRUE(r.ok);
    // From byte 2000 on, the data has to be that of the defaults, as the record ends there.
    EXPECT_TRUE(std::equal(r.data.begin() + 2000, r.data.end(), defaults().begin() + 2000));
    EXPECT_EQ(r.markBytes(), pattern(40, 1));
}

// ---- "FaxSendList" -------------------------------------------------------------------------------

TEST_F(NonDeviceDataTest, FaxSendListIsReadFromItsPieces) {
    // Values that no successful call would leave, so that the checks below show the failed load
    // resetting both outputs. The pointer must never be freed.
    LPBYTE block = reinterpret_cast<LPBYTE>(1);
    DWORD size = 99;
    EXPECT_FALSE(nonDev_LoadFaxData_v1(printer(), &block, &size));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);

    // 1600 bytes: "FaxSendList1" and "2" of 768 bytes, "3" of 64, written one by one.
    const Bytes list = pattern(1600, 21);
    DWORD listSize = 1600;
    ASSERT_EQ(SetPrinterDataW(printer(), const_cast<LPWSTR>(u"FaxSendListSize"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&listSize), 4),
              DWORD(ERROR_SUCCESS));
    // Each piece starts 768 bytes after the one before. The third holds the rest, 1600 - 1536 = 64
    // bytes.
    const std::pair<const char16_t*, size_t> pieces[] = {
        {u"FaxSendList1", 0}, {u"FaxSendList2", 768}, {u"FaxSendList3", 1536}};
    for (const auto& [name, at] : pieces) {
        const size_t n = std::min<size_t>(768, list.size() - at);
        ASSERT_EQ(SetPrinterDataW(printer(), const_cast<LPWSTR>(name), REG_BINARY,
                                  const_cast<LPBYTE>(list.data() + at), DWORD(n)),
                  DWORD(ERROR_SUCCESS));
    }
    ASSERT_TRUE(nonDev_LoadFaxData_v1(printer(), &block, &size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 1600u);
    EXPECT_EQ(Bytes(block, block + size), list);
    // The block belongs to the caller. The pointer is stale from here until the next load, which
    // has to reset it to null even though it fails.
    GlobalFree(block);

    // A size of more than 99 pieces, a last piece shorter than its place, a missing
    // printer or output: nothing handed out.
    listSize = 99 * 768 + 1;
    // 99 * 768 + 1 = 76033 bytes would need a hundredth piece.
    ASSERT_EQ(SetPrinterDataW(printer(), const_cast<LPWSTR>(u"FaxSendListSize"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&listSize), 4),
              DWORD(ERROR_SUCCESS));
    EXPECT_FALSE(nonDev_LoadFaxData_v1(printer(), &block, &size));
    EXPECT_EQ(block, nullptr);
    listSize = 1600;
    // The good size is put back first, so that the next failure comes from the short piece and not
    // from the size.
    ASSERT_EQ(SetPrinterDataW(printer(), const_cast<LPWSTR>(u"FaxSendListSize"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&listSize), 4),
              DWORD(ERROR_SUCCESS));
    // One byte less than the 64 that the size calls for in the last piece.
    ASSERT_EQ(SetPrinterDataW(printer(), const_cast<LPWSTR>(u"FaxSendList3"), REG_BINARY,
                              const_cast<LPBYTE>(list.data()), 63),
              DWORD(ERROR_SUCCESS));
    EXPECT_FALSE(nonDev_LoadFaxData_v1(printer(), &block, &size));
    EXPECT_EQ(block, nullptr);
    EXPECT_FALSE(nonDev_LoadFaxData_v1(nullptr, &block, &size));
    EXPECT_FALSE(nonDev_LoadFaxData_v1(printer(), nullptr, &size));
    EXPECT_FALSE(nonDev_LoadFaxData_v1(printer(), &block, nullptr));
    EXPECT_EQ(block, nullptr);
}

} // namespace

#endif
