// The whole `kavrod print` of a text file, timed as a process beside CUPS's text filter
// texttopdf on the same file; and the replay of the settings-record fuzz entry, timed as a
// process over many inputs beside the same process over one.
#pragma once

#include <string>
#include <vector>

namespace kavbench {

// The wall-clock, user and system seconds of a child process.
struct ProcessTimes {
    double wall = 0, user = 0, system = 0;
};
// Runs the program of words[0] with the arguments (and the environment given, else this
// process's), its standard output to outPath and its standard error to the log: true
// with its times when it ends with status 0.
bool timedProcess(const std::vector<std::string>& words, const std::string& outPath, const std::string& log,
                  char** environment, ProcessTimes& times);

// Pages of the text file, and lines of each page.
inline constexpr int kPrintTextPages = 1000;
inline constexpr int kPrintTextLines = 60;
// Pages of the short text file, whose figure shows what a print costs before its pages.
inline constexpr int kShortTextPages = 10;

// The text file of the print figures with that many pages, written into the work folder
// (pages of 60 lines of words, each ended by a form feed); its path, empty when it cannot
// be written.
std::string writePrintText(int pages);

// Runs kavrod print of the long and the short file and texttopdf of the long one `runs`
// times each on the benchmark machine, checks the KELPO printed (it reads, its page count
// is right), prints a line with the median wall, user and system time of each, and sets
// the figures print_text_pages_per_s, print_text_10_pages_per_s, print_memory_1000_vs_2
// (the whole process's peak) and print_text_lines_vs_texttopdf (withheld, with a line
// saying why, when texttopdf is missing or fails). False with a line on standard error
// when kavrod print fails.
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

// The median wall-clock seconds of `runs` runs of the program with the arguments, its
// output to /dev/null and its standard error to the log; negative when a run fails.
double medianWall(const std::vector<std::string>& words, const std::string& log, int runs);

} // namespace kavbench
