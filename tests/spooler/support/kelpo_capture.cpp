#include "support/kelpo_capture.h"

#include <mutex>

#include "compress/image_compression.h"
#include "job_control_head/job_control_header.h"
#include "output/job_output.h"

namespace spooltest {
namespace {

std::mutex g_lock;
bool g_capture = false;
size_t g_failAfter = SIZE_MAX;
size_t g_written = 0;
std::vector<BYTE> g_bytes;
bool g_replaceJobControl = false;
BOOL g_headResult = TRUE;
BOOL g_tailResult = TRUE;
FakeCompression* g_fake = nullptr;
int g_fakeToken = 0;

} // namespace

void startKelpoCapture(size_t failAfter) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_capture = true;
    g_failAfter = failAfter;
    g_written = 0;
    g_bytes.clear();
}

void stopKelpoCapture() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_capture = false;
    g_failAfter = SIZE_MAX;
}

std::vector<BYTE> capturedKelpo() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_bytes;
}

void replaceJobControl(BOOL headResult, BOOL tailResult) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_replaceJobControl = true;
    g_headResult = headResult;
    g_tailResult = tailResult;
}

void restoreJobControl() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_replaceJobControl = false;
}

CompressLibrary* fakeCompressionLibrary() {
    return reinterpret_cast<CompressLibrary*>(&g_fakeToken);
}

void useFakeCompression(FakeCompression* fake) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_fake = fake;
}

FakeCompression* fakeCompression() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_fake;
}

} // namespace spooltest

using spooltest::g_lock;

extern "C" {
int __real__Z21jobOutput_spool_writeP9INIDRIVERjPKv(INIDRIVER* ctx, DWORD count, LPCVOID bytes);
int __wrap__Z21jobOutput_spool_writeP9INIDRIVERjPKv(INIDRIVER* ctx, DWORD count, LPCVOID bytes);
BOOL __real__Z10OutputVJCLP9INIDRIVERi(INIDRIVER* ctx, int head);
BOOL __wrap__Z10OutputVJCLP9INIDRIVERi(INIDRIVER* ctx, int head);
int __real__Z21Compress_InitBitmap32P15CompressLibraryjjjj(CompressLibrary*, DWORD, DWORD, DWORD, DWORD);
int __wrap__Z21Compress_InitBitmap32P15CompressLibraryjjjj(CompressLibrary*, DWORD, DWORD, DWORD, DWORD);
int __real__Z25Compress_CompressBitmap32P15CompressLibraryPKhjPj(CompressLibrary*, LPCBYTE, DWORD, LPDWORD);
int __wrap__Z25Compress_CompressBitmap32P15CompressLibraryPKhjPj(CompressLibrary*, LPCBYTE, DWORD, LPDWORD);
int __real__Z20Compress_GetBitmap32P15CompressLibraryPhj(CompressLibrary*, LPBYTE, DWORD);
int __wrap__Z20Compress_GetBitmap32P15CompressLibraryPhj(CompressLibrary*, LPBYTE, DWORD);
int __real__Z23Compress_FinishBitmap32P15CompressLibrary(CompressLibrary*);
int __wrap__Z23Compress_FinishBitmap32P15CompressLibrary(CompressLibrary*);
}

int __wrap__Z21jobOutput_spool_writeP9INIDRIVERjPKv(INIDRIVER* ctx, DWORD count, LPCVOID bytes) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (spooltest::g_capture) {
            if (ctx == nullptr || (bytes == nullptr && count > 0))
                return -1;
            if (spooltest::g_failAfter != SIZE_MAX && spooltest::g_written + count > spooltest::g_failAfter)
                return -1;
            const BYTE* b = static_cast<const BYTE*>(bytes);
            spooltest::g_bytes.insert(spooltest::g_bytes.end(), b, b + count);
            spooltest::g_written += count;
            return 0;
        }
    }
    return __real__Z21jobOutput_spool_writeP9INIDRIVERjPKv(ctx, count, bytes);
}

BOOL __wrap__Z10OutputVJCLP9INIDRIVERi(INIDRIVER* ctx, int head) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (spooltest::g_replaceJobControl)
            return head != 0 ? spooltest::g_headResult : spooltest::g_tailResult;
    }
    return __real__Z10OutputVJCLP9INIDRIVERi(ctx, head);
}

namespace {

spooltest::FakeCompression* l_fakeFor(CompressLibrary* library) {
    spooltest::FakeCompression* fake = spooltest::fakeCompression();
    return fake != nullptr && library == spooltest::fakeCompressionLibrary() ? fake : nullptr;
}

} // namespace

int __wrap__Z21Compress_InitBitmap32P15CompressLibraryjjjj(CompressLibrary* library, DWORD method,
                                                           DWORD width, DWORD lines, DWORD bytesPerLine) {
    spooltest::FakeCompression* fake = l_fakeFor(library);
    if (fake == nullptr)
        return __real__Z21Compress_InitBitmap32P15CompressLibraryjjjj(library, method, width, lines,
                                                                      bytesPerLine);
    fake->method = method;
    fake->width = width;
    fake->lines = lines;
    fake->bytesPerLine = bytesPerLine;
    return fake->initResult;
}

int __wrap__Z25Compress_CompressBitmap32P15CompressLibraryPKhjPj(CompressLibrary* library, LPCBYTE bits,
                                                                 DWORD lines, LPDWORD size) {
    spooltest::FakeCompression* fake = l_fakeFor(library);
    if (fake == nullptr)
        return __real__Z25Compress_CompressBitmap32P15CompressLibraryPKhjPj(library, bits, lines, size);
    fake->input.assign(bits, bits + size_t(lines) * fake->bytesPerLine);
    if (fake->compressResult != 0)
        return fake->compressResult;
    *size = DWORD(fake->output.size());
    return 0;
}

int __wrap__Z20Compress_GetBitmap32P15CompressLibraryPhj(CompressLibrary* library, LPBYTE out, DWORD size) {
    spooltest::FakeCompression* fake = l_fakeFor(library);
    if (fake == nullptr)
        return __real__Z20Compress_GetBitmap32P15CompressLibraryPhj(library, out, size);
    if (fake->getResult != 0)
        return fake->getResult;
    if (size < fake->output.size())
        return 1;
    std::copy(fake->output.begin(), fake->output.end(), out);
    return 0;
}

int __wrap__Z23Compress_FinishBitmap32P15CompressLibrary(CompressLibrary* library) {
    spooltest::FakeCompression* fake = l_fakeFor(library);
    if (fake == nullptr)
        return __real__Z23Compress_FinishBitmap32P15CompressLibrary(library);
    ++fake->finishCalls;
    return 0;
}
