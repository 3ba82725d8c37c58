/*
 * Turns benchmark times into named figures and prints each with its basis, spread and goal. The
 * declaring functions only append to one static list. As runs finish, the reporter files their CPU
 * and wall-clock seconds per iteration in two static maps, keyed by benchmark name. Nothing is
 * computed until printFigures joins list and maps by that name, so a figure may be declared before
 * its benchmark has run, but printing has to come after the runs. NaN stands for "not measured"
 * throughout and keeps a figure from being printed.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

namespace kavbench {
namespace {

// The declaring functions fill this by position, so their brace lists must follow any change in
// the order of the fields. `ours` is the key into the time maps and is empty for a Value;
// `references` is filled for the two ratio kinds alone.
struct Figure {
    std::string name;
    enum class Kind { Ratio, WallRatio, WallOverCpu, Rate, Spread, Value } kind;
    std::string ours;
    std::vector<std::string> references;
    double value = NAN;  // a Value's value, a Rate's units per iteration, a Ratio's units of ours
    std::string basis;   // a Value's: what it is taken from
    double spread = NAN; // a Value's
};

// The goal of a figure: at most or at least the bound; figures without one say what they
// show beside the others.
struct Goal {
    std::string_view name;
    enum class Way { AtMost, AtLeast } way;
    double bound;
};
// Looked up by exact name, so renaming a figure without its entry here turns its goal into "no
// goal". An entry whose figure is not printed has no effect.
constexpr Goal kGoals[] = {
    {"colour_vs_lcms2", Goal::Way::AtMost, 0.5},
    {"colour_by_line_vs_whole", Goal::Way::AtMost, 1.05},
    {"colour_colord_srgb_vs_lcms2", Goal::Way::AtMost, 0.5},
    {"colour_arith_max_diff_b", Goal::Way::AtMost, 2},
    {"colour_arith_max_diff_g", Goal::Way::AtMost, 2},
    {"colour_arith_max_diff_r", Goal::Way::AtMost, 2},
    {"colour_gray_vs_lcms8_max_diff", Goal::Way::AtMost, 2},
    {"colour_colord_srgb_arith_max_diff_b", Goal::Way::AtMost, 2},
    {"colour_colord_srgb_arith_max_diff_g", Goal::Way::AtMost, 2},
    {"colour_colord_srgb_arith_max_diff_r", Goal::Way::AtMost, 2},
    {"colour_colord_srgb_gray_vs_lcms8_max_diff", Goal::Way::AtMost, 2},
    {"jpeg_vs_libjpeg", Goal::Way::AtMost, 1.05},
    {"zodu_vs_zlib1", Goal::Way::AtMost, 1.0},
    {"page_vs_bare", Goal::Way::AtMost, 1.10},
    {"page_vs_bare_spread", Goal::Way::AtMost, 1.2},
    {"photo_pages_vs_bare", Goal::Way::AtMost, 1.15},
    {"page_vs_bare_debian", Goal::Way::AtMost, 1.15},
    {"jpeg_vs_libjpeg_debian", Goal::Way::AtMost, 1.05},
    {"zodu_vs_zlib1_debian", Goal::Way::AtMost, 1.0},
    {"text_pages_per_s", Goal::Way::AtLeast, 500},
    {"truetype_text_pages_per_s", Goal::Way::AtLeast, 1000},
    {"render_photo_pages_per_s", Goal::Way::AtLeast, 2},
    {"render_shapes_text_pages_per_s", Goal::Way::AtLeast, 2},
    {"render_memory_200_vs_2", Goal::Way::AtMost, 1.10},
    {"render_text_vs_gs", Goal::Way::AtMost, 0.5},
    {"render_photo_vs_gs", Goal::Way::AtMost, 0.5},
    {"spooler_memory_200_vs_2", Goal::Way::AtMost, 1.10},
    {"memory_png_over_tiny_vs_decoded", Goal::Way::AtMost, 2.0},
    {"print_memory_1000_vs_2", Goal::Way::AtMost, 1.10},
    {"print_text_pages_per_s", Goal::Way::AtLeast, 1200},
    {"print_text_10_pages_per_s", Goal::Way::AtLeast, 400},
    {"print_text_lines_vs_texttopdf", Goal::Way::AtLeast, 1.0},
    {"photo_print_vs_floor", Goal::Way::AtMost, 1.15},
    {"sheet_picture_ms", Goal::Way::AtMost, 10},
    {"job_1000th_vs_1st", Goal::Way::AtMost, 1.10},
    {"fuzz_settings_record_per_s", Goal::Way::AtLeast, 200},
};

// Built on the first call, so it can be used while other files' statics are still being
// initialised. The order of insertion is the order of printing.
std::vector<Figure>& figures() {
    static std::vector<Figure> all;
    return all;
}

using Times = std::map<std::string, std::vector<double>>;

// CPU seconds per iteration of every repetition, by benchmark name.
Times& seconds() {
    static Times all;
    return all;
}

// Wall-clock seconds per iteration of every repetition, by benchmark name.
Times& wallSeconds() {
    static Times all;
    return all;
}

// False for an unknown name and also for a median of 0 or NaN, so a caller that checks the result
// can divide by the value.
bool l_find(const Times& all, const std::string& name, double& value) {
    auto it = all.find(name);
    if (it == all.end())
        return false;
    value = medianOf(it->second);
    return value > 0;
}

// Repetitions and spread of a benchmark's times.
void l_repetitions(const Times& all, const std::string& name, size_t& count, double& spread) {
    auto it = all.find(name);
    count = it == all.end() ? 0 : it->second.size();
    spread = it == all.end() ? NAN : spreadOf(it->second);
}

// Ours over the sum of the references, from the medians; NaN when one is missing.
double l_ratio(const Times& all, const Figure& f) {
    double ours = 0, reference = 0;
    bool found = l_find(all, f.ours, ours);
    for (const std::string& r : f.references) {
        double s = 0;
        // Once one name is missing `found` stays false and the later lookups are skipped; the
        // partial sum is then not used.
        found = found && l_find(all, r, s);
        reference += s;
    }
    // Only a Ratio carries units. With ours at 6 s for 3 units and references of 1 s and 3 s, the
    // result is 6 / 3 / 4 = 0.5.
    const double units = f.kind == Figure::Kind::Ratio && !std::isnan(f.value) ? f.value : 1.0;
    return found ? ours / units / reference : NAN;
}

std::string l_goal(const std::string& name, double value) {
    for (const Goal& g : kGoals) {
        if (g.name != name)
            continue;
        // The bound itself meets the goal. The unrounded value is compared, so 1.0504 against at
        // most 1.05 prints as 1.050 and "not met".
        const bool met = g.way == Goal::Way::AtMost ? value <= g.bound : value >= g.bound;
        char words[96];
        std::snprintf(words, sizeof words, "goal %s %g: %s",
                      g.way == Goal::Way::AtMost ? "at most" : "at least", g.bound, met ? "met" : "not met");
        return words;
    }
    return "no goal";
}

void l_add(Figure figure) {
    figures().push_back(std::move(figure));
}

} // namespace

// Takes a copy because it sorts; the caller's repetitions keep their order. An even count gives
// the mean of the middle two: 4, 1, 3, 2 gives 2.5.
double medianOf(std::vector<double> values) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double spreadOf(const std::vector<double>& values) {
    if (values.empty())
        return NAN;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *low > 0 ? *high / *low : NAN;
}

void ratioFigure(const std::string& name, const std::string& ours, const std::vector<std::string>& references,
                 double oursUnits) {
    l_add({name, Figure::Kind::Ratio, ours, references, oursUnits, "", NAN});
}

void wallRatioFigure(const std::string& name, const std::string& ours,
                     const std::vector<std::string>& references) {
    l_add({name, Figure::Kind::WallRatio, ours, references, NAN, "", NAN});
}

void wallOverCpuFigure(const std::string& name, const std::string& benchmark) {
    l_add({name, Figure::Kind::WallOverCpu, benchmark, {}, NAN, "", NAN});
}

void rateFigure(const std::string& name, const std::string& benchmark, double unitsPerIteration) {
    l_add({name, Figure::Kind::Rate, benchmark, {}, unitsPerIteration, "", NAN});
}

void spreadFigure(const std::string& name, const std::string& benchmark) {
    l_add({name, Figure::Kind::Spread, benchmark, {}, NAN, "", NAN});
}

// A name already in the list is overwritten where it stands, so measuring again gives one line, at
// its first place, with the latest value.
void setFigure(const std::string& name, double value, const std::string& basis, double spread) {
    for (Figure& f : figures())
        if (f.name == name) {
            f.value = value;
            f.basis = basis;
            f.spread = spread;
            return;
        }
    figures().push_back({name, Figure::Kind::Value, "", {}, value, basis, spread});
}

void FigureReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Aggregate rows (mean, median and the like) would otherwise count as further repetitions,
        // and a run of no iterations would divide by zero.
        if (run.error_occurred || run.iterations == 0 || run.run_type != Run::RT_Iteration)
            continue;
        const double iterations = double(run.iterations);
        // The accumulated times are in seconds whatever display unit the benchmark chose. The
        // function name leaves out suffixes such as the iteration count, so figures name the bare
        // benchmark.
        seconds()[run.run_name.function_name].push_back(run.cpu_accumulated_time / iterations);
        wallSeconds()[run.run_name.function_name].push_back(run.real_accumulated_time / iterations);
    }
    // The base class still prints the usual console table; without this call the runs would be
    // recorded but not shown.
    ConsoleReporter::ReportRuns(runs);
}

void printFigures() {
    for (const Figure& f : figures()) {
        double value = NAN, spread = NAN;
        std::string basis = f.basis;
        if (f.kind == Figure::Kind::Value) {
            value = f.value;
            spread = f.spread;
        } else {
            // WallOverCpu takes the CPU map here, so its count and spread describe the CPU times.
            // For the ratios they describe ours, not the references.
            const Times& times = f.kind == Figure::Kind::WallRatio ? wallSeconds() : seconds();
            size_t count = 0;
            l_repetitions(times, f.ours, count, spread);
            basis = "median of " + std::to_string(count) + (count == 1 ? " repetition" : " repetitions");
            if (f.kind == Figure::Kind::Spread) {
                value = spread;
                // The spread has become the value; clearing it keeps it from being repeated among
                // the words.
                spread = NAN;
                basis = "the slowest of " + std::to_string(count) + " repetitions over the fastest";
            } else if (f.kind == Figure::Kind::Rate) {
                // For example, 20 units per iteration at a median of 0.04 s gives 500 per second.
                double s = 0;
                if (l_find(times, f.ours, s))
                    value = f.value / s;
            } else if (f.kind == Figure::Kind::WallOverCpu) {
                double wall = 0, cpu = 0;
                if (l_find(wallSeconds(), f.ours, wall) && l_find(seconds(), f.ours, cpu))
                    value = wall / cpu;
            } else {
                value = l_ratio(times, f);
            }
        }
        // A benchmark that was filtered out or failed leaves NaN here, and its figure gets no line
        // rather than a false number.
        if (std::isnan(value))
            continue;
        // The words build up as basis, spread, goal, with separators only after something already
        // there: "median of 3 repetitions, spread 1.040; goal at most 0.5: met".
        std::string words = basis;
        if (!std::isnan(spread)) {
            char s[48];
            std::snprintf(s, sizeof s, "%sspread %.3f", words.empty() ? "" : ", ", spread);
            words += s;
        }
        words += (words.empty() ? "" : "; ") + l_goal(f.name, value);
        std::printf("figure %s %.3f (%s)\n", f.name.c_str(), value, words.c_str());
    }
    std::fflush(stdout);
}

} // namespace kavbench
