// Records with their own parsing: fixed-length control records, the page-control merge,
// blobs, images and their parts, raster patterns, glyph definitions, offset fields and
// the start-page rounding.
#include <algorithm>
#include <cstring>

#include "compress/image_compression.h"
#include "parser/parse_table.h"
#include "support/spooler_job_fixture.h"

namespace spooltest {
namespace {

// Feeds hand-built record streams to a spooler job and checks which records the parser takes, what
// it passes on and what it leaves in the job context. Most tests go through run(), which answers
// whether the job still takes a record afterwards, or through runAndLook(), which reads the
// context before the job is closed. Records that reached the output side are then compared by
// opcode, payload and part bytes. That list outlives a job, so a test that runs several jobs and
// compares it clears it in between. A few tests call the allocation, decoding and rounding
// functions directly.
class ParseRecordsTest : public SpoolerJobTest {
protected:
    // Runs the stream as one job and answers whether the job took it: a trailing record
    // written after it is refused once any record of the stream failed.
    bool run(const Bytes& stream) {
        INIDRIVER* job = startJob();
        EXPECT_NE(job, nullptr);
        if (job == nullptr)
            return false;
        // The trailer goes out only if the stream's own write succeeded. Both results are taken
        // before the close, which happens on either outcome.
        const bool ok = write(job, stream).result && write(job, trailer()).result;
        DrvSplClose(job);
        return ok;
    }
    static Bytes trailer() { return StreamBuilder().record(letter("BC")).bytes(); }
    // The records the stream gave, without the trailer.
    static std::vector<SeenRecord> records() {
        // Only a last record with the trailer's opcode is dropped, so a BC earlier in the stream
        // stays. After runAndLook(), which writes no trailer, tests use seenRecords() directly.
        std::vector<SeenRecord> seen = seenRecords();
        if (!seen.empty() && seen.back().opcode == letter("BC"))
            seen.pop_back();
        return seen;
    }
    // Frees the large blocks that earlier jobs of the process left for the next ones.
    static void dropSpares() {
        // A block that is handed out belongs to the caller, hence the GlobalFree. The loop runs
        // until null because more than one block may be waiting.
        while (LPBYTE spare = ImageComp_TakeSpare(1u << 20))
            GlobalFree(spare);
    }
    // Runs the stream and inspects the job context before close.
    template <class F> bool runAndLook(const Bytes& stream, F look) {
        INIDRIVER* job = startJob();
        EXPECT_NE(job, nullptr);
        if (job == nullptr)
            return false;
        // No trailer follows here, so the answer is that of the stream's write alone. look runs
        // even when the write failed, which lets a test check what a refused record left
        // untouched.
        const bool ok = write(job, stream).result;
        // The order matters: the parser is synchronised before look reads the context, and look
        // runs before the close because the job must not be used after it.
        syncParser(job);
        look(job);
        DrvSplClose(job);
        return ok;
    }
};

// A small record's block goes back to the job's pool and the next record of its size
// takes it, zero-filled as a new one; a large record's block goes back to the heap.
TEST_F(ParseRecordsTest, ARecordFromTheJobsPoolIsZeroFilledAsANewOne) {
    INIDRIVER* job = startJob();
    ASSERT_NE(job, nullptr);
    // 456 and 457 stand on both sides of the limit: 456 bytes is the longest record here expected
    // from the pool, 457 the first expected from the heap. Length 0 still gets a block with a
    // header.
    const struct {
        DWORD length;
        bool pooled;
    } cases[] = {{0, true}, {6, true}, {100, true}, {400, true}, {456, true}, {457, false}, {5000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        LPBYTE first = TVKAllocObj(job, c.length, letter("DM"), nullptr);
        ASSERT_NE(first, nullptr);
        // Both blocks are filled with non-zero bytes so that anything left over shows when they
        // are handed out again.
        std::memset(first, 0xA5, c.length);
        LPBYTE more = TVKAllocMore(job, first, 8);
        ASSERT_NE(more, nullptr);
        std::memset(more, 0x5A, 8);
        // Storing the part in the header serves two checks: the block must come back with the
        // freed record, and the slot must be null in the next record's header.
        TVKObjHeader(first)->apParts[0] = more;
        TVKFreeObj(job, first);

        // The second record has the same length but another opcode, so a header kept from the
        // first one would be noticed.
        LPBYTE again = TVKAllocObj(job, c.length, letter("DN"), nullptr);
        ASSERT_NE(again, nullptr);
        // Either block may come out first, so both addresses are accepted. For heap records no
        // address is expected, but the zero fill and the header are checked all the same.
        if (c.pooled) {
            EXPECT_TRUE(again == first || again == more) << "a block of the freed record";
        }
        const TVKOBJHEADER_MEM* header = TVKObjHeader(again);
        EXPECT_EQ(header->dwLength, c.length);
        EXPECT_EQ(header->wOpcode, letter("DN"));
        EXPECT_EQ(header->pNext, nullptr);
        EXPECT_EQ(header->pPrev, nullptr);
        EXPECT_EQ(header->apParts[0], nullptr);
        EXPECT_EQ(std::count(again, again + c.length, 0), long(c.length));
        LPBYTE block = TVKAllocMore(job, again, 8);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(std::count(block, block + 8, 0), 8);
        TVKFreeObj(job, again);
    }
    DrvSplClose(job);
}

TEST_F(ParseRecordsTest, FixedLengthRecordsTakeOnlyTheirLength) {
    const struct {
        uint16_t opcode;
        size_t size;
    } cases[] = {
        {TVKOP_DEVMODE, TVK_DEVMODE_SIZE},
        {TVKOP_PRINTERDATA, TVK_PRINTERDATA_SIZE},
        {TVKOP_JOBINFO, TVK_JOBINFO_SIZE},
        {TVKOP_LAYOUTINFO, TVK_LAYOUTINFO_SIZE},
        {TVKOP_PAGECONTROL, TVK_PAGECONTROL_SIZE},
        {TVKOP_CLIENTDATA, TVK_CLIENTDATA_SIZE},
        {TVKOP_ENABLE, 0},
        {TVKOP_STARTJOB, 0},
        {TVKOP_PAGESTORING_INIT, 4},
        {TVKOP_PAGESTORING_START, 20},
        {TVKOP_PAGESTORING_STOP, 2},
        {TVKOP_OUTPUT_STORED_PAGE, 38},
        {TVKOP_SETCOORDINATE, 24},
        {TVKOP_STARTPAGE, 15},
        {TVKOP_FAXINFO, TVK_FAXINFO_SIZE},
        {TVKOP_SHEETPAPER, TVK_SHEETPAPER_SIZE},
    };
    // Each row is tried at its exact size, one byte longer and one byte shorter. TVKOP_STARTPAGE,
    // for example, is taken with 15 bytes and refused with 16 and 14. Every attempt is a job of
    // its own, as a failed record would spoil the following ones.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "opcode 0x" << std::hex << c.opcode);
        Bytes open = StreamBuilder().record(TVKOP_OPEN).bytes();
        EXPECT_TRUE(run(StreamBuilder().raw(open).record(c.opcode, zeros(c.size)).bytes()));
        EXPECT_FALSE(run(StreamBuilder().raw(open).record(c.opcode, zeros(c.size + 1)).bytes()));
        // With size 0 there is nothing shorter to try, and size - 1 would wrap to the largest
        // size_t.
        if (c.size > 0) {
            EXPECT_FALSE(run(StreamBuilder().raw(open).record(c.opcode, zeros(c.size - 1)).bytes()));
        }
    }
}

TEST_F(ParseRecordsTest, PageControlTakesOnlyItsStreamBytes) {
    Bytes page(TVK_PAGECONTROL_SIZE, 0xEE);
    runAndLook(StreamBuilder().record(TVKOP_OPEN).record(TVKOP_PAGECONTROL, page).bytes(),
               [](INIDRIVER* job) {
                   const auto* bytes = reinterpret_cast<const BYTE*>(&job->pageCtrl);
                   for (size_t i = 0; i < TVK_PAGECONTROL_SIZE; ++i) {
                       // Bytes 4 to 11 and those from 88 on come from the record; the rest belong
                       // to this side and stay zero. So bytes 3, 12 and 87 must be 0, while 4, 11
                       // and 88 must be 0xEE.
                       const bool fromStream = (i >= 4 && i < 12) || i >= 88;
                       if (fromStream) {
                           EXPECT_EQ(bytes[i], 0xEE) << i;
                       } else if (i > 0) {
                           // Byte 0 is left out here because the preceding TVKOP_OPEN has set it;
                           // it gets its own check after the loop.
                           EXPECT_EQ(bytes[i], 0) << i;
                       }
                   }
                   EXPECT_EQ(bytes[0], PAGECTRL_OUTPUT_OPEN_ALL); // output open, kept
               });
}

template <class Record> Bytes recordBytes(const Record& record) {
    // Copies the struct's memory as it is, so the payload has exactly the length and layout the
    // decoder compares with. This holds only for trivially copyable structs.
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

TEST_F(ParseRecordsTest, JobRecordsAreReadByTheirFieldsAndAShortOneChangesNothing) {
    JobInfo job{};
    job.bookletByPrinter = 1;
    job.copies = 3;
    job.slipSheetMode = 2;
    job.documentName[0] = u'd';
    LayoutInfo layout{};
    layout.outputPaper.width = 2100;
    layout.nupCount = 4;
    // The short record carries 9 copies and lacks its last byte. If any of it were taken, the
    // count would read 9 instead of 3.
    JobInfo other{};
    other.copies = 9;
    Bytes shortJob = recordBytes(other);
    shortJob.pop_back();
    const bool ok = runAndLook(StreamBuilder()
                                   .record(TVKOP_JOBINFO, recordBytes(job))
                                   .record(TVKOP_LAYOUTINFO, recordBytes(layout))
                                   .record(TVKOP_JOBINFO, shortJob)
                                   .bytes(),
                               [](INIDRIVER* ctx) {
                                   EXPECT_EQ(ctx->jobInfo.bookletByPrinter, 1u);
                                   EXPECT_EQ(ctx->jobInfo.copies, 3u) << "the short record is not taken";
                                   EXPECT_EQ(ctx->jobInfo.slipSheetMode, 2u);
                                   EXPECT_EQ(ctx->jobInfo.documentName[0], u'd');
                                   EXPECT_EQ(ctx->layoutInfo.outputPaper.width, 2100u);
                                   EXPECT_EQ(ctx->layoutInfo.nupCount, 4u);
                               });
    // The two good records stay in the context although the short one makes the write fail.
    EXPECT_FALSE(ok);
}

TEST(JobRecordDecode, APayloadOfAnotherLengthLeavesTheRecord) {
    // Nothing, one byte too few and one too many. PageCtrl is given the same lengths, derived from
    // LayoutInfo, so its check relies on none of them being the size of PageCtrl.
    for (const size_t length : {size_t(0), sizeof(LayoutInfo) - 1, sizeof(LayoutInfo) + 1}) {
        SCOPED_TRACE(length);
        LayoutInfo layout{};
        // A non-zero value set beforehand shows whether a refused payload has cleared or
        // overwritten the target.
        layout.zoomPercent = 100;
        const Bytes payload(length, 0xEE);
        EXPECT_FALSE(jobRecord_decode<LayoutInfo>(payload, &layout));
        EXPECT_EQ(layout.zoomPercent, 100u);
        PageCtrl control{};
        control.sheetNumber = 5;
        EXPECT_FALSE(pageCtrl_decodeOver(Bytes(length, 0xEE), &control));
        EXPECT_EQ(control.sheetNumber, 5u);
    }
    // With the right length the two sides are merged: the receiver keeps its jobState and
    // receiverState whatever was sent, and takes pageStoring and paperDirection from the record.
    PageCtrl control{};
    control.jobState = PAGECTRL_OUTPUT_OPEN_ALL;
    control.receiverState[0] = 7;
    PageCtrl sent{};
    sent.jobState = 0x8000;
    sent.receiverState[0] = 1;
    sent.pageStoring = 0x8001;
    sent.paperDirection = 3;
    EXPECT_TRUE(pageCtrl_decodeOver(recordBytes(sent), &control));
    EXPECT_EQ(control.jobState, PAGECTRL_OUTPUT_OPEN_ALL) << "this side's own";
    EXPECT_EQ(control.receiverState[0], 7u) << "this side's own";
    EXPECT_EQ(control.pageStoring, 0x8001u);
    EXPECT_EQ(control.paperDirection, 3u);
}

TEST_F(ParseRecordsTest, BlobsNeedACountEqualToTheirLength) {
    // A count of zero is valid and still leaves a non-null pointer, so the pointer tells an empty
    // blob from one that never came.
    Bytes empty;
    putU32(empty, 0);
    EXPECT_TRUE(runAndLook(StreamBuilder().record(TVKOP_OVDATA, empty).bytes(), [](INIDRIVER* job) {
        EXPECT_NE(job->pOVData, nullptr);
        EXPECT_EQ(job->dwOVDataSize, 0u);
    }));
    Bytes three;
    putU32(three, 3);
    three.insert(three.end(), {7, 8, 9});
    EXPECT_TRUE(runAndLook(StreamBuilder().record(TVKOP_EXTOVDATA, three).bytes(), [](INIDRIVER* job) {
        ASSERT_EQ(job->dwExtOVDataSize, 3u);
        EXPECT_EQ(job->pExtOVData[2], 9);
    }));
    // The count says 10, but 13 bytes in all leave only 9 behind the four-byte count. The second
    // refused record, with three bytes, is too short to hold the count itself.
    Bytes wrong;
    putU32(wrong, 10);
    wrong.resize(13);
    for (uint16_t opcode : {TVKOP_OVDATA, TVKOP_EXTOVDATA, TVKOP_JCIDS}) {
        EXPECT_FALSE(run(StreamBuilder().record(opcode, wrong).bytes()));
        EXPECT_FALSE(run(StreamBuilder().record(opcode, {1, 0, 0}).bytes()));
    }
}

// The image head of the integer form: flags, kind, bits and lengths at their offsets.
Bytes imageHead(size_t shift, BYTE mask, BYTE data, BYTE kind, BYTE bits, uint32_t maskLen, uint16_t palLen,
                uint32_t dataLen) {
    // The head is 58 bytes for CQ and 74 for Cq: a shift of 16 moves each field set here by the
    // same distance. The lengths are only declared; the caller appends the bytes of the parts, or
    // leaves them out on purpose.
    Bytes h = zeros(58 + shift);
    h[20 + shift] = mask;
    setU32(h, 22 + shift, maskLen);
    h[26 + shift] = data;
    h[27 + shift] = kind;
    h[28 + shift] = bits;
    setU16(h, 31 + shift, palLen);
    setU32(h, 40 + shift, dataLen);
    return h;
}

TEST_F(ParseRecordsTest, ImagePartsLandInTheirOwnBlocks) {
    for (size_t shift : {size_t(0), size_t(16)}) {
        const uint16_t opcode = shift == 0 ? letter("CQ") : letter("Cq");
        SCOPED_TRACE(shift);
        // Without this the second round would still see the records of the first and the count of
        // two would fail.
        clearSeenRecords();
        Bytes rec = imageHead(shift, 2, 2, 10, 8, 2, 3, 4);
        // The parts follow the head in the order mask, palette, data, with 2, 3 and 4 bytes.
        // Different high digits show at once if a byte lands in the wrong part.
        rec.insert(rec.end(), {0xA1, 0xA2, 0xB1, 0xB2, 0xB3, 0xC1, 0xC2, 0xC3, 0xC4});
        ASSERT_TRUE(run(StreamBuilder().record(opcode, rec).record(letter("BA")).bytes()));
        const std::vector<SeenRecord> seen = records();
        ASSERT_EQ(seen.size(), 2u);
        // The payload holds the head alone; the nine bytes behind it are found only in the parts.
        // The BA record arriving second shows that exactly those nine were consumed.
        EXPECT_EQ(seen[0].payload.size(), 58 + shift);
        EXPECT_EQ(seen[0].partBytes[TVKOBJ_IMAGE_MASK], (std::vector<BYTE>{0xA1, 0xA2}));
        EXPECT_EQ(seen[0].partBytes[TVKOBJ_IMAGE_PALETTE], (std::vector<BYTE>{0xB1, 0xB2, 0xB3}));
        EXPECT_EQ(seen[0].partBytes[TVKOBJ_IMAGE_DATA], (std::vector<BYTE>{0xC1, 0xC2, 0xC3, 0xC4}));
    }
}

TEST_F(ParseRecordsTest, AnImageWithoutDataHasLengthZeroAndNoDataPart) {
    // The data flag is 1, not 2, so the declared length of 1234 does not count and no bytes need
    // follow. The parser sets the length field to zero, so later stages do not see a length
    // without data.
    Bytes rec = imageHead(0, 0, 1, 4, 8, 0, 0, 1234);
    ASSERT_TRUE(run(StreamBuilder().record(letter("CQ"), rec).bytes()));
    const std::vector<SeenRecord> seen = records();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].partOffset[TVKOBJ_IMAGE_DATA], -1);
    EXPECT_EQ(seen[0].partOffset[TVKOBJ_IMAGE_MASK], -1);
    EXPECT_EQ(seen[0].payload[40] | seen[0].payload[41] | seen[0].payload[42] | seen[0].payload[43], 0);
}

TEST_F(ParseRecordsTest, AnImageOfAWholeA4PageAt600DpiIsReadWhole) {
    // 4960 x 7016 pixels of 24-bit colour: about 100 MiB in one record.
    const uint32_t dataLen = 4960u * 7016u * 3u;
    Bytes rec = imageHead(0, 1, 2, 4, 8, 0, 0, dataLen);
    // A different last byte shows whether the block was read to its very end: 4960 * 7016 * 3 is
    // 104,398,080 bytes.
    rec.resize(58 + size_t(dataLen), 0x5A);
    rec.back() = 0xA5;
    ASSERT_TRUE(run(StreamBuilder().record(letter("CQ"), rec).bytes()));
    const std::vector<SeenRecord> seen = records();
    ASSERT_EQ(seen.size(), 1u);
    const std::vector<BYTE>& data = seen[0].partBytes[TVKOBJ_IMAGE_DATA];
    ASSERT_EQ(data.size(), dataLen);
    EXPECT_EQ(data.front(), 0x5A);
    EXPECT_EQ(data.back(), 0xA5);
}

TEST_F(ParseRecordsTest, LargeImagesOfAJobReuseOneKeptBlockAndCarryTheirOwnBytes) {
    // Gray images of 2 MiB, 1.5 MiB (into the kept block of the first) and 3 MiB (the kept
    // block is too small: it goes, and the new one is kept), each with bytes of its own.
    const uint32_t sizes[] = {2u << 20, 3u << 19, 3u << 20};
    StreamBuilder b;
    for (int i = 0; i < 3; ++i) {
        Bytes rec = imageHead(0, 1, 2, 3, 8, 0, 0, sizes[i]);
        // The step and the start depend on the image: the first runs 0, 3, 6, the second 1, 5, 9,
        // the third 2, 7, 12. Bytes left in a reused block from an earlier image would break the
        // sequence.
        for (uint32_t k = 0; k < sizes[i]; ++k)
            rec.push_back(BYTE(k * (i + 3) + i));
        b.record(letter("CQ"), rec);
    }
    SIZE_T kept = 0;
    // A spare from an earlier test could be larger than 3 MiB and would then fail the upper bound
    // on the kept size.
    dropSpares();
    ASSERT_TRUE(runAndLook(b.bytes(), [&](INIDRIVER* job) {
        // A failed ASSERT leaves only the lambda; kept then stays 0 and the size check below fails
        // as well.
        ASSERT_NE(job->pKeptBlock, nullptr);
        kept = GlobalSize(job->pKeptBlock);
    }));
    // The kept block must hold the 3 MiB image, which rules out the first block of 2 MiB. The
    // upper bound leaves room for the heap rounding the size up.
    EXPECT_GE(kept, SIZE_T(sizes[2]));
    EXPECT_LT(kept, SIZE_T(sizes[2]) + (1u << 20));
    const std::vector<SeenRecord> seen = seenRecords();
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<BYTE>& data = seen[size_t(i)].partBytes[TVKOBJ_IMAGE_DATA];
        ASSERT_EQ(data.size(), sizes[i]);
        bool own = true;
        for (uint32_t k = 0; k < sizes[i] && own; ++k)
            own = data[k] == BYTE(k * (i + 3) + i);
        EXPECT_TRUE(own);
    }
}

// The large block a job keeps at its end serves the next job's image when it is large
// enough, and each image carries its own bytes, never those the block held before.
TEST_F(ParseRecordsTest, TheNextJobsLargeImageTakesTheBlockAnEarlierJobLeft) {
    const auto imageJob = [](uint32_t size, BYTE seed) {
        Bytes rec = imageHead(0, 1, 2, 3, 8, 0, 0, size);
        for (uint32_t k = 0; k < size; ++k)
            rec.push_back(BYTE(k * 7 + seed));
        return StreamBuilder().record(letter("CQ"), rec).bytes();
    };
    struct Case {
        uint32_t size;
        BYTE seed;
        bool sameBlock; // the block of the job before
    };
    // sameBlock compares with the job just before, so the order of the rows is part of the test.
    // The last size, five bytes under 3 MiB, fits the block of the third job. The first row has no
    // predecessor and its flag is not checked.
    const Case cases[] = {
        {2u << 20, 1, false}, // the first job: fresh memory
        {3u << 19, 2, true},  // 1.5 MiB fits the 2 MiB block
        {3u << 20, 3, false}, // 3 MiB does not: a block of its own
        {(3u << 20) - 5, 4, true},
    };
    dropSpares();
    // Kept only to compare addresses; it is never dereferenced, since the block may be gone by
    // then.
    void* before = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        clearSeenRecords();
        void* block = nullptr;
        ASSERT_TRUE(runAndLook(imageJob(c.size, c.seed), [&](INIDRIVER* job) {
            const std::vector<SeenRecord> seen = seenRecords();
            ASSERT_EQ(seen.size(), 1u);
            block = job->pKeptBlock;
        }));
        ASSERT_NE(block, nullptr);
        if (before != nullptr) {
            EXPECT_EQ(block == before, c.sameBlock);
        }
        before = block;
        const std::vector<SeenRecord> seen = seenRecords();
        ASSERT_EQ(seen.size(), 1u);
        const std::vector<BYTE>& data = seen[0].partBytes[TVKOBJ_IMAGE_DATA];
        ASSERT_EQ(data.size(), c.size);
        bool own = true;
        for (uint32_t k = 0; k < c.size && own; ++k)
            own = data[k] == BYTE(k * 7 + c.seed);
        EXPECT_TRUE(own);
    }
}

TEST_F(ParseRecordsTest, ARecordDeclaringMoreThanTheLargestPayloadFailsTheJob) {
    // Only seven bytes stand behind the declared length, so the limit is tested without building a
    // payload of that size.
    const Bytes colour = zeros(7);
    EXPECT_FALSE(run(StreamBuilder().recordDeclaring(letter("AQ"), PARSER_MAX_PAYLOAD + 1, colour).bytes()));
}

// Each case breaks one rule. The last declares 0xFFFFFFF0 data bytes: added to the head's 58 in 32
// bits, that wraps to 42 and would seem to fit the record, so the parser's bounds check must not
// wrap.
TEST_F(ParseRecordsTest, MalformedImagesFailTheJob) {
    const struct {
        const char* what;
        Bytes record;
    } cases[] = {
        {"indexed with 4 bits", imageHead(0, 0, 0, 8, 4, 0, 0, 0)},
        {"head cut short", zeros(57)},
        {"mask beyond the record", imageHead(0, 2, 0, 4, 8, 100, 0, 0)},
        {"palette beyond the record", imageHead(0, 0, 0, 11, 8, 0, 9, 0)},
        {"data beyond the record", imageHead(0, 0, 2, 4, 8, 0, 0, 0xFFFFFFF0u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(run(StreamBuilder().record(letter("CQ"), c.record).record(letter("BA")).bytes()));
    }
}

// The pattern data lie inside the record; bytes beyond them are read and ignored.
TEST_F(ParseRecordsTest, RasterPatternDataMustLieInsideTheRecord) {
    Bytes head = zeros(20);
    // The data length sits at offset 12 and the data begin after the 20-byte head, so the length
    // of 3 needs a record of at least 23 bytes.
    setU32(head, 12, 3);
    Bytes good = head;
    good.insert(good.end(), {1, 2, 3});
    ASSERT_TRUE(run(StreamBuilder().record(letter("AP"), good).record(letter("BA")).bytes()));
    const std::vector<SeenRecord> seen = records();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].partBytes[TVKOBJ_PATTERN_DATA], (std::vector<BYTE>{1, 2, 3}));
    Bytes longer = good;
    longer.push_back(4);
    clearSeenRecords();
    ASSERT_TRUE(run(StreamBuilder().record(letter("AP"), longer).record(letter("BA")).bytes()));
    const std::vector<SeenRecord> again = records();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].partBytes[TVKOBJ_PATTERN_DATA], (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(again[1].opcode, letter("BA")) << "the stream goes on after the surplus byte";
    Bytes shorter = head;
    shorter.insert(shorter.end(), {1, 2});
    EXPECT_FALSE(run(StreamBuilder().record(letter("AP"), shorter).bytes()));
}

// A record's variable parts (offset field plus count) must lie inside its payload.
Bytes withPart(Bytes fixed, size_t offsetField, size_t countField, size_t countWidth, uint32_t count,
               size_t partBytes) {
    // The offset is taken before the payload grows, so it points right behind the fixed part.
    setU32(fixed, offsetField, uint32_t(fixed.size()));
    // The count is written low byte first in countWidth bytes, at most four. It is independent of
    // partBytes, so a case can claim more than it carries.
    for (size_t i = 0; i < countWidth; ++i)
        fixed[countField + i] = uint8_t(count >> (8 * i));
    fixed.resize(fixed.size() + partBytes);
    return fixed;
}

// Bytes beyond a record's parts are read and ignored; parts beyond its end fail the job.
TEST_F(ParseRecordsTest, VariablePartsOutsideThePayloadFailTheJob) {
    Bytes style6 = zeros(8);
    style6[0] = 6;
    Bytes style2 = zeros(8);
    style2[0] = 2;
    // Each refused count is just too large for its bytes. A dash takes 2 bytes, so 3 dashes need 6
    // and find 4; a point takes 4, so 3 points need 12 and find 8; the curve is one byte short of
    // 24. In the CP case a 32-bit sum of offset 29 and count 0xFFFFFFFF would wrap to 28 and seem
    // to fit.
    const struct {
        const char* what;
        uint16_t opcode;
        Bytes payload;
        bool taken;
    } cases[] = {
        {"AH style 6, 2 dashes", letter("AH"), withPart(style6, 4, 3, 1, 2, 4), true},
        {"AH style 6, 3 dashes in 4 bytes", letter("AH"), withPart(style6, 4, 3, 1, 3, 4), false},
        {"AH style 2 ignores the count", letter("AH"), withPart(style2, 4, 3, 1, 3, 0), true},
        {"AH style 2 with dash bytes its fields do not count", letter("AH"), withPart(style2, 4, 3, 1, 3, 4),
         true},
        {"AD longer than its one field", letter("AD"), zeros(3), true},
        {"AD shorter than its one field", letter("AD"), zeros(1), false},
        {"CQ of its head alone", letter("CQ"), zeros(58), true},
        {"CQ with a byte past its parts", letter("CQ"), zeros(59), true},
        {"AH offset past the end", letter("AH"),
         [] {
             // Offset 12 lies beyond the 8-byte payload. That alone fails the record, although its
             // style and count are zero.
             Bytes b = zeros(8);
             setU32(b, 4, 12);
             return b;
         }(),
         false},
        {"BP 2 points", letter("BP"), withPart(zeros(6), 2, 0, 2, 2, 8), true},
        {"BP 3 points in 8 bytes", letter("BP"), withPart(zeros(6), 2, 0, 2, 3, 8), false},
        {"Bu 1 curve short", letter("Bu"), withPart(zeros(6), 2, 0, 2, 1, 23), false},
        {"DC text of 4 bytes", letter("DC"), withPart(zeros(13), 9, 7, 2, 4, 4), true},
        {"DC text of 5 bytes in 4", letter("DC"), withPart(zeros(13), 9, 7, 2, 5, 4), false},
        {"DD second field cut off", letter("DD"), zeros(10), false},
        {"CP mask longer than the record", letter("CP"), withPart(zeros(29), 25, 21, 4, 0xFFFFFFFFu, 0),
         false},
        {"DL 6 definition bytes", letter("DL"), withPart(zeros(10), 6, 2, 4, 6, 6), true},
        {"DL definition past the end", letter("DL"), withPart(zeros(10), 6, 2, 4, 7, 6), false},
        {"De glyph bytes past the end", letter("De"), withPart(zeros(27), 19, 23, 4, 1, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run(StreamBuilder().record(c.opcode, c.payload).bytes()), c.taken);
    }
}

TEST(ParseRoundToTenthTest, RoundsHalvesUpToTenths) {
    // The values match adding half a tenth and cutting off the rest toward zero. So 2.95 becomes
    // 3.0 and 2.94 becomes 2.9, but -2.96 becomes -2.9, not -3.0.
    const struct {
        float in, out;
    } cases[] = {{209.96f, 210.0f}, {297.04f, 297.0f}, {2.95f, 3.0f},
                 {2.94f, 2.9f},     {0.0f, 0.0f},      {-2.96f, -2.9f}};
    for (const auto& c : cases) {
        // Starts at a value no case expects, so an output that was never written is noticed, also
        // for 0.0.
        float r = -1;
        ASSERT_TRUE(Parse_RoundToTenth(c.in, &r)) << c.in;
        EXPECT_FLOAT_EQ(r, c.out) << c.in;
    }
    float r = 0;
    // A number too large to round and NaN are refused through the return value; callers must check
    // it before using the result.
    EXPECT_FALSE(Parse_RoundToTenth(1e30f, &r));
    EXPECT_FALSE(Parse_RoundToTenth(std::numeric_limits<float>::quiet_NaN(), &r));
}

TEST_F(ParseRecordsTest, StartPageIsPassedOnWithRoundedSizes) {
    // Three single bytes, two floats and a 32-bit number make the 15 bytes of the record. The
    // sizes therefore start at the odd offsets 3 and 7, which is why they are read back with
    // memcpy.
    Bytes page{1, 2, 3};
    putF32(page, 209.96f);
    putF32(page, 297.04f);
    putU32(page, 1);
    ASSERT_TRUE(run(StreamBuilder().record(TVKOP_STARTPAGE, page).bytes()));
    const std::vector<SeenRecord> seen = records();
    ASSERT_EQ(seen.size(), 1u);
    float width, length;
    std::memcpy(&width, seen[0].payload.data() + 3, 4);
    std::memcpy(&length, seen[0].payload.data() + 7, 4);
    EXPECT_FLOAT_EQ(width, 210.0f);
    EXPECT_FLOAT_EQ(length, 297.0f);
}

TEST_F(ParseRecordsTest, AStartOfJobAloneOutputsNothingAndEgIsAccepted) {
    // EG has no parse function in the table, yet its three payload bytes are accepted and stepped
    // over: the trailer behind them is still taken. Neither record reaches the output.
    EXPECT_TRUE(run(StreamBuilder().record(TVKOP_STARTJOB).record(letter("EG"), {1, 2, 3}).bytes()));
    EXPECT_TRUE(records().empty());
}

TEST_F(ParseRecordsTest, ATimingRecordIsReadWhole) {
    // The BA behind it shows that the six bytes were consumed exactly; a wrong length would make
    // the parser read the next header at the wrong place.
    ASSERT_TRUE(run(StreamBuilder().record(letter("EP"), {2, 0, 0, 0, 0, 0}).record(letter("BA")).bytes()));
    const std::vector<SeenRecord> seen = records();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].payload.size(), 6u);
}

TEST_F(ParseRecordsTest, OutputOpensUnderTheDocumentNameOrUnknownDocument) {
    // After the open the output handle is the job's own printer handle, and a close sets it back
    // to null. The second open carries three bytes, not a whole number of two-byte characters, and
    // the close after it is still carried out.
    runAndLook(StreamBuilder().record(TVKOP_OPEN).bytes(),
               [](INIDRIVER* job) { EXPECT_EQ(job->hOutputPrinter.load(), job->hPrinter); });
    runAndLook(StreamBuilder().record(TVKOP_OPEN, {'d', 0, 'o'}).record(TVKOP_CLOSE).bytes(),
               [](INIDRIVER* job) { EXPECT_EQ(job->hOutputPrinter.load(), nullptr); });
}

} // namespace
} // namespace spooltest
