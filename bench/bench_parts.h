// What the benchmark files share.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings_record.h"

namespace kavbench {

// The matrix/TRC profile in the machine's colour folder: its Windows path (in the ANSI
// code page) and its host path. Written on first use.
struct ProfilePaths {
    std::string windows;
    std::string host;
};
const ProfilePaths& benchProfile();
// The lines that say why colour figures were withheld (none when all were measured).
void printColourNotes();

// The settings of the photo page's job: the images corrected by that profile (286 = 2,
// 1304 = 1, 1305 = 0, 1833 = the profile's Windows path). False when one cannot be set.
bool photoJobSettings(TVKDEVMODEEX& settings);
// A printed envelope of that many pages, with the settings of the photo page's job when
// asked; the program ends when it cannot be made.
struct Envelope;
Envelope benchEnvelope(int pages, bool photoSettings);
// Runs the job of the stream once an iteration, as the spooler does, and times the
// spooler side's part of it (DrvSplStartDoc to DrvSplClose); its counters are the
// job's KELPO bytes, pages a second, and the minor faults and system time of a job.
void timedJobs(benchmark::State& state, const std::vector<uint8_t>& stream, double pages);

// Pages of the text benchmark's job.
inline constexpr int kTextPages = 50;
// Pages of the photo job of several pages (BM_PhotoPagesOurs).
inline constexpr int kPhotoPages = 4;
// Pages of the long TrueType text job.
inline constexpr int kTrueTypeTextPages = 50;

// The peak resident memory, in KiB, of a child process that runs a job of `pages`
// pages (a photo and a page of text each); 0 when it failed.
long memoryOfJob(int pages, std::string& error);
// The child's side: runs that job on the machine of root, from the envelope file, and
// writes its peak into the result file.
int memoryJobChild(const std::string& root, const std::string& envelopePath, const std::string& resultPath);

} // namespace kavbench
