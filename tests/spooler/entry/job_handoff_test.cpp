// The hand-off of the spooler's buffers to the parser thread: records split over
// buffers, empty writes, failures that release the spooler, and abort and close.
#include <atomic>
#include <filesystem>
#include <thread>

#include "output/job_output.h"
#include "support/spooler_job_fixture.h"

namespace spooltest {
namespace {

// A line-style record with its dashes behind the fixed part (offset field at 4).
Bytes lineStyle() {
    Bytes p{6, 0x10, 0x00, 2};
    // The four bytes above and this four-byte field make 8, so the offset 8 points right behind
    // the field, at the first of the two dashes, 3 and 5. A change to the fixed part must change
    // this number too.
    putU32(p, 8);
    putU16(p, 3);
    putU16(p, 5);
    return p;
}

// One stream with several kinds of record: one that outputs nothing, a two-byte payload, a payload
// with an offset into itself, and an empty payload. Tests that count three shapes depend on this
// mix.
Bytes smallStream() {
    return StreamBuilder()
        .record(TVKOP_STARTJOB)
        .record(letter("AD"), {0x05, 0x00})
        .record(letter("AH"), lineStyle())
        .record(letter("BA"))
        .bytes();
}

// What two runs of the same stream must agree on. The defaulted comparison lets whole vectors be
// compared, so a lost, doubled or reordered record shows as well as a changed byte.
struct Shape {
    WORD opcode;
    std::vector<BYTE> payload;
    long part0;
    bool operator==(const Shape&) const = default;
};

// Copies the payloads out of the seen records, so the result of one job can be kept and compared
// after clearSeenRecords.
std::vector<Shape> shapes() {
    std::vector<Shape> out;
    for (const SeenRecord& r : seenRecords())
        out.push_back({r.opcode, r.payload, r.partOffset[0]});
    return out;
}

class JobHandoffTest : public SpoolerJobTest {};

TEST_F(JobHandoffTest, RecordsSplitOverTwoOrThreeBuffersParseAsInOne) {
    const Bytes stream = smallStream();
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(write(job, stream).result);
    // The shapes are read only after the close, because a write can return before the parser has
    // acted on its last record.
    DrvSplClose(job);
    const std::vector<Shape> whole = shapes();
    ASSERT_EQ(whole.size(), 3u); // AD, AH, BA: the job-start record outputs nothing
    EXPECT_EQ(whole[1].part0, 8);

    for (size_t i = 1; i < stream.size(); ++i) {
        // Starting j at i makes the middle piece empty, which gives the split into two buffers;
        // larger j gives three. With i = 3 the pieces are 0-3, 3-3 and the rest, then 0-3, 3-8 and
        // the rest. Since j stays below the size, the last piece holds at least one byte.
        for (size_t j = i; j < stream.size(); j += 5) {
            clearSeenRecords();
            job = startJob();
            ASSERT_NE(job, nullptr);
            for (auto [from, to] : {std::pair{size_t(0), i}, {i, j}, {j, stream.size()}}) {
                const Write w = write(job, stream, from, to - from);
                EXPECT_TRUE(w.result) << "split at " << i << ", " << j;
                EXPECT_EQ(w.written, to - from);
            }
            DrvSplClose(job);
            EXPECT_EQ(shapes(), whole) << "split at " << i << ", " << j;
        }
    }
}

TEST_F(JobHandoffTest, AZeroByteWriteSucceedsWithNothingWritten) {
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    const Bytes stream = smallStream();
    // Three bytes end inside the first record's header, so the empty write arrives while the
    // parser holds a partial header. The three shapes at the end show that it kept its place.
    ASSERT_TRUE(write(job, stream, 0, 3).result);
    const Write empty = write(job, stream, 3, 0);
    EXPECT_TRUE(empty.result);
    EXPECT_EQ(empty.written, 0u);
    ASSERT_TRUE(write(job, stream, 3).result);
    DrvSplClose(job);
    EXPECT_EQ(shapes().size(), 3u);
}

// After a record the parser cannot take, the write that holds it and every later one
// fail at once; close still ends the job.
TEST_F(JobHandoffTest, AFailedRecordReleasesTheSpoolerAndRefusesLaterWrites) {
    const struct {
        const char* what;
        Bytes bad;
    } cases[] = {
        {"unknown opcode", StreamBuilder().record(letter("ZZ"), {1, 2}).bytes()},
        {"opcode 0", StreamBuilder().record(0x0000).bytes()},
        {"settings record one byte short",
         StreamBuilder().record(TVKOP_DEVMODE, zeros(TVK_DEVMODE_SIZE - 1)).bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        INIDRIVER* job = startJob();
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(write(job, smallStream()).result);
        // A good record follows the bad one in the same buffer, so bytes are still waiting when
        // the parser gives up. The write must return all the same, and report 0 written rather
        // than a partial count.
        Bytes withMore = c.bad;
        const Bytes after = StreamBuilder().record(letter("BA")).bytes();
        withMore.insert(withMore.end(), after.begin(), after.end());
        EXPECT_TRUE(endsInTime([&] {
            const Write pending = write(job, withMore);
            EXPECT_FALSE(pending.result);
            EXPECT_EQ(pending.written, 0u);
            // These writes hold a valid record, so their refusal can come only from the job's
            // failed state, not from their content.
            for (int i = 0; i < 3; ++i) {
                const Write later = write(job, after);
                EXPECT_FALSE(later.result);
                EXPECT_EQ(later.written, 0u);
            }
        }));
        EXPECT_TRUE(endsInTime([&] { DrvSplClose(job); }));
    }
}

TEST_F(JobHandoffTest, WritesToNoJobContextAreRefused) {
    BYTE bytes[6] = {};
    // The marker value shows that a refusal for want of a job leaves the count untouched, unlike a
    // write to a failed job, which sets it to 0.
    DWORD written = 0xDEAD;
    EXPECT_FALSE(DrvSplWritePrinter(nullptr, bytes, 6, &written));
    EXPECT_EQ(written, 0xDEADu);
    DWORD notAJob[64] = {};
    EXPECT_FALSE(DrvSplWritePrinter(notAJob, bytes, 6, &written));
    EXPECT_EQ(written, 0xDEADu);
}

TEST_F(JobHandoffTest, AbortBeforeOutputOpensOnlyMarksTheJob) {
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(write(job, StreamBuilder().record(TVKOP_STARTJOB).bytes()).result);
    DrvSplAbort(job);
    EXPECT_NE(job->dwState.load() & INIDRIVER_STATE_ABORT, 0u);
    EXPECT_TRUE(write(job, StreamBuilder().record(letter("BA")).bytes()).result);
    EXPECT_TRUE(endsInTime([&] { DrvSplClose(job); }));
    // The job-start record outputs nothing, so the one shape is the record written after the
    // abort: with no output open, the parser goes on working.
    EXPECT_EQ(shapes().size(), 1u);
}

TEST_F(JobHandoffTest, AbortWithOutputOpenStopsTheParserAndLaterWritesFail) {
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(write(job, StreamBuilder().record(TVKOP_STARTJOB).record(TVKOP_OPEN, utf16le(u"doc")).bytes())
                    .result);
    // Waits until the open record has been acted on. Otherwise the abort could come before the
    // output opens, and then, as in the test above, later writes succeed.
    syncParser(job);
    EXPECT_TRUE(endsInTime([&] { DrvSplAbort(job); }));
    EXPECT_TRUE(endsInTime([&] {
        const Write later = write(job, StreamBuilder().record(letter("BA")).bytes());
        EXPECT_FALSE(later.result);
        EXPECT_EQ(later.written, 0u);
    }));
    EXPECT_TRUE(endsInTime([&] { DrvSplClose(job); }));
}

// DrvSplAbort from a second spooler thread while the first keeps writing.
TEST_F(JobHandoffTest, AbortFromAnotherThreadWhileWritingNeverHangs) {
    for (int round = 0; round < 20; ++round) {
        INIDRIVER* job = startJob();
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(write(job, StreamBuilder().record(TVKOP_OPEN).bytes()).result);
        // The parser opens the output after it has taken the record's bytes.
        EXPECT_TRUE(endsInTime([&] {
            while (jobOutput_isOpened(job) != 1)
                std::this_thread::yield();
        }));
        // Counts whole records, each sent as two writes, so the abort can fall between the halves
        // of one. It is atomic because the writer thread raises it while this thread reads it.
        std::atomic<int> writes{0};
        EXPECT_TRUE(endsInTime([&] {
            std::thread writer([&] {
                const Bytes record = StreamBuilder().record(letter("AD"), {1, 0}).bytes();
                for (int i = 0; i < 100000; ++i, ++writes) {
                    if (!write(job, record, 0, 3).result || !write(job, record, 3).result)
                        return;
                }
            });
            // Moves the abort to a later point each round: at once in round 0, after 5 records in
            // round 1, after 95 in round 19.
            while (writes.load() < round * 5)
                std::this_thread::yield();
            DrvSplAbort(job);
            // The writer leaves its loop at the first refused write, so the join also checks that
            // a write caught by the abort returns.
            writer.join();
        }));
        EXPECT_TRUE(endsInTime([&] { DrvSplClose(job); }));
    }
}

TEST_F(JobHandoffTest, ADocumentNameOf520BytesReadsBackTerminated) {
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    // 260 characters of two bytes fill the 520 bytes with no terminator among them. Reading the
    // field back as a string works only if a zero follows the last character.
    const std::u16string name(260, u'N');
    ASSERT_TRUE(write(job, StreamBuilder().record(TVKOP_DOCNAME, utf16le(name)).bytes()).result);
    syncParser(job);
    EXPECT_EQ(std::u16string(job->szDocName), name);
    DrvSplClose(job);

    job = startJob();
    ASSERT_NE(job, nullptr);
    // One byte over the limit is refused by the write itself, so no syncParser is needed before
    // the result is checked.
    EXPECT_FALSE(write(job, StreamBuilder().record(TVKOP_DOCNAME, zeros(521)).bytes()).result);
    DrvSplClose(job);
}

// Short payloads inside a buffer, of every size up to and past the few-byte copies: a
// record behind each keeps its payload off the buffer's end.
TEST_F(JobHandoffTest, ShortPayloadsInsideABufferReadBackWhole) {
    for (size_t chars = 1; chars <= 12; ++chars) {
        SCOPED_TRACE(chars);
        std::u16string name;
        // Gives neighbouring characters different low bytes and alternating high bytes: 0x41,
        // 0x144, 0x47, 0x14A. A copy that drops, repeats or shifts bytes then changes the name,
        // and no character is zero, which would end the string early.
        for (size_t i = 0; i < chars; ++i)
            name += char16_t(u'A' + i * 3 + (i % 2) * 0x100);
        INIDRIVER* job = startJob();
        ASSERT_NE(job, nullptr);
        const Bytes stream = StreamBuilder()
                                 .record(TVKOP_STARTJOB)
                                 .record(TVKOP_DOCNAME, utf16le(name))
                                 .record(letter("BA"))
                                 .bytes();
        ASSERT_TRUE(write(job, stream).result);
        syncParser(job);
        EXPECT_EQ(std::u16string(job->szDocName), name);
        DrvSplClose(job);
    }
}

} // namespace
} // namespace spooltest
