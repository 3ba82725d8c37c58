// The side's raster and its matrices: paper in points with y up, turned by the paper
// direction onto the raster, and the logical page's matrix before it.
#include "kelpo_draw.h"

#include <algorithm>
#include <cmath>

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

// The raster's side in pixels for a length in points, at least one pixel.
int l_pixels(double points, double dpi) {
    return std::max(1, int(std::lround(points / 72.0 * dpi)));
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
    cairo_matrix_init(&logical_, m[0], m[1], m[2], m[3], m[4], m[5]);
    applyMatrix();
}

// The raster on first need, so that the paper direction that follows the page init is known.
bool PageDrawer::raster() {
    if (surface_ != nullptr)
        return true;
    if (!wanted_)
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
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cr_ = cairo_create(surface_);
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        close();
        side_.notDrawn.push_back("the page raster of " + std::to_string(w) + " x " + std::to_string(h) +
                                 " pixels finds no memory");
        wanted_ = false;
        return false;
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
    if (!wanted_)
        return;
    if (drawRecord(item, why))
        ++side_.drawn;
    else
        notDrawn(item, why);
}

void PageDrawer::notDrawn(const Item& item, const std::string& why) {
    side_.notDrawn.push_back(item.op + " at " + std::to_string(item.offset) + ": " + why);
}

bool PageDrawer::drawRecord(const Item&, std::string& why) {
    why = "not drawn yet";
    return false;
}

void PageDrawer::finish() {
    raster();
    if (surface_ != nullptr)
        cairo_surface_flush(surface_);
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
