// The whole spooler side: a job of one A4 photo page (the stream's image corrected by
// the matrix/TRC profile and compressed to JPEG) from command stream to KELPO, whose
// reference is the sum of the bare Little CMS transform and the bare libjpeg-turbo
// compression of the same pixels; and a job of pages of 10-point text.
#include <cstdlib>
#include <memory>

#include "bench_machine.h"
#include "bench_parts.h"
#include "compress/image_compression.h"
#include "photo.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "spool_job.h"

namespace kavbench {

bool photoJobSettings(TVKDEVMODEEX& settings) {
    TVKDEVMODE* devmode = &settings.tvk;
    const std::string& path = benchProfile().windows;
    const std::u16string name(path.begin(), path.end());
    if (!ddm_SetNumber(286, devmode, nullptr, 2) || !ddm_SetNumber(1304, devmode, nullptr, 1) ||
        !ddm_SetNumber(1305, devmode, nullptr, 0) ||
        ctl_SetDDMValue(devmode, nullptr, 1833, DDM_TYPE_STRING, DDMSLOT(name.c_str())) != 0)
        return false;
    // The profile's name is set only when it reads back.
    const auto* text = reinterpret_cast<LPCWSTR>(ctl_GetDDMValue(devmode, nullptr, 1833, DDM_TYPE_STRING));
    return text != nullptr && name == text;
}

Envelope benchEnvelope(int pages, bool photoSettings) {
    Bytes printed;
    Envelope envelope;
    std::string error;
    if (!printedEnvelope(pages, printed, error) || !splitEnvelope(std::move(printed), envelope, error) ||
        (photoSettings && !changeSettings(envelope, photoJobSettings))) {
        std::fprintf(stderr, "kavbench: %s\n",
                     error.empty() ? "the photo job's settings cannot be set" : error.c_str());
        std::exit(2);
    }
    return envelope;
}

namespace {

// The spooler side's part of each job is timed: from DrvSplStartDoc to DrvSplClose. The
// platform spooler's RAW job that takes the output is opened and discarded untimed.
void l_job(benchmark::State& state, const Bytes& stream, double pages) {
    uint64_t kelpo = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        auto job = std::make_unique<SpoolJob>();
        bool ok = job->openOutput(error);
        state.ResumeTiming();
        ok = ok && job->startDriver(error);
        if (ok && !job->write(stream.data(), stream.size()))
            error = "the spooler side refused the stream";
        ok = ok && error.empty() && job->finish(kelpo, error);
        state.PauseTiming();
        job.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["kelpo_bytes"] = double(kelpo);
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PageOurs(benchmark::State& state) {
    static const Bytes stream = [] {
        const Envelope envelope = benchEnvelope(1, true);
        return fillEnvelope(envelope, [](size_t) {
            return photoRecords(WORD(kPageWidth), WORD(kPageHeight), pagePhoto().data(),
                                IMAGECOMP_METHOD_JPEG);
        });
    }();
    l_job(state, stream, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pagePhoto().size()));
}

void BM_TextPages(benchmark::State& state) {
    static const Bytes stream = [] {
        const Envelope envelope = benchEnvelope(kTextPages, false);
        const Bytes page = textPageRecords();
        return fillEnvelope(envelope, [&](size_t) { return page; });
    }();
    l_job(state, stream, kTextPages);
}

} // namespace

BENCHMARK(BM_PageOurs)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPages)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace kavbench
