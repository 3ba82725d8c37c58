// kavrod install --with-monitor, --with-hidden-marks and --with-accounting: the maker's
// optional components, installed into their own folders of the machine and registered
// under the keys through which the driver finds them. Without the options a machine has
// none, and the driver prints without a monitor, without hidden-mark copies and asks for
// the accounting identity itself.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "accounting_component.h"
#include "common/resource_service.h"
#include "ddd/ddd_file.h"
#include "ddd/printer_description.h"
#include "document_monitor_library.h"
#include "driver_files.h"
#include "hidden_mark_library.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "printer_data/printer_data_store.h"
#include "settings/setting_access.h"
#include "winapi/windows.h"

namespace fs = std::filesystem;

namespace kavrod {

namespace {

// The folder constants end in a backslash because they are joined to the file names by plain
// concatenation, both for the registry and for the log. The accounting pair, for example, gives
// C:\Program Files\Accounting\kavacct.dll.
constexpr const char16_t* kMonitorFolder = u"C:\\Program Files\\Dalmor\\Harbend\\Client\\";
constexpr const char16_t* kMonitorProgram = u"kavpandor.exe";
constexpr const char16_t* kMonitorLibrary = u"kavwvnapi.dll";
constexpr const char16_t* kHiddenMarkFolder = u"C:\\Program Files\\Solvi Dalmor\\Ostrivane Basic\\";
constexpr const char16_t* kHiddenMarkLibrary = u"kavqdkwz.dll";
// One REG_SZ string that holds the model names, separated by semicolons.
constexpr const char16_t* kModelsValue = u"TYPE_1";
constexpr const char16_t* kAccountingFolder = u"C:\\Program Files\\Accounting\\";
constexpr const char16_t* kAccountingLibrary = u"kavacct.dll";
// COM takes the path of an in-process server from the default value of this key, so
// install_accounting writes the library's full path there and gives the value no name.
constexpr const char16_t* kAccountingClassKey =
    u"SOFTWARE\\Classes\\CLSID\\" KAV_ACCOUNTING_CLSID_TEXT u"\\InprocServer32";

// Each component keeps its built files in its own subfolder here: monitor, hidden_marks or
// accounting.
std::string optional_files_dir() {
    return folder_from_environment("KAVROD_OPTIONAL_FILES", KAV_OPTIONAL_FILES_DIR);
}

// Copies a built file into a folder of the machine under its Windows name.
bool install_file(const fs::path& built, const std::u16string& folder, const std::u16string& name,
                  const InstallLog& log, std::string& error) {
    char host[4096];
    // The folder is a Windows path, so it must be mapped to a host path before std::filesystem can
    // use it.
    if (!KavPlat_HostPathOf(folder.c_str(), host, sizeof host)) {
        error = "the folder " + utf8(folder) + " of the machine cannot be mapped";
        return false;
    }
    std::error_code ec;
    // The result is ignored on purpose: create_directories also returns false when the folder
    // already exists, so only ec tells a failure.
    fs::create_directories(host, ec);
    if (ec || !replace_file_by_copy(built, fs::path(host) / utf8(name), ec)) {
        error = "cannot install " + built.string() + ": " + ec.message() + " (make builds it)";
        return false;
    }
    log.step("installed " + utf8(folder) + utf8(name));
    return true;
}

// Writes a string value under an open key; a null name sets the key's default value. The size is
// in bytes and counts the terminating zero, so a text of 3 characters is stored as (3 + 1) * 2 = 8
// bytes.
bool set_text(HKEY key, const char16_t* name, const std::u16string& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          DWORD((text.size() + 1) * sizeof(char16_t))) == ERROR_SUCCESS;
}

// The model name in the header of a model file of the driver directory.
bool model_name_of(const std::u16string& modelFile, std::string& model, std::string& error) {
    char host[4096];
    const std::u16string path = std::u16string(KAVPLAT_DRIVER_DIRECTORY) + modelFile;
    std::FILE* f = KavPlat_HostPathOf(path.c_str(), host, sizeof host) ? std::fopen(host, "rb") : nullptr;
    // The buffer ends exactly where the model field ends, so a file too short to hold the whole
    // field counts as unreadable.
    char header[DDD_HEADER_MODEL_OFFSET + DDD_HEADER_MODEL_SIZE] = {};
    const bool read = f != nullptr && std::fread(header, 1, sizeof header, f) == sizeof header;
    if (f != nullptr)
        std::fclose(f);
    if (!read) {
        error = "cannot read the model name of " + utf8(path);
        return false;
    }
    // A name that fills the field has no terminating zero, so strnlen keeps the length within the
    // field.
    model.assign(header + DDD_HEADER_MODEL_OFFSET,
                 strnlen(header + DDD_HEADER_MODEL_OFFSET, DDD_HEADER_MODEL_SIZE));
    return true;
}

} // namespace

// A variable that is set but empty counts as unset, and the built-in folder is used.
std::string folder_from_environment(const char* variable, const char* built) {
    const char* env = std::getenv(variable);
    return (env && *env) ? env : built;
}

// Printer data 8201: the printer's jobs may be followed by the document monitor.
constexpr WORD kMonitorFlag = 8201;

// Turns the printer's job-monitor flag on in its printer data, as its administrator
// would in the printer's properties.
bool monitor_flag_on(const std::u16string& printer, std::string& error) {
    // Full access is requested because the printer data is written back below, not only read.
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE hPrinter = nullptr;
    // OpenPrinterW takes a non-const string, so it gets a copy.
    std::u16string name = printer;
    if (!OpenPrinterW(name.data(), &hPrinter, &access) || hPrinter == nullptr) {
        error = "cannot open the printer to turn its job monitor on: " + error_words(GetLastError());
        return false;
    }
    // From here to resource_finishToUse there is no early return: failures only leave ok false, so
    // the resources, the description and the printer handle are released on every path.
    resource_startToUse(nullptr, KAVPLAT_DRIVER_DIRECTORY);
    HMODULE own = nullptr;
    // Finds the module that contains this very function, whether that is a program or a library.
    // The reference count stays unchanged, so the handle must not be freed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&monitor_flag_on), &own);
    Finfo* description = cddd_Open(hPrinter);
    bool ok = false;
    if (description != nullptr && ddm_AccessInit(own)) {
        PrinterData printerData{};
        // The printer data is read, one number in it is set to 1, and the whole is written back,
        // so the other settings keep their values. The chain stops at the first failure, so data
        // that was not read or changed properly is not written.
        ok = pd_GetPrinterData(hPrinter, &printerData, description) &&
             ddm_SetNumber(kMonitorFlag, nullptr, &printerData, 1) &&
             pd_SetPrinterData(hPrinter, &printerData, description, TRUE);
        ddm_AccessEnd();
    }
    if (description != nullptr)
        cddd_Close(description);
    resource_finishToUse();
    ClosePrinter(hPrinter);
    if (!ok)
        error = "cannot turn the printer's job monitor on in its printer data";
    return ok;
}

bool install_monitor(const std::u16string& printer, const InstallLog& log, std::string& error) {
    const fs::path dir = fs::path(optional_files_dir()) / "monitor";
    // Both files are copied before the key is written, so a failed copy registers nothing new.
    // Steps already done are not undone when a later one fails.
    if (!install_file(dir / "libkavwvnapi.so", kMonitorFolder, kMonitorLibrary, log, error) ||
        !install_file(dir / "kavpandor", kMonitorFolder, kMonitorProgram, log, error))
        return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, PANDOR_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        error = "cannot register the document monitor: " + error_words(GetLastError());
        return false;
    }
    // The default value holds the full path of the program, while the API value holds only the
    // library's file name.
    const bool ok = set_text(key, nullptr, std::u16string(kMonitorFolder) + kMonitorProgram) &&
                    set_text(key, PANDOR_VALUE_API, kMonitorLibrary);
    RegCloseKey(key);
    if (!ok) {
        error = "cannot register the document monitor";
        return false;
    }
    // The flag belongs to this one printer, whereas the registration above is for the whole
    // machine.
    if (!monitor_flag_on(printer, error))
        return false;
    log.step("document monitor HKEY_LOCAL_MACHINE\\" + utf8(PANDOR_KEY));
    return true;
}

bool install_hidden_marks(const std::u16string& modelFile, const InstallLog& log, std::string& error) {
    const fs::path dir = fs::path(optional_files_dir()) / "hidden_marks";
    if (!install_file(dir / "libkavqdkwz.so", kHiddenMarkFolder, kHiddenMarkLibrary, log, error))
        return false;
    std::string model;
    // The name is read before the registry is touched, so an unreadable model file leaves the
    // registration as it was.
    if (!model_name_of(modelFile, model, error))
        return false;
    HKEY key = nullptr, printers = nullptr;
    // Read access is needed besides write access because the list of models is read back before it
    // is extended.
    bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, KWZ_PRODUCT_KEY, 0, nullptr, 0, KEY_WRITE | KEY_READ,
                              nullptr, &key, nullptr) == ERROR_SUCCESS;
    ok = ok &&
         set_text(key, KWZ_VALUE_INSTALL_PATH, std::u16string(kHiddenMarkFolder) + kHiddenMarkLibrary) &&
         RegCreateKeyExW(key, KWZ_PRINTERS_SUBKEY, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr, &printers,
                         nullptr) == ERROR_SUCCESS;
    if (ok) {
        // The models listed so far stay; a model is added once.
        WCHAR listed[1024] = {};
        // The last character of the zeroed buffer is withheld from the query, so a value stored
        // without a terminating zero still ends properly.
        DWORD size = sizeof listed - sizeof(WCHAR), type = 0;
        std::u16string models;
        if (RegQueryValueExW(printers, kModelsValue, nullptr, &type, reinterpret_cast<LPBYTE>(listed),
                             &size) == ERROR_SUCCESS &&
            type == REG_SZ)
            models = listed;
        WCHAR wide[DDD_HEADER_MODEL_SIZE + 1] = {};
        // With an explicit length the conversion adds no terminating zero; the spare zeroed
        // element of the buffer supplies it.
        MultiByteToWideChar(CP_ACP, 0, model.c_str(), int(model.size()), wide, DDD_HEADER_MODEL_SIZE);
        const std::u16string name = wide;
        // The separator goes only between names: an empty list becomes "A", and adding B then
        // gives "A;B".
        if (models.find(name) == std::u16string::npos)
            models += (models.empty() ? u"" : u";") + name;
        ok = set_text(printers, kModelsValue, models);
    }
    // Either key may still be null here, because the chain above stops at its first failure.
    if (printers != nullptr)
        RegCloseKey(printers);
    if (key != nullptr)
        RegCloseKey(key);
    if (!ok) {
        error = "cannot register the hidden-mark library: " + error_words(GetLastError());
        return false;
    }
    log.step("hidden-mark library HKEY_LOCAL_MACHINE\\" + utf8(KWZ_PRODUCT_KEY) + " for " + model);
    return true;
}

bool install_accounting(const InstallLog& log, std::string& error) {
    const fs::path dir = fs::path(optional_files_dir()) / "accounting";
    if (!install_file(dir / "libkavacct.so", kAccountingFolder, kAccountingLibrary, log, error))
        return false;
    HKEY key = nullptr;
    // The value is set only if the key was opened; otherwise key stays null and is not closed.
    const bool ok = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAccountingClassKey, 0, nullptr, 0,
                                    KEY_WRITE | KEY_READ, nullptr, &key, nullptr) == ERROR_SUCCESS &&
                    set_text(key, nullptr, std::u16string(kAccountingFolder) + kAccountingLibrary);
    if (key != nullptr)
        RegCloseKey(key);
    if (!ok) {
        error = "cannot register the accounting component: " + error_words(GetLastError());
        return false;
    }
    log.step("accounting component HKEY_LOCAL_MACHINE\\" + utf8(kAccountingClassKey));
    return true;
}

} // namespace kavrod
