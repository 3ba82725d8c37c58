// The figures of `make bench`: values computed from the benchmarks of this run and
// printed at exit as "figure NAME VALUE ..." lines, for scripts to read (the value is
// always the third word). Times are the process's CPU time (every thread of it), so that
// other work on the machine changes them less than the wall-clock time (which the wall
// figures take). Each benchmark counts with the median of its repetitions, and each line
// says so, with the spread of the repetitions (the slowest over the fastest) and the
// figure's goal.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace kavbench {

// NAME = our time over the sum of the reference times (lower is better, 1.0 equal); our
// time is that of one of oursUnits when one iteration of ours does that many.
void ratioFigure(const std::string& name, const std::string& ours, const std::vector<std::string>& references,
                 double oursUnits = 1);
// The same with wall-clock times.
void wallRatioFigure(const std::string& name, const std::string& ours,
                     const std::vector<std::string>& references);
// NAME = the benchmark's median wall-clock time over its median CPU time: above 1 when
// the job waits, below 1 when its threads work side by side.
void wallOverCpuFigure(const std::string& name, const std::string& benchmark);
// NAME = units done in one iteration of the benchmark per second.
void rateFigure(const std::string& name, const std::string& benchmark, double unitsPerIteration);
// NAME = the spread of the benchmark's CPU times: its slowest repetition over its fastest.
void spreadFigure(const std::string& name, const std::string& benchmark);
// NAME = a value measured outside the benchmarks (NaN: not measured). `basis` says what
// it is taken from ("median of 3 runs", "one run"), `spread` the slowest run over the
// fastest where it comes from several (NaN: none).
void setFigure(const std::string& name, double value, const std::string& basis = "", double spread = NAN);

// The median of the values (NaN for none), and the largest over the smallest (NaN for
// none or a value that is not above 0).
double medianOf(std::vector<double> values);
double spreadOf(const std::vector<double>& values);

// A console reporter without colour codes (its lines go into logs and through grep) that
// also keeps each benchmark's CPU and wall-clock seconds per iteration of every
// repetition.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    FigureReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override;
};

// The figure lines of the benchmarks that ran, in the order declared, each with its goal.
void printFigures();

} // namespace kavbench
