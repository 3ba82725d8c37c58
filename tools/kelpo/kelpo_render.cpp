// The render loop: jobs and page-store files item by item, each printed side on a page
// raster of its own that is handed to the sink when the side is shown and freed before
// the next side starts. docs/kelpo.md ("Drawing") says what the renderer decided where
// the format leaves it open.
#include "kelpo_render.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "kelpo_draw.h"

namespace kavkelpo {

namespace {

// Sizes in mm of the paper arguments of a page init without sizes (the sample model's
// paper table; "Q" always carries its sizes).
struct PaperCode {
    uint8_t code;
    double widthMm, lengthMm;
};
constexpr PaperCode kPaperCodes[] = {
    {2, 215.9, 279.4}, // Letter
    {3, 215.9, 355.6}, // Legal
    {5, 210, 297},     // A4 (the code of a user-defined size that is A4)
    {25, 148, 210},    // A5
    {26, 210, 297},    // A4
    {27, 297, 420},    // A3
    {45, 182, 257},    // B5
    {90, 110, 220},    // DL envelope
    {91, 162, 229},    // C5 envelope
};

const PaperCode* l_paperCode(uint8_t code) {
    for (const PaperCode& p : kPaperCodes)
        if (p.code == code)
            return &p;
    return nullptr;
}

// The head line that makes a job two-sided.
bool l_duplexLine(std::string_view line) {
    return line.find("@DUPX=ON") != std::string_view::npos;
}

class Loop {
public:
    Loop(std::span<const uint8_t> bytes, Content content, const RenderOptions& options, const SideSink& sink)
        : bytes_(bytes), content_(content), options_(options), sink_(sink), page_(bytes, options) {}

    RenderResult run() {
        Reader reader(bytes_, content_);
        Item item;
        Reader::Result r;
        while (!stopped_ && (r = reader.next(item)) == Reader::Result::Item)
            take(item);
        if (!stopped_ && r == Reader::Result::Fault) {
            result_.fault = true;
            result_.offset = reader.offset();
            result_.words = reader.fault();
            // The side open at the fault is delivered as drawn up to it, marked; a side
            // shown already has been delivered.
            if (page_.open() && !page_.shown()) {
                page_.side().cut = true;
                deliver();
            }
        }
        page_.close();
        return result_;
    }

private:
    void take(const Item& item) {
        switch (item.kind) {
            case ItemKind::Head:
                if (l_duplexLine(item.text))
                    duplex_ = true;
                else if (item.text.find("@DUPX=OFF") != std::string::npos)
                    duplex_ = false;
                return;
            case ItemKind::Header:
            case ItemKind::Tail:
                return;
            case ItemKind::Block:
                block(item);
                return;
            case ItemKind::Record:
                record(item);
                return;
        }
    }

    void block(const Item& item) {
        switch (item.blockId) {
            case 0: {
                const double w = number(item, "paperWidth"), l = number(item, "paperLength");
                start(item, uint8_t(number(item, "colorArgument")), uint8_t(number(item, "paperArgument")), w,
                      l);
                const double direction = number(item, "paperDirection", 1);
                page_.direction(direction >= 1 && direction <= 4 ? int(direction) : 1);
                return;
            }
            case 1:
                show();
                return;
            case 2:
                end();
                return;
            case 3:
                page_.matrix(item);
                return;
            default:
                return;
        }
    }

    void record(const Item& item) {
        const std::string& op = item.op;
        if (op == "Ec") {
            start(item, uint8_t(number(item, "colorArgument")), uint8_t(number(item, "paperArgument")),
                  number(item, "paperWidth"), number(item, "paperLength"));
        } else if (op == "FB" || op == "FE") {
            show();
        } else if (op == "ED") {
            end();
        } else if (op == "FC") {
            // A new section starts on the front of a new sheet.
            if (duplex_ && nextSide_ == 2) {
                nextSide_ = 1;
                ++sheet_;
            }
        } else if (op == "EA") {
            page_.newJob();
            if (tailSaysTwoSided(item.offset))
                duplex_ = true;
        } else {
            page_.draw(item);
        }
    }

    // Whether the job-information comment of the job's tail gives it two sides: a booklet
    // is printed on both sides while its head says nothing of it.
    bool tailSaysTwoSided(uint64_t from) const {
        const std::string_view all(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
        constexpr std::string_view kKey = "@PJL COMMENT QDJOBINFO DUPLEXTYPE=";
        const size_t at = all.find(kKey, size_t(from));
        if (at == std::string_view::npos)
            return false;
        const std::string_view type = all.substr(at + kKey.size(), 7);
        return type.starts_with("DUPLEX") || type.starts_with("TUMBLE");
    }

    void start(const Item& item, uint8_t colorArgument, uint8_t paperArgument, double widthMm,
               double lengthMm) {
        if (page_.open())
            end();
        // Sizes the writer leaves out, or that no paper has, give way to the paper argument's.
        const bool sized = std::isfinite(widthMm) && std::isfinite(lengthMm) && widthMm > 0 && lengthMm > 0 &&
                           widthMm <= 5000 && lengthMm <= 5000;
        const PaperCode* code = l_paperCode(paperArgument);
        if (!sized) {
            widthMm = code != nullptr ? code->widthMm : 210;
            lengthMm = code != nullptr ? code->lengthMm : 297;
        }
        ++index_;
        const bool wanted = options_.sides.empty() || std::find(options_.sides.begin(), options_.sides.end(),
                                                                index_) != options_.sides.end();
        Side side;
        side.index = index_;
        side.sheet = sheet_ + 1;
        side.side = duplex_ ? nextSide_ : 1;
        side.colour = colorArgument != 1;
        page_.start(side, widthMm, lengthMm, wanted);
        if (!sized && code == nullptr)
            page_.side().notDrawn.push_back((item.kind == ItemKind::Block ? "start page" : item.op) + " at " +
                                            std::to_string(item.offset) + ": paper argument " +
                                            std::to_string(paperArgument) + " unknown, drawn as A4");
    }

    void show() {
        if (page_.open() && !page_.shown())
            deliver();
    }

    void end() {
        if (!page_.open())
            return;
        if (!page_.shown())
            deliver();
        page_.close();
        if (duplex_ && nextSide_ == 1) {
            nextSide_ = 2;
        } else {
            nextSide_ = 1;
            ++sheet_;
        }
    }

    void deliver() {
        page_.markShown();
        if (!page_.wanted())
            return;
        page_.finish();
        if (page_.side().surface == nullptr)
            return;
        ++result_.sides;
        if (!sink_(page_.side()))
            stopped_ = true;
    }

    std::span<const uint8_t> bytes_;
    Content content_;
    const RenderOptions& options_;
    const SideSink& sink_;
    PageDrawer page_;
    RenderResult result_;
    bool duplex_ = false;
    bool stopped_ = false;
    uint32_t index_ = 0;    // printed sides started
    uint32_t sheet_ = 0;    // sheets finished
    uint32_t nextSide_ = 1; // the side the next page init prints on
};

} // namespace

RenderResult render(std::span<const uint8_t> bytes, Content content, const RenderOptions& options,
                    const SideSink& sink) {
    Loop loop(bytes, content, options, sink);
    return loop.run();
}

} // namespace kavkelpo
