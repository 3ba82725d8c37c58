// The whole spooler side: a job of one A4 photo page (the stream's image corrected by
// the matrix/TRC profile and compressed to JPEG) from command stream to KELPO, whose
// reference is the sum of our colour stage's transform and the bare libjpeg-turbo
// compression of the same pixels, on the synthetic photo and on a real photograph; and a
// job of pages of 10-point text.
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench_machine.h"
#include "bench_parts.h"
#include "cil/cil.h"
#include "compress/image_compression.h"
#include "output_check.h"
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

// What the process has used so far: minor page faults and system CPU seconds.
struct Usage {
    double faults = 0, system = 0;
    static Usage now() {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        return {double(r.ru_minflt), double(r.ru_stime.tv_sec) + double(r.ru_stime.tv_usec) / 1e6};
    }
};

} // namespace

// The spooler side's part of each job is timed: from DrvSplStartDoc to DrvSplClose. The
// platform spooler's RAW job that takes the output is opened, looked up for its bytes
// and discarded untimed. Counters per job: the minor page faults (fresh memory the
// kernel maps and zero-fills) and the system CPU time of the timed part. The first job of
// every repetition has its KELPO read through and its pages counted, untimed.
void timedJobs(benchmark::State& state, const Bytes& stream, double pages) {
    uint64_t kelpo = 0;
    Usage used;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        auto job = std::make_unique<SpoolJob>();
        bool ok = job->openOutput(error);
        const Usage before = Usage::now();
        state.ResumeTiming();
        ok = ok && job->startDriver(error);
        if (ok && !job->write(stream.data(), stream.size()))
            error = "the spooler side refused the stream";
        ok = ok && error.empty() && job->finish(error);
        state.PauseTiming();
        const Usage after = Usage::now();
        used.faults += after.faults - before.faults;
        used.system += after.system - before.system;
        ok = ok && job->kelpoBytes(kelpo, error);
        if (ok && !checked) {
            Bytes bytes;
            ok = job->kelpo(bytes, error) && checkKelpo(bytes, uint32_t(pages), error);
            checked = true;
        }
        job.reset();
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["kelpo_bytes"] = double(kelpo);
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["minor_faults"] = benchmark::Counter(used.faults, benchmark::Counter::kAvgIterations);
    state.counters["system_ms"] = benchmark::Counter(used.system * 1e3, benchmark::Counter::kAvgIterations);
}

namespace {

// A job of pages that each hold the picture as their photo.
Bytes l_photoJob(const std::vector<uint8_t>& photo, int pages = 1) {
    const Envelope envelope = benchEnvelope(pages, true);
    return fillEnvelope(envelope, [&](size_t) {
        return photoRecords(WORD(kPageWidth), WORD(kPageHeight), photo.data(), IMAGECOMP_METHOD_JPEG);
    });
}

void BM_PageOurs(benchmark::State& state) {
    static const Bytes stream = l_photoJob(pagePhoto());
    timedJobs(state, stream, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pagePhoto().size()));
}

// The same photo page in a job of kPhotoPages pages: the later pages find the buffers
// of page size that the first one left.
void BM_PhotoPagesOurs(benchmark::State& state) {
    static const Bytes stream = l_photoJob(pagePhoto(), kPhotoPages);
    timedJobs(state, stream, kPhotoPages);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPhotoPages * int64_t(pagePhoto().size()));
}

void BM_PageOursDebian(benchmark::State& state) {
    std::string error;
    const std::vector<uint8_t>* photo = debianPagePhoto(error);
    if (photo == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    static const Bytes stream = l_photoJob(*photo);
    timedJobs(state, stream, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(photo->size()));
}

// The reference's colour part on the real photograph: our colour stage's transform from
// the profile (as BM_ColourOurs does on the synthetic photo).
void BM_ColourOursDebian(benchmark::State& state) {
    std::string error;
    const std::vector<uint8_t>* photo = debianPagePhoto(error);
    if (photo == nullptr) {
        state.SkipWithError(error.c_str());
        return;
    }
    const ProfilePaths& profile = benchProfile();
    std::vector<uint8_t> out(photo->size());
    bool refused = false;
    for (auto _ : state) {
        CSTParam param;
        std::memset(&param, 0, sizeof param);
        refused = cil_Create_CST_Param_Prof(&param, profile.windows.c_str()) != 0;
        cil_CST_Conv_sBGR(&param, photo->data(), out.data(), DWORD(photo->size() / 3));
        cil_Dispose_CST_Param(&param);
        benchmark::DoNotOptimize(out.data());
    }
    if (refused)
        state.SkipWithError("the profile was refused: the conversion copied");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(photo->size()));
}

void BM_TextPages(benchmark::State& state) {
    static const Bytes stream = [] {
        const Envelope envelope = benchEnvelope(kTextPages, false);
        const Bytes page = textPageRecords();
        return fillEnvelope(envelope, [&](size_t) { return page; });
    }();
    timedJobs(state, stream, kTextPages);
}

} // namespace

BENCHMARK(BM_PageOurs)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhotoPagesOurs)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOursDebian)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourOursDebian)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPages)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace kavbench
