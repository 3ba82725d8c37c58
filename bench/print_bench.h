// The whole `kavrod print` of a text file, timed as a process beside CUPS's text filter
// texttopdf on the same file.
#pragma once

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

} // namespace kavbench
