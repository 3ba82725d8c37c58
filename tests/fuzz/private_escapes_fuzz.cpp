// Fuzz entry of the private escapes: a fresh device context of the sample printer takes
// the input's escapes through ExtEscape. The input is a list of records (fuzz_machine.h):
// slot 1 starts a document and a page; any other slot is one escape, its bytes a u32le
// escape number, a u16le output size and the escape's input. Every buffer is exactly as
// large as said, so that a read or write past one is a sanitizer report.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "winapi/windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::machine();
    HDC dc = CreateDCW(u"WINSPOOL", kav_fuzz::kPrinter, nullptr, nullptr);
    if (dc == nullptr)
        __builtin_trap(); // the sample printer always gives a context
    bool inDocument = false;
    for (const kav_fuzz::Record& r : kav_fuzz::records(data, size)) {
        if (r.slot == 1) {
            if (!inDocument) {
                DOCINFOW info{sizeof(DOCINFOW), u"Fuzz", nullptr, nullptr, 0};
                inDocument = StartDocW(dc, &info) > 0;
                if (inDocument)
                    StartPage(dc);
            }
            continue;
        }
        if (r.bytes.size() < 6)
            continue;
        uint32_t escape;
        uint16_t outSize;
        std::memcpy(&escape, r.bytes.data(), 4);
        std::memcpy(&outSize, r.bytes.data() + 4, 2);
        std::vector<uint8_t> in(r.bytes.begin() + 6, r.bytes.end());
        std::vector<uint8_t> out(outSize);
        ExtEscape(dc, int(escape), int(in.size()), in.empty() ? nullptr : reinterpret_cast<LPCSTR>(in.data()),
                  int(out.size()), out.empty() ? nullptr : reinterpret_cast<LPSTR>(out.data()));
    }
    if (inDocument)
        AbortDoc(dc);
    DeleteDC(dc);
    return 0;
}
