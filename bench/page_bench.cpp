// The whole spooler side: a job of one A4 photo page (the stream's image corrected by
// the matrix/TRC profile and compressed to JPEG) from command stream to KELPO, whose
// reference is the sum of the bare Little CMS transform and the bare libjpeg-turbo
// compression of the same pixels; and a job of pages of 10-point text.
#include <cstdlib>

#include "bench_machine.h"
#include "bench_parts.h"
#include "compress/image_compression.h"
#include "photo.h"
#include "spool_job.h"

namespace kavbench {

std::vector<std::string> photoJobSettings() {
    return {"286=2", "1304=1", "1305=0", "1833=" + benchProfile().windows};
}

namespace {

[[noreturn]] void l_fail(const std::string& error) {
    std::fprintf(stderr, "kavbench: %s\n", error.c_str());
    std::exit(2);
}

Envelope l_envelope(int pages, const std::vector<std::string>& settings) {
    Bytes printed;
    Envelope envelope;
    std::string error;
    if (!printedEnvelope(pages, settings, printed, error) || !splitEnvelope(std::move(printed), envelope, error))
        l_fail(error);
    return envelope;
}

void l_job(benchmark::State& state, const Bytes& stream, double pages) {
    uint64_t kelpo = 0;
    for (auto _ : state) {
        std::string error;
        if (!runStream(stream, kelpo, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["kelpo_bytes"] = double(kelpo);
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PageOurs(benchmark::State& state) {
    static const Bytes stream = [] {
        const Envelope envelope = l_envelope(1, photoJobSettings());
        return fillEnvelope(envelope, [](size_t) {
            return photoRecords(WORD(kPageWidth), WORD(kPageHeight), pagePhoto().data(), IMAGECOMP_METHOD_JPEG);
        });
    }();
    l_job(state, stream, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pagePhoto().size()));
}

void BM_TextPages(benchmark::State& state) {
    static const Bytes stream = [] {
        const Envelope envelope = l_envelope(kTextPages, {});
        const Bytes page = textPageRecords();
        return fillEnvelope(envelope, [&](size_t) { return page; });
    }();
    l_job(state, stream, kTextPages);
}

} // namespace

BENCHMARK(BM_PageOurs)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPages)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace kavbench
