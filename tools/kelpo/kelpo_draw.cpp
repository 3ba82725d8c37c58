// The side's raster and its matrices (paper in points with y up, turned by the paper
// direction onto the raster, and the logical page's matrix before it), the graphics
// state the records set, and the drawing of paths, figures and clips with Cairo.
#include "kelpo_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kavkelpo {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// The "AA" matrices of paper directions 1 to 4 (x' = x m11 + y m21, y' = x m12 + y m22).
constexpr double kDirection[4][4] = {
    {1, 0, 0, -1},
    {-1, 0, 0, 1},
    {0, 1, 1, 0},
    {0, -1, -1, 0},
};

bool l_finite(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

bool l_finite(double x) {
    return std::isfinite(x);
}

// A whole number operand as an unsigned size: 0 for a negative one or none.
uint32_t l_size(double v) {
    return std::isfinite(v) && v > 0 ? uint32_t(std::min(v, 4294967295.0)) : 0;
}

// The largest page raster: a side of at most 32767 pixels (Cairo's limit) and the
// options' pixels in all.
constexpr int kMaxSide = 32767;

// The raster's side in pixels for a length in points, at least one pixel.
int l_pixels(double points, double dpi) {
    const double pixels = points / 72.0 * dpi;
    if (!std::isfinite(pixels) || pixels > kMaxSide + 1.0)
        return kMaxSide + 1;
    return std::max(1, int(std::lround(pixels)));
}

} // namespace

PageDrawer::PageDrawer(std::span<const uint8_t> bytes, const RenderOptions& options)
    : bytes_(bytes), options_(options) {
    cairo_matrix_init_identity(&sheet_);
    cairo_matrix_init_identity(&logical_);
}

PageDrawer::~PageDrawer() {
    close();
}

void PageDrawer::newJob() {
    images_.reset();
    text_.reset();
}

void PageDrawer::start(const Side& side, double widthMm, double lengthMm, bool wanted) {
    close();
    side_ = side;
    open_ = true;
    shown_ = false;
    wanted_ = wanted;
    widthPt_ = widthMm * kPointsPerMm;
    lengthPt_ = lengthMm * kPointsPerMm;
    direction_ = 1;
    side_.widthMm = widthMm;
    side_.heightMm = lengthMm;
    cairo_matrix_init_identity(&logical_);
    resetState();
}

void PageDrawer::direction(int direction) {
    if (direction < 1 || direction > 4)
        direction = 1;
    if (surface_ != nullptr) {
        // The raster is laid out already: a later turn cannot move what is drawn.
        side_.notDrawn.push_back("AA: paper direction after drawing, not taken");
        return;
    }
    direction_ = direction;
    const bool turned = direction >= 3;
    side_.widthMm = (turned ? lengthPt_ : widthPt_) / kPointsPerMm;
    side_.heightMm = (turned ? widthPt_ : lengthPt_) / kPointsPerMm;
}

void PageDrawer::matrix(const Item& item) {
    const std::vector<double> m = numbers(item, "matrix");
    if (m.size() != 6)
        return;
    cairo_matrix_t next;
    cairo_matrix_init(&next, m[0], m[1], m[2], m[3], m[4], m[5]);
    cairo_matrix_t inverse = next;
    if (!l_finite(m) || cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) {
        notDrawn(item, "a matrix without inverse");
        return;
    }
    logical_ = next;
    applyMatrix();
}

// The raster on first need, so that the paper direction that follows the page init is known.
bool PageDrawer::raster() {
    if (surface_ != nullptr)
        return true;
    if (!open_ || !wanted_)
        return false;
    const double dpi = options_.dpi;
    const double* d = kDirection[direction_ - 1];
    // The turn of the paper rectangle, moved so that it starts at the raster's corner.
    double minX = 0, minY = 0;
    for (const auto& [px, py] :
         {std::pair{0.0, 0.0}, {widthPt_, 0.0}, {0.0, lengthPt_}, {widthPt_, lengthPt_}}) {
        minX = std::min(minX, px * d[0] + py * d[2]);
        minY = std::min(minY, px * d[1] + py * d[3]);
    }
    const double scale = dpi / 72.0;
    cairo_matrix_init(&sheet_, d[0] * scale, d[1] * scale, d[2] * scale, d[3] * scale, -minX * scale,
                      -minY * scale);
    const bool turned = direction_ >= 3;
    const int w = l_pixels(turned ? lengthPt_ : widthPt_, dpi),
              h = l_pixels(turned ? widthPt_ : lengthPt_, dpi);
    const bool fits = w <= kMaxSide && h <= kMaxSide && uint64_t(w) * uint64_t(h) <= options_.maxPixels;
    if (fits) {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        cr_ = cairo_create(surface_);
        beyond_ = false;
    }
    if (!fits || cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        if (cr_ != nullptr)
            cairo_destroy(cr_);
        if (surface_ != nullptr)
            cairo_surface_destroy(surface_);
        side_.notDrawn.push_back("the page raster of " + std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels is more than the renderer draws: one white pixel stands for it");
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cr_ = cairo_create(surface_);
        beyond_ = false;
    }
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    applyMatrix();
    return true;
}

void PageDrawer::applyMatrix() {
    if (cr_ == nullptr)
        return;
    cairo_matrix_t full;
    cairo_matrix_multiply(&full, &logical_, &sheet_);
    cairo_set_matrix(cr_, &full);
}

void PageDrawer::resetState() {
    state_ = GraphicsState{};
    state_.patternDpi = jobPatternDpi_;
}

void PageDrawer::draw(const Item& item) {
    std::string why;
    if (item.op == "AA") {
        const std::vector<double> m = numbers(item, "matrix");
        int found = 1;
        for (int i = 0; i < 4 && m.size() == 6; ++i)
            if (m[0] == kDirection[i][0] && m[1] == kDirection[i][1] && m[2] == kDirection[i][2] &&
                m[3] == kDirection[i][3])
                found = i + 1;
        direction(found);
        ++side_.drawn;
        return;
    }
    if (item.op == "Aa") {
        matrix(item);
        ++side_.drawn;
        return;
    }
    if (item.op == "FA" || item.op == "Fa") {
        const double dpi = number(item, "dpi");
        if (l_finite(dpi) && dpi >= 1 && dpi <= 10000)
            jobPatternDpi_ = state_.patternDpi = dpi;
    }
    if (!open_ || !wanted_) {
        // Outside a drawn side only what later sides need is taken in.
        std::string ignored;
        if (ImageDrawer::teaches(item.op) || TextDrawer::teaches(item.op))
            dispatch(item, ignored);
        return;
    }
    if (drawRecord(item, why))
        ++side_.drawn;
    else
        notDrawn(item, why);
    if (cr_ != nullptr && cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        // A drawing context that failed draws nothing more: a fresh one keeps the side going.
        notDrawn(item, std::string("the drawing failed: ") + cairo_status_to_string(cairo_status(cr_)));
        cairo_destroy(cr_);
        cr_ = cairo_create(surface_);
        beyond_ = false;
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        applyMatrix();
    }
}

void PageDrawer::notDrawn(const Item& item, const std::string& why) {
    side_.notDrawn.push_back(item.op + " at " + std::to_string(item.offset) + ": " + why);
}

// ---- colours and paints ------------------------------------------------------------------

namespace {

// A colour operand of its kind: kinds 1, 2 and any other carry blue, green, red first
// (kind 2 as one 32-bit value, blue in its low byte, in the float form), kind 3 grey.
bool l_colour(const Item& item, Rgb& out) {
    const int kind = int(number(item, "colour_kind"));
    const std::vector<double> v = numbers(item, "colour");
    const bool floats = item.op.size() == 2 && item.op[1] >= 'a' && item.op[1] <= 'z';
    auto unit = [&](double x) { return std::clamp(floats ? x : x / 255.0, 0.0, 1.0); };
    if (kind == 3 && !v.empty()) {
        out = Rgb{unit(v[0]), unit(v[0]), unit(v[0])};
        return true;
    }
    if (kind == 2 && floats && !v.empty()) {
        const double raw = std::isfinite(v[0]) ? std::clamp(v[0] * 255.0, -2147483648.0, 2147483647.0) : 0;
        const uint32_t c = uint32_t(int32_t(std::lround(raw)));
        out = Rgb{double((c >> 16) & 0xFF) / 255, double((c >> 8) & 0xFF) / 255, double(c & 0xFF) / 255};
        return true;
    }
    if (v.size() < 3)
        return false;
    out = Rgb{unit(v[2]), unit(v[1]), unit(v[0])};
    return true;
}

uint32_t l_pixel(const Rgb& c) {
    auto byte = [](double x) { return uint32_t(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
    return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Whether the hatch style draws the pixel (x, y) of its cell of n x n pixels.
bool l_hatch(int style, int x, int y, int n) {
    const int mid = n / 2;
    switch (style) {
        case 2:
            return y == mid;
        case 3:
            return x == mid;
        case 4:
            return x == y;
        case 5:
            return x == n - 1 - y;
        case 6:
            return x == mid || y == mid;
        case 7:
            return x == y || x == n - 1 - y;
        default:
            return false;
    }
}

} // namespace

// The pattern of a paint: a surface of its pixels, repeated, pattern pixels of the
// pattern resolution on the sheet, anchored at the paint's origin.
cairo_pattern_t* PageDrawer::pattern(const Paint& paint, const Background& back) {
    const uint32_t bg = back.opaque ? l_pixel(back.colour) : 0;
    const uint32_t fg = l_pixel(paint.colour);
    cairo_surface_t* s = nullptr;
    // Pattern pixels to raster pixels. A hatch on a raster coarser than its pattern pixels
    // is made at the raster's own pixels, its cell as near 8 pattern pixels as whole
    // pixels come and its lines one pixel wide, so that no line falls between samples.
    double k = state_.patternDpi / options_.dpi;
    if (paint.kind == Paint::Hatch) {
        const int n = k > 1 ? std::max(2, int(std::lround(8 / k))) : 8;
        if (k > 1)
            k = 1;
        s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            uint8_t* d = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const uint32_t v = l_hatch(paint.hatch, x, y, n) ? fg : bg;
                    std::memcpy(d + y * stride + 4 * x, &v, 4);
                }
        }
    } else {
        const bool bits = paint.kind == Paint::Mask;
        s = cairo_image_surface_create(bits ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, int(paint.w),
                                       int(paint.h));
        if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
            uint8_t* d = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            const uint8_t* p = bytes_.data() + paint.pattern.offset;
            const size_t row = bits ? (paint.w + 7) / 8 : size_t(paint.w) * 3;
            for (uint32_t y = 0; y < paint.h; ++y)
                for (uint32_t x = 0; x < paint.w; ++x) {
                    uint32_t v;
                    if (bits) {
                        // A clear bit is the pattern's colour, a set bit its background.
                        v = (p[y * row + x / 8] >> (7 - x % 8)) & 1 ? bg : fg;
                    } else {
                        const uint8_t* px = p + y * row + 3 * x;
                        v = 0xFF000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
                    }
                    std::memcpy(d + y * size_t(stride) + 4 * x, &v, 4);
                }
        }
    }
    if (s == nullptr || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        if (s != nullptr)
            cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_mark_dirty(s);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
    cairo_surface_destroy(s);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    // Raster pixels to pattern pixels, the origin at the brush origin.
    double ox = paint.x, oy = paint.y;
    cairo_user_to_device(cr_, &ox, &oy);
    cairo_matrix_t ctm, toPattern, m;
    cairo_get_matrix(cr_, &ctm);
    cairo_matrix_init(&toPattern, k, 0, 0, k, -ox * k, -oy * k);
    cairo_matrix_multiply(&m, &ctm, &toPattern);
    if (cairo_matrix_invert(&ctm) != CAIRO_STATUS_SUCCESS) {
        cairo_pattern_destroy(pat);
        return nullptr;
    }
    cairo_pattern_set_matrix(pat, &m);
    return pat;
}

void PageDrawer::source(const Paint& paint, const Background& back) {
    if (paint.kind != Paint::Solid) {
        if (cairo_pattern_t* pat = pattern(paint, back)) {
            cairo_set_source(cr_, pat);
            cairo_pattern_destroy(pat);
            return;
        }
    }
    cairo_set_source_rgb(cr_, paint.colour.r, paint.colour.g, paint.colour.b);
}

// Paints what `ink` draws by the raster operation in force: straight onto the raster for
// a copy, else on a group that is then combined with the raster. `box` (x0, y0, x1, y1
// in raster pixels), when given, holds all that ink draws: the group is no larger.
template <class Ink> void PageDrawer::paint(const Ink& ink, const uint8_t* patternColour, const double* box) {
    const uint8_t rop3 = state_.rop3;
    if (rop3 == 0xF0 || rop3 == 0xCC) {
        ink();
        return;
    }
    cairo_save(cr_);
    if (box != nullptr) {
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        cairo_identity_matrix(cr_);
        cairo_new_path(cr_);
        const double x0 = std::floor(box[0]), y0 = std::floor(box[1]);
        cairo_rectangle(cr_, x0, y0, std::ceil(box[2]) - x0, std::ceil(box[3]) - y0);
        cairo_clip(cr_);
        cairo_set_matrix(cr_, &m);
    }
    cairo_push_group_with_content(cr_, CAIRO_CONTENT_COLOR_ALPHA);
    ink();
    cairo_pattern_t* group = cairo_pop_group(cr_);
    cairo_surface_t* drawing = nullptr;
    if (cairo_pattern_get_surface(group, &drawing) == CAIRO_STATUS_SUCCESS &&
        cairo_surface_get_type(drawing) == CAIRO_SURFACE_TYPE_IMAGE) {
        double ox = 0, oy = 0;
        cairo_surface_get_device_offset(drawing, &ox, &oy);
        combine_rop3(surface_, drawing, int(std::lround(-ox)), int(std::lround(-oy)), rop3, patternColour);
    }
    cairo_pattern_destroy(group);
    cairo_restore(cr_);
}

// The pen on cr: its width (never below one raster pixel, the printer's thinnest line,
// which the thin-line flag asks for and a picture always has),
// cap, join, miter limit and dashes.
void PageDrawer::pen() {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const double scale = std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    double width = std::fabs(state_.width);
    if (width * scale < 1)
        width = scale > 0 ? 1 / scale : 1;
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, state_.cap == 2   ? CAIRO_LINE_CAP_ROUND
                            : state_.cap == 3 ? CAIRO_LINE_CAP_SQUARE
                                              : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, state_.join == 2   ? CAIRO_LINE_JOIN_ROUND
                             : state_.join == 3 ? CAIRO_LINE_JOIN_BEVEL
                                                : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr_, std::max(1.0, state_.miter));
    double total = 0;
    for (double d : state_.dashes)
        total += d;
    // Dashes finer than a pixel of the picture cannot be seen apart: the line is drawn whole.
    if (!state_.dashes.empty() && total * scale >= 1)
        cairo_set_dash(cr_, state_.dashes.data(), int(state_.dashes.size()), state_.dashStart);
    else
        cairo_set_dash(cr_, nullptr, 0, 0);
}

// About how many dashes the pen makes along a path in the raster box `box`: the box's
// half perimeter over the dash period on the raster.
double PageDrawer::dashes(const double box[4]) const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    double period = 0;
    for (double d : state_.dashes)
        period += d;
    period *= std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    return period > 0 ? ((box[2] - box[0]) + (box[3] - box[1])) / period : 0;
}

// Whether the points (x, y pairs) lie within a kilometre of paper at 600 dpi of the
// raster: past that Cairo's fixed-point coordinates overflow, and filling or clipping by
// such a path can take minutes.
bool PageDrawer::near(const std::vector<double>& xy) const {
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        double x = xy[i], y = xy[i + 1];
        cairo_user_to_device(cr_, &x, &y);
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 2.5e7 || std::fabs(y) > 2.5e7)
            return false;
    }
    return true;
}

// Fills and strokes the current path by the draw mode, then forgets the path; false,
// drawing nothing, when the path lies beyond any sheet.
bool PageDrawer::render(int mode) {
    if (beyond_) {
        cairo_new_path(cr_);
        beyond_ = false;
        return false;
    }
    cairo_set_fill_rule(cr_, state_.fillRule == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_path_t* path = cairo_copy_path(cr_);
    // The path's box on the raster, wide enough for the pen's miters.
    double box[4] = {0, 0, 0, 0};
    cairo_path_extents(cr_, &box[0], &box[1], &box[2], &box[3]);
    double xs[4] = {box[0], box[2], box[0], box[2]}, ys[4] = {box[1], box[1], box[3], box[3]};
    for (int i = 0; i < 4; ++i)
        cairo_user_to_device(cr_, &xs[i], &ys[i]);
    pen();
    double w = cairo_get_line_width(cr_), zero = 0;
    cairo_user_to_device_distance(cr_, &w, &zero);
    const double pad = std::hypot(w, zero) * std::max(2.0, state_.miter) + 2;
    box[0] = *std::min_element(xs, xs + 4) - pad, box[1] = *std::min_element(ys, ys + 4) - pad;
    box[2] = *std::max_element(xs, xs + 4) + pad, box[3] = *std::max_element(ys, ys + 4) + pad;
    const bool boxed = l_finite({box[0], box[1], box[2], box[3]});
    if (mode == 2 || mode == 3) {
        paint(
            [&] {
                cairo_new_path(cr_);
                cairo_append_path(cr_, path);
                source(state_.brush, state_.brushBack);
                cairo_fill(cr_);
            },
            nullptr, boxed ? box : nullptr);
    }
    if (mode == 1 || mode == 3) {
        paint(
            [&] {
                cairo_new_path(cr_);
                cairo_append_path(cr_, path);
                source(state_.pen, state_.penBack);
                pen();
                // Cairo makes every dash of a line, on the raster or not: a line whose dashes
                // would pass a million is drawn whole (it can only lie mostly off the raster).
                if (cairo_get_dash_count(cr_) > 0 && !(boxed && dashes(box) <= 1e6))
                    cairo_set_dash(cr_, nullptr, 0, 0);
                cairo_stroke(cr_);
            },
            nullptr, boxed ? box : nullptr);
    }
    cairo_path_destroy(path);
    cairo_new_path(cr_);
    return true;
}

// A point of the path being built lies beyond any sheet: the path is not drawn.
bool PageDrawer::beyond(std::string& why) {
    beyond_ = true;
    why = "a point beyond any sheet";
    return false;
}

// A figure drawn by the draw mode, or the reason it is not.
bool PageDrawer::figure(std::string& why) {
    if (render(state_.drawMode))
        return true;
    why = "a figure larger than any sheet";
    return false;
}

// The record's paint for its target: 1 the pen, 2 the brush.
Paint* PageDrawer::target(const Item& item, Background** back) {
    const int t = int(number(item, "target"));
    if (back != nullptr)
        *back = t == 1 ? &state_.penBack : &state_.brushBack;
    return t == 1 ? &state_.pen : t == 2 ? &state_.brush : nullptr;
}

bool PageDrawer::state(const Item& item, std::string& why) {
    const std::string& op = item.op;
    if (op == "FF") {
        state_.flags = int(number(item, "flags"));
    } else if (op == "FI") {
        // The paper lies across: the paper direction ("AA") has turned the picture already.
    } else if (op == "AI") {
        state_.thinLine = number(item, "thin_line") != 0;
    } else if (op == "AE") {
        state_.cap = int(number(item, "cap"));
    } else if (op == "AF") {
        state_.join = int(number(item, "join"));
    } else if (op == "AG" || op == "Ag") {
        const double m = number(item, "miter");
        if (l_finite(m))
            state_.miter = m;
    } else if (op == "AJ") {
        state_.fillRule = int(number(item, "fill_rule"));
    } else if (op == "AK") {
        state_.drawMode = int(number(item, "draw_mode"));
    } else if (op == "AD" || op == "Ad") {
        const double w = number(item, "width");
        if (!l_finite(w) || w > 1e6) {
            why = "a pen width out of range";
            return false;
        }
        state_.width = w;
    } else if (op == "AH" || op == "Ah") {
        state_.dashes.clear();
        state_.dashStart = 0;
        if (int(number(item, "style")) == 6) {
            std::vector<double> e = numbers(item, "elements");
            const double start = number(item, "start");
            if (!l_finite(e) || !l_finite(start) ||
                std::any_of(e.begin(), e.end(), [](double d) { return d < 0 || d > 1e6; })) {
                why = "dashes out of range";
                return false;
            }
            state_.dashes = std::move(e);
            state_.dashStart = std::fabs(start);
        }
    } else if (op == "AL") {
        uint8_t rop3 = 0;
        if (!rop3_of(int(number(item, "code_kind")), l_size(number(item, "code")), rop3)) {
            why = "a raster operation of an unknown kind";
            return false;
        }
        state_.rop3 = rop3;
    } else if (op == "AM" || op == "AN" || op == "An" || op == "AO" || op == "Ao" || op == "AP" ||
               op == "Ap") {
        Paint* paint = target(item, nullptr);
        if (paint == nullptr) {
            why = "target " + std::to_string(int(number(item, "target"))) + " is no pen or brush";
            return false;
        }
        Paint next;
        next.x = number(item, "x");
        next.y = number(item, "y");
        if (!l_finite(next.x) || !l_finite(next.y)) {
            why = "a pattern origin out of range";
            return false;
        }
        if (op != "AP" && op != "Ap" && !l_colour(item, next.colour)) {
            why = "a colour of kind " + std::to_string(int(number(item, "colour_kind"))) +
                  " without its values";
            return false;
        }
        if (op == "AN" || op == "An") {
            next.kind = Paint::Hatch;
            next.hatch = int(number(item, "style"));
            if (next.hatch < 2 || next.hatch > 7)
                next.kind = Paint::Solid;
        } else if (op != "AM") {
            const Part* bits = part(item, "pattern");
            next.w = l_size(number(item, "w"));
            next.h = l_size(number(item, "h"));
            const bool mask = op == "AO" || op == "Ao";
            const uint64_t need = mask ? uint64_t(next.w + 7) / 8 * next.h : uint64_t(next.w) * next.h * 3;
            if (bits == nullptr || next.w == 0 || next.h == 0 || next.w > 4096 || next.h > 4096 ||
                bits->size < need ||
                (!mask && (number(item, "bits_per_component") != 8 || number(item, "planes") != 1))) {
                why = "a pattern this renderer does not take (" + std::to_string(next.w) + " x " +
                      std::to_string(next.h) + ")";
                return false;
            }
            next.kind = mask ? Paint::Mask : Paint::Colour;
            next.pattern = *bits;
        }
        *paint = next;
    } else if (op == "AQ") {
        Background* back = nullptr;
        if (target(item, &back) == nullptr) {
            why = "target " + std::to_string(int(number(item, "target"))) + " is no pen or brush";
            return false;
        }
        Rgb c;
        if (!l_colour(item, c)) {
            why = "a colour without its values";
            return false;
        }
        back->opaque = int(number(item, "mode")) == 1;
        back->colour = c;
    } else {
        return false;
    }
    return true;
}

bool PageDrawer::drawRecord(const Item& item, std::string& why) {
    const std::string& op = item.op;
    if (op == "EP" || op == "EA" || op == "EB")
        return true;
    if (images_.handles(op) || text_.handles(op))
        return dispatch(item, why);
    if (state(item, why))
        return true;
    if (!why.empty())
        return false;
    if (!raster()) {
        why = "no page raster";
        return false;
    }
    if (op == "AR") {
        cairo_reset_clip(cr_);
        return true;
    }
    if (op == "AC") {
        if (beyond_) {
            cairo_new_path(cr_);
            beyond_ = false;
            why = "a clip larger than any sheet";
            return false;
        }
        cairo_set_fill_rule(cr_, state_.fillRule == 2 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr_);
        return true;
    }
    if (op == "BA") {
        beyond_ = false;
        cairo_new_path(cr_);
        cairo_move_to(cr_, 0, 0);
        return true;
    }
    if (op == "BC") {
        cairo_close_path(cr_);
        return true;
    }
    if (op == "BD") {
        return figure(why);
    }
    if (op == "AB" || op == "Ab" || op == "CG" || op == "Cg") {
        const double l = number(item, "left"), t = number(item, "top"), r = number(item, "right"),
                     b = number(item, "bottom");
        if (!l_finite({l, t, r, b})) {
            why = "a rectangle out of range";
            return false;
        }
        if (!near({l, t, r, t, l, b, r, b})) {
            why = op[0] == 'A' ? "a clip larger than any sheet" : "a figure larger than any sheet";
            return false;
        }
        if (op[0] == 'A') {
            // The clip narrows; the path being built stays.
            cairo_path_t* path = cairo_copy_path(cr_);
            cairo_new_path(cr_);
            cairo_rectangle(cr_, l, t, r - l, b - t);
            cairo_clip(cr_);
            cairo_append_path(cr_, path);
            cairo_path_destroy(path);
            return true;
        }
        cairo_new_path(cr_);
        cairo_rectangle(cr_, std::min(l, r), std::min(t, b), std::fabs(r - l), std::fabs(b - t));
        return figure(why);
    }
    if (op == "CC" || op == "Cc") {
        const double cx = number(item, "cx"), cy = number(item, "cy"), rx = number(item, "rx"),
                     ry = number(item, "ry"), a0 = number(item, "start_angle"),
                     a1 = number(item, "end_angle");
        if (!l_finite({cx, cy, rx, ry, a0, a1}) || std::fabs(a0) > 1e6 || std::fabs(a1) > 1e6) {
            why = "an ellipse out of range";
            return false;
        }
        // Cairo cuts an arc into more pieces the larger it is on the raster: an ellipse
        // wider than a kilometre of paper at 600 dpi lies on no sheet and is not drawn.
        double ex = std::fabs(rx), ey = std::fabs(ry);
        cairo_user_to_device_distance(cr_, &ex, &ey);
        double fx = std::fabs(rx), fy = -std::fabs(ry);
        cairo_user_to_device_distance(cr_, &fx, &fy);
        if (!l_finite({ex, ey, fx, fy}) ||
            std::max({std::fabs(ex), std::fabs(ey), std::fabs(fx), std::fabs(fy)}) > 2.5e7) {
            why = "an ellipse larger than any sheet";
            return false;
        }
        cairo_new_path(cr_);
        if (rx != 0 && ry != 0) {
            cairo_matrix_t kept;
            cairo_get_matrix(cr_, &kept);
            cairo_translate(cr_, cx, cy);
            cairo_scale(cr_, std::fabs(rx), std::fabs(ry));
            const double full = a1 - a0 >= 360 ? 360 : a1 - a0;
            cairo_arc(cr_, 0, 0, 1, a0 * M_PI / 180, (a0 + full) * M_PI / 180);
            if (full >= 360)
                cairo_close_path(cr_);
            cairo_set_matrix(cr_, &kept);
        }
        return figure(why);
    }
    if (op == "BB" || op == "Bb" || op == "BV" || op == "Bv") {
        const double x = number(item, "x"), y = number(item, "y");
        if (!l_finite({x, y})) {
            why = "a point out of range";
            return false;
        }
        if (!near({x, y}))
            return beyond(why);
        if (op[1] == 'B' || op[1] == 'b')
            cairo_move_to(cr_, x, y);
        else
            cairo_line_to(cr_, x, y);
        return true;
    }
    if (op == "BP" || op == "Bp" || op == "BU" || op == "Bu" || op == "B0") {
        const std::vector<double> v = numbers(item, op == "B0" ? "deltas" : "points");
        if (!l_finite(v)) {
            why = "a point out of range";
            return false;
        }
        if (op == "B0") {
            if (!cairo_has_current_point(cr_))
                cairo_move_to(cr_, 0, 0);
            double x = 0, y = 0;
            cairo_get_current_point(cr_, &x, &y);
            std::vector<double> at;
            for (size_t i = 0; i + 1 < v.size(); i += 2)
                at.insert(at.end(), {x += v[i], y += v[i + 1]});
            if (!near(at))
                return beyond(why);
            for (size_t i = 0; i + 1 < v.size(); i += 2)
                cairo_rel_line_to(cr_, v[i], v[i + 1]);
        } else if (!near(v)) {
            return beyond(why);
        } else if (op[1] == 'P' || op[1] == 'p') {
            for (size_t i = 0; i + 1 < v.size(); i += 2)
                cairo_line_to(cr_, v[i], v[i + 1]);
        } else {
            for (size_t i = 0; i + 5 < v.size(); i += 6)
                cairo_curve_to(cr_, v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
        }
        return true;
    }
    if (op == "FA" || op == "Fa" || op == "EE" || op == "EF" || op == "EH") {
        return true;
    }
    if (op == "Eg") {
        why = "a form overlay: the form lies in the printer's memory, not in this file";
        return false;
    }
    why = "a record this renderer does not draw";
    return false;
}

// An image or text record: the drawer gets cr with the logical page's matrix, the clip
// and the brush (images, masks) or the text colour as its source.
bool PageDrawer::dispatch(const Item& item, std::string& why) {
    const bool image = images_.handles(item.op);
    if (!raster()) {
        // A side that is not drawn still teaches the drawers its palettes and glyphs.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        const bool ok = image ? images_.draw(item, bytes_, cr, why) : text_.draw(item, bytes_, cr, why);
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        return ok;
    }
    cairo_path_t* path = cairo_copy_path(cr_);
    cairo_save(cr_);
    bool ok = false;
    uint8_t brush[3];
    const uint32_t b = l_pixel(state_.brush.colour);
    brush[0] = uint8_t(b), brush[1] = uint8_t(b >> 8), brush[2] = uint8_t(b >> 16);
    paint(
        [&] {
            if (image)
                source(state_.brush, state_.brushBack);
            else
                cairo_set_source_rgb(cr_, state_.brush.colour.r, state_.brush.colour.g,
                                     state_.brush.colour.b);
            ok = image ? images_.draw(item, bytes_, cr_, why) : text_.draw(item, bytes_, cr_, why);
        },
        image ? brush : nullptr);
    cairo_restore(cr_);
    cairo_new_path(cr_);
    cairo_append_path(cr_, path);
    cairo_path_destroy(path);
    return ok;
}

void PageDrawer::finish() {
    raster();
    if (surface_ == nullptr)
        return;
    cairo_surface_flush(surface_);
    if (const cairo_status_t status = cairo_surface_status(surface_); status != CAIRO_STATUS_SUCCESS) {
        // Drawing left the raster unusable (memory ran out in the graphics library): the
        // side is one white pixel, and says why.
        side_.notDrawn.push_back(std::string("the page raster could not be drawn: ") +
                                 cairo_status_to_string(status) + "; one white pixel stands for it");
        if (cr_ != nullptr)
            cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cr_ = cairo_create(surface_);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_surface_flush(surface_);
    }
    if (!side_.colour) {
        // A monochrome side prints in black toner: each pixel as its grey, with the weights
        // of the spooler side's own grey conversion.
        uint8_t* data = cairo_image_surface_get_data(surface_);
        const int w = cairo_image_surface_get_width(surface_), h = cairo_image_surface_get_height(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t v;
                std::memcpy(&v, data + size_t(y) * size_t(stride) + 4 * size_t(x), 4);
                const uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
                const uint32_t grey = (77 * r + 151 * g + 28 * b) >> 8;
                v = grey << 16 | grey << 8 | grey;
                std::memcpy(data + size_t(y) * size_t(stride) + 4 * size_t(x), &v, 4);
            }
        cairo_surface_mark_dirty(surface_);
    }
    side_.surface = surface_;
}

void PageDrawer::close() {
    if (cr_ != nullptr)
        cairo_destroy(cr_);
    if (surface_ != nullptr)
        cairo_surface_destroy(surface_);
    cr_ = nullptr;
    surface_ = nullptr;
    side_.surface = nullptr;
    open_ = false;
}

} // namespace kavkelpo
