// kavrod sheet [--printer NAME]: opens the printer's document sheet (without --printer,
// the default printer's, else the only printer's) as an application does
// (DocumentPropertiesW with a prompt; --printer-sheet: PrinterProperties), plays the
// script in it (docs/ui-script.md) and prints the resulting settings record (or printer
// data) as kavrod settings prints it. kavrod sheet --dialog ID: shows one dialog template
// of the resource file with a plain dialog procedure and prints its controls.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_files.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "sheet_script.h"
#include "common/resource_service.h"
#include "ddd/printer_description.h"
#include "settings/setting_fields.h"
#include "winapi/printer_driver.h"
#include "winapi/property_sheets.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

// The dialog procedure of --dialog: the template as it stands; OK and Cancel end it, as
// IDOK and IDCANCEL (Enter, Escape) or as the push buttons labelled so.
INT_PTR CALLBACK plain_dialog(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg != WM_COMMAND || HIWORD(wp) != BN_CLICKED)
        return FALSE;
    HWND from = reinterpret_cast<HWND>(lp);
    if (LOWORD(wp) == IDOK || (from && from == sheet::labelled_button(dlg, u"ok")))
        EndDialog(dlg, IDOK);
    else if (LOWORD(wp) == IDCANCEL || (from && from == sheet::labelled_button(dlg, u"cancel")))
        EndDialog(dlg, IDCANCEL);
    else
        return FALSE;
    return TRUE;
}

// The resource file of --resources as a Windows path of the machine: a file below the root
// keeps its place, any other is copied into the machine's temporary folder (copy set).
bool resource_file_path(const std::string& given, std::u16string& path, std::string& copy,
                        std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(given, ec)) {
        error = "cannot read the resource file '" + given + "': it is no file";
        return false;
    }
    const std::string absolute = fs::absolute(given, ec).lexically_normal().string();
    WCHAR windows[MAX_PATH] = {};
    if (!ec && KavPlat_WindowsPathOf(absolute.c_str(), windows, MAX_PATH) != 0) {
        path = windows;
        return true;
    }
    char temp[4096];
    if (KavPlat_HostPathOf(u"C:\\Windows\\Temp", temp, sizeof temp) == 0) {
        error = "the machine has no temporary folder C:\\Windows\\Temp (kavrod install makes it)";
        return false;
    }
    fs::create_directories(temp, ec);
    const std::string name = "kavrod-sheet-" + std::to_string(getpid()) + ".vrz";
    copy = (fs::path(temp) / name).string();
    if (!fs::copy_file(given, copy, fs::copy_options::overwrite_existing, ec)) {
        error = "cannot copy the resource file '" + given + "' into the machine: " + ec.message();
        copy.clear();
        return false;
    }
    path = u"C:\\Windows\\Temp\\" + kavplat::from_utf8(name);
    return true;
}

int l_dialog(const Arguments& args, sheet::PlayerOptions options) {
    long long id = 0;
    if (!parse_integer(args.value("--dialog"), id) || id < 1 || id > 0xFFFF)
        return args.usage_error("--dialog takes a template number from 1 to 65535, not '" +
                                args.value("--dialog") + "'");
    std::string error;
    if (!use_machine(args, error))
        return args.fail(error);
    std::u16string path = std::u16string(KAVPLAT_DRIVER_DIRECTORY) + u"kavrodhr.vrz";
    std::string copy;
    if (args.has("--resources") && !resource_file_path(args.value("--resources"), path, copy, error))
        return args.fail(error);
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        const DWORD code = GetLastError();
        if (!copy.empty())
            std::filesystem::remove(copy);
        return args.fail(
            "cannot load the resource file " + in_quotes(path) + ": " + error_words(code) +
            (args.has("--resources") ? "" : " (kavrod install puts it in the driver directory)"));
    }
    options.captureFirstControls = true;
    INT_PTR result = -1;
    DWORD code = 0;
    bool played = false;
    std::string controls;
    {
        sheet::Player player(options);
        result = DialogBoxParamW(reinterpret_cast<HINSTANCE>(module), MAKEINTRESOURCEW(WORD(id)), nullptr,
                                 plain_dialog, 0);
        code = GetLastError();
        played = player.finish();
        controls = player.firstControls();
    }
    FreeLibrary(module);
    if (!copy.empty())
        std::filesystem::remove(copy);
    if (result == -1) {
        const std::string file = args.has("--resources") ? "'" + args.value("--resources") + "'" : utf8(path);
        std::string why = "error " + std::to_string(code);
        if (code == ERROR_RESOURCE_NAME_NOT_FOUND || code == ERROR_RESOURCE_TYPE_NOT_FOUND)
            why = "it has no such template";
        else if (code == ERROR_INVALID_DATA)
            why = "the template ends early";
        else if (code == ERROR_CANNOT_FIND_WND_CLASS)
            why = "a control's class is unknown";
        return args.fail("cannot show dialog template " + std::to_string(id) + " of " + file + ": " + why);
    }
    std::fprintf(stderr, "dialog closed with %s\n", result == IDOK ? "OK" : "Cancel");
    if (!played)
        return kExitFailure;
    std::fwrite(controls.data(), 1, controls.size(), stdout);
    return 0;
}

std::string no_sheets(const std::u16string& name, const char* call, long long answer, DWORD code) {
    return "printer " + in_quotes(name) + "'s configuration library shows no property sheets (" + call +
           " answers " + std::to_string(answer) + (code ? ", error " + std::to_string(code) : std::string()) +
           ")";
}

} // namespace

int cmd_sheet(const Arguments& args) {
    const bool dialog = args.has("--dialog");
    if (dialog && args.has("--printer"))
        return args.usage_error("--printer and --dialog exclude each other");
    if (dialog)
        for (const char* other : {"--printer-sheet", "--user-default", "--devmode", "--save-devmode"})
            if (args.has(other))
                return args.usage_error(std::string(other) + " goes with --printer, not with --dialog");
    sheet::PlayerOptions options;
    if (args.has("--answer")) {
        const std::string& answer = args.value("--answer");
        if (answer != "ok" && answer != "cancel" && answer != "yes" && answer != "no")
            return args.usage_error("--answer takes ok, cancel, yes or no, not '" + answer + "'");
        options.answer = answer;
    }
    for (const char* other : {"--devmode", "--save-devmode"})
        if (args.has("--printer-sheet") && args.has(other))
            return args.usage_error(std::string(other) +
                                    " is the document sheet's record: it does not go with --printer-sheet");
    std::string error;
    if (args.has("--script")) {
        options.scriptFile = args.value("--script");
        if (!sheet::read_script(options.scriptFile, options.lines, error)) {
            // A line of the script is named as FILE:LINE, as when it cannot be done.
            if (!error.starts_with(options.scriptFile + ":"))
                return args.fail(error);
            std::fprintf(stderr, "%s\n", printable_text(error).c_str());
            return kExitFailure;
        }
    }
    options.pngDir = args.value("--png");
    options.controlsFile = args.value("--controls");
    if (!options.pngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.pngDir, ec);
        if (ec)
            return args.fail("cannot make the picture folder '" + options.pngDir + "': " + ec.message());
    }
    if (dialog)
        return l_dialog(args, std::move(options));

    // Without --printer, the printer that the commands on one printer take.
    std::u16string name;
    if (!args.has("--printer")) {
        if (!chosen_printer(args, name, error))
            return args.fail(error);
    } else if (!utf16_argument(args.value("--printer"), name, error)) {
        return args.fail("the printer name " + error);
    }
    std::string input;
    if (args.has("--devmode") && !read_settings_record(args.value("--devmode"), input, error))
        return args.fail(error);
    if (!use_machine(args, error))
        return args.fail(error);
    HANDLE hPrinter = nullptr;
    Finfo* handle = nullptr;
    // The printer's own sheet opens as its administrator opens it, so that its OK can
    // write the printer data; a user who may only print gets it read-only.
    const bool printerSheet = args.has("--printer-sheet");
    if (!(printerSheet && open_described_printer(args, name, hPrinter, handle, error, PRINTER_ALL_ACCESS)) &&
        !open_described_printer(args, name, hPrinter, handle, error))
        return args.fail(error);

    std::string out, failure;
    std::vector<BYTE> record;
    bool ok = false, shown = false, played = false;
    long long answer = 0;
    DWORD code = 0;
    const char* call = args.has("--printer-sheet") ? "PrinterProperties" : "DocumentPropertiesW";
    {
        sheet::Player player(options);
        if (args.has("--printer-sheet")) {
            SetLastError(0);
            const BOOL r = PrinterProperties(nullptr, hPrinter);
            code = GetLastError();
            answer = r;
            ok = r != FALSE;
        } else {
            std::u16string device = name;
            // The record's size as the library gives it; a library that answers it only
            // with a sheet gets the size of an application's whole record.
            LONG size = DocumentPropertiesW(nullptr, hPrinter, device.data(), nullptr, nullptr, 0);
            if (size <= 0)
                size = LONG(TVKDEVMODE_PUBLIC_SIZE);
            record.assign(std::max<size_t>(size_t(size), input.size()), 0);
            std::vector<BYTE> in(input.begin(), input.end());
            // As an application does: without a record of its own it starts from the
            // printer's defaults.
            if (in.empty()) {
                std::vector<BYTE> defaults(record.size(), 0);
                if (DocumentPropertiesW(nullptr, hPrinter, device.data(),
                                        reinterpret_cast<DEVMODEW*>(defaults.data()), nullptr,
                                        DM_OUT_BUFFER) == IDOK)
                    in = std::move(defaults);
            }
            DWORD mode = DM_OUT_BUFFER | DM_PROMPT;
            if (!in.empty())
                mode |= DM_IN_BUFFER;
            if (args.has("--user-default"))
                mode |= DM_USER_DEFAULT;
            SetLastError(0);
            const LONG r = DocumentPropertiesW(
                nullptr, hPrinter, device.data(), reinterpret_cast<DEVMODEW*>(record.data()),
                in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()), mode);
            code = GetLastError();
            answer = r;
            ok = r == IDOK;
        }
        shown = player.anyWindowShown();
        played = player.finish();
    }
    bool printed = true;
    if (shown && played && ok && answer >= 0)
        printed = args.has("--printer-sheet") ? printer_data_lines(handle, hPrinter, out, failure)
                                              : application_record_lines(record, out, failure);
    cddd_Close(handle);
    resource_finishToUse();
    ClosePrinter(hPrinter);
    if (!shown)
        return args.fail(no_sheets(name, call, answer, code));
    if (answer < 0)
        return args.fail("the property sheet of printer " + in_quotes(name) + " failed (" + call +
                         " answers " + std::to_string(answer) +
                         (code ? ": " + error_words(code) : std::string()) + ")");
    std::fprintf(stderr, "sheet closed with %s\n", ok ? "OK" : "Cancel");
    if (!played)
        return kExitFailure;
    if (!printed)
        return args.fail(failure);
    if (!ok)
        return 0;
    if (args.has("--save-devmode")) {
        std::error_code ec;
        const std::string& saveFile = args.value("--save-devmode");
        if (!replace_file(saveFile,
                          std::string_view(reinterpret_cast<const char*>(record.data()), record.size()), ec))
            return args.fail("cannot write the settings record to '" + saveFile + "': " + ec.message());
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace kavrod
