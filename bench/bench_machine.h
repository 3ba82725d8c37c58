// The machine the benchmarks run on: a machine root made by `kavrod install` in a
// temporary folder (removed at exit), this process's spooler-side services started on
// it, and the sample printer open; `kavrod print` makes the envelopes of the jobs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "winapi/windows.h"

namespace kavbench {

inline constexpr char16_t kPrinterName[] = u"KAV C3520";

// Makes the machine in a new temporary folder and starts on it; false with the words.
bool makeMachine(std::string& error);
// Starts on a machine that another process of the benchmarks made (root: its host
// folder), without removing it at exit.
bool useMachine(const std::string& root, std::string& error);
const std::string& machineRoot();
// A folder for the benchmarks' own files, inside the temporary folder.
const std::string& workFolder();
// The sample printer, open for the whole run.
HANDLE printer();

std::string hostPath(std::u16string_view windowsPath);

// Runs kavrod with the arguments (the machine root is added); false with its words.
bool runKavrod(const std::vector<std::string>& arguments, std::string& error);

// The command stream of a job of `pages` blank pages as the graphics library writes it
// for the sample printer with its default settings.
bool printedEnvelope(int pages, std::vector<uint8_t>& stream, std::string& error);

bool readFile(const std::string& path, std::vector<uint8_t>& bytes);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace kavbench
