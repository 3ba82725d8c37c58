// kavrod print --printer NAME [--devmode FILE] [--set ID=VALUE]... [--fax-destinations FILE]
// [--spool FILE] [--output FILE] INPUT...: prints drawing scripts, PNG or JPEG images (one
// page each, fitted to the imageable area) and text files (paginated in a fixed-pitch
// TrueType face at 10 points) as one job, as an application does:
// CreateDCW with the printer's settings record (its default, or the application's of
// --devmode, with each --set applied through the setting value access), then StartDocW,
// a StartPage and EndPage around each page of each input in order, and EndDoc. A fax
// job's destinations (--fax-destinations) go to the driver after StartDocW. One line
// on stderr tells what became of the job; the exit status is 1 unless it was printed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "../read_file.h"
#include "common/resource_service.h"
#include "ddd/printer_description.h"
#include "drawing_script.h"
#include "fax_destinations.h"
#include "image_input.h"
#include "kavplat_text.h"
#include "kavrod.h"
#include "text_input.h"
#include "settings/setting_access.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

namespace fs = std::filesystem;

// One --set: a setting id and the value as given.
struct SettingChange {
    WORD id;
    std::string value;
};

// "ID=VALUE" with ID a setting id (decimal, or hexadecimal after 0x); false with a message.
bool l_parseChange(const std::string& given, SettingChange& change, std::string& error) {
    const size_t equals = given.find('=');
    const std::string id = given.substr(0, equals);
    long long number = 0;
    if (equals == std::string::npos || !parse_integer(id, number) || number < 1 || number > 0xFFFF) {
        error = "--set takes ID=VALUE with ID a setting id from 1 to 65535 (kavrod fields lists them), not '" +
                given + "'";
        return false;
    }
    change = SettingChange{WORD(number), given.substr(equals + 1)};
    return true;
}

// Applies one change to the record in the setting's own type; false with a message.
bool l_applyChange(const SettingChange& change, TVKDEVMODE* devmode, PrinterData* printerData,
                   std::string& error) {
    const std::string what = "--set " + std::to_string(change.id) + "=" + change.value + ": ";
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(change.id, devmode, printerData, &type, &size, &slot) != DDM_OK) {
        error = what + "the settings record has no setting " + std::to_string(change.id) +
                " (kavrod settings lists the printer's settings)";
        return false;
    }
    if (type == DDM_TYPE_STRING) {
        std::u16string text;
        if (!utf16_argument(change.value, text, error)) {
            error = what + "the text " + error;
            return false;
        }
        DDMSLOT pointer = reinterpret_cast<DDMSLOT>(text.c_str());
        if (!cdm_SetValue(change.id, devmode, printerData, DDM_SIZE_OF_TYPE, DDM_TYPE_STRING, &pointer)) {
            error = what + "setting " + std::to_string(change.id) + " does not take this text (too long?)";
            return false;
        }
        return true;
    }
    if (type == DDM_TYPE_LOGFONT) {
        error = what + "setting " + std::to_string(change.id) + " holds a font, which --set cannot give";
        return false;
    }
    long long value = 0;
    if (!parse_integer(change.value, value)) {
        error = what + "setting " + std::to_string(change.id) + " takes a whole number";
        return false;
    }
    // The value must fit the setting's size, as a signed or as an unsigned number.
    const int bits = int(std::min<DWORD>(size, 4)) * 8;
    const long long low = -(1LL << (bits - 1)), high = (1LL << bits) - 1;
    if (value < low || value > high) {
        error = what + "setting " + std::to_string(change.id) + " holds " + std::to_string(bits) +
                " bits: " + change.value + " does not fit";
        return false;
    }
    if (!ddm_SetNumber(change.id, devmode, printerData, DWORD(value))) {
        error = what + "setting " + std::to_string(change.id) + " cannot be written";
        return false;
    }
    return true;
}

// The settings record the job prints with: the application's of --devmode as it is, or
// the printer's default; with --set, the record after the changes. Empty with no
// --devmode and no --set (CreateDCW then takes the printer's own).
bool l_jobRecord(const Arguments& args, const std::u16string& name, const std::string& application,
                 const std::vector<SettingChange>& changes, std::string& record, std::string& error) {
    if (changes.empty()) {
        record = application;
        return true;
    }
    resource_startToUse(nullptr, KAVPLAT_DRIVER_DIRECTORY);
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE hPrinter = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &hPrinter, &access) || hPrinter == nullptr) {
        const DWORD code = GetLastError();
        resource_finishToUse();
        error = printer_open_words(args, name, code);
        return false;
    }
    bool ok = false;
    if (Finfo* handle = cddd_Open(hPrinter)) {
        const RecordEdit apply = [&](TVKDEVMODE* devmode, PrinterData* printerData, std::string& failure) {
            for (const SettingChange& change : changes)
                if (!l_applyChange(change, devmode, printerData, failure))
                    return false;
            return true;
        };
        ok = printer_settings_record(handle, hPrinter, name, application, args.value("--devmode"), apply, record,
                                     error);
        cddd_Close(handle);
    } else {
        error = "the device description of printer " + in_quotes(name) +
                " cannot be opened: its model file or base file in the driver directory is missing or damaged "
                "(install the model again with kavrod install)";
    }
    resource_finishToUse();
    ClosePrinter(hPrinter);
    return ok;
}

// The fax destinations of the job, handed over as the user-interface library does right
// after the start of the document: the address blob by its private escape, bracketed by
// the status escape with 0 and with 1. False with a message.
bool l_sendFaxDestinations(HDC dc, const std::string& blob, std::string& error) {
    constexpr int kStatusEscape = 0x5021, kFaxAddressEscape = 0x5024;
    const WORD off = 0, on = 1;
    ExtEscape(dc, kStatusEscape, sizeof off, reinterpret_cast<LPCSTR>(&off), 0, nullptr);
    const int taken = ExtEscape(dc, kFaxAddressEscape, int(blob.size()), blob.data(), 0, nullptr);
    ExtEscape(dc, kStatusEscape, sizeof on, reinterpret_cast<LPCSTR>(&on), 0, nullptr);
    if (taken != 1) {
        error = "the printer's driver refuses the fax destinations (" + error_words(GetLastError()) + ")";
        return false;
    }
    return true;
}

// One page of the job: a page of a drawing script, an image file's picture, or a page
// of a text file (its lines once the printer's page is known).
struct PrintPage {
    ScriptPage script;
    const ImageInput* image = nullptr;
    const TextInput* text = nullptr;
    std::vector<std::u16string> lines;
    std::string textWhere;
    const std::string& where() const {
        return image != nullptr ? image->where : text != nullptr ? textWhere : script.where;
    }
};

// Reads every input whole into its pages (images decoded); false with a message.
bool l_readInputs(const std::vector<std::string>& inputs, std::vector<PrintPage>& pages,
                  std::vector<std::unique_ptr<ImageInput>>& images,
                  std::vector<std::unique_ptr<TextInput>>& texts, std::string& error) {
    for (const std::string& input : inputs) {
        if (is_text_input(input)) {
            auto text = std::make_unique<TextInput>();
            if (!read_text_input(input, *text, error))
                return false;
            PrintPage page;
            page.text = text.get();
            pages.push_back(std::move(page));
            texts.push_back(std::move(text));
            continue;
        }
        if (is_image_input(input)) {
            auto image = std::make_unique<ImageInput>();
            if (!read_image_input(input, *image, error))
                return false;
            PrintPage page;
            page.image = image.get();
            pages.push_back(std::move(page));
            images.push_back(std::move(image));
            continue;
        }
        const bool script = input.size() >= 5 && input.compare(input.size() - 5, 5, ".json") == 0;
        if (!script) {
            error =
                "cannot print '" + input +
                "': only drawing scripts (*.json) can be printed, PNG or JPEG images (*.png, *.jpg, *.jpeg) "
                "and text files (*.txt)";
            return false;
        }
        std::vector<ScriptPage> read;
        if (!read_drawing_script(input, read, error))
            return false;
        for (ScriptPage& script : read) {
            PrintPage page;
            page.script = std::move(script);
            pages.push_back(std::move(page));
        }
    }
    return true;
}

// Deletes the text face when the command ends (after its device context).
struct FontKeeper {
    HFONT& font;
    ~FontKeeper() {
        if (font != nullptr)
            DeleteObject(font);
    }
};

// Sets the text files on the context's pages: each text input becomes its printed
// pages. False with a message.
bool l_paginateTexts(HDC dc, std::vector<PrintPage>& pages, TextLayout& layout, std::string& error) {
    if (std::none_of(pages.begin(), pages.end(), [](const PrintPage& p) { return p.text != nullptr; }))
        return true;
    if (!text_layout(dc, layout, error))
        return false;
    std::vector<PrintPage> laidOut;
    for (PrintPage& page : pages) {
        if (page.text == nullptr) {
            laidOut.push_back(std::move(page));
            continue;
        }
        std::vector<std::vector<std::u16string>> printed = paginate_text(*page.text, layout);
        for (size_t n = 0; n < printed.size(); ++n) {
            PrintPage one;
            one.text = page.text;
            one.lines = std::move(printed[n]);
            one.textWhere = "page " + std::to_string(n + 1) + " of " + page.text->where;
            laidOut.push_back(std::move(one));
        }
    }
    pages = std::move(laidOut);
    return true;
}

// Plays every page on the context; false with a message (the job is then aborted).
bool l_playPages(HDC dc, const std::vector<PrintPage>& pages, const TextLayout& layout, std::string& error) {
    for (const PrintPage& page : pages) {
        if (StartPage(dc) <= 0) {
            error = page.where() + " cannot start: " + error_words(GetLastError());
            return false;
        }
        const bool drawn = page.image != nullptr ? draw_image_page(dc, *page.image, error)
                           : page.text != nullptr
                               ? draw_text_page(dc, layout, page.lines, page.where(), error)
                               : draw_page(dc, page.script, error);
        if (!drawn)
            return false;
        if (EndPage(dc) <= 0) {
            error = page.where() + " cannot end: " + error_words(GetLastError());
            return false;
        }
    }
    return true;
}

// What became of the job, on one line of stderr; 0 only when it reached the printer.
int l_report(const Arguments& args, const std::u16string& name, DWORD jobId, const std::string& job,
             const OutputTarget& output, DWORD endError) {
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE hPrinter = nullptr;
    KAVPLAT_JOB record{};
    const bool known = OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &hPrinter, &access) &&
                       KavPlat_GetJob(hPrinter, jobId, &record);
    const DWORD code = GetLastError();
    if (hPrinter != nullptr)
        ClosePrinter(hPrinter);
    if (!known)
        return args.fail(job + ": the spooler cannot tell what became of it (" + error_words(code) + ")");
    std::string error;
    if (args.has("--spool")) {
        std::error_code ec;
        fs::copy_file(record.SpoolFile, args.value("--spool"), fs::copy_options::overwrite_existing, ec);
        if (ec)
            return args.fail(job + ": its spool file cannot be kept in " + args.value("--spool") + ": " +
                             ec.message());
    }
    const std::string counts = std::to_string(record.Pages) + (record.Pages == 1 ? " page, " : " pages, ") +
                               std::to_string(record.Bytes) + " bytes of command stream";
    if (endError != ERROR_SUCCESS)
        return args.fail(job + " (" + counts + ") was not printed: " + error_words(endError));
    if ((record.Status & JOB_STATUS_PRINTED) == 0 || record.OutputFile[0] == 0) {
        const std::string why = (record.Status & JOB_STATUS_ERROR) != 0
                                    ? "the spooler could not deliver it"
                                    : "it stayed in the spooler: nothing reached the printer";
        return args.fail(job + " (" + counts + ") was not printed: " + why);
    }
    std::string to = record.OutputFile;
    if (!move_output(output, error))
        return args.fail(job + " (" + counts + "): " + error);
    if (!output.moveTo.empty())
        to = output.moveTo;
    std::error_code ec;
    const auto delivered = fs::file_size(to, ec);
    std::fprintf(stderr, "kavrod print: %s printed: %s; %s bytes to %s\n", job.c_str(), counts.c_str(),
                 ec ? "?" : std::to_string(delivered).c_str(), to.c_str());
    return 0;
}

} // namespace

int cmd_print(const Arguments& args) {
    std::u16string name;
    std::string error;
    if (!utf16_argument(args.value("--printer"), name, error))
        return args.fail("the printer name " + error);
    std::vector<SettingChange> changes;
    for (const std::string& given : args.all("--set")) {
        SettingChange change;
        if (!l_parseChange(given, change, error))
            return args.usage_error(error);
        changes.push_back(change);
    }
    // The destinations' count is the job's recipient count (setting 380), as the user
    // interface sets it, unless --set gives one.
    std::string faxBlob;
    if (args.has("--fax-destinations")) {
        unsigned count = 0;
        if (!read_fax_destinations(args.value("--fax-destinations"), faxBlob, count, error))
            return args.fail(error);
        constexpr WORD kRecipients = 380;
        if (std::none_of(changes.begin(), changes.end(), [](const SettingChange& c) { return c.id == kRecipients; }))
            changes.push_back(SettingChange{kRecipients, std::to_string(count)});
    }
    std::vector<PrintPage> pages;
    std::vector<std::unique_ptr<ImageInput>> images;
    std::vector<std::unique_ptr<TextInput>> texts;
    if (!l_readInputs(args.operands, pages, images, texts, error))
        return args.fail(error);
    std::string application;
    if (args.has("--devmode") && !read_settings_record(args.value("--devmode"), application, error))
        return args.fail(error);
    if (!use_machine(args, error))
        return args.fail(error);
    // The output's place in the machine is known once the machine is in use.
    OutputTarget output;
    if (!output_target(args.value("--output"), u"kavrod-print-", output, error))
        return args.fail(error);
    std::string record;
    if (!l_jobRecord(args, name, application, changes, record, error))
        return args.fail(error);

    HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr,
                       record.empty() ? nullptr : reinterpret_cast<const DEVMODEW*>(record.data()));
    if (dc == nullptr)
        return args.fail(printer_open_words(args, name, GetLastError()));
    TextLayout layout;
    const FontKeeper keep{layout.font};
    if (!l_paginateTexts(dc, pages, layout, error)) {
        DeleteDC(dc);
        return args.fail(error);
    }
    const std::u16string document = kavplat::from_utf8(fs::path(args.operands.front()).filename().string());
    DOCINFOW info{int(sizeof info), document.c_str(),
                  output.windowsPath.empty() ? nullptr : output.windowsPath.c_str(), nullptr, 0};
    const int jobId = StartDocW(dc, &info);
    if (jobId <= 0) {
        const DWORD code = GetLastError();
        DeleteDC(dc);
        return args.fail("printer " + in_quotes(name) + " refuses the job: " + error_words(code));
    }
    const bool played =
        (faxBlob.empty() || l_sendFaxDestinations(dc, faxBlob, error)) && l_playPages(dc, pages, layout, error);
    if (!played)
        AbortDoc(dc);
    const bool ended = played && EndDoc(dc) > 0;
    const DWORD endCode = ended ? DWORD(ERROR_SUCCESS) : GetLastError();
    DeleteDC(dc);
    const std::string job = "job " + std::to_string(jobId) + " " + in_quotes(document) + " on printer " +
                            in_quotes(name);
    if (!played) {
        drop_output(output);
        return args.fail(job + " was aborted: " + error);
    }
    const int status = l_report(args, name, DWORD(jobId), job, output, endCode);
    if (status != 0)
        drop_output(output);
    return status;
}

} // namespace kavrod
