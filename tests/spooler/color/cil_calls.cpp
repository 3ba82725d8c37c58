// Hooks on the cil_* conversions (see cil_calls.h).
#include "cil_calls.h"

#include <mutex>

#include "cil/cil_seams.h"

namespace colortest {

// Keeps a list of the conversions that were called, so that a test can check which ran, in what
// order and with which parameters. The hooks are put on their seams during static initialisation.
// Each hook first notes its call under the lock and then hands the same arguments to its seam's
// passOn, so the pixels are still converted. A test clears the list, runs the code and reads a
// copy of the list.
void l_note(const char* name, const void* param);

namespace {

std::mutex gLock;
std::vector<CilCall> gCalls;

} // namespace

void l_note(const char* name, const void* param) {
    std::lock_guard<std::mutex> lock(gLock);
    // Only the address in param is kept. It shows which entry was used, but must not be followed
    // once its owner is gone.
    gCalls.push_back({name, param});
}

void clearCilCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    gCalls.clear();
}

std::vector<CilCall> cilCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    // The copy is made while the lock is still held, so a call noted meanwhile cannot disturb it.
    return gCalls;
}

} // namespace colortest

using colortest::l_note;

namespace {

// The hooks on the conversions' seams (cil/cil_seams.h), set for the whole test
// executable.
void l_colorToFlatGray(const BYTE* bgr, BYTE* gray, DWORD perLine, DWORD lines) {
    l_note("FlatGray", nullptr);
    g_cilSeams.cil_ColorToFlatGray.passOn(bgr, gray, perLine, lines);
}
void l_lccConvSGray(const LCCGrayParam* p, const BYTE* s, BYTE* d, DWORD n) {
    l_note("sGray", p);
    g_cilSeams.cil_LCC_Conv_sGray.passOn(p, s, d, n);
}
void l_sGrayToDGray(const BYTE* s, BYTE* d, DWORD perLine, DWORD lines) {
    l_note("SGrayToDGray", nullptr);
    g_cilSeams.cil_SGrayToDGray.passOn(s, d, perLine, lines);
}
void l_cstConvSBGR(const CSTParam* p, const BYTE* s, BYTE* d, DWORD n) {
    l_note("CST", p);
    g_cilSeams.cil_CST_Conv_sBGR.passOn(p, s, d, n);
}
void l_lccConvSBGR(const LCCParam* p, const BYTE* s, BYTE* d, DWORD n) {
    l_note("sBGR", p);
    g_cilSeams.cil_LCC_Conv_sBGR.passOn(p, s, d, n);
}
void l_colorToBlack(const BYTE* s, BYTE* d, DWORD perLine, DWORD lines) {
    l_note("ToBlack", nullptr);
    g_cilSeams.cil_ColorToBlack.passOn(s, d, perLine, lines);
}

// The value is not read; initialising it is what sets the six hooks, so no test has to install
// them.
[[maybe_unused]] const bool l_hooked = [] {
    g_cilSeams.cil_ColorToFlatGray.hook = l_colorToFlatGray;
    g_cilSeams.cil_LCC_Conv_sGray.hook = l_lccConvSGray;
    g_cilSeams.cil_SGrayToDGray.hook = l_sGrayToDGray;
    g_cilSeams.cil_CST_Conv_sBGR.hook = l_cstConvSBGR;
    g_cilSeams.cil_LCC_Conv_sBGR.hook = l_lccConvSBGR;
    g_cilSeams.cil_ColorToBlack.hook = l_colorToBlack;
    return true;
}();

} // namespace
