// The parse table: its order and end row, and every row's minimal record reaching its
// output operation (drawing rows) or being taken by its control action.
#include <cstring>

#include "fax_blob.h"
#include "output/kelpo_output.h"
#include "parser/parse_table.h"
#include "support/spooler_job_fixture.h"

namespace spooltest {
namespace {

TEST(ParseTableTest, HoldsItsRowsInOrderAndEndsWithOpcodeZero) {
    EXPECT_EQ(ParseTable[0].wOpcode, letter("FF"));
    EXPECT_EQ(ParseTable[69].wOpcode, letter("CQ"));
    EXPECT_EQ(ParseTable[75].wOpcode, TVKOP_IMAGELINK_START);
    EXPECT_EQ(ParseTable[76].wOpcode, TVKOP_IMAGELINK_END);
    EXPECT_EQ(ParseTable[76].pfnParse, ParseTable[75].pfnParse);
    EXPECT_EQ(ParseTable[100].wOpcode, letter("EG"));
    EXPECT_EQ(ParseTable[100].pfnParse, nullptr);
    EXPECT_EQ(ParseTable[123].wOpcode, TVKOP_JCIDS);
    EXPECT_EQ(ParseTable[PARSETABLE_ROWS].wOpcode, 0);
    for (UINT i = 0; i < PARSETABLE_ROWS; ++i) {
        EXPECT_NE(ParseTable[i].wOpcode, 0) << i;
        EXPECT_EQ(ParseTable_Find(ParseTable[i].wOpcode), &ParseTable[i]) << i; // no opcode twice
    }
    EXPECT_EQ(ParseTable_Find(0), nullptr);
    EXPECT_EQ(ParseTable_Find(letter("ZZ")), nullptr);
}

// A fax address blob of one destination.
Bytes oneDestinationBlob() {
    Bytes blob = zeros(DFAX_HEADER_SIZE + DFAX_ENTRY_SIZE);
    std::memcpy(blob.data(), DFAX_MAGIC, DFAX_MAGIC_BYTES);
    blob[offsetof(DFaxHeader, wCount)] = 1;
    return blob;
}

// The smallest record each row takes whole. Rows not listed take zero bytes: a drawing
// record its fixed part, any other 64 (every offset field then points at the payload's
// start).
Bytes minimalPayload(const PARSETABLE& row) {
    switch (row.wOpcode) {
        case letter("CQ"):
            return zeros(58);
        case letter("Cq"):
            return zeros(74);
        case letter("AP"):
            return zeros(20);
        case letter("Ap"):
            return zeros(24);
        case TVKOP_STARTPAGE:
            return zeros(TVK_STARTPAGE_SIZE);
        case TVKOP_SETCOORDINATE:
            return zeros(TVK_SETCOORDINATE_SIZE);
        case TVKOP_DEVMODE:
            return zeros(TVK_DEVMODE_SIZE);
        case TVKOP_PRINTERDATA:
            return zeros(TVK_PRINTERDATA_SIZE);
        case TVKOP_JOBINFO:
            return zeros(TVK_JOBINFO_SIZE);
        case TVKOP_LAYOUTINFO:
            return zeros(TVK_LAYOUTINFO_SIZE);
        case TVKOP_PAGECONTROL:
            return zeros(TVK_PAGECONTROL_SIZE);
        case TVKOP_CLIENTDATA:
            return zeros(TVK_CLIENTDATA_SIZE);
        case TVKOP_PAGESTORING_INIT:
            return zeros(TVK_PAGESTORING_INIT_SIZE);
        case TVKOP_PAGESTORING_START:
            return zeros(TVK_PAGESTORING_START_SIZE);
        case TVKOP_PAGESTORING_STOP:
            return zeros(TVK_PAGESTORING_STOP_SIZE);
        case TVKOP_OUTPUT_STORED_PAGE:
            return zeros(TVK_OUTPUT_STORED_PAGE_SIZE);
        case TVKOP_FAXINFO:
            return zeros(TVK_FAXINFO_SIZE);
        case TVKOP_SHEETPAPER:
            return zeros(TVK_SHEETPAPER_SIZE);
        case TVKOP_CLOSEPRINTER:
            return zeros(TVK_CLOSEPRINTER_SIZE);
        case TVKOP_GETADDRESSINFO:
            return zeros(TVK_GETADDRESSINFO_SIZE);
        case TVKOP_ADDRESSINFO:
            return oneDestinationBlob();
        case TVKOP_OVDATA:
        case TVKOP_EXTOVDATA:
        case TVKOP_JCIDS:
            return zeros(4);
        case TVKOP_ENABLE:
        case TVKOP_DISABLE:
        case TVKOP_CLOSE:
        case TVKOP_PAGESTORING_DISPOSE:
        case TVKOP_FORMREGISTER_SPOOL:
        case TVKOP_FORMREGISTER_STOP:
        case TVKOP_STARTJOB:
        case TVKOP_SHOWPAGE:
        case TVKOP_ENDPAGE:
        case TVKOP_OPENPRINTER:
        case TVKOP_CLOSEFAXHEADER:
            return {};
        default: {
            // A drawing record is exactly as long as its fields say: zeros of its fixed
            // part (every count 0). Other records take 64 zero bytes.
            std::string error;
            if (kavstream::check_drawing_record(row.wOpcode, zeros(64), error) ==
                kavstream::Describe::Malformed)
                for (size_t n = 0; n < 64; ++n)
                    if (kavstream::check_drawing_record(row.wOpcode, zeros(n), error) ==
                        kavstream::Describe::Done)
                        return zeros(n);
            return zeros(64);
        }
    }
}

class ParseTableRowsTest : public SpoolerJobTest {};

TEST_F(ParseTableRowsTest, EveryRowTakesItsMinimalRecord) {
    for (UINT i = 0; i < PARSETABLE_ROWS; ++i) {
        const PARSETABLE& row = ParseTable[i];
        // The send sheet's form file and fonts are the fax model's, which this printer's
        // description does not name (the fax tests cover both rows).
        if (row.wOpcode == TVKOP_SENDSHEET_DEFAULT || row.wOpcode == TVKOP_SENDSHEET_STRING)
            continue;
        SCOPED_TRACE(testing::Message() << "row " << i + 1 << " opcode 0x" << std::hex << row.wOpcode);
        clearSeenRecords();
        INIDRIVER* job = startJob();
        ASSERT_NE(job, nullptr);
        // Destination records need the destination-0 header open; output records an open output.
        StreamBuilder stream;
        stream.record(TVKOP_OPEN);
        if (row.wOpcode == TVKOP_CLOSEFAXHEADER || row.wOpcode == TVKOP_CLOSEPRINTER)
            stream.record(TVKOP_OPENPRINTER);
        // A destination is selected from the job's address blob.
        if (row.wOpcode == TVKOP_GETADDRESSINFO)
            stream.record(TVKOP_ADDRESSINFO, oneDestinationBlob());
        stream.record(row.wOpcode, minimalPayload(row));
        stream.record(letter("BA")); // a later record still reaches the cache
        const Write w = write(job, stream.bytes());
        EXPECT_TRUE(w.result);
        DrvSplClose(job);
        const std::vector<SeenRecord> seen = seenRecords();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().opcode, letter("BA"));
        if (row.pfnOutput != nullptr) {
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[0].opcode, row.wOpcode);
            EXPECT_EQ(seen[0].output, row.pfnOutput);
        } else {
            EXPECT_EQ(seen.size(), 1u);
        }
    }
}

} // namespace
} // namespace spooltest
