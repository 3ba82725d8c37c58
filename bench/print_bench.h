// The whole `kavrod print` of a text file, timed as a process beside CUPS's text filter
// texttopdf on the same file; and the replay of the settings-record fuzz entry, timed as a
// process over many inputs beside the same process over one.
#pragma once

#include <string>
#include <vector>

namespace kavbench {

// Pages of the text file, and lines of each page.
inline constexpr int kPrintTextPages = 1000;
inline constexpr int kPrintTextLines = 60;

// Runs both programs `runs` times each on the benchmark machine, prints a line with the
// fastest wall, user and system time of each, and sets the figures
// print_text_pages_per_s and print_text_lines_vs_texttopdf (the latter withheld, with a
// line saying why, when texttopdf is missing or fails). False with a line on standard
// error when kavrod print fails.
bool printTextFigures(int runs);

// Inputs of the settings-record fuzz entry in the rate's run beyond the one of its
// reference run.
inline constexpr int kFuzzRecordInputs = 400;

// Replays the settings-record fuzz entry `runs` times over one record and over
// 1 + kFuzzRecordInputs records (the corpus's records, each byte of one flipped in turn),
// prints a line with the fastest wall time of each, and sets the figure
// fuzz_settings_record_per_s: the inputs beyond the first over the time they add. False
// with a line on standard error when a replay fails.
bool fuzzRecordFigures(int runs);

// The fastest wall-clock seconds of `runs` runs of the program with the arguments, its
// output to /dev/null and its standard error to the log; negative when a run fails.
double fastestWall(const std::vector<std::string>& words, const std::string& log, int runs);

} // namespace kavbench
