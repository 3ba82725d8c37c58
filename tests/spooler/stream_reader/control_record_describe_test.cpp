// The reader's checks of control records and job-level letter records: a payload that
// does not fit its record's layout is refused with words, and field values read as JSON.
#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <vector>

#include "stream_reader.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

kavstream::Describe describe(uint16_t opcode, const std::vector<uint8_t>& payload, kavstream::Fields& fields,
                             std::string& error) {
    return kavstream::describe_record(opcode, payload, fields, error);
}

TEST(ControlRecordDescribe, PayloadsThatDoNotFitTheirRecordAreRefused) {
    struct Case {
        const char* what;
        uint16_t opcode;
        std::vector<uint8_t> payload;
    };
    std::vector<uint8_t> jcl = bytesOf("01000000 08000000 0000000000000000 05000000 41424344 00000000");
    const Case cases[] = {
        {"an enable record with a payload", TVKOP_ENABLE, {0}},
        {"a page store init one byte short", TVKOP_PAGESTORING_INIT, {1, 0, 80}},
        {"a stored-page record one byte long", TVKOP_OUTPUT_STORED_PAGE, std::vector<uint8_t>(39)},
        {"a settings record one byte short", TVKOP_DEVMODE, std::vector<uint8_t>(5363)},
        {"a fax state one byte long", TVKOP_FAXINFO, std::vector<uint8_t>(77)},
        {"a document name of odd length", TVKOP_OPEN, {0x41, 0, 0}},
        {"a document name without its NUL", TVKOP_DOCNAME, {0x41, 0}},
        {"a document name of 261 characters and the NUL", TVKOP_OPEN, std::vector<uint8_t>(524)},
        {"an empty document name record", TVKOP_OPEN, {}},
        {"hidden-mark data whose count is larger than its bytes", TVKOP_OVDATA, bytesOf("05000000 61626364")},
        {"identifiers without their count", TVKOP_JCIDS, {1, 0}},
        {"a head text longer than its entry", TVKOP_JCLHEADERS, jcl},
        {"an address block shorter than its entries", TVKOP_ADDRESSINFO, std::vector<uint8_t>(1442 + 741)},
        {"an EE name longer than its count", TVKOP_EE, bytesOf("0200 414243")},
        {"an EH without its count", TVKOP_EH, bytesOf("0100")},
        {"an Eg name shorter than its count", TVKOP_Eg, std::vector<uint8_t>(37)},
        {"an EP of one byte", TVKOP_EP, {1}},
        {"an unknown control code", 0x12FF, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kavstream::Fields fields;
        std::string error;
        std::vector<uint8_t> payload = c.payload;
        if (c.opcode == TVKOP_ADDRESSINFO)
            payload[16] = 1; // one entry counted
        EXPECT_EQ(describe(c.opcode, payload, fields, error), kavstream::Describe::Malformed);
        EXPECT_FALSE(error.empty());
    }
    // The same heads block with a text that fits is read.
    jcl[16] = 4;
    kavstream::Fields fields;
    std::string error;
    ASSERT_EQ(describe(TVKOP_JCLHEADERS, jcl, fields, error), kavstream::Describe::Done) << error;
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[2].name, "heads");
    EXPECT_EQ(fields[2].json, R"([{"length": 4, "placeholder": 0}])");
}

TEST(ControlRecordDescribe, FieldValuesReadAsJson) {
    kavstream::Fields fields;
    std::string error;
    // A document name with a quote, a line break, a character beyond the BMP and a lone surrogate.
    const std::vector<uint8_t> name = bytesOf("2200 0A00 3DD8 00DE 00D8 4100 0000");
    ASSERT_EQ(describe(TVKOP_OPEN, name, fields, error), kavstream::Describe::Done);
    EXPECT_EQ(fields[0].json, "\"\\\"\\n\xF0\x9F\x98\x80\xEF\xBF\xBD"
                              "A\"");
    // Floats as the shortest text that reads back; no number for a NaN or an infinity.
    EXPECT_EQ(kavstream::json_float(0.1f), "0.1");
    EXPECT_EQ(kavstream::json_float(-32768.0f), "-32768");
    EXPECT_EQ(kavstream::json_float(28.4f / 16), "1.775");
    EXPECT_EQ(kavstream::json_float(std::numeric_limits<float>::quiet_NaN()), "null");
    EXPECT_EQ(kavstream::json_float(std::numeric_limits<float>::infinity()), "null");
}

} // namespace
