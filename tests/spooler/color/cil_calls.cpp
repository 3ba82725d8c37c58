// Wrappers of the cil_* conversions (see cil_calls.h).
#include "cil_calls.h"

#include <mutex>

#include "cil/cil.h"

namespace colortest {

void l_note(const char* name, const void* param);

namespace {

std::mutex gLock;
std::vector<CilCall> gCalls;

} // namespace

void l_note(const char* name, const void* param) {
    std::lock_guard<std::mutex> lock(gLock);
    gCalls.push_back({name, param});
}

void clearCilCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    gCalls.clear();
}

std::vector<CilCall> cilCalls() {
    std::lock_guard<std::mutex> lock(gLock);
    return gCalls;
}

} // namespace colortest

using colortest::l_note;

extern "C" {

void __real__Z19cil_ColorToFlatGrayPKhPhjj(const BYTE*, BYTE*, DWORD, DWORD);
void __real__Z18cil_LCC_Conv_sGrayPK12LCCGrayParamPKhPhj(const LCCGrayParam*, const BYTE*, BYTE*, DWORD);
void __real__Z16cil_SGrayToDGrayPKhPhjj(const BYTE*, BYTE*, DWORD, DWORD);
void __real__Z17cil_CST_Conv_sBGRPK8CSTParamPKhPhj(const CSTParam*, const BYTE*, BYTE*, DWORD);
void __real__Z17cil_LCC_Conv_sBGRPK8LCCParamPKhPhj(const LCCParam*, const BYTE*, BYTE*, DWORD);
void __real__Z16cil_ColorToBlackPKhPhjj(const BYTE*, BYTE*, DWORD, DWORD);

void __wrap__Z19cil_ColorToFlatGrayPKhPhjj(const BYTE* bgr, BYTE* gray, DWORD perLine, DWORD lines) {
    l_note("FlatGray", nullptr);
    __real__Z19cil_ColorToFlatGrayPKhPhjj(bgr, gray, perLine, lines);
}
void __wrap__Z18cil_LCC_Conv_sGrayPK12LCCGrayParamPKhPhj(const LCCGrayParam* p, const BYTE* s, BYTE* d,
                                                         DWORD n) {
    l_note("sGray", p);
    __real__Z18cil_LCC_Conv_sGrayPK12LCCGrayParamPKhPhj(p, s, d, n);
}
void __wrap__Z16cil_SGrayToDGrayPKhPhjj(const BYTE* s, BYTE* d, DWORD perLine, DWORD lines) {
    l_note("SGrayToDGray", nullptr);
    __real__Z16cil_SGrayToDGrayPKhPhjj(s, d, perLine, lines);
}
void __wrap__Z17cil_CST_Conv_sBGRPK8CSTParamPKhPhj(const CSTParam* p, const BYTE* s, BYTE* d, DWORD n) {
    l_note("CST", p);
    __real__Z17cil_CST_Conv_sBGRPK8CSTParamPKhPhj(p, s, d, n);
}
void __wrap__Z17cil_LCC_Conv_sBGRPK8LCCParamPKhPhj(const LCCParam* p, const BYTE* s, BYTE* d, DWORD n) {
    l_note("sBGR", p);
    __real__Z17cil_LCC_Conv_sBGRPK8LCCParamPKhPhj(p, s, d, n);
}
void __wrap__Z16cil_ColorToBlackPKhPhjj(const BYTE* s, BYTE* d, DWORD perLine, DWORD lines) {
    l_note("ToBlack", nullptr);
    __real__Z16cil_ColorToBlackPKhPhjj(s, d, perLine, lines);
}

} // extern "C"
