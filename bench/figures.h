// The figures of `make bench`: values computed from the benchmarks of this run and
// printed at exit as "figure NAME VALUE" lines, for scripts to read. Times are the
// process's CPU time (every thread of it), so that other work on the machine changes
// them less than the wall-clock time (which the wall figures take), and each benchmark
// counts with its fastest
// repetition: other work only ever adds time, so the fastest run is the one closest to
// the code's own cost.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace kavbench {

// NAME = our time over the sum of the reference times (lower is better, 1.0 equal); our
// time is that of one of oursUnits when one iteration of ours does that many.
void ratioFigure(const std::string& name, const std::string& ours, const std::vector<std::string>& references,
                 double oursUnits = 1);
// The same with wall-clock times (the fastest repetition of each by wall-clock time).
void wallRatioFigure(const std::string& name, const std::string& ours,
                     const std::vector<std::string>& references);
// NAME = the benchmark's fastest wall-clock time over its fastest CPU time: above 1 when
// the job waits, below 1 when its threads work side by side.
void wallOverCpuFigure(const std::string& name, const std::string& benchmark);
// NAME = units done in one iteration of the benchmark per second.
void rateFigure(const std::string& name, const std::string& benchmark, double unitsPerIteration);
// NAME = a value measured outside the benchmarks (NaN: not measured).
void setFigure(const std::string& name, double value);

// A console reporter that also keeps each benchmark's fastest CPU seconds and fastest
// wall-clock seconds per iteration.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
};

// The figure lines of the benchmarks that ran, in the order declared.
void printFigures();

} // namespace kavbench
