// The image stage on the A4 photo page: our JPEG road (libjpeg through the own
// destination manager into the image temporary file, read back over the pixels) beside
// bare libjpeg-turbo into memory at the same quality and options, and our ZODU encoder
// beside bare zlib (compress2, level 1); each on the synthetic photo and on the real
// photograph ("Debian").
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "bench_parts.h"
#include "byte_order.h"
#include "common/resource_service.h"
#include "compress/image_compression.h"
#include "photo.h"

namespace kavbench {
namespace {

// The page's photo as the image stage sees it: a direct 24-bit image whose compression
// is asked for, drawn with the source-copy raster operation.
struct StageImage {
    BYTE kind = IMAGECOMP_KIND_COLOR;
    BYTE usedMethod = 1;
    BYTE length[4];
    ImageCompDesc desc{};
    StageImage(BYTE method, TempFile* file, DWORD rawLength) {
        kav_put_le({length, 4}, 0, 4, rawLength);
        desc.compressible = 1;
        desc.bitsPerPixel = 24;
        desc.width = WORD(kPageWidth);
        desc.height = WORD(kPageHeight);
        desc.pUsedMethod = &usedMethod;
        desc.requestedMethod = method;
        desc.pColorKind = &kind;
        desc.pDataLength = length;
        desc.pTempFile = file;
        desc.ropKind = IMAGECOMP_ROP_KIND;
        desc.ropValue = IMAGECOMP_ROP_SRCCOPY;
    }
    DWORD dataLength() const {
        uint32_t v = 0;
        kav_get_le({length, 4}, 0, 4, &v);
        return v;
    }
};

void l_rates(benchmark::State& state, size_t raw, size_t compressed) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw));
    state.counters["ratio"] = compressed > 0 ? double(raw) / double(compressed) : 0.0;
}

// The real photograph, or NULL with the benchmark skipped.
const std::vector<uint8_t>* l_debian(benchmark::State& state) {
    std::string error;
    const std::vector<uint8_t>* photo = debianPagePhoto(error);
    if (photo == nullptr)
        state.SkipWithError(error.c_str());
    return photo;
}

// Our image stage with the method given; the pixels are restored before each run.
void l_stage(benchmark::State& state, BYTE method, const std::vector<uint8_t>& photo) {
    std::vector<uint8_t> pixels(photo.size());
    TempFile file;
    tempFile_init(&file, FALSE, resource_get_hInstance());
    size_t compressed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(pixels.data(), photo.data(), photo.size());
        StageImage image(method, &file, DWORD(photo.size()));
        state.ResumeTiming();
        if (ImageComp_CompressImageData(&image.desc, pixels.data()) != IMAGECOMP_COMPRESSED ||
            image.usedMethod != method) {
            state.SkipWithError("the image stage left the page raw");
            break;
        }
        compressed = image.dataLength();
    }
    tempFile_closeAndDelete(&file);
    l_rates(state, photo.size(), compressed);
}

void BM_JpegOurs(benchmark::State& state) {
    l_stage(state, IMAGECOMP_METHOD_JPEG, pagePhoto());
}

void BM_ZoduOurs(benchmark::State& state) {
    l_stage(state, IMAGECOMP_METHOD_ZODU, pagePhoto());
}

void BM_JpegOursDebian(benchmark::State& state) {
    if (const std::vector<uint8_t>* photo = l_debian(state))
        l_stage(state, IMAGECOMP_METHOD_JPEG, *photo);
}

void BM_ZoduOursDebian(benchmark::State& state) {
    if (const std::vector<uint8_t>* photo = l_debian(state))
        l_stage(state, IMAGECOMP_METHOD_ZODU, *photo);
}

} // namespace

// Bare libjpeg-turbo: the options of the image stage, the output in memory.
size_t bareJpeg(const uint8_t* pixels, uint32_t width, uint32_t height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    jpeg_set_quality(&cinfo, 83, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = size_t(width) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return size_t(size);
}

namespace {

void l_bareJpeg(benchmark::State& state, const std::vector<uint8_t>& photo) {
    size_t compressed = 0;
    for (auto _ : state)
        compressed = bareJpeg(photo.data(), kPageWidth, kPageHeight);
    l_rates(state, photo.size(), compressed);
}

void l_zlib1(benchmark::State& state, const std::vector<uint8_t>& photo) {
    size_t compressed = 0;
    for (auto _ : state) {
        uLongf size = compressBound(uLong(photo.size()));
        Bytef* out = static_cast<Bytef*>(std::malloc(size));
        if (out == nullptr || compress2(out, &size, photo.data(), uLong(photo.size()), 1) != Z_OK) {
            std::free(out);
            state.SkipWithError("zlib failed");
            break;
        }
        compressed = size;
        std::free(out);
    }
    l_rates(state, photo.size(), compressed);
}

void BM_JpegLibjpeg(benchmark::State& state) {
    l_bareJpeg(state, pagePhoto());
}

void BM_Zlib1(benchmark::State& state) {
    l_zlib1(state, pagePhoto());
}

void BM_JpegLibjpegDebian(benchmark::State& state) {
    if (const std::vector<uint8_t>* photo = l_debian(state))
        l_bareJpeg(state, *photo);
}

void BM_Zlib1Debian(benchmark::State& state) {
    if (const std::vector<uint8_t>* photo = l_debian(state))
        l_zlib1(state, *photo);
}

} // namespace

BENCHMARK(BM_JpegOurs)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpeg)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoduOurs)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib1)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegOursDebian)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpegDebian)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoduOursDebian)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zlib1Debian)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace kavbench
