// How the glyphs of a TrueType run are sent: the thresholds on the point size, the
// page scale and the settings that choose the printer glyph cache, outlines or bitmaps,
// 16-bit or float outline points, and the gray flag of outline glyphs.
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "ddd/ddd_access.h"
#include "layout/page_matrix.h"
#include "settings/setting_access.h"
#include "setting_ids.h"
#include "text/font_substitution.h"

namespace {

constexpr WORD kSettingTextBlackGray = 1307;
constexpr WORD kDefaultGrayMinSize = 0x8008, kDefaultGrayMaxSize = 0x8009, kDefaultGrayMinPoints = 0x800A;
constexpr ULONG kOutlineCapability = 0x2000;
constexpr MIX kCopyPen = 13;

thread_local TextDecisionScope::Kept* t_kept = nullptr;

// The answers kept for this pdev (and font, unless NULL), or NULL.
TextDecisionScope::Kept* l_kept(DEVDATA* pdev, FONTOBJ* font) {
    TextDecisionScope::Kept* k = t_kept;
    return k != nullptr && k->pdev == pdev && (font == nullptr || k->font == font) ? k : nullptr;
}

// A yes or no kept in slot, asked once.
template <typename Ask>
BOOL l_decided(DEVDATA* pdev, FONTOBJ* font, signed char TextDecisionScope::Kept::*slot, Ask ask) {
    TextDecisionScope::Kept* k = l_kept(pdev, font);
    if (k == nullptr)
        return ask();
    if (k->*slot < 0)
        k->*slot = ask() ? 1 : 0;
    return k->*slot;
}

LONG l_setting(DEVDATA* pdev, WORD id) {
    return LONG(SHORT(TextSettingShort(pdev, id)));
}

// A 28.4 length as the integer hypotenuse, rounded up.
LONG iHipot(LONG x, LONG y) {
    return LONG(std::ceil(std::hypot(double(x), double(y))));
}

float l_matrix(const FLOATOBJ& f) {
    return layout_FLOATOBJ_GetFloat(&f);
}

// A description default of a setting as a number: 1 read, 0 absent, -1 any other error.
int l_default(DEVDATA* pdev, WORD id, LONG* value) {
    LPVOID block = nullptr;
    WORD type = 0;
    const WORD r = ddma_GetDefaultPDEV(pdev->dddMain, pdev->dddBase, id, &block, &type);
    if (r == 1 || r == 2)
        return 0;
    if (r != 0 || block == nullptr)
        return -1;
    const BYTE* b = static_cast<const BYTE*>(block);
    int read = 1;
    switch (type) {
        case 8:
            *value = b[0];
            break;
        case 2:
            *value = SHORT(b[0] | b[1] << 8);
            break;
        case 3:
            *value = WORD(b[0] | b[1] << 8);
            break;
        case 1:
        case 4:
        case 5:
        case 10:
            *value = LONG(DWORD(b[0] | b[1] << 8 | b[2] << 16 | DWORD(b[3]) << 24));
            break;
        default:
            read = -1;
            break; // a string or a font is no number
    }
    ddd_Free(&block, DDD_FREE_BLOCK);
    return read;
}

} // namespace

namespace {

// The answers of the last outermost scope of this thread with what they were worked out
// from. The font's iUniq is that of one realisation in the life of the process, so a
// pdev or font made anew at an old address never matches.
struct Lasting {
    TextDecisionScope::Kept answers;
    DEVDATA* pdev = nullptr;
    const void* dddMain = nullptr;
    const void* dddBase = nullptr;
    FONTOBJ* font = nullptr;
    ULONG uniq = 0;
    FLONG type = 0;
    ULONG cxMax = 0;
    bool withPrinterData = false;
    FLOATOBJ_XFORM matrix{};
    TVKDEVMODEEX settings{};
    PrinterData printerData{};

    bool holds(DEVDATA* p, FONTOBJ* f) const {
        return pdev == p && font == f && dddMain == p->dddMain && dddBase == p->dddBase && uniq == f->iUniq &&
               type == f->flFontType && cxMax == f->cxMax && withPrinterData == (p->printerData != nullptr) &&
               // The same bytes are the same matrix; a value of two encodings (0 and -0)
               // only drops the kept answers.
               // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
               std::memcmp(&matrix, &p->currentMatrix, sizeof matrix) == 0 &&
               std::memcmp(&settings, &p->settings, sizeof settings) == 0 &&
               (p->printerData == nullptr ||
                std::memcmp(&printerData, p->printerData, sizeof printerData) == 0);
    }
    void take(DEVDATA* p, FONTOBJ* f) {
        answers = TextDecisionScope::Kept{};
        answers.pdev = p;
        answers.font = f;
        pdev = p;
        dddMain = p->dddMain;
        dddBase = p->dddBase;
        font = f;
        uniq = f->iUniq;
        type = f->flFontType;
        cxMax = f->cxMax;
        withPrinterData = p->printerData != nullptr;
        std::memcpy(&matrix, &p->currentMatrix, sizeof matrix);
        std::memcpy(&settings, &p->settings, sizeof settings);
        if (withPrinterData)
            std::memcpy(&printerData, p->printerData, sizeof printerData);
    }
    void forget() {
        pdev = nullptr;
        font = nullptr;
        answers = TextDecisionScope::Kept{};
    }
};

// Which answers k holds: its count of settings and a bit for each decision asked. An
// answer once worked out stays until the whole set is dropped, so the same mark at a
// scope's start and end means that the scope worked nothing out.
unsigned l_answered(const TextDecisionScope::Kept& k) {
    return k.settings | unsigned(k.drawOutline >= 0) << 8 | unsigned(k.fontStream >= 0) << 9 |
           unsigned(k.fix16 >= 0) << 10 | unsigned(k.pointSize >= 0) << 11;
}

Lasting& l_lasting() {
    thread_local std::unique_ptr<Lasting> lasting;
    if (!lasting)
        lasting = std::make_unique<Lasting>();
    return *lasting;
}

} // namespace

TextDecisionScope::TextDecisionScope(DEVDATA* pdev, FONTOBJ* font) : active_(&kept_), outer_(t_kept) {
    kept_.pdev = pdev;
    kept_.font = font;
    if (outer_ == nullptr && pdev != nullptr && font != nullptr) {
        Lasting& lasting = l_lasting();
        if (!lasting.holds(pdev, font))
            lasting.take(pdev, font);
        active_ = &lasting.answers;
        lasting_ = true;
        answeredAtStart_ = l_answered(lasting.answers);
    }
    t_kept = active_;
}

TextDecisionScope::~TextDecisionScope() {
    if (lasting_) {
        // Only answers worked out during the scope can come from a changed setting: those
        // from before it were checked against the scope's start.
        Lasting& lasting = l_lasting();
        if (l_answered(lasting.answers) != answeredAtStart_ && !lasting.holds(kept_.pdev, kept_.font))
            lasting.forget();
    }
    t_kept = outer_;
}

DWORD TextSettingUlong(DEVDATA* pdev, WORD id) {
    TextDecisionScope::Kept* k = l_kept(pdev, nullptr);
    if (k == nullptr)
        return DDMS_GetUlong(pdev, id);
    for (unsigned i = 0; i < k->settings; ++i)
        if (k->ids[i] == id)
            return k->values[i];
    const DWORD value = DDMS_GetUlong(pdev, id);
    if (k->settings < sizeof k->ids / sizeof k->ids[0]) {
        k->ids[k->settings] = id;
        k->values[k->settings] = value;
        ++k->settings;
    }
    return value;
}

WORD TextSettingShort(DEVDATA* pdev, WORD id) {
    return WORD(TextSettingUlong(pdev, id));
}

BOOL GetEmPixels(FONTOBJ* font, LONG* pixels) {
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    XFORMOBJ* xo = FONTOBJ_pxoGetXform(font);
    if (ifi == nullptr || xo == nullptr)
        return FALSE;
    POINTL em{0, ifi->fwdUnitsPerEm};
    POINTL fx{};
    if (!XFORMOBJ_bApplyXform(xo, XF_LTOFX, 1, &em, &fx))
        return FALSE;
    // Whole pixels of the 28.4 length, rounded half up.
    *pixels = (iHipot(fx.x, fx.y) + 8) >> 4;
    return TRUE;
}

namespace {

BOOL l_pointSize(DEVDATA* pdev, FONTOBJ* font, LONG* points) {
    LONG pixels = 0;
    const LONG yres = l_setting(pdev, DDMID_YRESOLUTION);
    if (yres <= 0 || !GetEmPixels(font, &pixels))
        return FALSE;
    const INT size = EngMulDiv(pixels, 72, yres);
    if (size < 0)
        return FALSE;
    *points = size;
    return TRUE;
}

} // namespace

BOOL GetPointSize(DEVDATA* pdev, FONTOBJ* font, LONG* points) {
    TextDecisionScope::Kept* k = l_kept(pdev, font);
    if (k == nullptr)
        return l_pointSize(pdev, font, points);
    if (k->pointSize < 0)
        k->pointSize = l_pointSize(pdev, font, &k->points) ? 1 : 0;
    if (k->pointSize == 1)
        *points = k->points;
    return k->pointSize;
}

BOOL GetPhysicalPoint(DEVDATA* pdev, FONTOBJ* font, LONG* points) {
    LONG p = 0;
    if (!GetEmPixels(font, &p))
        return FALSE;
    const FLOATOBJ_XFORM& m = pdev->currentMatrix;
    const double a = std::fabs(p * (double(l_matrix(m.eM11)) + l_matrix(m.eM21)));
    const double b = std::fabs(p * (double(l_matrix(m.eM12)) + l_matrix(m.eM22)));
    *points = LONG(std::floor((a < b ? a : b) + 0.5));
    return TRUE;
}

BOOL IsScale(DEVDATA* pdev) {
    const double xres = l_setting(pdev, DDMID_PRINTQUALITY);
    const double yres = l_setting(pdev, DDMID_YRESOLUTION);
    const FLOATOBJ_XFORM& m = pdev->currentMatrix;
    const double along = std::fabs(l_matrix(m.eM11) * xres + l_matrix(m.eM21) * yres);
    const double across = std::fabs(l_matrix(m.eM12) * xres + l_matrix(m.eM22) * yres);
    // 72 points per inch within 0.015 percent.
    const auto outside = [](double v) {
        const double t = std::trunc(v * 10000);
        return t < 719892 || t > 720108;
    };
    return outside(along) || outside(across);
}

namespace {

BOOL l_isDrawOutline(DEVDATA* pdev, FONTOBJ* font) {
    if (l_setting(pdev, DDMID_TTBITMAP) != 0)
        return FALSE;
    if ((font->flFontType & FO_TYPE_RASTER) != 0 && (font->flFontType & FO_TYPE_TRUETYPE) == 0)
        return FALSE;
    const DWORD capability = ddd_GetPrinterInfo_orderedItem_Indirect(pdev->dddMain, 26, 4, 0);
    if ((capability & kOutlineCapability) != 0 || IsScale(pdev) || (font->flFontType & FO_SIM_BOLD) != 0)
        return TRUE;
    LONG points = 0;
    if (!GetPointSize(pdev, font, &points))
        return FALSE;
    return points > LONG(BYTE(TextSettingShort(pdev, DDMID_OUTLINEPOINTSIZE)));
}

BOOL l_isFontStreamPrinter(DEVDATA* pdev, FONTOBJ* font) {
    if (l_setting(pdev, DDMID_FORMREGISTRATION) == 1)
        return FALSE;
    if (ddd_GetPrinterInfo_orderedItem_Indirect(pdev->dddMain, 6, 4, 0) == 0)
        return FALSE;
    if (IsDrawOutline(pdev, font))
        return TRUE;
    LONG points = 0;
    return GetPointSize(pdev, font, &points) && points < 37;
}

BOOL l_isFIX16Outline(DEVDATA* pdev, FONTOBJ* font) {
    LONG size = 0;
    if (!GetPointSize(pdev, font, &size) || size > 40)
        return FALSE;
    const LONG xres = l_setting(pdev, DDMID_PRINTQUALITY);
    const LONG yres = l_setting(pdev, DDMID_YRESOLUTION);
    return yres * 40 / 72 >= yres * size / 72 && xres * 40 / 72 >= LONG(font->cxMax);
}

} // namespace

BOOL IsDrawOutline(DEVDATA* pdev, FONTOBJ* font) {
    return l_decided(pdev, font, &TextDecisionScope::Kept::drawOutline,
                     [&] { return l_isDrawOutline(pdev, font); });
}

BOOL IsFontStreamPrinter(DEVDATA* pdev, FONTOBJ* font) {
    return l_decided(pdev, font, &TextDecisionScope::Kept::fontStream,
                     [&] { return l_isFontStreamPrinter(pdev, font); });
}

BOOL IsFIX16Outline(DEVDATA* pdev, FONTOBJ* font) {
    return l_decided(pdev, font, &TextDecisionScope::Kept::fix16,
                     [&] { return l_isFIX16Outline(pdev, font); });
}

BOOL IsTextGrayFlag(DEVDATA* pdev, FONTOBJ* font, MIX mix, ULONG colour, ULONG pointCount) {
    if (TextSettingUlong(pdev, kSettingTextBlackGray) == 0 || (mix & 0xFF) != kCopyPen)
        return FALSE;
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    if ((font->flFontType & FO_SIM_BOLD) != 0 || (ifi != nullptr && (ifi->fsSelection & FM_SEL_BOLD) != 0))
        return FALSE;
    if (colour != 0 && colour != 0xFFFFFFFFu)
        return FALSE;
    LONG minPoints = 50, minSize = 7, maxSize = 16;
    for (auto [id, value] :
         {std::pair{kDefaultGrayMinPoints, &minPoints}, std::pair{kDefaultGrayMinSize, &minSize},
          std::pair{kDefaultGrayMaxSize, &maxSize}})
        if (l_default(pdev, id, value) < 0)
            return FALSE;
    if (LONG(pointCount) < minPoints)
        return FALSE;
    LONG size = 0;
    return GetPhysicalPoint(pdev, font, &size) && size > minSize && size < maxSize;
}
