// The sample printers printed with their defaults, through the whole road: a photo goes
// compressed, TrueType text is registered once in the printer's glyph memory, and the
// header line and the job information comment name one printer-language version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kKavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
const std::string kLetter = std::string(KAV_MODELS_DIR) + "/../docs/examples/letter.txt";

using kavtest::quoted;

// ---- a PNG file without a compressor: stored deflate blocks ----------------------------

uint32_t crc32(const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void putBE32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out += char((v >> s) & 0xFF);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    putBE32(png, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    putBE32(png, crc32(body));
}

// A zlib stream of stored blocks.
std::string stored(const std::string& raw) {
    std::string z = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z += char(last ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
        at += n;
        if (last)
            break;
    }
    putBE32(z, (b << 16) | a);
    return z;
}

// A photograph-like 24-bit picture: smooth light and shade with fine noise, which no run
// coding shortens but JPEG does.
std::string photoPng(int w, int h) {
    std::string raw;
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        raw += '\0'; // filter: none
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) % 17) - 8;
            const int base[3] = {60 + (x * 150) / w, 40 + (y * 170) / h, 200 - ((x + y) * 120) / (w + h)};
            for (int c = 0; c < 3; ++c)
                raw += char(std::min(255, std::max(0, base[c] + noise)));
        }
    }
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    putBE32(ihdr, uint32_t(w));
    putBE32(ihdr, uint32_t(h));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", stored(raw));
    chunk(png, "IEND", "");
    return png;
}

class KavrodSampleDefaults : public kavtest::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ASSERT_EQ(run(kKavrod + " install --root " + quoted(root())).status, 0);
        ASSERT_EQ(run(kKavrod + " install --root " + quoted(root()) + " --model " +
                      quoted(std::string(KAV_DRIVER_FILES_DIR) + "/KAVF200.DDD") + " --printer 'KAV F200'")
                      .status,
                  0);
    }
    std::string file(const std::string& name) const { return (fs::path(root()) / name).string(); }
    kavtest::ToolResult run(const std::string& command) {
        return kavtest::runTool(command, file("stderr.txt"));
    }
    // Prints the inputs with the printer's defaults; the KELPO decoded, one JSON a line.
    std::vector<nlohmann::json> print(const std::string& printer, const std::string& inputs) {
        const std::string prn = file("job.prn");
        const auto printed = run(kKavrod + " print --root " + quoted(root()) + " --printer " +
                                 quoted(printer) + " --output " + quoted(prn) + " " + inputs);
        EXPECT_EQ(printed.status, 0) << printed.err;
        const auto dump = run(kKavrod + " dump --kind kelpo " + quoted(prn));
        EXPECT_EQ(dump.status, 0) << dump.err;
        std::vector<nlohmann::json> out;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);)
            out.push_back(nlohmann::json::parse(line));
        return out;
    }
};

const char* const kPrinters[] = {"KAV C3520", "KAV F200"};

TEST_F(KavrodSampleDefaults, APhotoReachesThePrinterAsJpegOrZoduUnderAQuarterOfItsRawSize) {
    writeHostFile(file("photo.png"), photoPng(320, 240));
    for (const char* printer : kPrinters) {
        SCOPED_TRACE(printer);
        int images = 0;
        for (const nlohmann::json& j : print(printer, quoted(file("photo.png")))) {
            if (!j.contains("op") || (j["op"] != "CQ" && j["op"] != "Cq"))
                continue;
            ++images;
            // The method used (the byte pixel_planes): 4 JPEG (colour kind 5), 8 ZODU.
            const int method = j["pixel_planes"].get<int>();
            EXPECT_TRUE(method == 4 || method == 8) << j.dump();
            if (method == 4) {
                EXPECT_EQ(j["colour_kind"], 5);
            }
            const uint64_t raw = uint64_t(j["w"].get<int>()) * j["h"].get<int>() * 3;
            EXPECT_LT(j["image_bytes"].get<uint64_t>() * 4, raw) << j.dump();
        }
        EXPECT_EQ(images, 1);
    }
}

TEST_F(KavrodSampleDefaults, TextPagesAfterTheFirstStayUnder60KilobytesAndShowRegisteredGlyphs) {
    // Three pages of the letter, each filled with it.
    const std::string letter = readHostFile(kLetter);
    ASSERT_FALSE(letter.empty());
    std::string page;
    while (page.size() < 3000)
        page += letter;
    writeHostFile(file("letters.txt"), page + "\f" + page + "\f" + page);
    for (const char* printer : kPrinters) {
        SCOPED_TRACE(printer);
        const std::vector<nlohmann::json> kelpo = print(printer, quoted(file("letters.txt")));
        std::vector<uint64_t> starts; // offset of each page's Ec
        uint64_t end = 0;
        std::vector<int> registered(3), shown(3), shapes(3);
        for (const nlohmann::json& j : kelpo) {
            if (!j.contains("op"))
                continue;
            const std::string op = j["op"];
            if (op == "Ec")
                starts.push_back(j["offset"].get<uint64_t>());
            if (op == "EB")
                end = j["offset"].get<uint64_t>();
            if (starts.empty() || starts.size() > 3)
                continue;
            const size_t p = starts.size() - 1;
            if (op == "DL" || op == "DH")
                ++registered[p];
            if (op == "DM" || op == "Dm" || op == "DI" || op == "Di")
                ++shown[p];
            if (op == "DE" || op == "De" || op == "DF" || op == "Df")
                ++shapes[p];
        }
        ASSERT_EQ(starts.size(), 3u);
        starts.push_back(end);
        EXPECT_GT(registered[0], 0);
        for (size_t p = 0; p < 3; ++p) {
            SCOPED_TRACE(p + 1);
            EXPECT_EQ(shapes[p], 0);
            EXPECT_GT(shown[p], 500);
        }
        // The glyphs of the first page serve the others.
        EXPECT_EQ(registered[1], 0);
        EXPECT_EQ(registered[2], 0);
        for (size_t p = 1; p < 3; ++p)
            EXPECT_LT(starts[p + 1] - starts[p], 60u * 1024) << "page " << p + 1;
    }
}

// Each granule a DM shows must have been registered before it on the printer's way, and
// not overwritten since: DL takes the granules its glyph block covers.
int showsOfUnregisteredGlyphs(const std::vector<nlohmann::json>& kelpo, int* shown) {
    std::vector<std::pair<uint64_t, uint64_t>> live; // [first granule, end)
    int dangling = 0;
    *shown = 0;
    for (const nlohmann::json& j : kelpo) {
        if (!j.contains("op"))
            continue;
        if (j["op"] == "DL") {
            const uint64_t g = j["granule"].get<uint64_t>();
            const uint64_t e = g + (j["glyph_bytes"].get<uint64_t>() + 63) / 64;
            std::erase_if(live, [&](const auto& r) { return r.first < e && r.second > g; });
            live.push_back({g, e});
        } else if (j["op"] == "DM" || j["op"] == "Dm") {
            ++*shown;
            const uint64_t g = j["granule"].get<uint64_t>();
            if (std::none_of(live.begin(), live.end(), [&](const auto& r) { return r.first == g; }))
                ++dangling;
        }
    }
    return dangling;
}

// A job printed in reverse order stores its pages and replays the last one first: each
// stored page registers the glyphs it shows, none relies on an earlier page's.
TEST_F(KavrodSampleDefaults, AReversedJobShowsNoGlyphBeforeItsRegistration) {
    const std::string letter = readHostFile(kLetter);
    writeHostFile(file("letters.txt"), letter + "\f" + letter + "\f" + letter);
    for (const char* order : {"1312=0", "1312=1"}) {
        SCOPED_TRACE(order);
        int shown = 0;
        EXPECT_EQ(showsOfUnregisteredGlyphs(
                      print("KAV C3520", std::string("--set ") + order + " " + quoted(file("letters.txt"))),
                      &shown),
                  0);
        EXPECT_GT(shown, 600);
    }
}

TEST_F(KavrodSampleDefaults, TheHeaderLineAndTheJobInformationCommentNameOneVersion) {
    writeHostFile(file("page.txt"), "One line.\n");
    for (const char* printer : kPrinters) {
        SCOPED_TRACE(printer);
        std::string header, comment;
        for (const nlohmann::json& j : print(printer, quoted(file("page.txt")))) {
            if (j.contains("header") && j["header"].get<std::string>().rfind("%QDTVK-", 0) == 0)
                header = j["header"];
            if (j.contains("tail") && j["tail"].get<std::string>().find("PDLTYPE=") != std::string::npos)
                comment = j["tail"];
        }
        EXPECT_EQ(header, "%QDTVK-2.0.7%");
        EXPECT_EQ(comment, "@PJL COMMENT QDJOBINFO PDLTYPE=PDL[KELPO]:VERSION[2.0.7]");
    }
}

} // namespace
