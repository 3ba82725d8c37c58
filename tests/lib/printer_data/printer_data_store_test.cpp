// The chunked printer-data values, the printer data record read from and written to
// them, and "SPLUserModePrinterDriver", through printers of a fresh machine.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "printer_data/printer_data_store.h"
#include "printer_fixture.h"
#include "qdlib/qdlib.h"
#include "common/resource_service.h"
#include "support/own_module.h"

namespace {

using namespace printer_test;

using Bytes = std::vector<BYTE>;

// A value as the spooler returned it. Empty bytes mean a value that exists with no data; a value
// that cannot be read is the nullopt of readValue instead.
struct StoredValue {
    DWORD type = 0;
    Bytes bytes;
};

// Each test gets a new printer whose model names a spooler-side library. The helpers come in two
// layers: readValue, writeValue and deleteValue touch single raw values, while getRecord and
// defaultRecord go through the library. A test can thus write on one layer and check on the other.
class PrinterDataStoreTest : public ServicedPrinterTest {
protected:
    // The defaults need the resources and, in the user-mode libraries, the settings
    // access library.
    void SetUp() override {
        ServicedPrinterTest::SetUp();
        // The model is compiled to PTEST.DDD first, because the printer added next names that
        // file.
        writeModel("ABCD.DLL");
        addPrinter(kTestPrinter, u"PTEST.DDD");
    }

    // The printer's model, without base file, whose spooler-side library is libraryName.
    void writeModel(const std::string& libraryName) {
        ModelOptions options;
        options.base = "";
        std::string model = printerModel(options);
        // The anchor must occur in the model text. If it did not, find would give npos and replace
        // would throw std::out_of_range.
        const std::string from = "\"7\": 3}";
        // The closing brace is part of the anchor, so entry 19 lands inside the same object, right
        // after entry 7.
        model.replace(model.find(from), from.size(), "\"7\": 3, \"19\": \"" + libraryName + "\"}");
        compile(model, "PTEST.DDD");
    }

    // Reads in two calls: the first, without a buffer, gives the type and the size, the second
    // fetches the bytes into a buffer of that size.
    static std::optional<StoredValue> readValue(const std::u16string& name) {
        PrinterHandle p(openPrinter());
        // GetPrinterDataW takes a pointer to non-const characters for the name, hence the local
        // copy.
        std::u16string valueName = name;
        DWORD needed = 0;
        DWORD type = 0;
        const DWORD e = GetPrinterDataW(p.h, valueName.data(), &type, nullptr, 0, &needed);
        StoredValue v;
        v.type = type;
        // A value without data already succeeds on the first call, as nothing has to fit. It is
        // returned as an empty value and must not be mistaken for a missing one.
        if (e == ERROR_SUCCESS && needed == 0)
            return v;
        // ERROR_MORE_DATA is the normal answer for a value with data, since the buffer offered has
        // size 0. Other errors, such as a missing value, become nullopt.
        if (e != ERROR_MORE_DATA)
            return std::nullopt;
        v.bytes.resize(needed);
        if (GetPrinterDataW(p.h, valueName.data(), &type, v.bytes.data(), needed, &needed) != ERROR_SUCCESS)
            return std::nullopt;
        return v;
    }
    static void writeValue(const std::u16string& name, DWORD type, const Bytes& bytes) {
        writePrinterData(name, type, bytes);
    }
    static void deleteValue(const std::u16string& name) {
        // Deleting changes printer data, so it needs a handle with all access, unlike the plain
        // one that readValue opens.
        PrinterHandle p(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
        std::u16string valueName = name;
        // A failing ASSERT leaves just this helper; the test that called it goes on.
        ASSERT_EQ(DeletePrinterDataW(p.h, valueName.data()), DWORD(ERROR_SUCCESS));
    }
    static Bytes dwordBytes(DWORD value) {
        Bytes b(4);
        std::memcpy(b.data(), &value, 4);
        return b;
    }
    // The bytes depend on index and seed alone, so a shorter pattern equals the start of a longer
    // one. The i / 256 term keeps pieces apart: i * 7 repeats every 256 bytes and a piece is 3 *
    // 256 long, so without it all full pieces would be alike and a swapped one would pass. With
    // seed 1, byte 0 is 1 and byte 768, the first of piece two, is 4.
    static Bytes pattern(size_t size, BYTE seed = 1) {
        Bytes b(size);
        for (size_t i = 0; i < size; ++i)
            b[i] = BYTE(i * 7 + seed + i / 256);
        return b;
    }
    // A current record: the head of this driver version and patterned settings.
    static Bytes currentRecord(size_t size = PRINTERDATA_SIZE) {
        // The size argument sets the length of the block, not its size word, which is 4480 in any
        // case. That is how tests get blocks longer or shorter than their head says. The block
        // must hold at least the 8 head bytes.
        Bytes b = pattern(size);
        // Value-initialised, so that the head bytes which get no value below are zero rather than
        // random, and two calls give equal records.
        PrinterData head{};
        head.wSize = PRINTERDATA_SIZE;
        head.wStructVersion = PRINTERDATA_STRUCT_VERSION;
        head.wDriverVersion = PRINTERDATA_DRIVER_VERSION;
        std::memcpy(b.data(), &head, 8);
        return b;
    }
    // The record that the description's defaults give.
    Bytes defaultRecord() {
        FinfoPtr handle = openDescription();
        Bytes out(PRINTERDATA_SIZE);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(cdm_SetDefaultDevmode(handle.get(), nullptr, reinterpret_cast<PrinterData*>(out.data()),
                                          u"DummyName"));
        return out;
    }
    // pd_GetPrinterData's answer, or nullopt when it fails.
    std::optional<Bytes> getRecord() {
        FinfoPtr handle = openDescription();
        PrinterHandle p(openPrinter());
        // Filled with 0xEE so that bytes the read leaves alone differ from both the pattern and
        // the defaults in a whole-record comparison.
        Bytes out(PRINTERDATA_SIZE, 0xEE);
        if (!pd_GetPrinterData(p.h, reinterpret_cast<PrinterData*>(out.data()), handle.get()))
            return std::nullopt;
        return out;
    }
};

// ---- Reading --------------------------------------------------------------------------------

TEST_F(PrinterDataStoreTest, ReadsAChunkedValueAndItsSize) {
    const Bytes record = currentRecord();
    storeChunks(u"PrinterData", record);
    PrinterHandle p(openPrinter());

    // A null buffer turns the call into a size query. The odd start value proves that the size is
    // written and that it does not act as a capacity here.
    DWORD size = 12345;
    ASSERT_TRUE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_PRINTER_DATA, nullptr, &size));
    EXPECT_EQ(size, PRINTERDATA_SIZE);

    Bytes out(PRINTERDATA_SIZE);
    // With a buffer, size works both ways: it goes in as the number of bytes wanted and comes back
    // as the number read.
    size = DWORD(out.size());
    ASSERT_TRUE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_PRINTER_DATA, out.data(), &size));
    EXPECT_EQ(size, PRINTERDATA_SIZE);
    EXPECT_EQ(out, record);

    // A capacity below the stored size, one piece beyond it (piece six then has fewer
    // bytes than asked, after five were read), a kind above 4 and missing arguments.
    Bytes room(PRINTERDATA_SIZE + PD_CHUNK_BYTES);
    // The buffer really has room for the whole value, so the refusal comes from the number passed
    // in, 4479 against 4480 stored. Nothing is read and the count comes back as 0.
    size = PRINTERDATA_SIZE - 1;
    EXPECT_FALSE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_PRINTER_DATA, room.data(), &size));
    EXPECT_EQ(size, 0u);
    // 5248 bytes are asked for, which is six full pieces of 768 and 640 more. The sixth piece
    // holds just 640, so the read stops there and reports the 3840 bytes of the five pieces before
    // it.
    size = DWORD(room.size());
    EXPECT_FALSE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_PRINTER_DATA, room.data(), &size));
    EXPECT_EQ(size, 5 * PD_CHUNK_BYTES);
    size = DWORD(out.size());
    EXPECT_FALSE(qdGetPrinterDataFromRegistry(p.h, 5, out.data(), &size));
    EXPECT_FALSE(qdGetPrinterDataFromRegistry(nullptr, PD_KIND_PRINTER_DATA, out.data(), &size));
    EXPECT_FALSE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_PRINTER_DATA, out.data(), nullptr));
    EXPECT_FALSE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_FONT_SUB_TABLE, nullptr, &size)); // none stored
}

// Damaged values: every read fails without touching memory past the buffer (the
// sanitizer watches), and the record read falls back to the defaults.
TEST_F(PrinterDataStoreTest, DamagedChunksFailTheReadAndGiveTheDefaults) {
    struct Case {
        const char* what;
        std::u16string value; // value changed after a good record was stored
        DWORD type;
        Bytes bytes; // empty: the value is deleted
    };
    // The good record of 4480 bytes takes five pieces of 768 and a sixth of 640, hence 639 for a
    // last piece that is one byte short. The two-byte size value holds the right number, 0x1180 or
    // 4480, low byte first: it must fail for its width and not for its content.
    const Case cases[] = {
        {"missing piece in the middle", u"PrinterData3", 0, {}},
        {"missing last piece", u"PrinterData6", 0, {}},
        {"missing size", u"PrinterDataSize", 0, {}},
        {"size larger than the pieces", u"PrinterDataSize", REG_DWORD, dwordBytes(PRINTERDATA_SIZE + 1)},
        {"size of zero", u"PrinterDataSize", REG_DWORD, dwordBytes(0)},
        {"size beyond 99 pieces", u"PrinterDataSize", REG_DWORD, dwordBytes(0xFFFFFFFFu)},
        {"size value of two bytes", u"PrinterDataSize", REG_BINARY, Bytes{0x80, 0x11}},
        {"size value of eight bytes", u"PrinterDataSize", REG_BINARY, Bytes(8, 0x11)},
        {"oversized piece", u"PrinterData2", REG_BINARY, pattern(PD_CHUNK_BYTES + 1)},
        {"huge piece", u"PrinterData6", REG_BINARY, pattern(20000)},
        {"truncated piece", u"PrinterData4", REG_BINARY, pattern(PD_CHUNK_BYTES - 1)},
        {"truncated last piece", u"PrinterData6", REG_BINARY, pattern(639)},
        {"empty piece", u"PrinterData1", REG_BINARY, Bytes{}},
    };
    // Taken before any damage is done; every case must end in this same record.
    const Bytes defaults = defaultRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A whole record is stored again for each case, so that the damage of one case does not
        // carry over into the next.
        storeChunks(u"PrinterData", currentRecord());
        // Both conditions are needed. The "empty piece" case has no bytes either, but its type is
        // REG_BINARY, so it is written as a value of length zero and not deleted.
        if (c.bytes.empty() && c.type == 0)
            deleteValue(c.value);
        else
            writeValue(c.value, c.type, c.bytes);

        PrinterHandle p(openPrinter());
        Bytes out(PRINTERDATA_SIZE);
        DWORD size = DWORD(out.size());
        EXPECT_FALSE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_PRINTER_DATA, out.data(), &size));
        // The count must not claim a whole record after a failed read. Where the damage lies
        // decides how many bytes were counted before it, so only the upper bound is checked.
        EXPECT_LT(size, PRINTERDATA_SIZE);
        // The two levels differ on purpose: the chunk reader reports the damage, while the record
        // read still succeeds and hands out defaults.
        EXPECT_EQ(getRecord(), std::optional<Bytes>(defaults));
    }
}

TEST_F(PrinterDataStoreTest, RecordOfThisDriverVersionIsTheStoredOneElseTheDefaults) {
    const Bytes defaults = defaultRecord();
    EXPECT_EQ(getRecord(), std::optional<Bytes>(defaults)); // nothing stored

    struct Case {
        const char* what;
        Bytes stored;
        bool asStored;
    };
    Bytes otherVersion = currentRecord();
    otherVersion[4] = 0x44; // driver version 0x2144
    // 5000 bytes, whose first 4480 equal currentRecord(), because the pattern depends on the index
    // alone. The loop can therefore expect the same record for this case.
    Bytes longer = currentRecord(PRINTERDATA_SIZE + 520);
    // A whole record of this driver version is taken whatever its structure version and
    // size words say; they come out as the current ones.
    Bytes otherStructure = currentRecord();
    otherStructure[2] = 0x00;
    otherStructure[3] = 0x40; // structure version 0x4000
    Bytes otherSizeWord = currentRecord();
    otherSizeWord[0] = 0xA0;
    otherSizeWord[1] = 0x0F; // 4000
    // Length and driver version decide here. 3840 bytes are exactly five full pieces, so that
    // value reads without a fault and is turned down only because it is shorter than a record;
    // 4479 shows that a single byte is enough for that.
    const Case cases[] = {
        {"current", currentRecord(), true},
        {"current, longer than a record", longer, true},
        {"this driver version, another structure version", otherStructure, true},
        {"this driver version, another size word", otherSizeWord, true},
        {"another driver version", otherVersion, false},
        {"current but shorter than a record", currentRecord(3840), false},
        {"current but one byte short", currentRecord(PRINTERDATA_SIZE - 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storeChunks(u"PrinterData", c.stored);
        const std::optional<Bytes> got = getRecord();
        ASSERT_TRUE(got.has_value());
        // Compared with a fresh current record and not with c.stored: the longer block comes out
        // cut to 4480 bytes, and the two altered heads come out with the current words.
        if (c.asStored)
            EXPECT_EQ(*got, currentRecord());
        else
            EXPECT_EQ(*got, defaults);
    }

    FinfoPtr handle = openDescription();
    PrinterHandle p(openPrinter());
    PrinterData out{};
    // A missing argument is a failure and does not lead to the defaults, unlike missing or damaged
    // stored data.
    EXPECT_FALSE(pd_GetPrinterData(nullptr, &out, handle.get()));
    EXPECT_FALSE(pd_GetPrinterData(p.h, nullptr, handle.get()));
    EXPECT_FALSE(pd_GetPrinterData(p.h, &out, nullptr));
}

#ifndef KAV_KERNEL

TEST_F(PrinterDataStoreTest, EnforcedPreconfigurationIsAppliedToTheStoredRecord) {
    // Replaces the model that SetUp compiled under the same name.
    compile(printerModel({}), "PTEST.DDD"); // the model with base file ABC.DDD
    writePreConfig("[AB_12_C_X]\nAccountMode.enforced=1\n");
    storeChunks(u"PrinterData", currentRecord());
    // Opened after the model and the preconfiguration have been written, because the handle
    // carries the preconfiguration that the read applies.
    FinfoPtr handle = openDescription();
    ASSERT_NE(handle->preConfig, nullptr);
    PrinterHandle p(openPrinter());
    PrinterData out{};
    ASSERT_TRUE(pd_GetPrinterData(p.h, &out, handle.get()));
    // The expected record is made by hand: the stored bytes with the enforced settings laid over
    // them by the same function, outside the read.
    PrinterData expected{};
    std::memcpy(&expected, currentRecord().data(), PRINTERDATA_SIZE);
    PreConfig_SetAllDataToDDM(handle->preConfig, nullptr, &expected, PRECONFIG_MODE_ENFORCED);
    // Guards the last check. If the enforced setting left the record unchanged, the comparison
    // below would pass even when the read applied nothing.
    EXPECT_NE(std::memcmp(&expected, currentRecord().data(), PRINTERDATA_SIZE), 0); // account mode changed
    EXPECT_EQ(std::memcmp(&out, &expected, PRINTERDATA_SIZE), 0);
}

// ---- Writing --------------------------------------------------------------------------------

TEST_F(PrinterDataStoreTest, WritesARecordAsItsSizeAndSixPiecesAndReadsItBack) {
    const Bytes record = currentRecord();
    {
        // The block ends the life of the writing handle, so the checks below see the values
        // through handles of their own.
        PrinterHandle p(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
        ASSERT_TRUE(qdSavePrinterDataToRegistry(p.h, record.data(), DWORD(record.size()),
                                                PD_KIND_PRINTER_DATA, nullptr));
    }
    const std::optional<StoredValue> size = readValue(u"PrinterDataSize");
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->type, DWORD(REG_DWORD));
    EXPECT_EQ(size->bytes, dwordBytes(PRINTERDATA_SIZE));
    Bytes joined;
    for (int piece = 1; piece <= 6; ++piece) {
        SCOPED_TRACE(piece);
        const std::optional<StoredValue> v =
            readValue(u"PrinterData" + kavtest::utf16(std::to_string(piece)));
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->type, DWORD(REG_BINARY));
        // Five times 768 is 3840, which leaves 640 of the 4480 bytes for piece six. The last piece
        // is stored at its true length, without padding.
        EXPECT_EQ(v->bytes.size(), piece < 6 ? 768u : 640u);
        joined.insert(joined.end(), v->bytes.begin(), v->bytes.end());
    }
    EXPECT_EQ(joined, record);
    // Pieces are numbered from 1 and end with the last one that holds data, so neither 0 nor 7 may
    // exist.
    EXPECT_FALSE(readValue(u"PrinterData7").has_value());
    EXPECT_FALSE(readValue(u"PrinterData0").has_value());
    EXPECT_EQ(getRecord(), std::optional<Bytes>(record));
}

TEST_F(PrinterDataStoreTest, WriterRefusesSizesBeyondNinetyNinePiecesAndBadArguments) {
    PrinterHandle p(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));
    // 99 pieces of 768 bytes make 76032; this block has one byte more and would need a hundredth
    // piece.
    const Bytes big = pattern(PD_MAX_VALUE_BYTES + 1, 3);

    EXPECT_FALSE(
        qdSavePrinterDataToRegistry(p.h, big.data(), DWORD(big.size()), PD_KIND_FONT_SUB_TABLE, nullptr));
    // The size is checked before the first write. A refusal halfway would leave pieces behind that
    // belong to no whole value.
    EXPECT_FALSE(readValue(u"FontSubTableSize").has_value()); // nothing written

    ASSERT_TRUE(
        qdSavePrinterDataToRegistry(p.h, big.data(), PD_MAX_VALUE_BYTES, PD_KIND_FONT_SUB_TABLE, nullptr));
    const std::optional<StoredValue> last = readValue(u"FontSubTable99");
    ASSERT_TRUE(last.has_value());
    // The final byte of big was not passed in, so piece 99 holds the 768 bytes before it, 75264 to
    // 76031.
    EXPECT_EQ(last->bytes, Bytes(big.end() - 1 - 768, big.end() - 1));
    EXPECT_FALSE(readValue(u"FontSubTable100").has_value());
    Bytes out(PD_MAX_VALUE_BYTES);
    DWORD size = DWORD(out.size());
    ASSERT_TRUE(qdGetPrinterDataFromRegistry(p.h, PD_KIND_FONT_SUB_TABLE, out.data(), &size));
    EXPECT_EQ(out, Bytes(big.begin(), big.end() - 1));

    // Every kind writes under its own name.
    const std::pair<WORD, std::u16string> kinds[] = {{0, u"FontSubTable"},
                                                     {1, u"SysTTFontList"},
                                                     {2, u"PrinterData"},
                                                     {3, u"UserSettingInfo"},
                                                     {4, u"PaperMarginArray"}};
    for (const auto& [kind, name] : kinds) {
        SCOPED_TRACE(kavtest::utf8(name));
        // Ten bytes fit in one piece, so looking at the value with suffix 1 is enough to see the
        // whole content. For kind 0 this also replaces the first piece of the long value written
        // above.
        ASSERT_TRUE(qdSavePrinterDataToRegistry(p.h, big.data(), 10, kind, nullptr));
        const std::optional<StoredValue> v = readValue(name + u"1");
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->bytes, Bytes(big.begin(), big.begin() + 10));
    }

    EXPECT_FALSE(qdSavePrinterDataToRegistry(p.h, big.data(), 0, PD_KIND_PRINTER_DATA, nullptr));
    EXPECT_FALSE(qdSavePrinterDataToRegistry(p.h, nullptr, 10, PD_KIND_PRINTER_DATA, nullptr));
    EXPECT_FALSE(qdSavePrinterDataToRegistry(nullptr, big.data(), 10, PD_KIND_PRINTER_DATA, nullptr));
    // Kind 5 is the first one past the table above.
    EXPECT_FALSE(qdSavePrinterDataToRegistry(p.h, big.data(), 10, 5, nullptr));
}

TEST_F(PrinterDataStoreTest, SetPrinterDataWritesTheRecordOnlyWithTheWriteFlag) {
    PrinterData record{};
    std::memcpy(&record, currentRecord().data(), PRINTERDATA_SIZE);
    FinfoPtr handle = openDescription();
    PrinterHandle p(openPrinter(kTestPrinter, PRINTER_ALL_ACCESS));

    // Without the flag the answer is FALSE although the library name has been written, so the
    // return value tells about the record and not about the name.
    EXPECT_FALSE(pd_SetPrinterData(p.h, &record, handle.get(), FALSE));
    EXPECT_FALSE(readValue(u"PrinterDataSize").has_value());
    EXPECT_TRUE(readValue(u"SPLUserModePrinterDriver").has_value()); // written even so

    ASSERT_TRUE(pd_SetPrinterData(p.h, &record, handle.get(), TRUE));
    EXPECT_EQ(getRecord(), std::optional<Bytes>(currentRecord()));

    // The handle, the record and the description are all required, even with the write flag set.
    EXPECT_FALSE(pd_SetPrinterData(nullptr, &record, handle.get(), TRUE));
    EXPECT_FALSE(pd_SetPrinterData(p.h, nullptr, handle.get(), TRUE));
    EXPECT_FALSE(pd_SetPrinterData(p.h, &record, nullptr, TRUE));
}

// A handle without administering rights cannot write printer data; the library name
// still goes through the second handle while the user may administer.
TEST_F(PrinterDataStoreTest, HandleWithoutAdministerRightsIsRefusedTheWrite) {
    PrinterData record{};
    std::memcpy(&record, currentRecord().data(), PRINTERDATA_SIZE);
    FinfoPtr handle = openDescription();
    {
        // Opened without asking for all access, which is enough to read printer data but not to
        // set it.
        PrinterHandle user(openPrinter());
        EXPECT_FALSE(
            qdSavePrinterDataToRegistry(user.h, &record, PRINTERDATA_SIZE, PD_KIND_PRINTER_DATA, nullptr));
        EXPECT_FALSE(pd_SetPrinterData(user.h, &record, handle.get(), TRUE));
        EXPECT_FALSE(readValue(u"PrinterDataSize").has_value());
        EXPECT_TRUE(SetSPLUMName(user.h));
    }
    // The name just written must go before the second half, or its last checks could not tell an
    // old value from a new one. It must also go before the rights are taken away, since
    // deleteValue itself needs a handle with all access.
    deleteValue(u"SPLUserModePrinterDriver");

    setDword(u"IsAdministrator", 0); // now no handle with all access can be had
    PrinterHandle user(openPrinter());
    // An ordinary handle can still be opened, so the failures below come from the missing rights
    // and not from a null handle.
    ASSERT_NE(user.h, nullptr);
    EXPECT_FALSE(SetSPLUMName(user.h));
    EXPECT_FALSE(pd_SetPrinterData(user.h, &record, handle.get(), TRUE));
    EXPECT_FALSE(readValue(u"SPLUserModePrinterDriver").has_value());
    EXPECT_FALSE(readValue(u"PrinterDataSize").has_value());
}

TEST_F(PrinterDataStoreTest, SplumNameIsTheSpoolerLibraryNameWithoutNul) {
    PrinterHandle p(openPrinter());
    // MakeUMDllName hands over a string that the caller must free; Owned does that at the end of
    // the test.
    Owned<WCHAR> name(MakeUMDllName(p.h));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name.get()), u"ABCD.DLL");

    ASSERT_TRUE(SetSPLUMName(p.h));
    const std::optional<StoredValue> v = readValue(u"SPLUserModePrinterDriver");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->type, DWORD(REG_SZ));
    // Eight characters of two bytes make 16. With a terminating NUL the value would have 18, so a
    // reader must use the size and not look for an end mark.
    ASSERT_EQ(v->bytes.size(), 16u);
    EXPECT_EQ(std::memcmp(v->bytes.data(), u"ABCD.DLL", 16), 0);

    EXPECT_EQ(MakeUMDllName(nullptr), nullptr);
    EXPECT_FALSE(SetSPLUMName(nullptr));
}

TEST_F(PrinterDataStoreTest, SplumNameFailsWithoutALibraryName) {
    // The model is compiled again with entry 19 present but empty, which must count as no name at
    // all.
    writeModel("");
    PrinterHandle p(openPrinter());
    EXPECT_EQ(MakeUMDllName(p.h), nullptr);
    EXPECT_FALSE(SetSPLUMName(p.h));
    // The failure must not leave an empty value behind.
    EXPECT_FALSE(readValue(u"SPLUserModePrinterDriver").has_value());
}

#endif

} // namespace
