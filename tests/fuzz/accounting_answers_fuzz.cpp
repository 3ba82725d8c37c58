// Fuzz entry of the accounting component's answers file (<root>/accounting.txt,
// docs/accounting.md): the input is the whole file. The component, registered with the
// machine as kavrod install --with-accounting registers it, answers a prompt inside the
// answer buffer whatever its size, and the document events take its answers into the
// settings record through the same call a job's start makes: stored, refused or
// cancelled, never read past the buffer.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "accounting_component.h"
#include "docevents/doc_events.h"
#include "fuzz/fuzz_machine.h"
#include "settings/default_settings.h"
#include "winapi/kavplat.h"

namespace {

constexpr char16_t kServer[] = u"C:\\Program Files\\Accounting\\kavacct.dll";
constexpr char16_t kClassKey[] = u"SOFTWARE\\Classes\\CLSID\\" KAV_ACCOUNTING_CLSID_TEXT u"\\InprocServer32";

void l_require(bool condition) {
    if (!condition)
        std::abort();
}

// The component's library in the machine and its class in the registry, once.
void l_registerComponent() {
    static bool registered = false;
    if (registered)
        return;
    const std::filesystem::path server = kav_fuzz::hostPath(kServer);
    std::error_code ec;
    std::filesystem::create_directories(server.parent_path(), ec);
    std::filesystem::copy_file(KAV_ACCOUNTING_LIBRARY, server,
                               std::filesystem::copy_options::overwrite_existing, ec);
    HKEY key = nullptr;
    l_require(!ec && RegCreateKeyExW(HKEY_LOCAL_MACHINE, kClassKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                     nullptr) == ERROR_SUCCESS);
    const std::u16string path = kServer;
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   DWORD((path.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    registered = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kav_fuzz::Machine& m = kav_fuzz::machine();
    l_registerComponent();
    const char* root = KavPlat_GetMachineRoot();
    l_require(root != nullptr);
    kav_fuzz::writeHostFile(std::string(root) + "/accounting.txt", std::span<const uint8_t>(data, size));

    // The prompt into buffers of several sizes, each exactly as large as it says.
    l_require(CoInitialize(nullptr) >= 0);
    void* object = nullptr;
    if (CoCreateInstance(CLSID_KavAccounting, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                         IID_IKavAccounting, &object) == S_OK &&
        object != nullptr) {
        auto* component = static_cast<IKavAccounting*>(object);
        static const char kNames[] = "UserID\0AccountID\0Password\0";
        for (DWORD bytes : {1u, 7u, 40u, KAV_ACCOUNTING_ANSWER_BYTES}) {
            std::vector<char> answers(bytes, '\x7F');
            if (component->Prompt(nullptr, kNames, answers.data(), bytes) >= 0)
                l_require(std::find(answers.begin(), answers.end(), '\0') != answers.end());
        }
        component->Release();
    }
    CoUninitialize();

    TVKDEVMODE* devmode = dmCreateTVKDEVMODE(TVKDEVMODE_KIND_FULL);
    PrinterData printerData{};
    if (devmode != nullptr &&
        cdm_SetDefaultDevmode(m.description, devmode, &printerData, kav_fuzz::kPrinter)) {
        const int taken = local_CallAltRWC(nullptr, devmode, &printerData, m.description);
        l_require(taken == -1 || taken == 0 || taken == 1);
    }
    dmDeleteTVKDEVMODE(devmode);
    return 0;
}
