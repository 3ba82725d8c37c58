// The colour engine: automatic levels and colour balance over the images of one link.
// Begin empties the histograms, each CreateParam adds an image, End fixes one curve per
// channel, ColorConvert applies the curves and DeleteParam ends the link.
#include "vuq_engine.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "winapi/windows.h"

namespace vuq {

namespace {

// Corrects images by stretching each of their three channels between a black and a white point
// and, in one mode, drawing the channel means together. VUQ_LoadVUQ32 parses a small text file
// into the parameters; make_curves later combines them with the collected histograms into three
// 256-entry tables, so converting is one lookup per byte. An engine moves from Idle to Collecting
// to Ready and back to Idle, and a link call made in the wrong stage answers VUQ_ERR_ORDER. gLock
// guards both the list of handles and the engines' contents, so calls on different handles also
// wait for each other.
constexpr std::string_view kSignature = "KAVVUQ 1";

// Carriage returns count as blanks here, so files with CRLF line ends parse like those with LF.
// The result is a view into the caller's text and lives no longer than it.
std::string_view l_trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool l_number(std::string_view text, double low, double high, double* out) {
    // std::from_chars for double is locale-free; the whole text must be the number.
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A number followed by other text, such as "12x", stops before the end and is refused. The
    // range test is written as a negation so that NaN, which from_chars can read, fails it too.
    if (ec != std::errc() || end != text.data() + text.size() || !(v >= low && v <= high))
        return false;
    *out = v;
    return true;
}

// Goes through l_number, so "80" and "80.0" both give 80 while "80.5" is refused. The range is
// checked before the cast, which therefore cannot overflow.
bool l_integer(std::string_view text, int low, int high, int* out) {
    double v = 0;
    if (!l_number(text, low, high, &v) || v != std::floor(v))
        return false;
    *out = int(v);
    return true;
}

uint8_t l_clampByte(double v) {
    // The negated test also sends NaN to 0, keeping it away from the cast.
    if (!(v > 0))
        return 0;
    if (v >= 255)
        return 255;
    return uint8_t(std::lround(v));
}

} // namespace

bool parse_params(std::string_view text, Params* params) {
    if (params == nullptr)
        return false;
    // Values are gathered in a local copy, so the caller's Params stay untouched on failure. Keys
    // the file leaves out keep their defaults, and for a repeated key the last value wins.
    Params p;
    bool signed_ = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The rest is advanced before the line is examined, so each continue below still makes
        // progress. A last line without a newline empties the text and ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const size_t hash = line.find('#');
        if (hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = l_trim(line);
        if (line.empty())
            continue;
        // Blank and comment lines may precede the signature, but the first line with content must
        // be exactly it.
        if (!signed_) {
            if (line != kSignature)
                return false;
            signed_ = true;
            continue;
        }
        const size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos)
            return false;
        const std::string_view key = line.substr(0, space), value = l_trim(line.substr(space + 1));
        // Stays false when no key matches, so an unknown key fails like a bad value.
        bool ok = false;
        if (key == "black_clip")
            ok = l_number(value, 0, 20, &p.blackClip);
        else if (key == "white_clip")
            ok = l_number(value, 0, 20, &p.whiteClip);
        else if (key == "strength")
            ok = l_integer(value, 0, 100, &p.strength);
        else if (key == "balance")
            ok = l_integer(value, 0, 100, &p.balance);
        else if (key == "max_gain")
            ok = l_number(value, 1, 4, &p.maxGain);
        else if (key == "min_range")
            ok = l_integer(value, 1, 255, &p.minRange);
        if (!ok)
            return false;
    }
    if (!signed_)
        return false;
    *params = p;
    return true;
}

// Levels stay fractional until the last loop, so stretch and gain are rounded once, together.
// Without pixels the curves are the identity.
void make_curves(const Params& params, uint8_t mode, const Histograms& h, uint8_t curves[3][256]) {
    double levels[3][256];
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v)
            levels[c][v] = v;
        if (h.pixels == 0)
            continue;
        // Black and white points: the values past which the clipped fractions lie.
        const double darkCut = double(h.pixels) * params.blackClip / 100.0;
        const double lightCut = double(h.pixels) * params.whiteClip / 100.0;
        int lo = 0, hi = 255;
        uint64_t sum = 0;
        // With 1000 pixels and a 0.5 percent clip the cut is 5, so lo is the first value at which
        // the running count reaches 6. If no value below 255 passes the cut, lo ends at 255.
        for (lo = 0; lo < 255; ++lo) {
            sum += h.count[c][lo];
            if (double(sum) > darkCut)
                break;
        }
        sum = 0;
        for (hi = 255; hi > 0; --hi) {
            sum += h.count[c][hi];
            if (double(sum) > lightCut)
                break;
        }
        // Besides leaving nearly flat channels alone, this keeps the divisor below from being
        // zero, since parse_params accepts no minRange under 1.
        if (hi - lo < params.minRange)
            continue;
        for (int v = 0; v < 256; ++v) {
            // With lo 20 and hi 220, the value 70 becomes 50 * 255 / 200 = 63.75; at strength 50
            // the level is halfway between, 66.875.
            double stretched = double(v - lo) * 255.0 / double(hi - lo);
            stretched = stretched < 0 ? 0 : stretched > 255 ? 255 : stretched;
            levels[c][v] = v + (stretched - v) * params.strength / 100.0;
        }
    }
    double gain[3] = {1, 1, 1};
    if (mode == VUQ_MODE_LEVELS_AND_BALANCE && params.balance > 0 && h.pixels > 0) {
        // Each channel's mean after the levels is drawn toward the mean of the three.
        double mean[3] = {};
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v)
                mean[c] += double(h.count[c][v]) * levels[c][v];
            mean[c] /= double(h.pixels);
        }
        const double target = (mean[0] + mean[1] + mean[2]) / 3.0;
        for (int c = 0; c < 3; ++c) {
            // A channel with a mean of zero has nothing to scale and would divide by zero, so its
            // gain stays 1.
            if (mean[c] <= 0)
                continue;
            // For means of 100, 120 and 140 the target is 120 and the first channel's g is 1.2,
            // inside a limit of 1.25; at balance 50 its gain becomes 1.1.
            double g = target / mean[c];
            g = g > params.maxGain ? params.maxGain : g < 1.0 / params.maxGain ? 1.0 / params.maxGain : g;
            gain[c] = 1.0 + (g - 1.0) * params.balance / 100.0;
        }
    }
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            curves[c][v] = l_clampByte(levels[c][v] * gain[c]);
}

} // namespace vuq

namespace {

constexpr DWORD kMaxDataFileBytes = 64 * 1024;

enum class Stage { Idle, Collecting, Ready };

struct Engine {
    vuq::Params params;
    Stage stage = Stage::Idle;
    uint8_t mode = 0;
    vuq::Histograms histograms{};
    uint8_t curves[3][256]{};
};

// The live handles: a call with any other value is refused, never followed.
std::mutex gLock;
std::vector<Engine*> gEngines;

// The caller must hold gLock, and keep it for as long as it uses the returned engine.
Engine* l_engine(VUQHANDLE handle) {
    for (Engine* e : gEngines)
        if (e == handle)
            return e;
    return nullptr;
}

// The pixel count of an image the engine takes: both sides 1 to 65535.
bool l_pixels(const uint8_t* buffer, uint32_t width, uint32_t height, size_t* pixels) {
    if (buffer == nullptr || width == 0 || height == 0 || width > 65535 || height > 65535)
        return false;
    *pixels = size_t(width) * height;
    return true;
}

bool l_readDataFile(const char* path, std::string* text) {
    WCHAR wide[MAX_PATH * 2];
    // The length -1 converts the terminating zero as well; a path that does not fit the buffer
    // gives 0 and is refused.
    if (path == nullptr || MultiByteToWideChar(CP_ACP, 0, path, -1, wide, int(MAX_PATH * 2)) <= 0)
        return false;
    HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kMaxDataFileBytes;
    if (ok) {
        text->resize(size);
        DWORD read = 0;
        // A short read counts as failure. An empty file succeeds here and is then refused by
        // parse_params for lacking its signature.
        ok = size == 0 || (ReadFile(file, text->data(), size, &read, nullptr) && read == size);
    }
    CloseHandle(file);
    return ok;
}

} // namespace

VUQ_API VUQHANDLE VUQ_LoadVUQ32(const char* dataFilePath) {
    std::string text;
    vuq::Params params;
    if (!l_readDataFile(dataFilePath, &text) || !vuq::parse_params(text, &params))
        return nullptr;
    auto* engine = new (std::nothrow) Engine;
    if (engine == nullptr)
        return nullptr;
    engine->params = params;
    std::lock_guard<std::mutex> lock(gLock);
    // push_back may throw when the list has to grow; the exception is caught so that the engine is
    // freed and the caller gets NULL.
    try {
        gEngines.push_back(engine);
    } catch (...) {
        delete engine;
        return nullptr;
    }
    return engine;
}

VUQ_API uint16_t VUQ_FreeVUQ32(VUQHANDLE handle) {
    std::lock_guard<std::mutex> lock(gLock);
    Engine* engine = l_engine(handle);
    if (engine == nullptr)
        return VUQ_ERR_ARGUMENT;
    // Removal and deletion happen under one lock, so no other call can be using the engine
    // meanwhile, and a second free of the handle finds nothing.
    std::erase(gEngines, engine);
    delete engine;
    return VUQ_OK;
}

VUQ_API uint16_t VUQ_CreateParam_Begin32(VUQHANDLE handle, uint8_t mode) {
    std::lock_guard<std::mutex> lock(gLock);
    Engine* engine = l_engine(handle);
    if (engine == nullptr || (mode != VUQ_MODE_LEVELS_AND_BALANCE && mode != VUQ_MODE_LEVELS))
        return VUQ_ERR_ARGUMENT;
    // A finished link must also be ended with VUQ_DeleteParam32 before the next one can begin.
    if (engine->stage != Stage::Idle)
        return VUQ_ERR_ORDER;
    engine->stage = Stage::Collecting;
    engine->mode = mode;
    std::memset(&engine->histograms, 0, sizeof engine->histograms);
    return VUQ_OK;
}

VUQ_API uint16_t VUQ_CreateParam32(VUQHANDLE handle, const uint8_t* bgr, uint32_t width, uint32_t height) {
    std::lock_guard<std::mutex> lock(gLock);
    Engine* engine = l_engine(handle);
    size_t pixels = 0;
    if (engine == nullptr || !l_pixels(bgr, width, height, &pixels))
        return VUQ_ERR_ARGUMENT;
    if (engine->stage != Stage::Collecting)
        return VUQ_ERR_ORDER;
    vuq::Histograms& h = engine->histograms;
    // Pixels are read as one packed run, with no padding between rows. Counts add up over the
    // images, so larger images weigh more in the curves.
    for (size_t i = 0; i < pixels; ++i) {
        ++h.count[0][bgr[3 * i]];
        ++h.count[1][bgr[3 * i + 1]];
        ++h.count[2][bgr[3 * i + 2]];
    }
    h.pixels += pixels;
    return VUQ_OK;
}

VUQ_API uint16_t VUQ_CreateParam_End32(VUQHANDLE handle) {
    std::lock_guard<std::mutex> lock(gLock);
    Engine* engine = l_engine(handle);
    if (engine == nullptr)
        return VUQ_ERR_ARGUMENT;
    if (engine->stage != Stage::Collecting)
        return VUQ_ERR_ORDER;
    vuq::make_curves(engine->params, engine->mode, engine->histograms, engine->curves);
    engine->stage = Stage::Ready;
    return VUQ_OK;
}

VUQ_API uint16_t VUQ_DeleteParam32(VUQHANDLE handle) {
    std::lock_guard<std::mutex> lock(gLock);
    Engine* engine = l_engine(handle);
    if (engine == nullptr)
        return VUQ_ERR_ARGUMENT;
    if (engine->stage == Stage::Idle)
        return VUQ_ERR_ORDER;
    // Histograms and curves keep their old contents, but the stage bars their use until a new link
    // has replaced them.
    engine->stage = Stage::Idle;
    return VUQ_OK;
}

VUQ_API uint16_t VUQ_ColorConvert32(VUQHANDLE handle, const uint8_t* source, uint8_t* destination,
                                    uint32_t width, uint32_t height) {
    std::lock_guard<std::mutex> lock(gLock);
    Engine* engine = l_engine(handle);
    size_t pixels = 0;
    if (engine == nullptr || destination == nullptr || !l_pixels(source, width, height, &pixels))
        return VUQ_ERR_ARGUMENT;
    if (engine->stage != Stage::Ready)
        return VUQ_ERR_ORDER;
    // i % 3 picks the channel's curve. Each byte depends only on the source byte at the same
    // index, which is why converting in place works. The stage stays Ready, so further images can
    // follow.
    for (size_t i = 0; i < 3 * pixels; ++i)
        destination[i] = engine->curves[i % 3][source[i]];
    return VUQ_OK;
}
