#include "figures.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace kavbench {
namespace {

struct Figure {
    std::string name;
    enum class Kind { Ratio, WallRatio, WallOverCpu, Rate, Value } kind;
    std::string ours;
    std::vector<std::string> references;
    double value = NAN; // a Value's value, a Rate's units per iteration, a Ratio's units of ours
};

std::vector<Figure>& figures() {
    static std::vector<Figure> all;
    return all;
}

// CPU seconds per iteration of the fastest repetition, by benchmark name.
std::map<std::string, double>& seconds() {
    static std::map<std::string, double> all;
    return all;
}

// Wall-clock seconds per iteration of the fastest repetition, by benchmark name.
std::map<std::string, double>& wallSeconds() {
    static std::map<std::string, double> all;
    return all;
}

bool l_find(const std::map<std::string, double>& all, const std::string& name, double& value) {
    auto it = all.find(name);
    if (it == all.end() || it->second <= 0)
        return false;
    value = it->second;
    return true;
}

bool l_seconds(const std::string& name, double& value) {
    return l_find(seconds(), name, value);
}

// Ours over the sum of the references, from the times given; NaN when one is missing.
double l_ratio(const std::map<std::string, double>& all, const Figure& f) {
    double ours = 0, reference = 0;
    bool found = l_find(all, f.ours, ours);
    for (const std::string& r : f.references) {
        double s = 0;
        found = found && l_find(all, r, s);
        reference += s;
    }
    const double units = f.kind == Figure::Kind::Ratio && !std::isnan(f.value) ? f.value : 1.0;
    return found ? ours / units / reference : NAN;
}

void l_keepFastest(std::map<std::string, double>& all, const std::string& name, double s) {
    auto [it, added] = all.emplace(name, s);
    if (!added && s < it->second)
        it->second = s;
}

} // namespace

void ratioFigure(const std::string& name, const std::string& ours, const std::vector<std::string>& references,
                 double oursUnits) {
    figures().push_back({name, Figure::Kind::Ratio, ours, references, oursUnits});
}

void wallRatioFigure(const std::string& name, const std::string& ours,
                     const std::vector<std::string>& references) {
    figures().push_back({name, Figure::Kind::WallRatio, ours, references});
}

void wallOverCpuFigure(const std::string& name, const std::string& benchmark) {
    figures().push_back({name, Figure::Kind::WallOverCpu, benchmark, {}});
}

void rateFigure(const std::string& name, const std::string& benchmark, double unitsPerIteration) {
    figures().push_back({name, Figure::Kind::Rate, benchmark, {}, unitsPerIteration});
}

void setFigure(const std::string& name, double value) {
    for (Figure& f : figures())
        if (f.name == name) {
            f.value = value;
            return;
        }
    figures().push_back({name, Figure::Kind::Value, "", {}, value});
}

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration)
            continue;
        const double iterations = double(run.iterations);
        l_keepFastest(seconds(), run.run_name.function_name, run.cpu_accumulated_time / iterations);
        l_keepFastest(wallSeconds(), run.run_name.function_name, run.real_accumulated_time / iterations);
    }
    ConsoleReporter::ReportRuns(runs);
}

void printFigures() {
    for (const Figure& f : figures()) {
        double value = NAN;
        if (f.kind == Figure::Kind::Value) {
            value = f.value;
        } else if (f.kind == Figure::Kind::Rate) {
            double s = 0;
            if (l_seconds(f.ours, s))
                value = f.value / s;
        } else if (f.kind == Figure::Kind::WallOverCpu) {
            double wall = 0, cpu = 0;
            if (l_find(wallSeconds(), f.ours, wall) && l_seconds(f.ours, cpu))
                value = wall / cpu;
        } else {
            value = l_ratio(f.kind == Figure::Kind::WallRatio ? wallSeconds() : seconds(), f);
        }
        if (!std::isnan(value))
            std::printf("figure %s %.3f\n", f.name.c_str(), value);
    }
    std::fflush(stdout);
}

} // namespace kavbench
