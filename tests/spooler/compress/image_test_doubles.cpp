#include "compress/image_test_doubles.h"

#include <cstring>

#include "compress/image_compression.h"
#include "compress/zodu_encoder.h"
#include "tempfiles/temp_files.h"

namespace imagetest {
namespace {

FakeZodu* fake = nullptr;
bool refuseWork = false;
bool failWrites = false;
bool failReads = false;

struct FakeEncoder {
    DWORD width, height, bytesPerPixel, line;
};

} // namespace

void useFakeZodu(FakeZodu* f) {
    fake = f;
}
void refuseWorkBuffer(bool refuse) {
    refuseWork = refuse;
}
void failTempFileWrites(bool fail) {
    failWrites = fail;
}
void failTempFileReads(bool fail) {
    failReads = fail;
}

} // namespace imagetest

using namespace imagetest;

extern "C" {
ZoduEncoder* __real__Z11zoduEncInitjjj(DWORD, DWORD, DWORD);
int __real__Z11zoduEncLineP11ZoduEncoderPKhPhj(ZoduEncoder*, LPCBYTE, LPBYTE, DWORD);
int __real__Z16zoduEncTerminateP11ZoduEncoderPhj(ZoduEncoder*, LPBYTE, DWORD);
LPBYTE __real__Z25ImageComp_AllocWorkBufferj(DWORD);
int __real__Z14tempFile_writeP8TempFilePKvj(TempFile*, LPCVOID, DWORD);
int __real__Z13tempFile_readP8TempFilePvj(TempFile*, LPVOID, DWORD);
ZoduEncoder* __wrap__Z11zoduEncInitjjj(DWORD, DWORD, DWORD);
int __wrap__Z11zoduEncLineP11ZoduEncoderPKhPhj(ZoduEncoder*, LPCBYTE, LPBYTE, DWORD);
int __wrap__Z16zoduEncTerminateP11ZoduEncoderPhj(ZoduEncoder*, LPBYTE, DWORD);
LPBYTE __wrap__Z25ImageComp_AllocWorkBufferj(DWORD);
int __wrap__Z14tempFile_writeP8TempFilePKvj(TempFile*, LPCVOID, DWORD);
int __wrap__Z13tempFile_readP8TempFilePvj(TempFile*, LPVOID, DWORD);
}

ZoduEncoder* __wrap__Z11zoduEncInitjjj(DWORD width, DWORD height, DWORD bitsPerPixel) {
    if (fake == nullptr)
        return __real__Z11zoduEncInitjjj(width, height, bitsPerPixel);
    ++fake->inits;
    fake->bitsPerPixel = bitsPerPixel;
    return reinterpret_cast<ZoduEncoder*>(new FakeEncoder{width, height, bitsPerPixel / 8, 0});
}

int __wrap__Z11zoduEncLineP11ZoduEncoderPKhPhj(ZoduEncoder* encoder, LPCBYTE pixels, LPBYTE out, DWORD size) {
    if (fake == nullptr)
        return __real__Z11zoduEncLineP11ZoduEncoderPKhPhj(encoder, pixels, out, size);
    auto* e = reinterpret_cast<FakeEncoder*>(encoder);
    if (e == nullptr || size < fake->lineBytes || e->line >= e->height)
        return -1;
    BYTE sum = 0;
    for (DWORD i = 0; i < e->width * e->bytesPerPixel; ++i)
        sum = BYTE(sum + pixels[i]);
    std::memset(out, 0x55, fake->lineBytes);
    out[0] = BYTE(e->line++);
    out[1] = sum;
    return int(fake->lineBytes);
}

int __wrap__Z16zoduEncTerminateP11ZoduEncoderPhj(ZoduEncoder* encoder, LPBYTE out, DWORD size) {
    if (fake == nullptr)
        return __real__Z16zoduEncTerminateP11ZoduEncoderPhj(encoder, out, size);
    ++fake->terminates;
    delete reinterpret_cast<FakeEncoder*>(encoder);
    if (out == nullptr)
        return 0;
    if (size < 3)
        return -1;
    std::memset(out, 0xEE, 3);
    return 3;
}

LPBYTE __wrap__Z25ImageComp_AllocWorkBufferj(DWORD size) {
    return refuseWork ? nullptr : __real__Z25ImageComp_AllocWorkBufferj(size);
}

int __wrap__Z14tempFile_writeP8TempFilePKvj(TempFile* file, LPCVOID bytes, DWORD count) {
    return failWrites ? -1 : __real__Z14tempFile_writeP8TempFilePKvj(file, bytes, count);
}

int __wrap__Z13tempFile_readP8TempFilePvj(TempFile* file, LPVOID buffer, DWORD count) {
    return failReads ? -1 : __real__Z13tempFile_readP8TempFilePvj(file, buffer, count);
}
