#include "figures.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace kavbench {
namespace {

struct Figure {
    std::string name;
    enum class Kind { Ratio, Rate, Value } kind;
    std::string ours;
    std::vector<std::string> references;
    double value = NAN;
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

bool l_seconds(const std::string& name, double& value) {
    auto it = seconds().find(name);
    if (it == seconds().end() || it->second <= 0)
        return false;
    value = it->second;
    return true;
}

} // namespace

void ratioFigure(const std::string& name, const std::string& ours,
                 const std::vector<std::string>& references) {
    figures().push_back({name, Figure::Kind::Ratio, ours, references});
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
        const double s = run.cpu_accumulated_time / double(run.iterations);
        auto [it, added] = seconds().emplace(run.run_name.function_name, s);
        if (!added && s < it->second)
            it->second = s;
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
        } else {
            double ours = 0, reference = 0;
            bool all = l_seconds(f.ours, ours);
            for (const std::string& r : f.references) {
                double s = 0;
                all = all && l_seconds(r, s);
                reference += s;
            }
            if (all)
                value = ours / reference;
        }
        if (!std::isnan(value))
            std::printf("figure %s %.3f\n", f.name.c_str(), value);
    }
    std::fflush(stdout);
}

} // namespace kavbench
