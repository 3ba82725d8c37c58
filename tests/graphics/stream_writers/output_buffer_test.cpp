// The output buffer of a physical device: what stays buffered, how large writes reach
// the spooler, and the sticky failure after a failed or short engine write.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "sample_pdev_fixture.h"
#include "stream_writers/control_records.h"
#include "stream_writers/output_buffer.h"

namespace {

using streamtest::hexBytes;

class OutputBuffer : public streamtest::SamplePdevTest {
protected:
    // n bytes counting up from `first`.
    static std::vector<BYTE> bytes(size_t n, BYTE first = 0) {
        std::vector<BYTE> v(n);
        std::iota(v.begin(), v.end(), first);
        return v;
    }
};

TEST_F(OutputBuffer, WritesStayBufferedUntilTheyNoLongerFit) {
    struct Case {
        const char* what;
        DWORD held, n;
        DWORD calls;     // spooler writes made by the second write
        DWORD heldAfter; // bytes buffered after it
    };
    const Case cases[] = {
        {"an exact fill stays in the buffer", 0, 4096, 0, 4096},
        {"an exact fill after held bytes", 4000, 96, 0, 4096},
        {"one byte more flushes the full buffer first", 4096, 1, 1, 1},
        {"1000 into 3500 held: one write of 3500, 1000 buffered", 3500, 1000, 1, 1000},
        {"1025 into 3500 held: the flush, then 1025 bytes at once", 3500, 1025, 2, 0},
        {"1024 into 3500 held: the flush, 1024 buffered", 3500, 1024, 1, 1024},
        {"10,000 into 100 held: 100, 4096, 4096 and 1808", 100, 10000, 4, 0},
        {"12,288 into an empty buffer: three full pieces", 0, 12288, 3, 0},
        {"4097 into an empty buffer: 4096 written, one byte buffered", 0, 4097, 1, 1},
        {"64 KiB into 100 held: the flush, then the 64 KiB in one call", 100, 65536, 2, 0},
        {"a byte short of 64 KiB: fifteen pieces of 4096 and one of 4095", 0, 65535, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        psinitbuf(pdev_);
        record();
        const std::vector<BYTE> first = bytes(c.held, 7), second = bytes(c.n, 200);
        ASSERT_TRUE(pswrite(pdev_, first.data(), c.held));
        ASSERT_EQ(calls(), 0u);
        ASSERT_TRUE(pswrite(pdev_, second.data(), c.n));
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(pdev_->outCount, c.heldAfter);
        EXPECT_EQ(pdev_->outNext, pdev_->outBuffer + c.heldAfter);
        // Whatever is still held goes out at the flush, and the bytes arrive in order.
        ASSERT_TRUE(psflush(pdev_));
        std::vector<BYTE> all = first;
        all.insert(all.end(), second.begin(), second.end());
        EXPECT_EQ(written(), all);
        EXPECT_EQ(pdev_->outCount, 0u);
    }
}

TEST_F(OutputBuffer, ALargeWriteReachesTheSpoolerInPiecesOfAtMost4096Bytes) {
    // The size of each spooler write of 100 held + 10,000 bytes: when call k fails, the
    // bytes recorded are those of the calls before it.
    const std::vector<BYTE> head = bytes(100), data = bytes(10000, 3);
    const DWORD sizes[] = {100, 4096, 4096, 1808};
    DWORD before = 0;
    for (DWORD k = 1; k <= 4; ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + " fails");
        psinitbuf(pdev_);
        pdev_->deviceFlags &= ~PDEV_OUTPUT_FAILED;
        record(k);
        ASSERT_TRUE(pswrite(pdev_, head.data(), 100));
        EXPECT_FALSE(pswrite(pdev_, data.data(), 10000));
        EXPECT_EQ(written().size(), before);
        EXPECT_EQ(calls(), k);
        before += sizes[k - 1];
    }
    EXPECT_EQ(before, 10100u);
}

TEST_F(OutputBuffer, AfterAFailedOrShortWriteNothingMoreReachesTheSpooler) {
    // A job's records, each written through the buffer; call n fails or comes back short.
    const std::vector<BYTE> big = bytes(3000);
    auto job = [&](DEVDATA* pdev) {
        int failures = 0;
        failures += pdl_ctrl_enable(pdev) != 0;
        failures += pdl_ctrl_open(pdev, u"report") != 0;
        for (int i = 0; i < 4; ++i)
            failures += pdl_ctrl_Set_JCIDs(pdev, big.data(), DWORD(big.size())) != 0;
        failures += pdl_ctrl_close(pdev, 1) != 0;
        return failures;
    };
    for (bool shortWrite : {false, true})
        for (DWORD n = 1; n <= 3; ++n) {
            SCOPED_TRACE(std::string(shortWrite ? "short" : "failed") + " write at call " +
                         std::to_string(n));
            psinitbuf(pdev_);
            pdev_->deviceFlags &= ~PDEV_OUTPUT_FAILED;
            record(shortWrite ? 0 : n, shortWrite ? n : 0);
            EXPECT_GT(job(pdev_), 0);
            EXPECT_NE(pdev_->deviceFlags & PDEV_OUTPUT_FAILED, 0u);
            const std::vector<BYTE> stopped = written();
            EXPECT_EQ(calls(), n);
            // Nothing more, not even the close record, and every writer fails.
            EXPECT_EQ(pdl_ctrl_close(pdev_, 1), -1);
            EXPECT_FALSE(tvk_endjob(pdev_));
            EXPECT_FALSE(pswrite(pdev_, big.data(), 1));
            EXPECT_FALSE(psflush(pdev_));
            EXPECT_EQ(written(), stopped);
            EXPECT_EQ(calls(), n);
            pdl_ctrl_disable(pdev_);
        }
}

TEST_F(OutputBuffer, ARecordIsItsHeadThenItsPayloadWhereverItFallsInTheBuffer) {
    // A record of opcode 0x0A0B and a 10-byte payload behind `held` bytes, with `owed`
    // zeros of an open record still due: the zeros come first, and the spooler writes
    // are those of the head and the payload written one after the other.
    struct Case {
        const char* what;
        DWORD held, owed;
        DWORD calls; // spooler writes made by the record
    };
    const Case cases[] = {
        {"into an empty buffer", 0, 0, 0},
        {"filling the buffer exactly", 4096 - 16, 0, 0},
        {"a byte too many: the head fits, the payload goes after the flush", 4096 - 15, 0, 1},
        {"the head does not fit: the flush comes first", 4093, 0, 1},
        {"into a full buffer", 4096, 0, 1},
        {"after the zeros an open record still needs", 100, 7, 0},
        {"zeros that take the room of the record", 4096 - 20, 7, 1},
    };
    const std::vector<BYTE> payload = bytes(10, 0x40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        psinitbuf(pdev_);
        record();
        const std::vector<BYTE> first = bytes(c.held, 7);
        ASSERT_TRUE(pswriteowed(pdev_, first.data(), c.held, c.owed));
        ASSERT_EQ(calls(), 0u);
        ASSERT_TRUE(tvk_writerecord(pdev_, 0x0A0B, payload.data(), DWORD(payload.size())));
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(pdev_->outOwed, 0u);
        ASSERT_TRUE(psflush(pdev_));
        std::vector<BYTE> all = first;
        all.insert(all.end(), c.owed, 0);
        const std::vector<BYTE> head = hexBytes("0B0A 0A000000");
        all.insert(all.end(), head.begin(), head.end());
        all.insert(all.end(), payload.begin(), payload.end());
        EXPECT_EQ(written(), all);
    }
    // After a failed write no record goes into the buffer, however small.
    psinitbuf(pdev_);
    record(1);
    const std::vector<BYTE> big = bytes(5000);
    EXPECT_FALSE(pswrite(pdev_, big.data(), DWORD(big.size())));
    EXPECT_FALSE(tvk_writerecord(pdev_, 0x0A0B, payload.data(), DWORD(payload.size())));
    EXPECT_EQ(pdev_->outCount, 0u);
    pdev_->deviceFlags &= ~PDEV_OUTPUT_FAILED;
}

TEST_F(OutputBuffer, ARecordIsPlacedInTheBufferOnlyWhereItFitsWhole) {
    // A record of opcode 0x0A0B and a 10-byte payload placed behind `held` bytes with
    // `owed` zeros due: placed, its head is in the buffer and its payload's room counted;
    // refused, nothing moves, and the spooler is not called.
    struct Case {
        const char* what;
        DWORD held, owed;
        bool placed;
    };
    const Case cases[] = {
        {"into an empty buffer", 0, 0, true},
        {"filling the buffer exactly", 4096 - 16, 0, true},
        {"a byte too many", 4096 - 15, 0, false},
        {"into a full buffer", 4096, 0, false},
        {"zeros of an open record still due", 100, 7, false},
    };
    const std::vector<BYTE> payload = bytes(10, 0x40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        psinitbuf(pdev_);
        record();
        const std::vector<BYTE> first = bytes(c.held, 7);
        ASSERT_TRUE(pswriteowed(pdev_, first.data(), c.held, c.owed));
        BYTE* at = tvk_placerecord(pdev_, 0x0A0B, DWORD(payload.size()));
        EXPECT_EQ(calls(), 0u);
        if (!c.placed) {
            EXPECT_EQ(at, nullptr);
            EXPECT_EQ(pdev_->outCount, c.held);
            EXPECT_EQ(pdev_->outOwed, c.owed);
            continue;
        }
        ASSERT_EQ(at, pdev_->outBuffer + c.held + 6);
        EXPECT_EQ(pdev_->outCount, c.held + 16);
        std::copy(payload.begin(), payload.end(), at);
        ASSERT_TRUE(psflush(pdev_));
        std::vector<BYTE> all = first;
        const std::vector<BYTE> head = hexBytes("0B0A 0A000000");
        all.insert(all.end(), head.begin(), head.end());
        all.insert(all.end(), payload.begin(), payload.end());
        EXPECT_EQ(written(), all);
    }
    pdev_->outOwed = 0;
    // After a failed write nothing is placed.
    psinitbuf(pdev_);
    record(1);
    const std::vector<BYTE> big = bytes(5000);
    EXPECT_FALSE(pswrite(pdev_, big.data(), DWORD(big.size())));
    EXPECT_EQ(tvk_placerecord(pdev_, 0x0A0B, 10), nullptr);
    EXPECT_EQ(pdev_->outCount, 0u);
    pdev_->deviceFlags &= ~PDEV_OUTPUT_FAILED;
}

TEST_F(OutputBuffer, ThePutWritersAreBigEndian) {
    ASSERT_TRUE(psputword(pdev_, 0x1234));
    ASSERT_TRUE(psputlong(pdev_, 0x89ABCDEFu));
    ASSERT_TRUE(psputfloat(pdev_, 1.0f));
    ASSERT_TRUE(psputfloat(pdev_, -28.4f / 16));
    ASSERT_TRUE(psflush(pdev_));
    EXPECT_EQ(written(), hexBytes("1234 89ABCDEF 3F800000 BFE33333"));
}

TEST_F(OutputBuffer, AFlushOfNothingWritesNothing) {
    EXPECT_TRUE(psflush(pdev_));
    EXPECT_EQ(calls(), 0u);
}

} // namespace
