// Fuzz entry of a dialog template as the window system reads it from a resource file
// (kavrod sheet --resources FILE --dialog ID, every dialog of the sheets): the input is
// the template's bytes, the one dialog of a resource container. The dialog is made, or
// refused with an error, and a dialog that is made is drawn and destroyed again.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "fuzz/fuzz_machine.h"
#include "winapi/kavplat.h"
#include "winapi/window_painting.h"

namespace {

constexpr char16_t kContainer[] = u"C:\\Windows\\Temp\\fuzz-dialog.vrz";
constexpr char kPicture[] = "fuzz-dialog.png";
constexpr uint32_t kDialogType = 5;
constexpr uint32_t kDialogId = 7;

INT_PTR CALLBACK l_dialog(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::machine();
    // The container: its header, the one entry, and the template behind it.
    std::vector<uint8_t> container(28 + size, 0);
    const uint32_t header[7] = {0x315A5256u, 1, 1, kDialogType, kDialogId, 28, uint32_t(size)};
    for (size_t i = 0; i < 7; ++i)
        kav_put_u32le(container, i * 4, header[i]);
    if (size > 0)
        std::memcpy(container.data() + 28, data, size);
    kav_fuzz::writeHostFile(kav_fuzz::hostPath(kContainer), container);
    HMODULE module = LoadLibraryExW(kContainer, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        std::abort(); // the container is sound; only its template is the input's
    HWND dialog = CreateDialogParamW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(kDialogId),
                                     nullptr, l_dialog, 0);
    if (dialog != nullptr) {
        const std::string picture = kav_fuzz::hostPath(u"C:\\Windows\\Temp\\") + kPicture;
        KavPlat_SaveWindowPng(dialog, picture.c_str());
        DestroyWindow(dialog);
    }
    FreeLibrary(module);
    return 0;
}
