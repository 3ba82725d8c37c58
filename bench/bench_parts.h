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

// The PNG photo of the memory figure of pictures, made by the benchmark (makePhoto).
inline constexpr uint32_t kPngWidth = 4000;
inline constexpr uint32_t kPngHeight = 3000;
// The peak resident memory, in KiB, of kavrod print of that photo and of an 8 x 8 PNG,
// each a process of its own printing to an output file, and the photo's decoded bytes
// (three a pixel).
struct PngMemory {
    long photoKiB = 0, tinyKiB = 0;
    uint64_t decodedBytes = 0;
};
bool memoryOfPng(PngMemory& memory, std::string& error);
// The peak resident memory, in KiB, of kavrod print of the file (to the file's name with
// ".prn" added) on the benchmarks' machine, the whole process; 0 when it failed.
long printPeakKiB(const std::string& file, std::string& error);
// The child's side: runs the program of argv (NULL-ended) and writes its peak resident
// memory into the result file. Made by this program after its exec, the child holds
// little memory of its own, which the program's figure would otherwise start from.
int peakOfChild(const std::string& resultPath, char** argv);

// The peak resident memory of this process's image, in KiB. The kernel's figure for a
// finished child would start from its parent's peak, which a spawned child inherits up
// to its exec.
long peakKiB();
// A picture of three bytes a pixel (blue, green, red) as a PNG file; false when it
// cannot be written.
bool writePng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);

// The resolution of the render memory figure: that of kavrod render by default.
inline constexpr double kRenderMemoryDpi = 150;
// The peak resident memory, in KiB, of a child process that renders a KELPO job of
// `pages` pages of shapes and device-font text (printed by kavrod print) at that
// resolution, each side handed over and dropped; 0 when it failed.
long memoryOfRender(int pages, std::string& error);
// The child's side: renders the KELPO job of the file and writes its peak into the result file.
int renderMemoryChild(const std::string& jobPath, const std::string& resultPath);

// Jobs of the jobs figure, one after the other on the benchmarks' machine; the last
// kSideBySide of them each follow a job of a young machine (installed for the figure).
inline constexpr int kJobs = 1000;
inline constexpr int kSideBySide = 20;
// The seconds of each job of a blank page through the platform spooler (StartDocPrinterW
// to EndDocPrinter, which despools it to an output file): CPU time of the process and
// wall-clock time, in the order the jobs ran.
struct JobTimes {
    std::vector<double> cpu, wall;
};
// The kJobs jobs of the machine, and the kSideBySide jobs of the young machine.
bool timeJobs(JobTimes& times, JobTimes& young, std::string& error);
// The median of the ratios times[from + i] / reference[i] over the reference's times: of
// each job to the one printed just before it.
double medianRatio(const std::vector<double>& times, size_t from, const std::vector<double>& reference);
// The fastest of count times from index from.
double fastestOf(const std::vector<double>& times, size_t from, size_t count);

} // namespace kavbench
