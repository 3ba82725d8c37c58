// Images for the image stage's tests: whole "CQ"/"Cq" records on a job's heap, and bare
// descriptions over local bytes for the method choice and the methods.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "byte_order.h"
#include "compress/image_compression.h"
#include "drawing_records.h"
#include "parser/record_object.h"

namespace imagetest {

struct ImageFields {
    bool floatForm = false;
    WORD width = 0, height = 0;
    BYTE kind = IMAGECOMP_KIND_GRAY;
    BYTE bits = 8;
    BYTE requested = 0;
    DWORD rotation = 0;
    std::vector<BYTE> pixels;
    std::vector<BYTE> palette; // entries of one byte
    // Placement: origin x and the matrix m11, m12, m21, m22, dx, dy.
    float x = 100;
    float matrix[6] = {1, 0, 0, 1, 5, 6};
};

constexpr BYTE kNoMethodUsed = 1;

inline DWORD shiftOf(const ImageFields& s) {
    return s.floatForm ? 16 : 0;
}

template <class T> void putAt(LPBYTE p, DWORD at, T v) {
    std::memcpy(p + at, &v, sizeof v);
}
template <class T> T getAt(LPCBYTE p, DWORD at) {
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// A record of the image on the job's heap, as the parser makes it.
inline LPBYTE makeImageRecord(INIDRIVER* ctx, const ImageFields& s) {
    const DWORD sh = shiftOf(s);
    LPBYTE p = TVKAllocObj(ctx, 58 + sh, s.floatForm ? TVKOP_DRAWIMAGEF : TVKOP_DRAWIMAGE, nullptr);
    if (p == nullptr)
        return nullptr;
    if (s.floatForm) {
        putAt<float>(p, 0, s.x);
        for (int i = 0; i < 6; ++i)
            putAt<float>(p, 8 + 4 * DWORD(i), s.matrix[i]);
    } else {
        putAt<int16_t>(p, 0, int16_t(s.x));
        for (int i = 0; i < 6; ++i)
            putAt<int16_t>(p, 4 + 2 * DWORD(i), int16_t(s.matrix[i]));
    }
    putAt<uint16_t>(p, 16 + sh, s.width);
    putAt<uint16_t>(p, 18 + sh, s.height);
    p[26 + sh] = 2;
    p[27 + sh] = s.kind;
    p[28 + sh] = s.kind == IMAGECOMP_KIND_INDEX_GRAY || s.kind == IMAGECOMP_KIND_INDEX_COLOR ? 8 : 0;
    p[38 + sh] = s.bits;
    putAt<uint16_t>(p, 29 + sh, uint16_t(s.palette.size()));
    putAt<uint16_t>(p, 31 + sh, uint16_t(s.palette.size()));
    p[39 + sh] = kNoMethodUsed;
    putAt<uint32_t>(p, 40 + sh, uint32_t(s.pixels.size()));
    p[52 + sh] = s.requested;
    putAt<uint32_t>(p, 54 + sh, s.rotation);
    TVKOBJHEADER_MEM* header = TVKObjHeader(p);
    if (!s.palette.empty()) {
        header->apParts[TVKOBJ_IMAGE_PALETTE] = TVKAllocMore(ctx, p, DWORD(s.palette.size()));
        std::memcpy(header->apParts[TVKOBJ_IMAGE_PALETTE], s.palette.data(), s.palette.size());
    }
    header->apParts[TVKOBJ_IMAGE_DATA] = TVKAllocMore(ctx, p, DWORD(s.pixels.size()));
    std::memcpy(header->apParts[TVKOBJ_IMAGE_DATA], s.pixels.data(), s.pixels.size());
    return p;
}

// An image as the methods see it, over its own bytes (not to be moved).
struct LocalImage {
    BYTE kind, usedMethod = kNoMethodUsed;
    BYTE length[4];
    std::vector<BYTE> pixels;
    std::vector<BYTE> palette;
    TempFile* tempFile = nullptr;
    ImageCompDesc desc{};

    LocalImage(WORD width, WORD height, BYTE kind_, BYTE bitsPerPixel, std::vector<BYTE> pixels_,
               BYTE requested = 0)
        : kind(kind_), pixels(std::move(pixels_)) {
        kav_put_le({length, 4}, 0, 4, uint32_t(pixels.size()));
        desc.compressible = 1;
        desc.bitsPerPixel = bitsPerPixel;
        desc.width = width;
        desc.height = height;
        desc.pUsedMethod = &usedMethod;
        desc.requestedMethod = requested;
        desc.pColorKind = &kind;
        desc.pDataLength = length;
    }
    LocalImage(const LocalImage&) = delete;
    DWORD dataLength() const {
        uint32_t v = 0;
        kav_get_le({length, 4}, 0, 4, &v);
        return v;
    }
    // The bytes the image holds now.
    std::vector<BYTE> data() const { return {pixels.begin(), pixels.begin() + long(dataLength())}; }
};

// Bytes of a smooth picture (compresses well) and of noise (does not).
inline std::vector<BYTE> smooth(size_t count, unsigned seed = 0) {
    std::vector<BYTE> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = BYTE((i / 3 + seed) % 256 / 2 + 40);
    return v;
}
inline std::vector<BYTE> noise(size_t count, unsigned seed = 1) {
    std::vector<BYTE> v(count);
    uint32_t x = seed * 2654435761u + 1;
    for (BYTE& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = BYTE(x);
    }
    return v;
}

} // namespace imagetest
