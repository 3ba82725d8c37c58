// A job's records as the writers put them into the spool file, read back by kavrod dump:
// the framing, the order and the fields survive the road from writer to reader.
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "sample_pdev_fixture.h"
#include "stream_writers/control_records.h"
#include "stream_writers/output_buffer.h"
#include "support/run_tool.h"

namespace {

using nlohmann::json;

// Runs one job through the record writers in job order, from enable to disable, and puts the bytes
// they produced into a spool file. The kavrod tool dumps that file as one JSON object per line.
// The parsed records are then checked in three steps: their offsets must join up without gaps,
// their opcodes must come in the expected order, and selected fields must hold the values given to
// the writers.
class JobStreamDump : public streamtest::SamplePdevTest {};

TEST_F(JobStreamDump, KavrodDumpReadsAJobAsItsWritersWroteIt) {
    pdev_->copies = 2;
    // 14 bytes are the six UTF-16 units of the name and its terminator.
    std::memcpy(pdev_->jobInfo.documentName, u"Report", 14);
    const tvkxform page = {0.12f, 0, 0, -0.12f, 0, 842};
    FLOATOBJ_XFORM identity{};
    FLOATOBJ_SetFloat(&identity.eM11, 1);
    FLOATOBJ_SetFloat(&identity.eM22, 1);
    // The writers report success in two ways: the pdl_ctrl_ calls return 0, the others nonzero.
    // The latter are mapped to 0 or -1, so OR keeps a failure from any call.
    int failures = 0;
    failures |= pdl_ctrl_enable(pdev_);
    failures |= pdl_ctrl_open(pdev_, u"Report");
    pdev_->pageControl.jobState = 0x3; // enabled, document information sent
    failures |= pdl_ctrl_startjob(pdev_);
    failures |= tvk_setprinterdata(pdev_) ? 0 : -1;
    failures |= tvk_setdevmode(pdev_) ? 0 : -1;
    failures |= tvk_setdocname(pdev_) ? 0 : -1;
    failures |= tvk_startjob(pdev_, 1, 2, 0) ? 0 : -1;
    failures |= pdl_ctrl_setcolormode(pdev_, 1);
    failures |= pdl_ctrl_pageStoring_init(pdev_, 0, 1);
    failures |= pdl_ctrl_pageStoring_start(pdev_, 0, 0x04);
    failures |= tvk_informorientation(pdev_, FALSE) ? 0 : -1;
    failures |= pdl_ctrl_startpage(pdev_, 1, 0, 'Q', 210, 297, 1);
    failures |= tvk_timeout(pdev_, 2) ? 0 : -1;
    failures |= tvk_formoverlayF(pdev_, u"Letterhead") ? 0 : -1;
    failures |= pdl_ctrl_setcoordinate(pdev_, &page);
    failures |= pdl_initclip(pdev_) ? 0 : -1;
    failures |= pdl_setcoordinate(pdev_, &identity) ? 0 : -1;
    failures |= tvk_timeout(pdev_, 4) ? 0 : -1;
    failures |= pdl_ctrl_showpage(pdev_);
    failures |= pdl_ctrl_endpage(pdev_);
    failures |= tvk_timeout(pdev_, 3) ? 0 : -1;
    failures |= pdl_ctrl_pageStoring_stop(pdev_, 0);
    failures |= pdl_ctrl_output_aStoredPage_withOtherPageColor(pdev_, 0, 15, nullptr, 0xFFFF, 0xFFFF);
    failures |= pdl_ctrl_pageStoring_dispose(pdev_);
    failures |= tvk_timeout(pdev_, 5) ? 0 : -1;
    failures |= tvk_endjob(pdev_) ? 0 : -1;
    failures |= pdl_ctrl_close(pdev_, 1);
    failures |= pdl_ctrl_disable(pdev_);
    // Small records stay in the output buffer, so without this flush the end of the job would be
    // absent from written().
    failures |= psflush(pdev_) ? 0 : -1;
    ASSERT_EQ(failures, 0);

    const std::vector<BYTE> bytes = written();
    const std::string file = root() + "/job.spl";
    writeHostFile(file, std::string(bytes.begin(), bytes.end()));
    const kavtest::ToolResult r = kavtest::runTool(
        std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod dump " + kavtest::quoted(file), root() + "/stderr.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> records;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        records.push_back(json::parse(line));
    std::vector<std::string> ops;
    // End of the previous record, where the next must begin. A record takes a 6-byte head and its
    // payload, so one at offset 0 with length 10 puts the next at 16.
    uint64_t end = 0;
    for (const json& j : records) {
        ops.push_back(j["op"]);
        EXPECT_EQ(j["offset"], end) << j.dump();
        end = j["offset"].get<uint64_t>() + 6 + j["length"].get<uint64_t>();
    }
    // No bytes may be left over after the last record.
    EXPECT_EQ(end, bytes.size());
    // The 28 writer calls give 30 records, as two further EP records follow EA; the other four EP
    // come from the tvk_timeout calls.
    const std::vector<std::string> expected = {"F6FF", "F4FF", "DCFF", "DBFF", "FCFF", "FBFF", "EA", "EP",
                                               "EP",   "E7FF", "F2FF", "F1FF", "FI",   "EDFF", "EP", "Eg",
                                               "ECFF", "AR",   "Aa",   "EP",   "EBFF", "EAFF", "EP", "F0FF",
                                               "EE00", "EF00", "EP",   "EB",   "F3FF", "F5FF"};
    // Has to stop the test on a mismatch, because the checks below index records by position.
    ASSERT_EQ(ops, expected);
    EXPECT_EQ(records[1]["name"], "Report");
    EXPECT_EQ(records[4]["copies"], 2);
    EXPECT_EQ(records[4]["driverVersion"], 0x5040);
    EXPECT_EQ(records[5]["name"], "Report");
    EXPECT_EQ(records[6]["value"], 0x90);
    EXPECT_EQ(records[11]["purpose"], 4);
    EXPECT_EQ(records[15]["name"], "Letterhead");
    // Counts characters, without a terminator.
    EXPECT_EQ(records[15]["nameLength"], 10);
    // The shortest text that reads back as the same single.
    EXPECT_EQ(records[16]["matrix"]["m11"].dump(), "0.12");
    // Compared as float, since the double 0.12 differs from 0.12f.
    EXPECT_EQ(records[16]["matrix"]["m11"].get<float>(), 0.12f);
    EXPECT_EQ(records[16]["matrix"]["dy"], 842);
    EXPECT_EQ(records[24]["kind"], 15);
    // The writer was passed nullptr, yet the record still reads back with a matrix.
    EXPECT_EQ(records[24]["matrix"]["m22"], 1);
}

} // namespace
