// EnumFontFamiliesW and EnumFontFamiliesExW over the faces of the machine's Fonts folder. The faces are taken
// as a snapshot before the first callback, so a callback may enumerate again (by
// family) on the same device context. An enumeration from within a callback uses the
// snapshot of the enumeration around it: the folder is listed once for a whole list of
// families and their faces, not once per family.
#include <algorithm>
#include <functional>
#include <iterator>

#include "gdi_internal.h"

namespace kavplat::gdi {

namespace {

// A face name as a LOGFONTW holds it: at most LF_FACESIZE - 1 characters.
std::u16string_view face_name_of(LPCWSTR name) {
    size_t n = 0;
    while (n < LF_FACESIZE - 1 && name[n])
        ++n;
    return std::u16string_view(name, n);
}

std::u16string_view family_of(const Face& face) {
    return std::u16string_view(face.logFont.elfLogFont.lfFaceName);
}

// The machine's faces of the enumeration whose callback this thread is in, if any.
thread_local const std::vector<Face>* t_outerFaces = nullptr;

// Makes `faces` the snapshot that enumerations from the callbacks use, until the outer
// enumeration returns.
class OuterSnapshot {
public:
    explicit OuterSnapshot(const std::vector<Face>* faces) : previous_(t_outerFaces) { t_outerFaces = faces; }
    ~OuterSnapshot() { t_outerFaces = previous_; }
    OuterSnapshot(const OuterSnapshot&) = delete;
    OuterSnapshot& operator=(const OuterSnapshot&) = delete;

private:
    const std::vector<Face>* previous_;
};

bool is_regular(const Face& face) {
    return face.logFont.elfLogFont.lfWeight == FW_NORMAL && face.logFont.elfLogFont.lfItalic == 0;
}

// The faces one enumeration visits (see EnumFontFamiliesW), in order: those of the
// family, or one per family; charset filters unless it is DEFAULT_CHARSET. A visit's 0
// stops it and is returned; otherwise the last visit's value, 1 when none.
int enumerate(HDC hdc, std::u16string_view family, BYTE charset,
              const std::function<int(const Face&)>& visit) {
    // A printer's own faces come first, then the machine's TrueType faces.
    std::vector<Face> faces = device_faces(hdc);
    std::vector<Face> listed;
    const std::vector<Face>* trueType = t_outerFaces;
    if (trueType == nullptr) {
        listed = machine_faces();
        trueType = &listed;
    }
    faces.insert(faces.end(), trueType->begin(), trueType->end());
    const OuterSnapshot snapshot(trueType);
    if (charset != DEFAULT_CHARSET)
        std::erase_if(faces, [&](const Face& f) { return f.logFont.elfLogFont.lfCharSet != charset; });
    int result = 1;
    if (!family.empty()) {
        for (const Face& face : faces) {
            if (!kavplat::iequals(family_of(face), family))
                continue;
            result = visit(face);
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
        result = visit(faces[chosen]);
        if (result == 0)
            return 0;
    }
    return result;
}

bool refused(HDC hdc, FONTENUMPROCW proc) {
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return true;
    }
    if (!dc_is_live(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return true;
    }
    return false;
}

} // namespace

} // namespace kavplat::gdi

using namespace kavplat::gdi;

KAVPLAT_API int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpLogfont, FONTENUMPROCW lpProc, LPARAM lParam) {
    if (refused(hdc, lpProc))
        return 0;
    const std::u16string_view family = lpLogfont ? face_name_of(lpLogfont) : std::u16string_view();
    return enumerate(hdc, family, DEFAULT_CHARSET, [&](const Face& face) {
        return lpProc(&face.logFont.elfLogFont, &face.metrics, face.fontType, lParam);
    });
}

KAVPLAT_API int WINAPI EnumFontFamiliesExW(HDC hdc, const LOGFONTW* lpLogfont, FONTENUMPROCW lpProc,
                                           LPARAM lParam, DWORD dwFlags) {
    if (lpLogfont == nullptr || dwFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (refused(hdc, lpProc))
        return 0;
    return enumerate(hdc, face_name_of(lpLogfont->lfFaceName), lpLogfont->lfCharSet, [&](const Face& face) {
        ENUMLOGFONTEXW record{};
        record.elfLogFont = face.logFont.elfLogFont;
        std::copy(std::begin(face.logFont.elfFullName), std::end(face.logFont.elfFullName),
                  record.elfFullName);
        std::copy(std::begin(face.logFont.elfStyle), std::end(face.logFont.elfStyle), record.elfStyle);
        return lpProc(&record.elfLogFont, &face.metrics, face.fontType, lParam);
    });
}
