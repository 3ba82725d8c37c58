// EnumFontFamiliesW over the faces of the machine's Fonts folder. The faces are taken
// as a snapshot before the first callback, so a callback may enumerate again (by
// family) on the same device context.
#include <algorithm>

#include "gdi_internal.h"

namespace kavplat::gdi {

namespace {

// A face name as a LOGFONTW holds it: at most LF_FACESIZE - 1 characters.
std::u16string_view face_name_of(LPCWSTR name) {
    std::u16string_view view(name);
    return view.substr(0, std::min<size_t>(view.size(), LF_FACESIZE - 1));
}

std::u16string_view family_of(const Face& face) {
    return std::u16string_view(face.logFont.elfLogFont.lfFaceName);
}

bool is_regular(const Face& face) {
    return face.logFont.elfLogFont.lfWeight == FW_NORMAL && face.logFont.elfLogFont.lfItalic == 0;
}

int call(FONTENUMPROCW proc, const Face& face, LPARAM lParam) {
    return proc(&face.logFont.elfLogFont, &face.metrics, face.fontType, lParam);
}

} // namespace

} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
    if (!lpProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!dc_is_live(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A printer's own faces come first, then the machine's TrueType faces.
    std::vector<Face> faces = device_faces(hdc);
    const std::vector<Face> trueType = machine_faces();
    faces.insert(faces.end(), trueType.begin(), trueType.end());
    int result = 1;
    if (lpLogfont && *lpLogfont) {
        const std::u16string_view family = face_name_of(lpLogfont);
        for (const Face& face : faces) {
            if (!kavplat::iequals(family_of(face), family))
                continue;
            result = call(lpProc, face, lParam);
            if (result == 0)
                return 0;
        }
        return result;
    }
    // One call per family, with its regular face where it has one.
    std::vector<bool> done(faces.size(), false);
    for (size_t i = 0; i < faces.size(); ++i) {
        if (done[i])
            continue;
        size_t chosen = i;
        for (size_t j = i; j < faces.size(); ++j) {
            if (done[j] || !kavplat::iequals(family_of(faces[j]), family_of(faces[i])))
                continue;
            if (chosen == i && !is_regular(faces[i]) && is_regular(faces[j]))
                chosen = j;
            done[j] = true;
        }
        result = call(lpProc, faces[chosen], lParam);
        if (result == 0)
            return 0;
    }
    return result;
}
