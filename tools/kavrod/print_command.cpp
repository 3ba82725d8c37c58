// kavrod print --printer NAME [--devmode FILE] [--stamp NAME] [--set NAME=CHOICE]... [--fax-destinations
// FILE]
// [--spool FILE] [--output FILE] [text options] INPUT...: prints drawing scripts, PNG or
// JPEG images (one page each, fitted to the imageable area) and text files (paginated in a
// fixed-pitch TrueType face, 10 points half an inch in from the paper's edges unless the
// text options say otherwise), each input a file or standard input ("-") whose kind its
// first bytes tell before its name (an empty input, a script of no page, a PDF document
// or PostScript refuse the command before its job), as one job, as an application does:
// CreateDCW with the printer's settings record (its default, with the application's of
// --devmode merged in, and each --set applied through the setting value access and
// checked against the printer's description, the whole record against the lists the job
// records take), then StartDocW,
// a StartPage and EndPage around each page of each input in order, and EndDoc. The
// driver's user-interface library takes part through the document events; kavrod sends
// no escape of its own. A fax job's destinations (--fax-destinations) go into a
// document-property file in the user's temporary folder, named in the record as a
// document sheet's OK names it, and removed after the job. One line on stderr tells what
// became of the job; the exit status is 1 unless it was printed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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
#include "printer_data/non_device_data.h"
#include "printer_data/stamps.h"
#include "print_inputs.h"
#include "sheet_script.h"
#include "text_input.h"
#include "user_settings.h"
#include "qdlib/capabilities.h"
#include "setting_ids.h"
#include "settings/paper_matching.h"
#include "settings/setting_access.h"
#include "settings/setting_fields.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

namespace fs = std::filesystem;

// Bytes per call of the despool that ends a print job: each call is a hand-off to the
// reader thread and back, so a photo's tens of megabytes go in a few dozen of them.
constexpr DWORD kDespoolChunk = 1u << 20;

// The paper ids that --set may give, with the dmFields bit of each.
constexpr struct {
    WORD id;
    DWORD field;
} kPaperSettings[] = {{DDMID_PAPERSIZE, DM_PAPERSIZE},
                      {DDMID_PAPERLENGTH, DM_PAPERLENGTH},
                      {DDMID_PAPERWIDTH, DM_PAPERWIDTH},
                      {DDMID_FORMNAME, DM_FORMNAME}};

bool l_given(const std::vector<SettingChange>& changes, WORD id) {
    return std::any_of(changes.begin(), changes.end(), [id](const SettingChange& c) { return c.id == id; });
}

// A number setting of the record; 0 when it cannot be read.
long l_recordNumber(WORD id, TVKDEVMODE* devmode, PrinterData* printerData) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(id, devmode, printerData, &type, &size, &slot) != DDM_OK)
        return 0;
    DWORD bits = 0;
    std::memcpy(&bits, &slot, sizeof bits);
    if (type == DDM_TYPE_SHORT)
        return SHORT(WORD(bits));
    return type == DDM_TYPE_WORD ? long(WORD(bits)) : long(LONG(bits));
}

// The record's form name (dmFormName).
std::u16string l_formName(TVKDEVMODE* devmode, PrinterData* printerData) {
    WORD type = 0;
    DWORD size = 0;
    DDMSLOT slot = 0;
    if (ddm_GetValue(DDMID_FORMNAME, devmode, printerData, &type, &size, &slot) != DDM_OK || slot == 0)
        return {};
    std::u16string chars(size / sizeof(WCHAR), u'\0');
    std::memcpy(chars.data(), reinterpret_cast<const void*>(slot), chars.size() * sizeof(WCHAR));
    chars.resize(std::min(chars.find(u'\0'), chars.size()));
    return chars;
}

// After --set of the paper (8 the paper number, 9 and 10 its size, 19 the form name):
// the paper found and written as the settings library finds an application's paper, so
// that number, size and form name name one paper. A paper that the given settings do not
// name is refused, not replaced. False with a message.
bool l_agreePaper(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                  const std::vector<SettingChange>& changes, std::string& error) {
    DWORD fields = 0;
    for (const auto& paper : kPaperSettings)
        if (l_given(changes, paper.id))
            fields |= paper.field;
    if (fields == 0)
        return true;
    const long number = l_recordNumber(DDMID_PAPERSIZE, devmode, printerData);
    const long length = l_recordNumber(DDMID_PAPERLENGTH, devmode, printerData);
    const long width = l_recordNumber(DDMID_PAPERWIDTH, devmode, printerData);
    const std::u16string name = l_formName(devmode, printerData);
    // Found, the paper is written whole; not found, the check puts in the printer's default
    // paper or fails: either way the paper given is none of the printer's.
    const bool checked = cdmCheckAndModifyPaper(handle, nullptr, devmode, printerData, hPrinter, fields) == 1;
    if ((fields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) != 0) {
        // The size decides.
        const long gotLength = l_recordNumber(DDMID_PAPERLENGTH, devmode, printerData);
        const long gotWidth = l_recordNumber(DDMID_PAPERWIDTH, devmode, printerData);
        if (!checked || cdddIsSamePaperSize(int(width), int(length), int(gotWidth), int(gotLength)) != 1) {
            error =
                "--set: a paper of " + std::to_string(width) + " x " + std::to_string(length) +
                " (width x length in 0.1 mm, settings 10 and 9) is no form of the printer's forms database "
                "that its description knows, and lies outside its range of custom sizes";
            return false;
        }
        return true;
    }
    if ((fields & DM_PAPERSIZE) != 0 &&
        (!checked || l_recordNumber(DDMID_PAPERSIZE, devmode, printerData) != number)) {
        error =
            "--set 8=" + std::to_string(number) + ": paper " + std::to_string(number) +
            " is no form of the printer's forms database that its description knows (a paper of its own size "
            "is --set 10=WIDTH --set 9=LENGTH, in 0.1 mm)";
        return false;
    }
    if ((fields & DM_FORMNAME) != 0 && (!checked || l_formName(devmode, printerData) != name)) {
        error =
            (fields & DM_PAPERSIZE) != 0
                ? "--set 8=" + std::to_string(number) + " and --set 19=" + utf8(name) +
                      " name different papers: give one of them"
                : "--set 19=" + utf8(name) +
                      ": no form of that name in the printer's forms database is a paper of its description "
                      "(kavrod settings shows the form name of the default paper; setting 8 takes the paper "
                      "by its number)";
        return false;
    }
    return true;
}

// Settings that name the job's document-property file and say that the record's
// non-device data lies in it.
constexpr WORD kPropertyFileSetting = 374;
constexpr WORD kPropertyFileUsed = 439;

// The fax destinations of the job (when given) in a new document-property file of the
// user's temporary folder, with the record's non-device data, as a document sheet's OK
// leaves them: the file is named in the record (setting 374, and 439 = 1). The file's path
// (empty when none was made). False with a message.
bool l_writePropertyFile(HANDLE hPrinter, const std::string& blob, TVKDEVMODE* devmode, std::u16string& path,
                         std::string& error) {
    // Made once: a second pass over the record writes the same file again.
    if (path.empty()) {
        WCHAR folder[MAX_PATH + 1] = {}, name[MAX_PATH + 1] = {};
        const DWORD chars = GetTempPathW(MAX_PATH + 1, folder);
        if (chars == 0 || chars > MAX_PATH || GetTempFileNameW(folder, u"QDF", 0, name) == 0) {
            error = "no document-property file can be made in the temporary folder (" +
                    error_words(GetLastError()) + ")";
            return false;
        }
        path = name;
    }
    LPCWSTR name = path.c_str();
    DDMSLOT slot = reinterpret_cast<DDMSLOT>(name);
    if (!nonDev_SaveNonDevDat(hPrinter, nullptr, name, nullptr, blob.empty() ? nullptr : blob.data(),
                              WORD(blob.size()), reinterpret_cast<BYTE*>(devmode) + NONDEVDAT_OFFSET, nullptr,
                              0)) {
        error = "the job's document properties cannot be written to the document-property file " +
                in_quotes(path) + " (" + error_words(GetLastError()) + ")";
        return false;
    }
    const WORD named =
        ddm_SetValue(kPropertyFileSetting, devmode, nullptr, 6, DWORD((path.size() + 1) * 2), &slot);
    if (named != DDM_OK || !ddm_SetNumber(kPropertyFileUsed, devmode, nullptr, 1)) {
        error = "the settings record cannot name the document-property file " + in_quotes(path) +
                " (setting " + std::to_string(kPropertyFileSetting) + ": error " + std::to_string(named) +
                ")";
        return false;
    }
    return true;
}

// --stamp NAME: the stamp settings (297 to 304, 1287 and 1288) from the stamp of that
// name, built in or registered by the user, as the Stamp tab sets them. False with a
// message that names the stamps there are.
bool l_applyStamp(HANDLE hPrinter, Finfo* handle, const std::string& given, TVKDEVMODE* devmode,
                  PrinterData* printerData, std::string& error) {
    std::u16string name;
    if (!utf16_argument(given, name, error)) {
        error = "the stamp name " + error;
        return false;
    }
    StampInfo stamp{};
    if (name.empty() || name.size() > STAMP_NAME_CHARS ||
        qdStamp_GetStampInfo(hPrinter, name.c_str(), &stamp, FALSE, handle) != QDSTAMP_OK) {
        std::string known;
        DWORD count = 0, size = 0;
        qdStamp_GetStampList(hPrinter, nullptr, &count, &size, handle);
        std::vector<WCHAR> names(size / 2 + 2, 0);
        size = DWORD(names.size() * 2);
        if (qdStamp_GetStampList(hPrinter, names.data(), &count, &size, handle) == QDSTAMP_OK)
            for (const WCHAR* p = names.data(); *p != 0; p += std::char_traits<char16_t>::length(p) + 1)
                known += (known.empty() ? "" : ", ") + in_quotes(p);
        error = "--stamp: the printer has no stamp " + in_quotes(name) +
                (known.empty() ? std::string(" (its stamps cannot be listed)") : "; its stamps are " + known);
        return false;
    }
    const auto putText = [&](WORD id, const WCHAR* text, size_t chars) {
        std::u16string value(text, std::find(text, text + chars, u'\0'));
        DDMSLOT slot = reinterpret_cast<DDMSLOT>(value.c_str());
        return ddm_SetValue(id, devmode, printerData, DDM_TYPE_STRING, DWORD((value.size() + 1) * 2),
                            &slot) == DDM_OK;
    };
    DDMSLOT font = reinterpret_cast<DDMSLOT>(&stamp.font);
    const bool ok = putText(DDMID_STAMPNAME, stamp.name, std::size(stamp.name)) &&
                    putText(DDMID_STAMPTEXT, stamp.text, std::size(stamp.text)) &&
                    ddm_SetNumber(300, devmode, printerData, stamp.colorIndex) &&
                    ddm_SetNumber(301, devmode, printerData, stamp.color) &&
                    ddm_SetNumber(302, devmode, printerData, stamp.frame) &&
                    ddm_SetNumber(303, devmode, printerData, stamp.position) &&
                    ddm_SetValue(DDMID_STAMPFONT, devmode, printerData, DDM_TYPE_LOGFONT, sizeof stamp.font,
                                 &font) == DDM_OK &&
                    ddm_SetNumber(DDMID_STAMPTRANSPARENT, devmode, printerData, stamp.transparent) &&
                    ddm_SetNumber(DDMID_STAMPREPEAT, devmode, printerData, stamp.tiled);
    if (!ok)
        error = "--stamp " + in_quotes(name) +
                ": the stamp's settings cannot be written into the settings record";
    return ok;
}

// The settings record the job prints with, as an application gets it from the printer:
// its default, with the application's of --devmode merged in, then each --set applied
// and checked against what the printer's description allows, the paper made whole. A
// fax job is refused on a printer that is no fax. False with a message.
bool l_jobRecord(const Arguments& args, const std::u16string& name, const std::string& application,
                 const std::vector<SettingChange>& changes, const std::string& faxBlob, std::string& record,
                 std::u16string& propertyFile, std::string& error) {
    const bool fax = !faxBlob.empty();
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
            if (fax && qdLib_WhatDevice(handle->mainContext, nullptr) != 2) {
                failure = "printer " + in_quotes(name) +
                          " is no fax: --fax-destinations sends a job only through a fax printer "
                          "(its device description names the device kind)";
                return false;
            }
            if (args.has("--stamp") &&
                !l_applyStamp(hPrinter, handle, args.value("--stamp"), devmode, printerData, failure))
                return false;
            if (!user_settings_allowed(changes, name, failure) ||
                !apply_setting_changes(handle, devmode, printerData, changes, name, failure))
                return false;
            if (!l_agreePaper(handle, hPrinter, devmode, printerData, changes, failure))
                return false;
            // A record the job records cannot take would stop the job at its first page.
            std::string refused;
            if (!job_settings_allowed(handle, devmode, printerData, refused)) {
                failure = "printer " + in_quotes(name) + " cannot print with these settings: " + refused +
                          " (kavrod settings shows the printer's own; --set gives one)";
                return false;
            }
            // The user's own settings of the printer data reach the job only from the user's
            // part of it, as the document sheet's OK leaves them there.
            if (!keep_user_settings(hPrinter, handle, printerData, changes, name, failure))
                return false;
            // The non-device data reaches the job only through the document-property file, as
            // a document sheet hands it over: made for fax destinations and for a --set of a
            // non-device setting (a form's directory, for one).
            const bool nonDevice = std::any_of(changes.begin(), changes.end(), [](const SettingChange& c) {
                const DDMFieldRange* range = ddm_FindFieldRange(c.id);
                return range != nullptr && range->area == DDM_AREA_NONDEVDAT;
            });
            return !(fax || nonDevice) ||
                   l_writePropertyFile(hPrinter, faxBlob, devmode, propertyFile, failure);
        };
        ok = printer_settings_record(handle, hPrinter, name, application, args.value("--devmode"), apply,
                                     record, error);
        cddd_Close(handle);
    } else {
        error = description_open_words(name);
    }
    resource_finishToUse();
    ClosePrinter(hPrinter);
    return ok;
}

// One page of the job: a page of a drawing script, an image file's picture, or a text
// file, whose pages are read and laid out as they are printed.
struct PrintPage {
    ScriptPage script;
    ImageInput* image = nullptr;
    TextSource* text = nullptr;
    const std::string& where() const {
        return image != nullptr ? image->where : text != nullptr ? text->where() : script.where;
    }
};

// An input with nothing to print refuses the command, as the others of the command would
// print without it: the words for it (where "is empty", ...), and with several inputs
// what became of them.
std::string l_nothingToPrint(const std::string& where, const std::string& what, size_t inputs) {
    std::string words = where + " " + what + ": nothing to print";
    if (inputs > 1)
        words += " (so none of the " + std::to_string(inputs) +
                 " inputs was printed: leave it out to print the others)";
    return words;
}

// Reads every input into its pages (images decoded, each kind told by its bytes and its
// name, print_input_type); false with a message. An empty input, a script of no page and
// a kind that kavrod print does not take are refused. A text file is only checked here,
// in one pass that keeps none of it: it is read again as its pages are printed.
bool l_readInputs(const std::vector<std::string>& inputs, std::vector<PrintPage>& pages,
                  std::vector<std::unique_ptr<ImageInput>>& images,
                  std::vector<std::unique_ptr<TextSource>>& texts, std::string& error) {
    // A text is refused before the job for its size or as a binary file's (why), and an
    // input that no name calls a text and whose bytes are no text is none of the kinds.
    const auto takeText = [&](const std::string& input, std::unique_ptr<TextSource> text, uint64_t size,
                              const std::string& why) {
        if (!why.empty() && !is_text_input(input)) {
            error = "cannot print " + text->where() +
                    ": it is no text, drawing script or PNG or JPEG image, the inputs kavrod print takes: " +
                    why + "; is it a binary file?";
            return false;
        }
        if (error = text_refusal(size, why, text->where()); !error.empty())
            return false;
        PrintPage page;
        page.text = text.get();
        pages.push_back(std::move(page));
        texts.push_back(std::move(text));
        return true;
    };
    for (const std::string& input : inputs) {
        std::string bytes, where;
        if (input != kStandardInput) {
            PrintInputFile file;
            if (!open_print_input(input, file, error))
                return false;
            const InputType type = print_input_type(input, file.front);
            // A refused kind is told without the file read whole.
            if (const std::string refused = refused_input_words(type); !refused.empty()) {
                error = file.where + " " + refused;
                return false;
            }
            // A PNG file is decoded from the file itself, without its bytes beside its picture.
            auto image = std::make_unique<ImageInput>();
            if (type == InputType::Png && decode_png_file(input, file.where, *image)) {
                PrintPage page;
                page.image = image.get();
                pages.push_back(std::move(page));
                images.push_back(std::move(image));
                continue;
            }
            if (type == InputType::Text && !file.front.empty() &&
                print_input_type_known(input, file.front, file.whole)) {
                BinaryCheck check;
                int fd = -1;
                if (!check_text_input_rest(file, check, fd, error))
                    return false;
                if (!takeText(input, std::make_unique<TextSource>(file.where, fd, check.size()), check.size(),
                              check.reason()))
                    return false;
                continue;
            }
            if (!read_print_input_rest(file, bytes, error))
                return false;
            where = file.where;
        } else if (!read_print_input(input, bytes, where, error)) {
            return false;
        }
        if (bytes.empty()) {
            error = l_nothingToPrint(where, "is empty", inputs.size());
            return false;
        }
        const InputType type = print_input_type(input, bytes);
        if (const std::string refused = refused_input_words(type); !refused.empty()) {
            error = where + " " + refused;
            return false;
        }
        if (type == InputType::Text) {
            const uint64_t size = bytes.size();
            const std::string why = binary_reason(bytes);
            if (!takeText(input, std::make_unique<TextSource>(where, std::move(bytes)), size, why))
                return false;
            continue;
        }
        if (type == InputType::Png || type == InputType::Jpeg) {
            auto image = std::make_unique<ImageInput>();
            if (!decode_image_input(bytes, type == InputType::Png, where, *image, error))
                return false;
            // A damaged picture is printed as far as it decodes, as other programs show it;
            // the job goes on and its status stays the job's.
            if (!image->warning.empty())
                std::fprintf(stderr,
                             "kavrod print: warning: %s %s: the part that cannot be decoded prints grey\n",
                             image->where.c_str(), image->warning.c_str());
            PrintPage page;
            page.image = image.get();
            pages.push_back(std::move(page));
            images.push_back(std::move(image));
            continue;
        }
        std::vector<ScriptPage> read;
        if (!parse_drawing_script(bytes, where, read, error))
            return false;
        if (read.empty()) {
            error = l_nothingToPrint(where, "is a drawing script of no page", inputs.size());
            return false;
        }
        for (ScriptPage& script : read) {
            PrintPage page;
            page.script = std::move(script);
            pages.push_back(std::move(page));
        }
    }
    return true;
}

// The text options of the command line; false with a message.
bool l_textOptions(const Arguments& args, TextOptions& options, std::string& error) {
    for (const char* option : kTextOptionNames)
        if (args.has(option) && !text_option(option, args.value(option), options, error))
            return false;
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

// The layout of the text files on the context, when there are any. False with a message.
bool l_textLayout(HDC dc, const TextOptions& options, const std::vector<PrintPage>& pages, TextLayout& layout,
                  std::string& error) {
    if (std::none_of(pages.begin(), pages.end(), [](const PrintPage& p) { return p.text != nullptr; }))
        return true;
    if (!text_layout(dc, options, layout, error))
        return false;
    // A face of variable pitch breaks its lines by their width in it, measured on the
    // context as they are laid out.
    if (layout.proportional) {
        HGDIOBJ before = SelectObject(dc, layout.font);
        if (before == nullptr) {
            error = "the text face " + kavplat::to_utf8(layout.face) + " cannot be selected on the printer";
            return false;
        }
        SelectObject(dc, before);
    }
    return true;
}

// Plays one page on the context, drawn by draw; false with a message. A signal that
// cancels the job stops it before the page.
template <typename Draw>
bool l_playPage(HDC dc, const std::string& where, const JobCancelSignals& signals, const Draw& draw,
                std::string& error) {
    if (signals.signal() != 0) {
        error = std::string("cancelled by ") + signals.signal_name();
        return false;
    }
    if (StartPage(dc) <= 0) {
        error = where + " cannot start: " + error_words(GetLastError());
        return false;
    }
    if (!draw())
        return false;
    if (EndPage(dc) <= 0) {
        error = where + " cannot end: " + error_words(GetLastError());
        return false;
    }
    return true;
}

// Reads, lays out and plays the pages of a text file one by one, so that no more of it
// is held than a page and a block of the file; false with a message.
bool l_playText(HDC dc, TextSource& text, const TextLayout& layout, const JobCancelSignals& signals,
                std::string& error) {
    const TextWidth width = [dc](std::u16string_view piece, LONG& w) {
        SIZE size{};
        if (!GetTextExtentPoint32W(dc, piece.data(), int(piece.size()), &size))
            return false;
        w = size.cx;
        return true;
    };
    TextPaginator paginator(
        [&text](TextPiece& piece, std::string& failure) { return text.next(piece, failure); }, layout, &width,
        text.where());
    std::vector<std::u16string> lines;
    for (size_t count = 1;; ++count) {
        // The face is selected while lines are measured, between the pages.
        HGDIOBJ before = layout.proportional ? SelectObject(dc, layout.font) : nullptr;
        error.clear();
        const bool laidOut = paginator.next(lines, error);
        if (before != nullptr)
            SelectObject(dc, before);
        if (!laidOut)
            return error.empty();
        const std::string where = "page " + std::to_string(count) + " of " + text.where();
        if (!l_playPage(
                dc, where, signals, [&] { return draw_text_page(dc, layout, lines, where, error); }, error))
            return false;
    }
}

// Plays every page on the context; false with a message (the job is then aborted). A
// signal that cancels the job stops it before the next page.
bool l_playPages(HDC dc, std::vector<PrintPage>& pages, const TextLayout& layout,
                 const JobCancelSignals& signals, std::string& error) {
    for (PrintPage& page : pages) {
        if (page.text != nullptr) {
            if (!l_playText(dc, *page.text, layout, signals, error))
                return false;
            continue;
        }
        const auto draw = [&] {
            if (page.image == nullptr)
                return draw_page(dc, page.script, error);
            if (!draw_image_page(dc, *page.image, error))
                return false;
            // The picture went into the job as it was drawn: its rows are not needed while
            // the job is printed.
            decltype(page.image->rows)().swap(page.image->rows);
            return true;
        };
        if (!l_playPage(dc, page.where(), signals, draw, error))
            return false;
    }
    return true;
}

// The sheets of one copy of the job as the printer's bytes describe it: the physical
// pages of the job-information comment at their end, two to a sheet when the job is
// printed on both sides. 0 when the bytes hold no such comment (a job that is no KELPO
// job, or one whose end was not read). The job's bytes are the file's first `length`
// (further jobs may follow them).
unsigned long l_sheets(const std::string& path, unsigned long long length) {
    constexpr std::streamoff kTail = 1 << 20; // the comment's page lines fit many times
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return 0;
    std::streamoff size = in.tellg();
    if (length < static_cast<unsigned long long>(size))
        size = std::streamoff(length);
    const std::streamoff from = size > kTail ? size - kTail : 0;
    std::string tail(size_t(size - from), '\0');
    in.seekg(from);
    if (!in.read(tail.data(), std::streamsize(tail.size())))
        return 0;
    const std::string prefix = "@PJL COMMENT QDJOBINFO ";
    const auto value = [&](const std::string& key) -> std::string {
        const size_t at = tail.rfind(prefix + key + "=");
        if (at == std::string::npos)
            return {};
        const size_t start = at + prefix.size() + key.size() + 1;
        return tail.substr(start, tail.find_first_of("\r\n", start) - start);
    };
    const std::string physical = value("PHYSICALPAGES"), duplex = value("DUPLEXTYPE");
    long long faces = 0;
    if (physical.empty() || !parse_integer(physical, faces) || faces < 0)
        return 0;
    const bool twoSided = duplex == "DUPLEX" || duplex == "TUMBLE";
    return twoSided ? (unsigned long)(faces + 1) / 2 : (unsigned long)faces;
}

// What became of the job, on one line of stderr. The status is the job's: 0 only when it
// reached the printer; what else failed (the copy of its spool file) is said on the line.
int l_report(const Arguments& args, const std::u16string& name, DWORD jobId, const std::string& job,
             const OutputTarget& output, DWORD endError) {
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ACCESS_USE};
    HANDLE hPrinter = nullptr;
    KAVPLAT_JOB record{};
    const bool known = OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &hPrinter, &access) &&
                       KavPlat_GetJob(hPrinter, jobId, &record);
    const DWORD code = GetLastError();
    // The printer's bytes of the job, then those of the further jobs its driver sent for it
    // (with --output, which holds them all).
    const std::vector<DeliveredJob> delivered =
        known ? delivered_jobs(hPrinter, output) : std::vector<DeliveredJob>();
    // At the port, the printer's bytes of this job alone: the RAW job of its despool holds
    // them, where the port also holds the jobs before it.
    KAVPLAT_JOB printerBytes{};
    const bool atPort = known && output.hostPath.empty() && record.OutputJobId != 0 &&
                        KavPlat_GetJob(hPrinter, record.OutputJobId, &printerBytes) &&
                        printerBytes.ParentJobId == jobId;
    if (hPrinter != nullptr)
        ClosePrinter(hPrinter);
    if (!known)
        return args.fail(job + ": the spooler cannot tell what became of it (" + error_words(code) + ")");
    std::string error, also;
    if (args.has("--spool")) {
        std::error_code ec;
        fs::copy_file(record.SpoolFile, args.value("--spool"), fs::copy_options::overwrite_existing, ec);
        if (ec)
            also = "; but its spool file cannot be kept in " + args.value("--spool") + ": " + ec.message();
    }
    const std::string pages = std::to_string(record.Pages) + (record.Pages == 1 ? " page, " : " pages, ");
    const std::string bytes = std::to_string(record.Bytes) + " bytes of command stream";
    const std::string counts = pages + bytes;
    if (endError != ERROR_SUCCESS)
        return args.fail(job + " (" + counts + ") was not printed: " + error_words(endError) + also);
    if ((record.Status & JOB_STATUS_PRINTED) == 0 || record.OutputFile[0] == 0) {
        const std::string why = (record.Status & JOB_STATUS_ERROR) != 0
                                    ? "the spooler could not deliver it"
                                    : "it stayed in the spooler: nothing reached the printer";
        return args.fail(job + " (" + counts + ") was not printed: " + why + also);
    }
    std::string to = record.OutputFile;
    const unsigned long sheets = atPort
                                     ? l_sheets(printerBytes.SpoolFile, ~0ull)
                                     : l_sheets(to, delivered.size() > 1 ? delivered.front().bytes : ~0ull);
    std::error_code ec;
    const auto bytesTo = atPort ? printerBytes.Bytes : fs::file_size(to, ec);
    std::string further;
    for (size_t n = 1; n < delivered.size(); ++n)
        further += std::string(n == 1 ? "" : ", ") + "job " + std::to_string(delivered[n].id) + " (" +
                   std::to_string(delivered[n].bytes) + " bytes)";
    if (!further.empty())
        further = ", where its own " + std::to_string(delivered.front().bytes) +
                  " are followed by the further jobs its driver sent for it: " + further;
    const std::string printed =
        pages + (sheets == 0 ? "" : std::to_string(sheets) + (sheets == 1 ? " sheet, " : " sheets, ")) +
        bytes;
    if (!move_output(output, error))
        return args.fail(job + " (" + printed + "): " + error + also);
    if (output.moveTo == "-")
        to = "standard output";
    else if (!output.moveTo.empty())
        to = output.moveTo;
    std::fprintf(stderr, "kavrod print: %s printed: %s; %s bytes to %s%s%s\n", job.c_str(), printed.c_str(),
                 ec ? "?" : std::to_string(bytesTo).c_str(), to.c_str(), further.c_str(), also.c_str());
    return 0;
}

// The lines of the machine's dialog log: every dialog the window system was asked for.
DWORD l_dialogCount() {
    const char* root = KavPlat_GetMachineRoot();
    std::ifstream in(std::string(root != nullptr ? root : ".") + "/dialogs.log");
    DWORD lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

} // namespace

int cmd_print(const Arguments& args) {
    std::u16string name;
    std::string error;
    if (!utf16_argument(args.value("--printer"), name, error))
        return args.fail("the printer name " + error);
    std::vector<SettingChange> changes;
    if (!parse_setting_changes(args, changes, error))
        return args.usage_error(error);
    // The destinations' count is the job's recipient count (setting 380), as the user
    // interface sets it, unless --set gives one.
    std::string faxBlob;
    if (args.has("--fax-destinations")) {
        unsigned count = 0;
        if (!read_fax_destinations(args.value("--fax-destinations"), faxBlob, count, error))
            return args.fail(error);
        constexpr WORD kRecipients = 380;
        if (std::none_of(changes.begin(), changes.end(),
                         [](const SettingChange& c) { return c.id == kRecipients; }))
            changes.push_back(
                SettingChange{kRecipients, std::to_string(count), "380=" + std::to_string(count)});
    }
    TextOptions textOptions;
    if (!l_textOptions(args, textOptions, error))
        return args.usage_error(error);
    // Standard input is read once.
    if (std::count(args.operands.begin(), args.operands.end(), std::string(kStandardInput)) > 1)
        return args.usage_error("standard input (-) can be given once");
    std::vector<PrintPage> pages;
    std::vector<std::unique_ptr<ImageInput>> images;
    std::vector<std::unique_ptr<TextSource>> texts;
    if (!l_readInputs(args.operands, pages, images, texts, error))
        return args.fail(error);
    std::string application;
    if (args.has("--devmode") && !read_settings_record(args.value("--devmode"), application, error))
        return args.fail(error);
    sheet::PlayerOptions dialogs;
    if (args.has("--answer")) {
        dialogs.answer = args.value("--answer");
        if (dialogs.answer != "ok" && dialogs.answer != "cancel" && dialogs.answer != "yes" &&
            dialogs.answer != "no")
            return args.usage_error("--answer takes ok, cancel, yes or no, not '" + dialogs.answer + "'");
    }
    if (args.has("--script")) {
        dialogs.scriptFile = args.value("--script");
        if (!sheet::read_script(dialogs.scriptFile, dialogs.lines, error)) {
            if (!error.starts_with(dialogs.scriptFile + ":"))
                return args.fail(error);
            std::fprintf(stderr, "%s\n", printable_text(error).c_str());
            return kExitFailure;
        }
    }
    if (!use_machine(args, error))
        return args.fail(error);
    // The output's place in the machine is known once the machine is in use.
    OutputTarget output;
    if (!output_target(args.value("--output"), u"kavrod-print-", output, error))
        return args.fail(error);
    std::string record;
    std::u16string propertyFile;
    // The document-property file goes when the job is over, whatever became of it.
    struct FileRemover {
        const std::u16string& path;
        ~FileRemover() {
            if (!path.empty())
                DeleteFileW(path.c_str());
        }
    } removePropertyFile{propertyFile};
    if (!l_jobRecord(args, name, application, changes, faxBlob, record, propertyFile, error))
        return args.fail(error);

    HDC dc = CreateDCW(u"WINSPOOL", name.c_str(), nullptr, reinterpret_cast<const DEVMODEW*>(record.data()));
    if (dc == nullptr)
        return args.fail(printer_open_words(args, name, GetLastError()));
    TextLayout layout;
    const FontKeeper keep{layout.font};
    if (!l_textLayout(dc, textOptions, pages, layout, error)) {
        DeleteDC(dc);
        return args.fail(error);
    }
    const std::u16string document =
        args.operands.front() == kStandardInput
            ? std::u16string(u"standard input")
            : kavplat::from_utf8(fs::path(args.operands.front()).filename().string());
    DOCINFOW info{int(sizeof info), document.c_str(),
                  output.windowsPath.empty() ? nullptr : output.windowsPath.c_str(), nullptr, 0};
    // The dialogs the start of the document opens (the accounting dialog) are played by
    // the script; without a script or --answer they end at once as Cancel.
    int jobId = 0;
    bool dialogShown = false, dialogPlayed = true;
    // From the start of the job on, SIGINT and SIGTERM cancel it.
    JobCancelSignals signals;
    // The job is despooled in this process, while it spools (a printer that starts
    // printing at once) or at EndDoc: in calls of kDespoolChunk bytes, so that the
    // spooler-side library's reader thread is handed the stream a few times a page rather
    // than every 4096 bytes (its output is the same at any size of call).
    KavPlat_SetDespoolChunkSize(kDespoolChunk);
    if (args.has("--script") || args.has("--answer")) {
        sheet::Player player(dialogs);
        jobId = StartDocW(dc, &info);
        dialogShown = player.anyWindowShown();
        dialogPlayed = player.finish();
    } else {
        const DWORD dialogsBefore = l_dialogCount();
        jobId = StartDocW(dc, &info);
        dialogShown = l_dialogCount() != dialogsBefore;
    }
    if (!dialogPlayed) {
        if (jobId > 0)
            AbortDoc(dc);
        DeleteDC(dc);
        return kExitFailure;
    }
    const std::string job =
        "job " + std::to_string(jobId) + " " + in_quotes(document) + " on printer " + in_quotes(name);
    if (jobId > 0)
        signals.set_job(name, DWORD(jobId));
    if (jobId > 0 && signals.signal() != 0) {
        AbortDoc(dc);
        DeleteDC(dc);
        args.fail(job + " was cancelled by " + signals.signal_name() + ": nothing reached the printer");
        return signals.exit_status();
    }
    if (jobId <= 0) {
        const DWORD code = GetLastError();
        DeleteDC(dc);
        if (signals.signal() != 0) {
            args.fail(std::string("the print was cancelled by ") + signals.signal_name() +
                      " before its job started: nothing was printed");
            return signals.exit_status();
        }
        if (dialogShown)
            return args.fail("the job on printer " + in_quotes(name) +
                             " was cancelled at the accounting dialog: nothing was printed");
        return args.fail("printer " + in_quotes(name) + " refuses the job: " + error_words(code));
    }
    const bool played = l_playPages(dc, pages, layout, signals, error);
    if (!played)
        AbortDoc(dc);
    const bool ended = played && EndDoc(dc) > 0;
    const DWORD endCode = ended ? DWORD(ERROR_SUCCESS) : GetLastError();
    const DWORD missing = KavPlat_MissingCharacters(dc);
    DeleteDC(dc);
    if (missing != 0)
        std::fprintf(stderr,
                     "kavrod print: %lu character%s of the job in no face of the Fonts folder, printed as "
                     "missing glyphs (a face that has them belongs in C:\\Windows\\Fonts)\n",
                     (unsigned long)missing, missing == 1 ? "" : "s");
    // A job the signal cancelled reached no printer; one that reached it before the
    // signal took hold stays printed, and the command still ends as the signal asks.
    if (signals.signal() != 0 && (!played || endCode == ERROR_PRINT_CANCELLED)) {
        drop_output(output);
        args.fail(job + " was cancelled by " + signals.signal_name() + ": nothing reached the printer");
        return signals.exit_status();
    }
    if (!played) {
        drop_output(output);
        return args.fail(job + " was aborted: " + error);
    }
    const int status = l_report(args, name, DWORD(jobId), job, output, endCode);
    if (status != 0)
        drop_output(output);
    return signals.signal() != 0 ? signals.exit_status() : status;
}

} // namespace kavrod
