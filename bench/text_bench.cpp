// TrueType text through the spooler side: the command stream that `kavrod print --spool`
// writes for a text file in the machine's TrueType face (characters beyond the device
// fonts come as glyph records), from command stream to KELPO. One job is the sample
// letter of the documentation (one short page), the other 50 full pages of its lines.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench_machine.h"
#include "bench_parts.h"
#include "spool_job.h"

namespace kavbench {
namespace {

constexpr char kLetter[] = KAV_EXAMPLES_DIR "/letter.txt";
// A page of the long text: as many lines as a page of 10-point text holds with room to
// spare, so that every form feed starts the next page.
constexpr int kLinesPerPage = 60;

[[noreturn]] void l_stop(const std::string& error) {
    std::fprintf(stderr, "kavbench: %s\n", error.c_str());
    std::exit(2);
}

// The letter's lines one after the other, again from its first line when they run out,
// kLinesPerPage lines a page, each page ended by a form feed.
Bytes l_longText(const Bytes& letter, int pages) {
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t c : letter) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(char(c));
        }
    }
    if (!line.empty())
        lines.push_back(line);
    Bytes text;
    size_t next = 0;
    for (int page = 0; page < pages; ++page) {
        for (int n = 0; n < kLinesPerPage; ++n) {
            const std::string& l = lines[next++ % lines.size()];
            text.insert(text.end(), l.begin(), l.end());
            text.push_back('\n');
        }
        text.push_back('\f');
    }
    return text;
}

// The spooled job of a text file, checked to hold the pages expected.
Bytes l_printedText(const std::string& name, const Bytes& text, size_t pages) {
    const std::string input = workFolder() + "/" + name;
    const std::string spool = workFolder() + "/" + name + ".spl";
    std::string error;
    Bytes stream;
    if (!writeFile(input, text) ||
        !runKavrod({"print", "--printer", "KAV C3520", "--spool", spool, input}, error) ||
        !readFile(spool, stream))
        l_stop(error.empty() ? "no spool file of " + input : error);
    Envelope envelope;
    if (!splitEnvelope(stream, envelope, error))
        l_stop(error);
    if (envelope.cuts.size() != pages)
        l_stop(name + " printed " + std::to_string(envelope.cuts.size()) + " pages, not " +
               std::to_string(pages));
    return stream;
}

const Bytes& l_letterText() {
    static const Bytes letter = [] {
        Bytes bytes;
        if (!readFile(kLetter, bytes) || bytes.empty())
            l_stop(std::string("no sample letter ") + kLetter);
        return bytes;
    }();
    return letter;
}

void BM_TrueTypeLetter(benchmark::State& state) {
    static const Bytes stream = l_printedText("letter.txt", l_letterText(), 1);
    timedJobs(state, stream, 1);
}

void BM_TrueTypeTextPages(benchmark::State& state) {
    static const Bytes stream =
        l_printedText("long-letter.txt", l_longText(l_letterText(), kTrueTypeTextPages), kTrueTypeTextPages);
    timedJobs(state, stream, kTrueTypeTextPages);
}

} // namespace

BENCHMARK(BM_TrueTypeLetter)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrueTypeTextPages)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace kavbench
