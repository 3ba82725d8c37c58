// What the benchmark files share.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace kavbench {

// The matrix/TRC profile in the machine's colour folder: its Windows path (in the ANSI
// code page) and its host path. Written on first use.
struct ProfilePaths {
    std::string windows;
    std::string host;
};
const ProfilePaths& benchProfile();

// The settings of the photo page's job: the images corrected by that profile.
std::vector<std::string> photoJobSettings();

// Pages of the text benchmark's job.
inline constexpr int kTextPages = 50;

// The peak resident memory, in KiB, of a child process that runs a job of `pages`
// pages (a photo and a page of text each); 0 when it failed.
long memoryOfJob(int pages, std::string& error);
// The child's side: runs that job on the machine of root, from the envelope file, and
// writes its peak into the result file.
int memoryJobChild(const std::string& root, const std::string& envelopePath, const std::string& resultPath);

} // namespace kavbench
