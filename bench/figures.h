// The figures of `make bench`: values computed from the benchmarks of this run and
// printed at exit as "figure NAME VALUE" lines, for scripts to read. Times are the
// process's CPU time (every thread of it), so that other work on the machine changes
// them less than the wall-clock time, and each benchmark counts with its fastest
// repetition: other work only ever adds time, so the fastest run is the one closest to
// the code's own cost.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace kavbench {

// NAME = our time over the sum of the reference times (lower is better, 1.0 equal).
void ratioFigure(const std::string& name, const std::string& ours,
                 const std::vector<std::string>& references);
// NAME = units done in one iteration of the benchmark per second.
void rateFigure(const std::string& name, const std::string& benchmark, double unitsPerIteration);
// NAME = a value measured outside the benchmarks (NaN: not measured).
void setFigure(const std::string& name, double value);

// A console reporter that also keeps each benchmark's fastest CPU seconds per iteration.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
};

// The figure lines of the benchmarks that ran, in the order declared.
void printFigures();

} // namespace kavbench
