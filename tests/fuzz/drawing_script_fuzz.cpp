// Fuzz entry of a drawing script as kavrod print takes it: the input is the file's bytes.
// Reading either takes the script's pages or refuses it in words; the pages of a script
// that is read are drawn, as kavrod print draws them, on a device context of the sample
// printer, one document with a page each, so that every drawing call reaches the
// graphics library with the script's values.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "drawing_script.h"
#include "fuzz_machine.h"
#include "winapi/windows.h"

namespace {

// The script's pages as one document; the job it leaves is cleared.
void l_print(const std::vector<kavrod::ScriptPage>& pages) {
    kav_fuzz::machine();
    HDC dc = CreateDCW(u"WINSPOOL", kav_fuzz::kPrinter, nullptr, nullptr);
    if (dc == nullptr)
        __builtin_trap(); // the sample printer always gives a context
    DOCINFOW info{sizeof(DOCINFOW), u"Fuzz", nullptr, nullptr, 0};
    if (StartDocW(dc, &info) > 0) {
        bool inDocument = true;
        for (const kavrod::ScriptPage& page : pages) {
            if (StartPage(dc) <= 0) {
                inDocument = false; // a failed page start ends the document
                break;
            }
            // A call the system refuses is an answer too: the page goes on to its end.
            std::string error;
            kavrod::draw_page(dc, page, error);
            if (EndPage(dc) <= 0) {
                inDocument = false;
                break;
            }
        }
        if (inDocument)
            EndDoc(dc);
    }
    DeleteDC(dc);
    kav_fuzz::clearJobs();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("kav-drawing-script-" + std::to_string(::getpid()) + ".json"))
                                        .string();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    std::vector<kavrod::ScriptPage> pages;
    std::string error;
    const bool read = kavrod::read_drawing_script(path, pages, error);
    std::remove(path.c_str());
    if (!read) {
        if (error.empty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    l_print(pages);
    return 0;
}
