// Settings records without a sheet: document properties by mode, conversion, the
// print query and its formatter, and the once-per-process registry check.
#include <cstring>

#include "common/resource_service.h"
#include "services_fixture.h"
#include "setting_ids.h"
#include "settings/default_settings.h"
#include "settings/setting_access.h"

extern "C" {
BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo);
BOOL DrvAdvancedDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                                   DEVMODEW* pdmInput);
BOOL DrvConvertDevMode(LPWSTR pPrinterName, DEVMODEW* pdmIn, DEVMODEW* pdmOut, LONG* pcbNeeded, DWORD fMode);
LONG DrvDocumentProperties(HWND hwnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pdmOutput,
                           DEVMODEW* pdmInput, DWORD fMode);
}

namespace {

using namespace services_test;
using Bytes = std::vector<BYTE>;

// Fill byte for output buffers. It is not zero, so a byte the driver cleared can be told from one
// it never touched.
constexpr BYTE kUnwritten = 0xEE;

// Reads one numeric setting out of a raw record. The cast drops const because the getter takes a
// mutable pointer. If the getter fails, the test is marked failed with the id and 0 is returned,
// so the caller's own comparison still runs.
DWORD number(WORD id, const Bytes& record) {
    DWORD v = 0;
    EXPECT_TRUE(
        ddm_GetNumber(id, reinterpret_cast<TVKDEVMODE*>(const_cast<BYTE*>(record.data())), nullptr, &v))
        << id;
    return v;
}

class DocumentPropertiesTest : public ServicesTest {
protected:
    // The model's default record, 1548 bytes.
    Bytes defaults() {
        // The record is built in a buffer of the full size and then cut to the public size,
        // because that is the length the entry points under test report and copy.
        Bytes full(TVKDEVMODE_FULL_SIZE);
        std::u16string name = kTestPrinter;
        EXPECT_TRUE(cdm_SetDefaultDevmode(handle_.get(), reinterpret_cast<TVKDEVMODE*>(full.data()), nullptr,
                                          name.c_str()));
        return Bytes(full.begin(), full.begin() + TVKDEVMODE_PUBLIC_SIZE);
    }
    // Takes the record by value, so the caller's copy stays as it was and several variants can be
    // derived from one default record.
    static Bytes withNumber(Bytes record, WORD id, DWORD value) {
        EXPECT_TRUE(ddm_SetNumber(id, reinterpret_cast<TVKDEVMODE*>(record.data()), nullptr, value)) << id;
        return record;
    }
    // Opens the printer anew for the one call and copies the name, since the entry point wants a
    // writable string. The call has no parameter for the size of out, so the caller must provide
    // room for whatever the mode writes.
    LONG properties(Bytes& out, Bytes* in, DWORD mode, const std::u16string& printer = kTestPrinter) {
        PrinterHandle p(openPrinter(printer));
        std::u16string name = printer;
        return DrvDocumentProperties(nullptr, p.h, name.data(), reinterpret_cast<DEVMODEW*>(out.data()),
                                     in != nullptr ? reinterpret_cast<DEVMODEW*>(in->data()) : nullptr, mode);
    }
};

TEST_F(DocumentPropertiesTest, ModesGiveTheSizeTheMergedRecordOrARefusal) {
    const Bytes record = defaults();
    // Seven copies against the default of one: the number found in the output tells which of the
    // two records it came from.
    Bytes input = withNumber(record, DDMID_COPIES, 7);
    struct Case {
        const char* what;
        DWORD mode;
        bool withInput;
        LONG result;
        DWORD copies; // 0: output unwritten
    } cases[] = {
        {"size", 0, true, 1548, 0},
        {"DM_MODIFY alone", DM_MODIFY, true, -1, 0},
        {"DM_PROMPT: the sheet, with nobody to answer it, ends as Cancel", DM_PROMPT | DM_COPY, true,
         IDCANCEL, 0},
        {"DM_COPY", DM_COPY, false, IDOK, 1},
        {"DM_UPDATE with input", DM_UPDATE | DM_MODIFY, true, IDOK, 7},
        {"DM_USER_DEFAULT ignores the input", DM_COPY | DM_MODIFY | DM_USER_DEFAULT, true, IDOK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight bytes more than the record needs, so that a write past its end lands in the vector
        // and can be seen.
        Bytes out(TVKDEVMODE_PUBLIC_SIZE + 8, kUnwritten);
        EXPECT_EQ(properties(out, c.withInput ? &input : nullptr, c.mode), c.result);
        if (c.copies == 0) {
            // The whole buffer is compared, guard bytes included: asking for the size, a refusal
            // and a cancelled sheet must leave the output alone.
            EXPECT_EQ(out, Bytes(TVKDEVMODE_PUBLIC_SIZE + 8, kUnwritten));
            continue;
        }
        EXPECT_EQ(number(DDMID_COPIES, out), c.copies);
        EXPECT_EQ(number(DDMID_DRIVEREXTRA, out), TVKDEVMODE_PRIVATE_SIZE);
        // The first guard byte, at index 1548, shows that the copy stopped at the end of the
        // record.
        EXPECT_EQ(out[TVKDEVMODE_PUBLIC_SIZE], kUnwritten);
        // One copy means the result came from the defaults, so it must equal them byte for byte.
        // With 7 copies the merged record differs from them by design.
        if (c.copies == 1) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + TVKDEVMODE_PUBLIC_SIZE), record);
        }
    }
    // Without an output record every mode asks the size.
    PrinterHandle p(openPrinter());
    std::u16string name = kTestPrinter;
    // The same DM_COPY gave IDOK in the table above, where there was an output record. A null
    // output turns it into a size query.
    EXPECT_EQ(DrvDocumentProperties(nullptr, p.h, name.data(), nullptr, nullptr, DM_COPY), 1548);
    // The advanced properties always prompt.
    Bytes out(TVKDEVMODE_PUBLIC_SIZE, kUnwritten);
    // Without an output record the call succeeds. With one it returns FALSE here, as the prompt
    // has nobody to confirm it, like the DM_PROMPT case above.
    EXPECT_TRUE(DrvAdvancedDocumentProperties(nullptr, p.h, name.data(), nullptr, nullptr));
    EXPECT_FALSE(DrvAdvancedDocumentProperties(nullptr, p.h, name.data(),
                                               reinterpret_cast<DEVMODEW*>(out.data()), nullptr));
    // The header of a sheet-less call gets the record's size.
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = p.h;
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    header.fMode = DM_MODIFY;
    // DM_MODIFY alone is refused with -1 as in the table, yet cbOut must be filled in. The header
    // was zeroed first, so 1548 can only come from this call.
    EXPECT_EQ(SimpleDocumentProperties(&header), -1);
    EXPECT_EQ(header.cbOut, 1548u);
}

// A printer whose record asks for the public part alone (setting 1341): an output block
// of 220 bytes, or one of unknown size for a bare public input, gets the public part
// with dmDriverExtra 0; otherwise the whole record goes out.
TEST_F(DocumentPropertiesTest, PublicPartAloneForApplicationsThatAskForIt) {
    Bytes record = withNumber(defaults(), 1341, 1);
    // The printer is installed with the changed record, which is how setting 1341 reaches calls
    // that pass no input record.
    kavtest::addPrinter(u"Public Printer", u"KAVC3520.DDD", reinterpret_cast<DEVMODEW*>(record.data()));
    PrinterHandle p(openPrinter(u"Public Printer"));
    std::u16string name = u"Public Printer";

    // The block comes from GlobalAlloc because its exact size of 220 bytes matters here, while the
    // vectors used further down stand for output of unknown size. GPTR gives fixed memory, so the
    // result is used directly as a pointer.
    auto* block = static_cast<BYTE*>(GlobalAlloc(GPTR, TVK_DM_SIZE));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(DrvDocumentProperties(nullptr, p.h, name.data(), reinterpret_cast<DEVMODEW*>(block), nullptr,
                                    DM_COPY),
              IDOK);
    const Bytes publicPart(block, block + TVK_DM_SIZE);
    GlobalFree(block);
    EXPECT_EQ(number(DDMID_DRIVEREXTRA, publicPart), 0u);
    EXPECT_EQ(number(DDMID_SIZE, publicPart), TVK_DM_SIZE);
    EXPECT_EQ(number(DDMID_COPIES, publicPart), number(DDMID_COPIES, record));

    // The public part just received has dmDriverExtra 0, which makes it the bare public input this
    // case needs.
    Bytes bare = publicPart;
    Bytes out(TVKDEVMODE_PUBLIC_SIZE, kUnwritten);
    EXPECT_EQ(properties(out, &bare, DM_COPY | DM_MODIFY, name), IDOK);
    EXPECT_EQ(number(DDMID_DRIVEREXTRA, out), 0u);
    // The buffer has room for all 1548 bytes, but the byte at index 220 must be untouched: the
    // input decided the length, not the room available.
    EXPECT_EQ(out[TVK_DM_SIZE], kUnwritten);

    // The same kind of buffer without the bare input gets the whole record, although setting 1341
    // is still 1 in it.
    Bytes whole(TVKDEVMODE_PUBLIC_SIZE, kUnwritten);
    EXPECT_EQ(properties(whole, nullptr, DM_COPY, name), IDOK);
    EXPECT_EQ(number(DDMID_DRIVEREXTRA, whole), TVKDEVMODE_PRIVATE_SIZE);
    EXPECT_EQ(number(1341, whole), 1u);
}

TEST_F(DocumentPropertiesTest, ConvertDevModeFollowsTheSizeProtocol) {
    std::u16string name = kTestPrinter;
    const Bytes record = defaults();
    struct Case {
        const char* what;
        DWORD mode;
        LONG size;
        BOOL result;
        LONG sizeAfter;
        DWORD lastError;
        bool defaults;
    } cases[] = {
        {"too small", CDM_CONVERT, 100, FALSE, 1548, ERROR_INSUFFICIENT_BUFFER, false},
        {"convert 3.51", CDM_CONVERT351, 1548, FALSE, 1548, 12345, false},
        {"driver default", CDM_DRIVER_DEFAULT, 2000, TRUE, 1548, 12345, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer really has 2000 bytes even where the size passed claims 100, so a driver that
        // ignored the size would fail the check of the first byte instead of damaging memory.
        Bytes out(2000, kUnwritten);
        LONG size = c.size;
        // A marker value: finding 12345 afterwards proves that the call set no error of its own.
        // Of the three cases only the short buffer reports one.
        SetLastError(12345);
        EXPECT_EQ(
            DrvConvertDevMode(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size, c.mode),
            c.result);
        // The size is both input and output. Offering 100 or 2000 bytes gives 1548 back alike, so
        // a caller can retry with the right size after a refusal.
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(GetLastError(), c.lastError);
        if (c.defaults) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + TVKDEVMODE_PUBLIC_SIZE), record);
            EXPECT_EQ(out[TVKDEVMODE_PUBLIC_SIZE], kUnwritten);
        } else {
            EXPECT_EQ(out[0], kUnwritten);
        }
    }
    // An own record converts unchanged; a missing name or size, or a printer that
    // does not open, gives FALSE.
    Bytes in = withNumber(record, DDMID_COPIES, 3);
    Bytes out(TVKDEVMODE_PUBLIC_SIZE);
    LONG size = TVKDEVMODE_PUBLIC_SIZE;
    EXPECT_TRUE(DrvConvertDevMode(name.data(), reinterpret_cast<DEVMODEW*>(in.data()),
                                  reinterpret_cast<DEVMODEW*>(out.data()), &size, CDM_CONVERT));
    EXPECT_EQ(number(DDMID_COPIES, out), 3u);
    std::u16string missing = u"No Such Printer";
    EXPECT_FALSE(
        DrvConvertDevMode(nullptr, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size, CDM_CONVERT));
    EXPECT_FALSE(DrvConvertDevMode(name.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                   CDM_DRIVER_DEFAULT));
    EXPECT_FALSE(DrvConvertDevMode(missing.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()), &size,
                                   CDM_DRIVER_DEFAULT));
}

TEST_F(DocumentPropertiesTest, QueryRefusesAnotherDriversRecordWithItsText) {
    // Just the public part, with its fields left at zero apart from the version and size fields
    // set below.
    Bytes foreign(TVK_DM_SIZE, 0);
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(foreign.data());
    dm->dmSpecVersion = TVK_DM_SPECVERSION;
    dm->dmDriverVersion = 0x0100;
    dm->dmSize = TVK_DM_SIZE;
    dm->dmDriverExtra = 0;
    // Room for nine characters and the terminator, too little for the message, so the cut and the
    // reported length are tested together.
    WCHAR text[10];
    std::fill(std::begin(text), std::end(text), u'#');
    DEVQUERYPRINT_INFO query{};
    query.cbSize = sizeof query;
    query.Level = 1;
    query.pDevMode = dm;
    query.pszErrorStr = text;
    query.cchErrorStr = 10;
    EXPECT_FALSE(DevQueryPrintEx(&query));
    EXPECT_EQ(kavtest::utf8(text), "Invalid D");
    // The length is that of the uncut text, 27 against the 10 characters offered, so the caller
    // can learn how much room to provide.
    EXPECT_EQ(query.cchNeeded, 27u);

    Bytes own = defaults();
    // The query is used again with another record. The driver's own record passes, and so does a
    // query with no record, whereas a null query is refused.
    query.pDevMode = reinterpret_cast<DEVMODEW*>(own.data());
    EXPECT_TRUE(DevQueryPrintEx(&query));
    query.pDevMode = nullptr;
    EXPECT_TRUE(DevQueryPrintEx(&query));
    EXPECT_FALSE(DevQueryPrintEx(nullptr));
}

TEST_F(DocumentPropertiesTest, FormatterDirectivesAndLimits) {
    HINSTANCE resources = resource_get_hInstance();
    ASSERT_NE(resources, nullptr);
    struct Case {
        const char* what;
        DWORD size;
        bool count;
        // The formatter is variadic and the cases differ in their arguments, so each one wraps its
        // call in a lambda. The lambdas capture nothing, which lets them convert to this plain
        // function pointer.
        int (*format)(HINSTANCE, LPWSTR, DWORD, LPDWORD);
        const char* text;
        // Characters stored, without the terminator: "abcdefg" in a buffer of 5 stores "abcd" and
        // returns 4.
        int written;
        // Characters the full text would take, terminator included: 8 for "abcdefg" however much
        // was stored. It stays 0 where no counter is passed.
        DWORD needed;
    } cases[] = {
        {"numbers", 64, true,
         [](HINSTANCE m, LPWSTR b, DWORD s, LPDWORD n) {
             return DQPsprintf(m, b, s, n, u"%d/%u/%x/%X", LONG(-5), DWORD(4000000000u), DWORD(0xabc),
                               DWORD(0xabc));
         },
         "-5/4000000000/abc/ABC", 21, 22},
        {"string and character", 64, true,
         [](HINSTANCE m, LPWSTR b, DWORD s, LPDWORD n) {
             return DQPsprintf(m, b, s, n, u"%s=%c", u"key", int(u'v'));
         },
         "key=v", 5, 6},
        {"resource string", 64, true,
         [](HINSTANCE m, LPWSTR b, DWORD s, LPDWORD n) { return DQPsprintf(m, b, s, n, u"[%!]", UINT(16)); },
         "[User Defined]", 14, 15},
        {"other characters after %", 64, true,
         [](HINSTANCE m, LPWSTR b, DWORD s, LPDWORD n) { return DQPsprintf(m, b, s, n, u"100%% %q"); },
         "100% q", 6, 7},
        {"cut, counted on", 5, true,
         [](HINSTANCE m, LPWSTR b, DWORD s, LPDWORD n) { return DQPsprintf(m, b, s, n, u"abc%sg", u"def"); },
         "abcd", 4, 8},
        {"cut, not counted", 5, false,
         [](HINSTANCE m, LPWSTR b, DWORD s, LPDWORD n) { return DQPsprintf(m, b, s, n, u"abcdefg"); }, "abcd",
         4, 0},
        {"no buffer", 0, true,
         [](HINSTANCE m, LPWSTR, DWORD s, LPDWORD n) { return DQPsprintf(m, nullptr, s, n, u"abcdefg"); }, "",
         0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR buffer[64];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        DWORD needed = 0;
        EXPECT_EQ(c.format(resources, buffer, c.size, c.count ? &needed : nullptr), c.written);
        EXPECT_EQ(needed, c.needed);
        // With size 0 not even a terminator may be written, so there is no string to compare and
        // the filler must still be in place.
        if (c.size > 0)
            EXPECT_EQ(kavtest::utf8(buffer), c.text);
        else
            EXPECT_EQ(buffer[0], u'#');
    }
}

// The first success in the process finds the spooler-side library's name missing,
// shows the administrator's two boxes and writes the name back; later successes do
// not check again, and a failure never checks.
TEST_F(DocumentPropertiesTest, RegistryCheckRunsOncePerProcessAfterASuccess) {
    WCHAR caption[64], first[512], second[512];
    HINSTANCE resources = resource_get_hInstance();
    // The expected texts come from the driver's own resources. A missing string would leave its
    // array unset, so the test stops there.
    ASSERT_GT(LoadStringW(resources, 265, caption, 64), 0);
    ASSERT_GT(LoadStringW(resources, 399, first, 512), 0);
    ASSERT_GT(LoadStringW(resources, 400, second, 512), 0);
    Bytes out(TVKDEVMODE_PUBLIC_SIZE);
    // DM_MODIFY alone fails, which must neither show a box nor use up the one check.
    EXPECT_EQ(properties(out, nullptr, DM_MODIFY), -1);
    EXPECT_TRUE(messageBoxes().empty());
    EXPECT_EQ(properties(out, nullptr, DM_COPY), IDOK);
    // A recorded box is one string of number, caption and text parted by tabs. Both boxes share
    // all but the text.
    const std::string head = "0x00000030\t" + kavtest::utf8(caption) + "\t";
    EXPECT_EQ(messageBoxes(),
              (std::vector<std::string>{head + kavtest::utf8(first), head + kavtest::utf8(second)}));
    EXPECT_EQ(printerDataOf(kTestPrinter).count(u"SPLUserModePrinterDriver"), 1u);

    // Removes the name again, restoring the condition that caused the boxes. Still two boxes and
    // still no name after another success prove that the check was not repeated.
    clearPrinterData(kTestPrinter);
    EXPECT_EQ(properties(out, nullptr, DM_COPY), IDOK);
    EXPECT_EQ(messageBoxes().size(), 2u);
    EXPECT_EQ(printerDataOf(kTestPrinter).count(u"SPLUserModePrinterDriver"), 0u);
}

} // namespace
