// The fax number command of a destination: its code groups over a table of destinations,
// the limits of the groups, the relay code, the buffer it is written into, and the blob
// it is read from.
#include <gtest/gtest.h>

#include <string>

#include "fax/fax_control.h"
#include "spooler/fax/fax_blob_builder.h"
#include "support/machine.h"

namespace {

using faxtest::Entry;

// Checks how a destination entry becomes a fax number command, from bytes laid out by the blob
// builder to the finished line. The command() helper runs GetFANUString with a fixed line kit and
// turns both kinds of refusal into words, so tables can list good and refused entries side by
// side. The remaining tests call the functions directly where the buffer size, the relay code or
// the blob's bounds matter.
class FaxNumberCodes : public kavtest::MachineTest {
protected:
    FaxLineKitInfo kit() const {
        FaxLineKitInfo k{};
        // copy() writes no terminator; the zeros from k{} end the prefix.
        std::u16string(u"9").copy(k.szLine1Prefix, 5);
        k.wLine1Kind = 1;
        std::u16string(u"0#").copy(k.szLine2Prefix, 5);
        k.wLine2Kind = 0;
        k.wOtherLineKind = 1;
        return k;
    }
    // The command line, "fails" when GetFANUString refuses the entry.
    std::string command(const Entry& e, int kind = FAX_COMMAND_FANU, BOOL jobAttribute = FALSE) {
        const FaxLineKitInfo k = kit();
        BYTE buffer[512];
        DWORD length = 0;
        // A refusal is told apart by the length: DWORD(-1) means a limit was passed, any other
        // value a refusal for another reason.
        if (GetFANUString(kind, e.b.data(), &k, sizeof buffer, jobAttribute, buffer, &length) != 1)
            return length == DWORD(-1) ? "over limit" : "fails";
        return std::string(reinterpret_cast<char*>(buffer), length);
    }
};

// The speed dial case sets a line, a mode and an F code as well, to show that they leave no trace
// in the command.
TEST_F(FaxNumberCodes, EachKindOfDestinationGivesItsCommandText) {
    struct Case {
        const char* what;
        Entry entry;
        std::string expected;
    };
    // Box and station numbers are padded to four digits. Relay box 3 with the flag on and stations
    // 5 and 12 gives 1, 0003, 1, 0005, 0012, and confidential box 7 gives 4, 0007 and the
    // password, which is why box 10000 is refused. Two limits are tried at their edges: the F and
    // P groups with their braces may take 46 bytes (23 + 23), and a number of 120 digits with
    // {21}{30} takes 128.
    const Case cases[] = {
        {"speed dial, whatever else it holds", Entry().speedDial(u"12").line(1).mode(2).fCode(u"77"),
         "@FANU='12'\r\n"},
        {"line 1: its prefix, kind 1", Entry().number(u"0312").line(1), "@FANU=90312{21}{30}\r\n"},
        {"line 2: its prefix, kind 2", Entry().number(u"0312").line(2), "@FANU=0#0312{20}{30}\r\n"},
        {"another line choice: no prefix", Entry().number(u"0312").line(7), "@FANU=0312{21}{30}\r\n"},
        {"communication mode 1", Entry().number(u"0312").mode(1), "@FANU=0312{21}{32}\r\n"},
        {"communication mode 2", Entry().number(u"0312").mode(2), "@FANU=0312{21}{34}\r\n"},
        {"communication mode 3", Entry().number(u"0312").mode(3), "fails"},
        {"relay broadcast to 5 and 12", Entry().number(u"0312").relay(3, true, u"5,12"),
         "@FANU=0312{10003100050012}{21}{30}\r\n"},
        {"relay flag off", Entry().number(u"0312").relay(3, false, u"7"),
         "@FANU=0312{1000300007}{21}{30}\r\n"},
        {"relay with a station of 3 digits", Entry().number(u"0312").relay(3, true, u"5,123"), "fails"},
        {"confidential box 7", Entry().number(u"0312").confidential(7, u"4711"),
         "@FANU=0312{400074711}{21}{30}\r\n"},
        {"F code and P code", Entry().number(u"0312").fCode(u"123").pCode(u"9876"),
         "@FANU=0312{21}{30}{5123}{69876}\r\n"},
        {"F and P codes of 20 characters: 46",
         Entry().number(u"1").fCode(std::u16string(20, u'1')).pCode(std::u16string(20, u'2')),
         "@FANU=1{21}{30}{5" + std::string(20, '1') + "}{6" + std::string(20, '2') + "}\r\n"},
        {"F code 20 and P code 21 (no terminator): 47",
         Entry().number(u"1").fCode(std::u16string(20, u'1')).pCode(std::u16string(21, u'2')), "over limit"},
        {"number and groups of 128 bytes", Entry().number(std::u16string(120, u'5')),
         "@FANU=" + std::string(120, '5') + "{21}{30}\r\n"},
        {"number and groups of 129 bytes", Entry().number(std::u16string(121, u'5')), "over limit"},
        {"a quote in the number", Entry().number(u"03\"12"), "fails"},
        {"a line feed in the F code", Entry().number(u"0312").fCode(u"1\n@X"), "fails"},
        {"a box number of 5 digits", Entry().number(u"0312").confidential(10000, u"1"), "fails"},
        {"a brace in the password", Entry().number(u"0312").confidential(7, u"4}7"), "fails"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command(c.entry), c.expected) << c.what;
}

// "@FAEN=" sends the box password and the P code scrambled with the key "kvdj" and in
// base64; their plain length counts for the limits. The job-attribute form wraps the line.
TEST_F(FaxNumberCodes, EncodedPasswordsAndTheJobAttributeForm) {
    const Entry e = Entry().number(u"0312").confidential(7, u"4711").pCode(u"9876");
    // Only the password and P code change their form; the box digits before the password stay
    // readable.
    EXPECT_EQ(command(e, FAX_COMMAND_FAEN), "@FAEN=0312{40007X0FVWw==}{21}{30}{6Uk5TXA==}\r\n");
    EXPECT_EQ(command(e, FAX_COMMAND_FANU, TRUE),
              "@PJL SET JOBATTR=\"@FANU=0312{400074711}{21}{30}{69876}\"\r\n");
    // 20 + 23 plain bytes pass although the encoded P code is longer.
    const Entry full = Entry().number(u"1").fCode(std::u16string(20, u'1')).pCode(std::u16string(20, u'2'));
    // In base64 the 20 bytes of the P code become 28 characters, so its group would take 31 and
    // the pair 54. Counted plain, the pair is 23 + 23 = 46, just within the limit.
    EXPECT_NE(command(full, FAX_COMMAND_FAEN), "over limit");
}

// The line is written with its terminating zero: a buffer of exactly its length takes
// nothing.
TEST_F(FaxNumberCodes, TheBufferMustHoldTheLineAndItsZero) {
    // A speed dial entry needs no line kit, so the calls below can pass null for it.
    const Entry e = Entry().speedDial(u"12");
    const std::string line = "@FANU='12'\r\n";
    BYTE buffer[32];
    std::memset(buffer, 0xAA, sizeof buffer);
    DWORD length = 99;
    // The line has 12 bytes, so a size of 12 lacks room for the zero. The refusal must reset the
    // length from 99 to 0 and leave the 0xAA fill alone.
    EXPECT_EQ(
        GetFANUString(FAX_COMMAND_FANU, e.b.data(), nullptr, DWORD(line.size()), FALSE, buffer, &length), 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(buffer[0], 0xAA);
    EXPECT_EQ(
        GetFANUString(FAX_COMMAND_FANU, e.b.data(), nullptr, DWORD(line.size() + 1), FALSE, buffer, &length),
        1);
    // The length leaves out the terminating zero, although the buffer must have room for it.
    EXPECT_EQ(length, line.size());
    // Reading up to the zero proves that it was written, since 0xAA bytes follow the line
    // otherwise.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), line);
}

TEST_F(FaxNumberCodes, RelayStationListsOfOneOrTwoDigitsUpTo80Characters) {
    struct Case {
        std::u16string list;
        const char* code; // nullptr: refused
    };
    // Each station takes four characters of code, so twenty stations fill 80 and the twenty-first
    // would need 84.
    std::u16string twenty = u"9";
    std::string twentyCodes = "0009";
    for (int i = 1; i < 20; ++i) {
        twenty += u",9";
        twentyCodes += "0009";
    }
    const std::u16string twentyOne = twenty + u",9";
    // The table keeps a pointer into twentyCodes, so that string must stay unchanged from here on.
    const Case cases[] = {
        {u"5,12", "00050012"},         {u"0", "0000"},       {u"", nullptr},
        {u"5,,12", nullptr},           {u"123", nullptr},    {u"1a", nullptr},
        {twenty, twentyCodes.c_str()}, {twentyOne, nullptr},
    };
    for (const Case& c : cases) {
        char out[FAX_RELAY_CODE_LIMIT + 1];
        const int ok = GetRelayShortNumberCode(c.list.c_str(), out);
        EXPECT_EQ(ok, c.code != nullptr ? 1 : 0) << kavtest::utf8(c.list);
        // The code is compared only after success, as out is not initialised and a refusal need
        // not fill it.
        if (c.code != nullptr && ok) {
            EXPECT_STREQ(out, c.code);
        }
    }
}

// A blob is taken only with its magic and every entry its count names; the accessors
// then stop at the count.
TEST_F(FaxNumberCodes, ABlobShorterThanItsCountIsRefused) {
    const faxtest::Bytes two =
        faxtest::blob({Entry().number(u"1"), Entry().number(u"2")}, u"Subject", u"Text");
    WORD count = 0;
    // One byte short cuts into the second entry, and the whole blob is refused rather than taken
    // with one entry.
    EXPECT_EQ(CreateFaxAddressInfoFromMem(nullptr, DWORD(two.size() - 1), two.data(), &count), nullptr);
    faxtest::Bytes noMagic = two;
    noMagic[0] = 'X';
    EXPECT_EQ(CreateFaxAddressInfoFromMem(nullptr, DWORD(noMagic.size()), noMagic.data(), &count), nullptr);

    LPBYTE blob = CreateFaxAddressInfoFromMem(nullptr, DWORD(two.size()), two.data(), &count);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(count, 2);
    BYTE info[FAX_ADDRESSINFO_SIZE] = {};
    // Indexes start at zero, so with a count of 2 the index 2 is the first one refused and 1 is
    // the last entry.
    EXPECT_EQ(GetFaxAddressInfo(blob, 2, info), 0);
    ASSERT_EQ(GetFaxAddressInfo(blob, 1, info), 1);
    // Texts are UTF-16 with the low byte first, so one byte is enough to recognise the first
    // character of each.
    EXPECT_EQ(info[offsetof(DFaxEntry, szNumber)], '2');
    EXPECT_EQ(info[FAX_ADDRESSINFO_COMMENT1], 'S');
    EXPECT_EQ(info[FAX_ADDRESSINFO_COMMENT2], 'T');
    LPCVOID entry = nullptr;
    // The index equal to the count is refused here too, and the caller's pointer stays null.
    EXPECT_EQ(GetAddressDataPointer(1, blob, 2, &entry), 0);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(DeleteFaxAddressInfo(blob), 1);
}

} // namespace
