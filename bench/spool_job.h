// Jobs of the benchmarks through the spooler side, as the spooler runs them: the page
// contents are written into the envelope of a job that the graphics library printed,
// and the stream is handed to the spooler-side library's hooks in chunks; its KELPO
// goes into a RAW job of the sample printer, which is discarded at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings_record.h"
#include "winapi/windows.h"

namespace kavbench {

using Bytes = std::vector<uint8_t>;

// Bytes per DrvSplWritePrinter call.
inline constexpr size_t kChunkBytes = 1u << 20;

// A printed job cut where page contents go: after each page's coordinate record.
struct Envelope {
    Bytes stream;
    std::vector<size_t> cuts; // one offset per page
};
bool splitEnvelope(Bytes stream, Envelope& envelope, std::string& error);
// Changes every settings record of the envelope; false when a change failed.
bool changeSettings(Envelope& envelope, const std::function<bool(TVKDEVMODEEX& settings)>& change);

// Records of the page contents.
// A source-copy raster operation and a direct 24-bit image (blue, green, red rows) at
// the top left corner, asking for the compression method given.
Bytes photoRecords(uint16_t width, uint16_t height, const uint8_t* pixels, uint8_t method);
// A page of 10-point text (Courier, a device font of the sample model) at 600 dpi.
Bytes textPageRecords();

// One job: its output, the library's job, what came out.
class SpoolJob {
public:
    SpoolJob() = default;
    SpoolJob(const SpoolJob&) = delete;
    SpoolJob& operator=(const SpoolJob&) = delete;
    ~SpoolJob();
    // The RAW job that takes the output, then the library's job on it.
    bool openOutput(std::string& error);
    bool startDriver(std::string& error);
    bool start(std::string& error) { return openOutput(error) && startDriver(error); }
    // Hands bytes over in chunks; false when the library refused them.
    bool write(const uint8_t* bytes, size_t count);
    // Ends the library's job; false when the job failed. The RAW job is discarded with
    // the object.
    bool finish(std::string& error);
    // The bytes of KELPO the RAW job received, looked up in the platform spooler (no part
    // of the spooler side's work); false, with an error, when there are none.
    bool kelpoBytes(uint64_t& bytes, std::string& error) const;
    // The KELPO itself, read from the RAW job's spool file (untimed, for the check of the
    // output); false, with an error, when it cannot be read.
    bool kelpo(Bytes& bytes, std::string& error) const;

private:
    HANDLE output_ = nullptr;
    DWORD jobId_ = 0;
    HANDLE driver_ = nullptr;
};

// A whole job: the envelope's pieces with content(page) after each cut.
bool runJob(const Envelope& envelope, const std::function<Bytes(size_t page)>& content, uint64_t& kelpoBytes,
            std::string& error);
// The envelope with content(page) after each cut.
Bytes fillEnvelope(const Envelope& envelope, const std::function<Bytes(size_t page)>& content);

} // namespace kavbench
