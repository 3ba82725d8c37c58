// The KELPO bytes of the spooler-side library in the test build. Hooks on the seams of
// jobOutput_spool_write, OutputVJCL and the bitmap compression forwarders see every
// call; by default each call goes on unchanged to the library's own function. A test
// turns capture on to collect the bytes instead (and to fail a write at a chosen byte
// count), stands in for the job-control head and tail, or puts a fake compression
// library in place.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "winapi/windows.h"

struct CompressLibrary;

namespace spooltest {

// While capture is on, every write is appended and answered 0; a write that would pass
// failAfter bytes in all is answered -1 and appends nothing.
void startKelpoCapture(size_t failAfter = SIZE_MAX);
void stopKelpoCapture();
std::vector<BYTE> capturedKelpo();
// Stands in for OutputVJCL: head (1) and tail (0) write nothing and answer as given.
void replaceJobControl(BOOL headResult, BOOL tailResult);
void restoreJobControl();

// A compression library of the test: Init answers initResult, Compress gives output
// (or answers compressResult), GetBitmap copies output (or answers getResult), Finish
// counts its calls.
struct FakeCompression {
    int initResult = 0;
    int compressResult = 0;
    int getResult = 0;
    std::vector<BYTE> output;
    // What the library saw.
    DWORD method = 0, width = 0, lines = 0, bytesPerLine = 0;
    std::vector<BYTE> input;
    int finishCalls = 0;
};
// The token to put in the job's first compression slot.
CompressLibrary* fakeCompressionLibrary();
void useFakeCompression(FakeCompression* fake); // NULL: the library's own forwarders
FakeCompression* fakeCompression();

// Capture on for a scope, with the job-control head and tail standing in.
class KelpoCapture {
public:
    explicit KelpoCapture(size_t failAfter = SIZE_MAX) {
        replaceJobControl(TRUE, TRUE);
        startKelpoCapture(failAfter);
    }
    ~KelpoCapture() {
        stopKelpoCapture();
        restoreJobControl();
    }
    KelpoCapture(const KelpoCapture&) = delete;
    KelpoCapture& operator=(const KelpoCapture&) = delete;
    std::vector<BYTE> bytes() const { return capturedKelpo(); }
};

} // namespace spooltest

// ---- whole jobs through the parser, the cache and the KELPO writers ----------------

#include <cstring>

#include "setting_ids.h"
#include "settings/setting_access.h"
#include "support/spooler_job_fixture.h"

struct CompressLibrary;

namespace spooltest {

// Big-endian operands of expected KELPO bytes.
inline void be16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void be32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}
inline void bef(Bytes& b, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    be32(b, bits);
}
inline Bytes op(const char (&m)[3]) {
    return Bytes{uint8_t(m[0]), uint8_t(m[1])};
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
// How often the byte sequence occurs in the bytes.
inline size_t occurrences(const Bytes& bytes, const Bytes& what) {
    size_t n = 0;
    for (size_t at = 0; what.size() <= bytes.size() && at + what.size() <= bytes.size(); ++at)
        n += std::equal(what.begin(), what.end(), bytes.begin() + long(at));
    return n;
}

class KelpoJobTest : public SpoolerJobTest {
protected:
    void TearDown() override {
        if (job_ != nullptr)
            end();
        useFakeCompression(nullptr);
        SpoolerJobTest::TearDown();
    }
    // A job whose printer data carries the printer-language version; its records go on
    // to the library's cache and their KELPO is captured (failing past failAfter bytes).
    INIDRIVER* begin(DWORD version = 0x01020006, size_t failAfter = SIZE_MAX) {
        job_ = startJob();
        EXPECT_NE(job_, nullptr);
        if (job_ == nullptr)
            return nullptr;
        clearSeenRecords();
        passRecordsToCache(true);
        PrinterData pd = job_->printerData;
        EXPECT_TRUE(ddm_SetNumber(DDMID_PDLVERSION, nullptr, &pd, version));
        Bytes bytes(sizeof pd);
        std::memcpy(bytes.data(), &pd, sizeof pd);
        write(job_, StreamBuilder().record(TVKOP_PRINTERDATA, bytes).bytes());
        settle();
        capture_ = std::make_unique<KelpoCapture>(failAfter);
        return job_;
    }
    // Feeds records; true while no record of the job has failed.
    bool feed(const Bytes& stream) {
        write(job_, stream);
        // A job that stopped refuses the settling record at once, perhaps before the
        // parser marked the record that stopped it.
        const bool taken = settle();
        return taken && !job_->bJobFailed;
    }
    // Returns once the parser has finished every record written so far: a write returns
    // when its bytes are read, so a further record that does nothing ("EG") is read only
    // after the records before it were handled. False when the job refused it.
    bool settle() { return write(job_, StreamBuilder().record(letter("EG")).bytes()).result; }
    // The bytes captured so far.
    Bytes kelpo() const { return capture_ != nullptr ? capture_->bytes() : Bytes{}; }
    // Ends the job; the bytes captured.
    Bytes end() {
        Bytes bytes = kelpo();
        capture_.reset();
        job_->pCompress[0] = nullptr; // never the fake library at close
        DrvSplClose(job_);
        job_ = nullptr;
        return bytes;
    }
    // One run: the KELPO of a stream, and whether the job took every record.
    struct Run {
        Bytes bytes;
        bool ok;
    };
    Run run(const Bytes& stream, DWORD version = 0x01020006, size_t failAfter = SIZE_MAX) {
        if (begin(version, failAfter) == nullptr)
            return {{}, false};
        const bool ok = feed(stream);
        return {end(), ok};
    }

    INIDRIVER* job_ = nullptr;
    std::unique_ptr<KelpoCapture> capture_;
};

} // namespace spooltest
