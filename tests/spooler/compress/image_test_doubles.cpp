/*
 * Puts hooks on the seams of the encoder, the work buffer and the temporary files; a hook answers
 * itself when its switch is set and otherwise forwards to passOn. The switches are globals of the
 * test process and are read anew at every call. An encoder must therefore be started, fed and
 * terminated under the same setting, because a FakeEncoder handle means nothing to the real
 * functions, nor a real handle to the fake ones. The caller keeps ownership of the FakeZodu, which
 * must outlive the encoder calls made while it is set.
 */
#include "compress/image_test_doubles.h"

#include <cstring>

#include "compress/compress_seams.h"
#include "tempfiles/temp_file_seams.h"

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

namespace {

// The hooks on the seams of the ZODU encoder, the work buffer and the temporary files
// (compress/compress_seams.h, tempfiles/temp_file_seams.h), set for the whole test
// executable.
ZoduEncoder* l_zoduEncInit(DWORD width, DWORD height, DWORD bitsPerPixel) {
    if (fake == nullptr)
        return g_compressSeams.zoduEncInit.passOn(width, height, bitsPerPixel);
    ++fake->inits;
    fake->bitsPerPixel = bitsPerPixel;
    return reinterpret_cast<ZoduEncoder*>(new FakeEncoder{width, height, bitsPerPixel / 8, 0});
}

int l_zoduEncLine(ZoduEncoder* encoder, LPCBYTE pixels, LPBYTE out, DWORD size) {
    if (fake == nullptr)
        return g_compressSeams.zoduEncLine.passOn(encoder, pixels, out, size);
    auto* e = reinterpret_cast<FakeEncoder*>(encoder);
    // Refusals come before any write and leave the line counter alone.
    if (e == nullptr || size < fake->lineBytes || e->line >= e->height)
        return -1;
    BYTE sum = 0;
    for (DWORD i = 0; i < e->width * e->bytesPerPixel; ++i)
        sum = BYTE(sum + pixels[i]);
    // The filler goes first, since index and sum then overwrite bytes 0 and 1; lineBytes must be
    // at least 2 to cover both.
    std::memset(out, 0x55, fake->lineBytes);
    out[0] = BYTE(e->line++);
    out[1] = sum;
    return int(fake->lineBytes);
}

int l_zoduEncTerminate(ZoduEncoder* encoder, LPBYTE out, DWORD size) {
    if (fake == nullptr)
        return g_compressSeams.zoduEncTerminate.passOn(encoder, out, size);
    ++fake->terminates;
    // Freed ahead of the output checks, so a discarded or failed end releases the encoder too.
    delete reinterpret_cast<FakeEncoder*>(encoder);
    if (out == nullptr)
        return 0;
    if (size < 3)
        return -1;
    std::memset(out, 0xEE, 3);
    return 3;
}

LPBYTE l_allocWorkBuffer(DWORD size) {
    return refuseWork ? nullptr : g_compressSeams.ImageComp_AllocWorkBuffer.passOn(size);
}

int l_tempFileWrite(TempFile* file, LPCVOID bytes, DWORD count) {
    return failWrites ? -1 : g_tempFileSeams.tempFile_write.passOn(file, bytes, count);
}

int l_tempFileRead(TempFile* file, LPVOID buffer, DWORD count) {
    return failReads ? -1 : g_tempFileSeams.tempFile_read.passOn(file, buffer, count);
}

// Initializing this constant runs the lambda, whose side effect installs the hooks without a call
// from any test.
[[maybe_unused]] const bool l_hooked = [] {
    g_compressSeams.zoduEncInit.hook = l_zoduEncInit;
    g_compressSeams.zoduEncLine.hook = l_zoduEncLine;
    g_compressSeams.zoduEncTerminate.hook = l_zoduEncTerminate;
    g_compressSeams.ImageComp_AllocWorkBuffer.hook = l_allocWorkBuffer;
    g_tempFileSeams.tempFile_write.hook = l_tempFileWrite;
    g_tempFileSeams.tempFile_read.hook = l_tempFileRead;
    return true;
}();

} // namespace
