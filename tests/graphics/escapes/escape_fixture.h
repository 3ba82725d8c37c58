// A device context of the sample printer that takes escapes as an application sends them
// through ExtEscape, with helpers for the gate and a job whose stream is read back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../document_state/job_stream.h"
#include "../stream_writers/sample_pdev_fixture.h"

namespace escapetest {

class EscapeTest : public streamtest::SamplePdevTest {
protected:
    int esc(int number, const std::vector<BYTE>& in, std::vector<BYTE>* out = nullptr) {
        return ExtEscape(dc_, number, int(in.size()),
                         in.empty() ? nullptr : reinterpret_cast<LPCSTR>(in.data()),
                         out ? int(out->size()) : 0, out ? reinterpret_cast<LPSTR>(out->data()) : nullptr);
    }
    int query(WORD number) { return esc(8, {BYTE(number), BYTE(number >> 8)}); }
    int gate(WORD sub, WORD function = 0, std::vector<BYTE>* out = nullptr) {
        return esc(0x1071, {8, 0, 0, 0, BYTE(sub), BYTE(sub >> 8), BYTE(function), BYTE(function >> 8)}, out);
    }
    static DWORD u32(const std::vector<BYTE>& b, size_t at) {
        DWORD v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static WORD u16(const std::vector<BYTE>& b, size_t at) {
        WORD v;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    }
    // A document with an open page, its stream recorded from the start.
    void startJob() {
        record();
        DOCINFOW info{sizeof(DOCINFOW), u"Escapes", nullptr, nullptr, 0};
        ASSERT_GT(StartDocW(dc_, &info), 0) << GetLastError();
        ASSERT_GT(StartPage(dc_), 0) << GetLastError();
    }
    // Ends the page and the document; the job's stream.
    jobtest::Stream endJob() {
        EXPECT_EQ(EndPage(dc_), 1);
        EXPECT_EQ(EndDoc(dc_), 1);
        return jobtest::readStream(written());
    }
};

} // namespace escapetest
