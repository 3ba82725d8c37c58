// kavrod despool of damaged command streams: a good spool file of a drawing script,
// made by kavrod print --spool, cut short and with record headers flipped. The
// spooler-side library fails them (the end of document or the write of the bad header
// answers FALSE), so the despool exits 1 and the printer gets nothing. The one damage it
// cannot see is a drawing record's length grown to end just where a later record ends:
// that is a record with surplus bytes, which are read and ignored.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/installed_machine.h"
#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";

using Result = kavtest::ToolResult;
using kavtest::quoted;

// docs/examples/shapes.json: paths, curves, a hatch, a clip and a dashed pen on one page.
const char kShapes[] = R"({"pages": [{"draw": [
    {"op": "Pen", "style": "solid", "width": 6, "color": "#1F3A93"},
    {"op": "Brush", "style": "solid", "color": "#F5D76E"},
    {"op": "Rectangle", "left": 200, "top": 200, "right": 1600, "bottom": 900},
    {"op": "Brush", "style": "hatch", "hatch": "cross", "color": "#C0392B"},
    {"op": "Ellipse", "left": 1800, "top": 200, "right": 2800, "bottom": 900},
    {"op": "Pen", "style": "dash", "color": "#000000"},
    {"op": "PolyBezier", "points": [[200, 1400], [900, 1000], [1500, 1800], [2800, 1400]]},
    {"op": "Clip", "left": 200, "top": 2000, "right": 1400, "bottom": 2600},
    {"op": "Brush", "style": "solid", "color": "#27AE60"},
    {"op": "Polygon", "points": [[100, 2700], [800, 1900], [1500, 2700]]}
]}]})";

// One record of the stream: where its header starts, its opcode and payload length.
struct Record {
    size_t at;
    uint16_t opcode;
    uint32_t length;
};

class KavrodDamagedStream : public kavtest::InstalledMachineTest {
protected:
    void SetUp() override {
        InstalledMachineTest::SetUp();
        if (HasFatalFailure())
            return;
        writeHostFile(file("shapes.json"), kShapes);
        Result r = run(kKavrod + " print --root " + quoted(root()) + " --printer 'KAV C3520' --spool " +
                       quoted(file("good.spl")) + " --output " + quoted(file("good.prn")) + " " +
                       quoted(file("shapes.json")));
        ASSERT_EQ(r.status, 0) << r.err;
        good_ = readHostFile(file("good.spl"));
        for (size_t at = 0; at + 6 <= good_.size();) {
            Record rec{at, 0, 0};
            std::memcpy(&rec.opcode, good_.data() + at, 2);
            std::memcpy(&rec.length, good_.data() + at + 2, 4);
            records_.push_back(rec);
            at += 6 + size_t(rec.length);
        }
        ASSERT_GT(records_.size(), 20u);
        ASSERT_EQ(records_.back().at + 6 + records_.back().length, good_.size());
    }
    // Despools the bytes to an output file of their own.
    Result despool(const std::string& bytes) {
        writeHostFile(file("case.spl"), bytes);
        fs::remove(file("case.prn"));
        return run(kKavrod + " despool --root " + quoted(root()) + " --printer 'KAV C3520' --output " +
                   quoted(file("case.prn")) + " " + quoted(file("case.spl")));
    }
    // The damaged stream fails: exit 1, the library's refusal, nothing printed.
    void expectRefused(const std::string& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        const Result r = despool(bytes);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("failed: the spooler-side library refused the job: its command stream is "
                             "damaged or unfinished, or it asks for what the printer cannot do (error 1803)"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(r.err.find(" printed: "), std::string::npos) << r.err;
        EXPECT_FALSE(hostFileExists(file("case.prn")));
    }
    // The index of the last record with this opcode.
    size_t last(uint16_t opcode) const {
        size_t found = records_.size();
        for (size_t i = 0; i < records_.size(); ++i)
            if (records_[i].opcode == opcode)
                found = i;
        return found;
    }

    std::string good_;
    std::vector<Record> records_;
};

constexpr uint16_t kEB = 0x4245, kClose = 0xF3FF, kDisable = 0xF5FF;

// The printer's bytes without the times of the timing marks ("[5ms]" and the clock),
// and the timing records' length bytes that count them.
std::string withoutTimes(const std::string& kelpo) {
    static const std::regex times(R"(EP[\s\S]("\[[0-9,/:]*\]|\[[0-9]+ms\]|"\[[0-9]+ms\]))");
    return std::regex_replace(kelpo, times, "EP");
}

TEST_F(KavrodDamagedStream, AGoodStreamPrintsAsBefore) {
    const Result r = despool(good_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(" printed: "), std::string::npos) << r.err;
    EXPECT_EQ(withoutTimes(readHostFile(file("case.prn"))), withoutTimes(readHostFile(file("good.prn"))));
    // The job ends with "EB", 0xF3FF and 0xF5FF; without only its final disable record
    // the job is finished all the same: its output was closed as complete.
    ASSERT_EQ(records_.back().opcode, kDisable);
    const Result q = despool(good_.substr(0, records_.back().at));
    EXPECT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(withoutTimes(readHostFile(file("case.prn"))), withoutTimes(readHostFile(file("good.prn"))));
}

// Cuts at record boundaries (the whole job before its end: before "EB" and before
// 0xF3FF included), inside record headers and inside payloads. None is printed.
TEST_F(KavrodDamagedStream, ACutStreamFailsTheJob) {
    const size_t close = last(kClose);
    ASSERT_LT(last(kEB), close);
    ASSERT_EQ(close + 2, records_.size());
    expectRefused("", "an empty stream");
    for (size_t i = 0; i <= close; ++i) {
        const Record& rec = records_[i];
        expectRefused(good_.substr(0, rec.at), "cut before record " + std::to_string(i));
        // Inside every third record's header, and inside its payload.
        if (i % 3 == 0) {
            expectRefused(good_.substr(0, rec.at + 1 + i % 5),
                          "cut inside the header of record " + std::to_string(i));
            if (rec.length > 1)
                expectRefused(good_.substr(0, rec.at + 6 + rec.length / 2),
                              "cut inside the payload of record " + std::to_string(i));
        }
    }
    // The cuts of the reproducers: inside the job header's settings record, and at the
    // start of a record of the page's drawing.
    expectRefused(good_.substr(0, 213), "cut at 213");
    expectRefused(good_.substr(0, 17530), "cut at 17530");
    // The last header cut short: everything else of the job is there.
    expectRefused(good_.substr(0, good_.size() - 3), "the final header cut short");
}

// A byte of a record header flipped (xor 0xFF): the opcode becomes one no table has, or
// the length one that the record's fields disagree with, runs past the stream, or
// carries the rest of the stream off as the record's payload. A drawing record whose
// length grows to end at the end of a later record takes those records as its surplus
// bytes: the job prints without them.
TEST_F(KavrodDamagedStream, AFlippedRecordHeaderFailsTheJob) {
    std::vector<size_t> ends;
    for (const Record& rec : records_)
        ends.push_back(rec.at + 6 + rec.length);
    for (size_t i = 0; i < records_.size(); ++i) {
        const Record& rec = records_[i];
        // The low length byte of every record; the opcode bytes and the second length
        // byte of every fourth.
        std::vector<size_t> bytes{2};
        if (i % 4 == 0)
            bytes.insert(bytes.end(), {0, 1, 3});
        for (size_t b : bytes) {
            std::string damaged = good_;
            damaged[rec.at + b] = char(damaged[rec.at + b] ^ 0xFF);
            const std::string what = "record " + std::to_string(i) + " at " + std::to_string(rec.at) +
                                     ", header byte " + std::to_string(b);
            uint32_t length = 0;
            std::memcpy(&length, damaged.data() + rec.at + 2, 4);
            const bool drawing = (rec.opcode & 0xFF) >= 'A' && (rec.opcode & 0xFF) <= 'Z';
            if (b >= 2 && drawing && length > rec.length &&
                std::find(ends.begin() + long(i) + 1, ends.end(), rec.at + 6 + length) != ends.end()) {
                SCOPED_TRACE(what);
                const Result r = despool(damaged);
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_NE(r.err.find(" printed: "), std::string::npos) << r.err;
                continue;
            }
            expectRefused(damaged, what);
        }
    }
    // The reproducer: the length of a colour record grown past the stream's end (byte
    // 17544 of a stream without the page's thin-line record FF, which the sample's
    // printer language 2.0.7 takes: that many bytes later today).
    size_t at = 17544;
    // The job data the user-interface library sends at the document's start (between the
    // first settings record and the document name) comes before it too.
    const auto first = [&](uint16_t opcode) {
        return size_t(std::find_if(records_.begin(), records_.end(),
                                   [&](const Record& rec) { return rec.opcode == opcode; }) -
                      records_.begin());
    };
    for (size_t i = first(0xFCFF) + 1; i < first(0xFBFF) && i < records_.size(); ++i)
        at += 6 + records_[i].length;
    for (const Record& rec : records_)
        if (rec.opcode == 0x4646 && rec.at < at)
            at += 6 + rec.length;
    std::string damaged = good_;
    damaged[at] = char(damaged[at] ^ 0xFF);
    expectRefused(damaged, "flip at " + std::to_string(at));
}

} // namespace
