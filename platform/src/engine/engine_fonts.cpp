// Fonts the engine realises for a device: a FONTOBJ with its transform from the font's
// design units to device pixels. A realisation keeps its iUniq for its whole life.
#include "engine/engine_drawing.h"
#include "winapi/kavplat.h"

namespace kavplat::engine {
namespace {

struct Font {
    FONTOBJ fo{}; // first: a FONTOBJ* is the realisation's address
    ULONG uniq = 0;
    XformHolder xform;
};

using Fonts = LiveSet<Font>;

} // namespace
} // namespace kavplat::engine

using namespace kavplat::engine;

KAVPLAT_API FONTOBJ* KavPlat_RealizeDeviceFont(ULONG iFace, const XFORML* designToDevice) {
    if (designToDevice == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Font* font = Fonts::instance().make();
    if (font == nullptr)
        return nullptr;
    font->xform = xform_of(*designToDevice);
    if (font->xform == nullptr) {
        Fonts::instance().destroy(font);
        return nullptr;
    }
    font->fo.iUniq = font->uniq;
    font->fo.iFace = iFace;
    font->fo.flFontType = FO_TYPE_DEVICE;
    return &font->fo;
}

KAVPLAT_API void KavPlat_DeleteFont(FONTOBJ* pfo) {
    Fonts::instance().destroy(pfo);
}

KAVPLAT_API XFORMOBJ* APIENTRY FONTOBJ_pxoGetXform(FONTOBJ* pfo) {
    Font* font = Fonts::instance().find(pfo);
    return font != nullptr ? font->xform.get() : nullptr;
}
