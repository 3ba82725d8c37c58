/*
 * Diverts the library's job output, job-control records and bitmap compression into state that
 * tests set and read. Static initialisation puts one hook on each seam; a hook first looks at the
 * switches here and either answers by itself or hands the call on through passOn. The switches and
 * the captured bytes are shared by the whole executable under one lock, because a job may write
 * from another thread than the test's. A switch stays as set until it is turned back, so a test
 * has to undo what it turned on.
 */
#include "support/kelpo_capture.h"

#include <mutex>

#include "compress/compress_seams.h"
#include "job_control_head/job_control_seams.h"
#include "output/output_seams.h"

namespace spooltest {
namespace {

std::mutex g_lock;
bool g_capture = false;
// SIZE_MAX stands for no limit and is tested for separately in the write hook.
size_t g_failAfter = SIZE_MAX;
size_t g_written = 0;
std::vector<BYTE> g_bytes;
bool g_replaceJobControl = false;
BOOL g_headResult = TRUE;
BOOL g_tailResult = TRUE;
FakeCompression* g_fake = nullptr;
// Only the address of this variable matters: it is a unique value that the hooks compare against,
// and they do not read through it.
int g_fakeToken = 0;

} // namespace

// A new start drops the bytes of the capture before it, so they have to be fetched first.
void startKelpoCapture(size_t failAfter) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_capture = true;
    g_failAfter = failAfter;
    g_written = 0;
    g_bytes.clear();
}

// The bytes stay readable through capturedKelpo after the stop; the next start clears them.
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

// The lock covers the pointer alone. The hooks use the object after the lock is released, so it
// has to outlive the calls of the job that uses it.
FakeCompression* fakeCompression() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_fake;
}

} // namespace spooltest

using spooltest::g_lock;

namespace {

// The hooks on the seams of the job output, the job-control head and the compression
// forwarders (output/output_seams.h, job_control_head/job_control_seams.h,
// compress/compress_seams.h), set for the whole test executable.
int l_spoolWrite(INIDRIVER* ctx, DWORD count, LPCVOID bytes) {
    {
        // The inner block ends the lock before passOn: the mutex is not recursive, and the
        // library's own function should not run while it is held.
        std::lock_guard<std::mutex> lock(g_lock);
        if (spooltest::g_capture) {
            if (ctx == nullptr || (bytes == nullptr && count > 0))
                return -1;
            // A refused write leaves the count as it was. With a limit of 10 and 8 bytes written,
            // 3 more are refused, yet a following write of 2 still fits.
            if (spooltest::g_failAfter != SIZE_MAX && spooltest::g_written + count > spooltest::g_failAfter)
                return -1;
            const BYTE* b = static_cast<const BYTE*>(bytes);
            spooltest::g_bytes.insert(spooltest::g_bytes.end(), b, b + count);
            spooltest::g_written += count;
            return 0;
        }
    }
    return g_outputSeams.jobOutput_spool_write.passOn(ctx, count, bytes);
}

BOOL l_outputVJCL(INIDRIVER* ctx, int head) {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (spooltest::g_replaceJobControl)
            return head != 0 ? spooltest::g_headResult : spooltest::g_tailResult;
    }
    return g_jobControlSeams.OutputVJCL.passOn(ctx, head);
}

// Both conditions count: a job with a real library in its slot still reaches the library's own
// code while a fake is set. The lookup takes g_lock, so a caller must not hold it.
spooltest::FakeCompression* l_fakeFor(CompressLibrary* library) {
    spooltest::FakeCompression* fake = spooltest::fakeCompression();
    return fake != nullptr && library == spooltest::fakeCompressionLibrary() ? fake : nullptr;
}

int l_initBitmap(CompressLibrary* library, DWORD method, DWORD width, DWORD lines, DWORD bytesPerLine) {
    spooltest::FakeCompression* fake = l_fakeFor(library);
    if (fake == nullptr)
        return g_compressSeams.Compress_InitBitmap32.passOn(library, method, width, lines, bytesPerLine);
    // bytesPerLine is kept for more than the test's checks: l_compressBitmap works out the size of
    // its input from it, so Init has to come first.
    fake->method = method;
    fake->width = width;
    fake->lines = lines;
    fake->bytesPerLine = bytesPerLine;
    return fake->initResult;
}

int l_compressBitmap(CompressLibrary* library, LPCBYTE bits, DWORD lines, LPDWORD size) {
    spooltest::FakeCompression* fake = l_fakeFor(library);
    if (fake == nullptr)
        return g_compressSeams.Compress_CompressBitmap32.passOn(library, bits, lines, size);
    // The input is copied before the result is looked at, so a test sees it for a refused call
    // too. Ten lines of 100 bytes copy 1000; the cast keeps the product from wrapping at 32 bits.
    fake->input.assign(bits, bits + size_t(lines) * fake->bytesPerLine);
    if (fake->compressResult != 0)
        return fake->compressResult;
    *size = DWORD(fake->output.size());
    return 0;
}

int l_getBitmap(CompressLibrary* library, LPBYTE out, DWORD size) {
    spooltest::FakeCompression* fake = l_fakeFor(library);
    if (fake == nullptr)
        return g_compressSeams.Compress_GetBitmap32.passOn(library, out, size);
    if (fake->getResult != 0)
        return fake->getResult;
    // A buffer smaller than the output is answered 1 and left untouched; a larger one is filled
    // only as far as the output goes.
    if (size < fake->output.size())
        return 1;
    std::copy(fake->output.begin(), fake->output.end(), out);
    return 0;
}

int l_finishBitmap(CompressLibrary* library) {
    spooltest::FakeCompression* fake = l_fakeFor(library);
    if (fake == nullptr)
        return g_compressSeams.Compress_FinishBitmap32.passOn(library);
    ++fake->finishCalls;
    return 0;
}

// The variable exists for its initialiser, which sets the hooks without any test having to call a
// setup function.
[[maybe_unused]] const bool l_hooked = [] {
    g_outputSeams.jobOutput_spool_write.hook = l_spoolWrite;
    g_jobControlSeams.OutputVJCL.hook = l_outputVJCL;
    g_compressSeams.Compress_InitBitmap32.hook = l_initBitmap;
    g_compressSeams.Compress_CompressBitmap32.hook = l_compressBitmap;
    g_compressSeams.Compress_GetBitmap32.hook = l_getBitmap;
    g_compressSeams.Compress_FinishBitmap32.hook = l_finishBitmap;
    return true;
}();

} // namespace
