// kavrod reenter-form --printer NAME [--devmode FILE] [--set ID=VALUE]...: sends the form
// file that a form-registration job of the printer left in its form directory to the
// printer again, as the Stamp tab's re-entry button does. The path is made as the tab
// makes it: the form directory (setting 1829), "\" unless it ends with one, the
// registration name (setting 338), "." and the form file extension (string 451).
#include <cstring>
#include <string>
#include <vector>

#include "common/resource_service.h"
#include "ddd/printer_description.h"
#include "form_reentry.h"
#include "kavrod.h"
#include "printer_data.h"
#include "printer_data/non_device_data.h"
#include "printer_data/user_temp_files.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "settings_record.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

constexpr WORD kSettingFormDirectory = 1829;
constexpr WORD kSettingPropertyFile = 374;
constexpr WORD kSettingFormName = 338;
constexpr UINT kStringFormExtension = 451;
constexpr UINT kStringNoFormFile = 458;

// A text setting of the record; empty when it cannot be read.
std::u16string l_text(WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != 0 || type != DDM_TYPE_STRING ||
        slot == 0)
        return {};
    return std::u16string(reinterpret_cast<LPCWSTR>(slot));
}

std::u16string l_string(UINT id) {
    WCHAR text[512] = {};
    if (qdlib_LoadString(resource_get_hInstance(), id, text, 512) <= 0)
        return {};
    return text;
}

// The document-property file the record names (setting 374), only when it is one the
// driver made in the user's temporary folder; else empty.
std::u16string l_propertyFile(TVKDEVMODE* devmode) {
    const std::u16string path = l_text(kSettingPropertyFile, devmode, nullptr);
    return !path.empty() && path.size() <= MAX_PATH && _RegTempFile_IsOwnFile(path.c_str())
               ? path
               : std::u16string();
}

// What became of the re-entry, for the command's answer.
struct ReEntry {
    int result = FORMRENT_FAILED;
    std::u16string path;
    std::u16string missingText; // string 458, for a missing file
};

} // namespace

int cmd_reenter_form(const Arguments& args) {
    std::u16string name;
    std::string error;
    if (!utf16_argument(args.value("--printer"), name, error))
        return args.fail("the printer name " + error);
    std::vector<SettingChange> changes;
    if (!parse_setting_changes(args, changes, error))
        return args.usage_error(error);
    std::string application;
    if (args.has("--devmode") && !read_settings_record(args.value("--devmode"), application, error))
        return args.fail(error);
    if (!use_machine(args, error))
        return args.fail(error);

    HANDLE hPrinter = nullptr;
    Finfo* handle = nullptr;
    if (!open_described_printer(args, name, hPrinter, handle, error))
        return args.fail(error);
    const std::u16string port = printer_port(hPrinter);
    ReEntry done;
    // The re-entry runs on the printer's record while the settings access is loaded.
    const RecordEdit reenter = [&](TVKDEVMODE* devmode, PrinterData* printerData, std::string& failure) {
        // The non-device settings (the form directory among them) come as a print's job
        // takes them: from the document-property file the record names (a document sheet's
        // OK makes one), else the printer's stored ones, else the defaults. So the directory
        // a registering job wrote its form into is the one looked in.
        LPBYTE fax = nullptr;
        LPVOID nonDev = &reinterpret_cast<TVKDEVMODEEX*>(devmode)->nonDev;
        const std::u16string file = l_propertyFile(devmode);
        if (file.empty() ||
            !nonDev_LoadNonDevDat(hPrinter, nullptr, file.c_str(), nullptr, &fax, nonDev, nullptr, nullptr))
            nonDev_LoadNonDevDat(hPrinter, nullptr, nullptr, nullptr, &fax, nonDev, nullptr, nullptr);
        if (fax != nullptr)
            GlobalFree(fax);
        if (!apply_setting_changes(handle, devmode, printerData, changes, name, failure))
            return false;
        const std::u16string directory = l_text(kSettingFormDirectory, devmode, printerData);
        const std::u16string formName = l_text(kSettingFormName, devmode, printerData);
        if (directory.empty() || formName.empty()) {
            failure =
                "the settings name no form file: setting 1829 (the form directory) and setting 338 (the "
                "registration name) must both be set (--set 1829=DIR --set 338=NAME)";
            return false;
        }
        // A name that reaches outside the form directory is refused before any file is opened.
        if (!FormRent_IsSafeName(formName.c_str())) {
            failure = "the registration name " + in_quotes(formName) +
                      " (setting 338) is refused: it must not hold \\, /, : or ..";
            return false;
        }
        const std::u16string extension = l_string(kStringFormExtension);
        if (extension.empty()) {
            failure = "the resource file has no form file extension (string 451)";
            return false;
        }
        done.path = directory;
        if (done.path.back() != u'\\')
            done.path += u'\\';
        done.path += formName + u"." + extension;
        done.result =
            FormReEntry_NT(handle, devmode, printerData, done.path.c_str(), name.c_str(), port.c_str());
        if (done.result == FORMRENT_NO_FILE)
            done.missingText = l_string(kStringNoFormFile);
        return true;
    };
    std::string record;
    const bool ok = printer_settings_record(handle, hPrinter, name, application, args.value("--devmode"),
                                            reenter, record, error);
    cddd_Close(handle);
    resource_finishToUse();
    ClosePrinter(hPrinter);
    if (!ok)
        return args.fail(error);
    switch (done.result) {
        case FORMRENT_OK:
            std::fprintf(stderr, "kavrod reenter-form: form file %s sent to printer %s\n",
                         in_quotes(done.path).c_str(), in_quotes(name).c_str());
            return 0;
        case FORMRENT_NO_FILE:
            return args.fail(utf8(done.missingText) + " (" + in_quotes(done.path) + ")");
        default:
            return args.fail(
                "form file " + in_quotes(done.path) +
                " was not sent: it is no form file the printer takes (no start line, no universal "
                "exit at its end, or damaged), or the spooler refused the job; the job was aborted");
    }
}

} // namespace kavrod
