// Rotation of flagged images by a quarter turn, with their placement matrix.
#include <cstdlib>
#include <cstring>

#include "compress/image_record.h"
#include "drawing_records.h"
#include "context/inidriver.h"

using namespace imagecomp;

namespace {

// Images whose sides are both above this are turned.
constexpr DWORD kMinSide = 64;

// The matrix fields m11, m12, m21, m22, dx, dy and the y origin of each form.
template <class T> struct Placement {
    static constexpr DWORD kOrigin =
        sizeof(T) == 2 ? tvk_at(tvkdraw::kTvkDrawImage, "y") : tvk_at(tvkdraw::kTvkDrawImageF, "y");
    static constexpr DWORD kMatrix =
        sizeof(T) == 2 ? tvk_at(tvkdraw::kTvkDrawImage, "m11") : tvk_at(tvkdraw::kTvkDrawImageF, "m11");
    static T get(LPBYTE payload, DWORD at) {
        T v;
        std::memcpy(&v, payload + at, sizeof v);
        return v;
    }
    static void put(LPBYTE payload, DWORD at, T v) { std::memcpy(payload + at, &v, sizeof v); }
};

// The quarter turn of the placement: m12 := m11, m21 := -m22, m11 := m22 := 0, the two
// fields after the matrix := 0. The matrix maps the page to the image, (u, v) =
// ((X - x) m11 + (Y - y) m21, (X - x) m12 + (Y - y) m22): the turned image's column u' =
// old height - v must come out of the page's Y, so the y origin moves by old height /
// old m22 (x stays, as v' = u).
template <class T> void l_turnPlacement(LPBYTE payload, DWORD oldHeight) {
    using P = Placement<T>;
    const DWORD w = sizeof(T);
    const T m11 = P::get(payload, P::kMatrix), m22 = P::get(payload, P::kMatrix + 3 * w);
    P::put(payload, P::kMatrix + w, m11);
    P::put(payload, P::kMatrix + 2 * w, T(-m22));
    P::put(payload, P::kMatrix, T(0));
    P::put(payload, P::kMatrix + 3 * w, T(0));
    P::put(payload, P::kMatrix + 4 * w, T(0));
    P::put(payload, P::kMatrix + 5 * w, T(0));
    const T y = P::get(payload, P::kOrigin);
    if constexpr (sizeof(T) == 2)
        P::put(payload, P::kOrigin, T(y + int(oldHeight) / int(m22)));
    else
        P::put(payload, P::kOrigin, T(y + T(oldHeight) / m22));
}

template <class T> BOOL l_rotate(INIDRIVER* ctx, LPBYTE payload, DWORD s) {
    Job* state = job(ctx);
    if (state == nullptr || payload == nullptr || TVKObjHeader(payload)->dwLength < kHeadSize + s)
        return FALSE;
    const DWORD width = u16(payload, kWidth + s), height = u16(payload, kHeight + s);
    if (u32(payload, kRotationFlag + s) == 0 || width <= kMinSide || height <= kMinSide ||
        payload[kDataFlag + s] != kDataPresent)
        return FALSE;
    // An image placed with m22 = 0 cannot have its origin moved: it stays as it is.
    if (Placement<T>::get(payload, Placement<T>::kMatrix + 3 * sizeof(T)) == T(0))
        return FALSE;
    const DWORD bits = payload[kBits + s];
    const DWORD bitsPerPixel = payload[kKind + s] == IMAGECOMP_KIND_COLOR ? 3 * bits : bits;
    const DWORD stride = (width * bitsPerPixel + 7) / 8;
    LPBYTE pixels = TVKObjPart(payload, TVKOBJ_IMAGE_DATA);
    // Only what the record holds is read.
    if (pixels == nullptr || uint64_t(stride) * height > u32(payload, kDataLength + s))
        return FALSE;
    LPBYTE turned = nullptr;
    if (imgrot_ImageRotation(&state->rotation, width, height, stride, bitsPerPixel, pixels, 1, &turned) != 0)
        return FALSE;
    // The writer sends only the record's own blocks: the turned pixels (as many bytes)
    // go back in place.
    std::memcpy(pixels, turned, size_t(stride) * height);
    kav_put_le(head(payload), kWidth + s, 2, height);
    kav_put_le(head(payload), kHeight + s, 2, width);
    l_turnPlacement<T>(payload, height);
    return TRUE;
}

} // namespace

int imgrot_ImageRotation(ImageRotation* area, DWORD width, DWORD height, DWORD stride, DWORD bitsPerPixel,
                         LPCBYTE pixels, DWORD alignment, LPBYTE* out) {
    if (area == nullptr || pixels == nullptr || out == nullptr || alignment == 0)
        return 1;
    if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
        return 1;
    const DWORD bytes = bitsPerPixel / 8;
    if (uint64_t(stride) < uint64_t(width) * bytes)
        return 1;
    const uint64_t line = (uint64_t(height) * bytes + alignment - 1) / alignment * alignment;
    const uint64_t size = line * width;
    if (size > 0xFFFFFFFFu)
        return 1;
    if (area->size < size) {
        LPBYTE grown = static_cast<LPBYTE>(std::realloc(area->buffer, size_t(size)));
        if (grown == nullptr)
            return 1;
        area->buffer = grown;
        area->size = DWORD(size);
    }
    std::memset(area->buffer, 0, size_t(size));
    for (DWORD j = 0; j < height; ++j) {
        LPCBYTE src = pixels + size_t(j) * stride;
        for (DWORD i = 0; i < width; ++i)
            std::memcpy(area->buffer + size_t(i) * line + size_t(height - 1 - j) * bytes,
                        src + size_t(i) * bytes, bytes);
    }
    *out = area->buffer;
    return 0;
}

BOOL GetRotateImage(INIDRIVER* ctx, LPBYTE payload) {
    return l_rotate<int16_t>(ctx, payload, 0);
}

BOOL GetRotateImageF(INIDRIVER* ctx, LPBYTE payload) {
    return l_rotate<float>(ctx, payload, kFloatShift);
}
