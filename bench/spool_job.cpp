/*
 * Builds synthetic print jobs and pushes them through the spooler-side driver. A printed stream is
 * first cut at its page positions, then page records made here are inserted at those cuts, either
 * while the job is being written or into one buffer. A job object owns two handles, the printer
 * output and the driver's job on it. The order is fixed: open the output, start the driver, write,
 * finish, and only then ask for the result, which must happen while the object lives because its
 * destructor aborts the output job.
 */
#include "spool_job.h"

#include <cstring>

#include "bench_machine.h"
#include "context/inidriver.h"
#include "entry/spooler_entry.h"
#include "stream_reader.h"
#include "support/stream_builder.h"

namespace kavbench {
namespace {

using spooltest::letter;
using spooltest::putU16;
using spooltest::putU32;
using spooltest::StreamBuilder;

// Going through int16_t keeps the two's complement bits of a negative value: -83 is stored as
// 0xFFAD.
void putI16(Bytes& b, int v) {
    putU16(b, uint16_t(int16_t(v)));
}

// The sample model's Courier: font number 0 with the flag bit.
constexpr uint16_t kCourier = 0x0001;
// 10 points at 600 dpi: an em of 83 dots, lines 12 points apart, Courier's advance of
// 0.6 em, on an A4 page with margins of 300 dots.
constexpr int kEm = 83;
constexpr int kLineStep = 100;
constexpr int kAdvance = 50;
constexpr int kMargin = 300;
// 6416 usable dots give 64 lines; 4360 usable dots give 87 columns, the remainder being dropped so
// that text stays inside the margins.
constexpr int kLines = (7016 - 2 * kMargin) / kLineStep;
constexpr int kColumns = (4960 - 2 * kMargin) / kAdvance;

} // namespace

bool splitEnvelope(Bytes stream, Envelope& envelope, std::string& error) {
    // The reader works on the envelope's own copy, so the move comes first and each cut is an
    // offset into envelope.stream. After a failure the envelope may hold the stream with only some
    // of its cuts.
    envelope.stream = std::move(stream);
    envelope.cuts.clear();
    kavstream::MemorySource source{envelope.stream};
    kavstream::StreamReader reader(kavstream::MemorySource::read, &source);
    kavstream::ObjectHeader header{};
    Bytes payload;
    for (;;) {
        const auto result = reader.next(header, payload);
        if (result == kavstream::StreamReader::Result::End)
            break;
        if (result == kavstream::StreamReader::Result::Fault) {
            error = "the printed envelope is damaged: " + reader.fault();
            return false;
        }
        // Once next() has returned a record, offset() is the position just behind it, so page
        // content inserted there follows the coordinate record directly.
        if (header.opcode == TVKOP_SETCOORDINATE)
            envelope.cuts.push_back(size_t(reader.offset()));
    }
    if (envelope.cuts.empty()) {
        error = "the printed envelope has no page";
        return false;
    }
    return true;
}

bool changeSettings(Envelope& envelope, const std::function<bool(TVKDEVMODEEX& settings)>& change) {
    kavstream::MemorySource source{envelope.stream};
    kavstream::StreamReader reader(kavstream::MemorySource::read, &source);
    kavstream::ObjectHeader header{};
    Bytes payload;
    while (reader.next(header, payload) == kavstream::StreamReader::Result::Object) {
        // The size test protects the memcpy below: a settings record of another length is passed
        // over unchanged.
        if (header.opcode != TVKOP_DEVMODE || payload.size() != sizeof(TVKDEVMODEEX))
            continue;
        TVKDEVMODEEX settings;
        std::memcpy(&settings, payload.data(), sizeof settings);
        if (!change(settings))
            return false;
        // The payload ends at offset(), so it starts sizeof settings bytes earlier. The overwrite
        // keeps the length, which leaves the cuts valid. If a later change returns false, records
        // already rewritten stay changed.
        std::memcpy(envelope.stream.data() + reader.offset() - sizeof settings, &settings, sizeof settings);
    }
    return true;
}

// The caller's pixels must hold width * height * 3 bytes, with no padding between rows.
Bytes photoRecords(uint16_t width, uint16_t height, const uint8_t* pixels, uint8_t method) {
    const uint32_t imageBytes = uint32_t(width) * height * 3;
    Bytes rop;
    rop.push_back(2); // ternary raster operation
    putU32(rop, 204); // source copy
    Bytes image;
    // The fields before the pixels take exactly 58 bytes, the same number written below as an
    // offset; adding or removing a field means changing both.
    image.reserve(58 + size_t(imageBytes));
    putI16(image, 0); // destination
    putI16(image, 0);
    for (int v : {1, 0, 0, 1, 0, 0}) // the image matrix: one pixel a dot
        putI16(image, v);
    putU16(image, width);
    putU16(image, height);
    image.push_back(1); // no mask
    image.push_back(0);
    putU32(image, 0);
    image.push_back(2); // image present
    image.push_back(4); // direct three-byte colour
    image.push_back(0);
    putU16(image, 0); // no palette
    putU16(image, 0);
    putU32(image, 58);
    image.push_back(1);
    image.push_back(8); // bits per sample
    image.push_back(1);
    putU32(image, imageBytes);
    putU32(image, 0);  // mask offset
    putU32(image, 58); // image offset
    putU16(image, method);
    putU32(image, 0); // no rotation
    image.insert(image.end(), pixels, pixels + imageBytes);
    return StreamBuilder().record(letter("AL"), rop).record(letter("CQ"), image).bytes();
}

Bytes textPageRecords() {
    StreamBuilder b;
    Bytes mix;
    mix.push_back(1);
    putU32(mix, 13); // copy the pen
    b.record(letter("AL"), mix);
    Bytes colour{0, 2, 4, 0, 0, 0, 0}; // a text colour for target 2: black
    b.record(letter("AM"), colour);
    Bytes font;
    putU16(font, kCourier);
    b.record(letter("DA"), font);
    Bytes scale;
    for (int v : {kEm, 0, 0, -kEm, 0, 0})
        putI16(scale, v);
    b.record(letter("DB"), scale);
    for (int line = 0; line < kLines; ++line) {
        Bytes s;
        putI16(s, kMargin);
        putI16(s, kMargin + kEm + line * kLineStep);
        s.push_back(1); // the characters follow each other at the advance
        putI16(s, kAdvance);
        // The length counts bytes, two per character: 174 for 87 columns. The 13 that follows is
        // the size of the fields before the characters.
        putU16(s, uint16_t(2 * kColumns));
        putU32(s, 13);
        for (int c = 0; c < kColumns; ++c) {
            // Words of a few letters between blanks, different on every line.
            const int k = (c * 7 + line * 13) % 41;
            putU16(s, uint16_t(k < 6 ? ' ' : 'a' + (k * 5 + line) % 26));
        }
        b.record(letter("DC"), s);
    }
    return b.bytes();
}

// The driver's job was started on output_, so it is closed before that handle. finish() clears
// driver_, which prevents a second close here.
SpoolJob::~SpoolJob() {
    if (driver_ != nullptr)
        DrvSplClose(driver_);
    if (output_ != nullptr) {
        if (jobId_ != 0)
            AbortPrinter(output_);
        ClosePrinter(output_);
    }
}

bool SpoolJob::openOutput(std::string& error) {
    std::u16string name = kPrinterName, document = u"kavbench", raw = u"RAW";
    if (!OpenPrinterW(name.data(), &output_, nullptr)) {
        error = "the printer does not open for the job's output";
        return false;
    }
    DOC_INFO_1W doc{document.data(), nullptr, raw.data()};
    jobId_ = StartDocPrinterW(output_, 1, reinterpret_cast<LPBYTE>(&doc));
    if (jobId_ == 0) {
        error = "the printer takes no RAW job";
        return false;
    }
    return true;
}

bool SpoolJob::startDriver(std::string& error) {
    driver_ = DrvSplStartDoc(output_, jobId_);
    if (driver_ == nullptr) {
        error = "DrvSplStartDoc refused the job";
        return false;
    }
    return true;
}

// Chunks ignore record boundaries: 2.5 MiB goes out as 1, 1 and 0.5 MiB. A short write counts as a
// failure, and a count of zero succeeds without a call.
bool SpoolJob::write(const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count;) {
        const DWORD n = DWORD(std::min(kChunkBytes, count - at));
        DWORD written = 0;
        if (!DrvSplWritePrinter(driver_, const_cast<uint8_t*>(bytes + at), n, &written) || written != n)
            return false;
        at += n;
    }
    return true;
}

bool SpoolJob::finish(std::string& error) {
    // The parser reads a record that does nothing only after it handled those before.
    const Bytes settle = StreamBuilder().record(letter("EG")).bytes();
    // bJobFailed lives in the driver's job, so it has to be read before DrvSplClose. Needs a
    // started driver.
    const bool failed = !write(settle.data(), settle.size()) || static_cast<INIDRIVER*>(driver_)->bJobFailed;
    DrvSplEndDoc(driver_);
    DrvSplClose(driver_);
    driver_ = nullptr;
    if (failed)
        error = "the spooler side failed the job";
    return !failed;
}

bool SpoolJob::kelpoBytes(uint64_t& bytes, std::string& error) const {
    KAVPLAT_JOB job{};
    bytes = KavPlat_GetJob(output_, jobId_, &job) ? job.Bytes : 0;
    if (bytes == 0)
        error = "the job wrote no KELPO";
    return bytes > 0;
}

bool SpoolJob::kelpo(Bytes& bytes, std::string& error) const {
    KAVPLAT_JOB job{};
    if (!KavPlat_GetJob(output_, jobId_, &job) || !readFile(job.SpoolFile, bytes)) {
        error = "the job's KELPO cannot be read back";
        return false;
    }
    return true;
}

bool runJob(const Envelope& envelope, const std::function<Bytes(size_t page)>& content, uint64_t& kelpoBytes,
            std::string& error) {
    SpoolJob job;
    if (!job.start(error))
        return false;
    size_t from = 0;
    for (size_t page = 0; page < envelope.cuts.size(); ++page) {
        const Bytes records = content(page);
        // With cuts 100 and 250 in a stream of 300 bytes, the order is bytes 0 to 99, content(0),
        // 100 to 249, content(1), then 250 to 299 after the loop.
        if (!job.write(envelope.stream.data() + from, envelope.cuts[page] - from) ||
            !job.write(records.data(), records.size())) {
            error = "the spooler side refused the stream";
            return false;
        }
        from = envelope.cuts[page];
    }
    if (!job.write(envelope.stream.data() + from, envelope.stream.size() - from)) {
        error = "the spooler side refused the stream";
        return false;
    }
    return job.finish(error) && job.kelpoBytes(kelpoBytes, error);
}

// Gives the same byte sequence that runJob writes, gathered in one buffer.
Bytes fillEnvelope(const Envelope& envelope, const std::function<Bytes(size_t page)>& content) {
    Bytes out;
    size_t from = 0;
    for (size_t page = 0; page < envelope.cuts.size(); ++page) {
        out.insert(out.end(), envelope.stream.begin() + long(from),
                   envelope.stream.begin() + long(envelope.cuts[page]));
        const Bytes records = content(page);
        out.insert(out.end(), records.begin(), records.end());
        from = envelope.cuts[page];
    }
    out.insert(out.end(), envelope.stream.begin() + long(from), envelope.stream.end());
    return out;
}

} // namespace kavbench
