// The end of document: the spooler's DrvSplEndDoc answers whether the stream finished
// its job. A stream cut inside a record or a header, or one that stops before its job
// ended, fails the job; a finished job and a document without pages do not.
#include <gtest/gtest.h>

#include "support/kelpo_capture.h"

namespace spooltest {
namespace {

class EndOfDocumentTest : public KelpoJobTest {
protected:
    // The stream, then the end of document; its answer.
    BOOL endDocument(const Bytes& stream) {
        EXPECT_NE(begin(), nullptr);
        write(job_, stream);
        const BOOL ended = DrvSplEndDoc(job_);
        end();
        return ended;
    }
};

TEST_F(EndOfDocumentTest, ACutOrUnfinishedStreamFailsAtTheEndOfDocument) {
    const Bytes open = StreamBuilder().record(TVKOP_ENABLE).record(TVKOP_OPEN, utf16le(u"doc")).bytes();
    Bytes width;
    putU16(width, 6);
    const Bytes drawing = StreamBuilder().record(letter("AD"), width).record(letter("BA")).bytes();
    const Bytes jobEnd = StreamBuilder().record(TVKOP_EB).record(TVKOP_CLOSE).bytes();
    const Bytes disable = StreamBuilder().record(TVKOP_DISABLE).bytes();
    const Bytes finished = cat({open, drawing, jobEnd, disable});
    Bytes cutPayload = StreamBuilder().record(letter("AD"), width).bytes();
    cutPayload.pop_back();
    const struct Case {
        const char* what;
        Bytes stream;
        BOOL ended;
    } cases[] = {
        {"a finished job", finished, TRUE},
        {"a finished job without its final disable", cat({open, drawing, jobEnd}), TRUE},
        {"a document without pages", cat({open, disable}), TRUE},
        {"no stream at all", {}, FALSE},
        {"output opened, nothing more", open, FALSE},
        {"drawing, no job end", cat({open, drawing}), FALSE},
        {"the job ended, its output left open",
         cat({open, drawing, StreamBuilder().record(TVKOP_EB).bytes()}), FALSE},
        {"an aborted document: closed without its job end",
         cat({open, drawing, StreamBuilder().record(TVKOP_CLOSE).bytes()}), FALSE},
        {"a header cut short", cat({finished, Bytes{0x41, 0x44, 0x02}}), FALSE},
        {"a payload cut short", cat({open, drawing, cutPayload}), FALSE},
        // Its surplus bytes are read and ignored; one shorter than its fields fails.
        {"a drawing record longer than its fields",
         cat({open, StreamBuilder().record(letter("AD"), Bytes{6, 0, 0}).bytes(), jobEnd, disable}), TRUE},
        {"a drawing record shorter than its fields",
         cat({open, StreamBuilder().record(letter("AD"), Bytes{6}).bytes(), jobEnd, disable}), FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(endDocument(c.stream), c.ended);
    }
    // A close without the end of document gives the job up: it is not judged on its end,
    // but a record cut short fails it all the same.
    for (const Bytes& stream : {cat({open, drawing}), cat({open, drawing, cutPayload})}) {
        ASSERT_NE(begin(), nullptr);
        write(job_, stream);
        handoff_EndAndJoin(job_);
        EXPECT_EQ(job_->bJobFailed, stream.size() != open.size() + drawing.size());
        end();
    }
}

} // namespace
} // namespace spooltest
