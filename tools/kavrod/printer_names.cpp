// Printer names given on the command line: UTF-8 text only (a malformed byte would
// otherwise become U+FFFD and be stored), and names a printer can have, with the reason
// in words where the spooler answers only ERROR_INVALID_PRINTER_NAME; and the printer a
// command takes when none is given.
#include <cstdio>
#include <string>
#include <vector>

#include "kavplat_text.h"
#include "kavrod.h"
#include "utf8_sequence.h"
#include "winapi/windows.h"

namespace kavrod {

// The error is the tail of a sentence, beginning "is not UTF-8 text", so the caller has to put the
// argument's name before it. On failure text is left as it was.
bool utf16_argument(const std::string& given, std::u16string& text, std::string& error) {
    for (size_t i = 0; i < given.size();) {
        // A length of 0 marks a malformed sequence and has to return here: added to i below, it
        // would keep the loop on the same byte for ever.
        const size_t n = utf8_sequence(given, i);
        if (n == 0) {
            char where[64];
            // Without the cast, a byte above 0x7F in a signed char would be widened as a negative
            // number: 0xFF would print as 0xFFFFFFFF. For "a" followed by the byte FF the words
            // are "byte 0xFF at offset 1", offsets counting bytes from 0.
            std::snprintf(where, sizeof where, "byte 0x%02X at offset %zu",
                          static_cast<unsigned char>(given[i]), i);
            error = std::string("is not UTF-8 text (") + where + "); give it in UTF-8";
            return false;
        }
        i += n;
    }
    text = kavplat::from_utf8(given);
    return true;
}

bool printer_name_allowed(std::u16string_view name, std::string& error) {
    // "kavrod printers" and the spooler's own lists give one name a line.
    for (char16_t c : name) {
        // A tab (0x09) is refused here and a space (0x20) passes. NUL is refused too, which the
        // call below relies on.
        if (c < 0x20 || c == 0x7F) {
            error = "the printer name " + in_quotes(name) + " holds a " +
                    (c == u'\n' || c == u'\r' ? "line break" : "control character") +
                    "; a printer name is one line of text";
            return false;
        }
    }
    // The view need not end in a NUL, so a copy supplies one. As the loop has refused embedded
    // NULs, the C string is the whole name and not just its start.
    switch (KavPlat_PrinterNameFault(std::u16string(name).c_str())) {
        case 0:
            return true;
        case KAVPLAT_PRINTER_NAME_EMPTY:
            error = "the printer name is empty";
            return false;
        case KAVPLAT_PRINTER_NAME_TOO_LONG:
            // size() counts UTF-16 units, so a character outside the basic plane, such as an
            // emoji, counts as two.
            error = "the printer name has " + std::to_string(name.size()) +
                    " characters; the spooler takes at most " + std::to_string(KAVPLAT_MAX_PRINTER_NAME);
            return false;
        case KAVPLAT_PRINTER_NAME_COMMA:
            error =
                "the printer name " + in_quotes(name) +
                " holds a ','; the spooler keeps ',' for what follows a printer name (\"NAME,Job 4\"), so "
                "choose a name without it";
            return false;
        case KAVPLAT_PRINTER_NAME_BACKSLASH:
            error =
                "the printer name " + in_quotes(name) +
                " holds a '\\'; the spooler keeps '\\' for server names (\"\\\\SERVER\\NAME\"), so choose a "
                "name without it";
            return false;
        default:
            error = "the spooler refuses the printer name " + in_quotes(name);
            return false;
    }
}

std::string printer_open_words(const Arguments& args, std::u16string_view name, DWORD code) {
    if (code == ERROR_INVALID_PRINTER_NAME)
        return "no printer " + in_quotes(name) + " in the machine root " + args.root +
               " (kavrod printers --root " + args.root + " lists its printers)";
    return "printer " + in_quotes(name) + " cannot be opened: " + error_words(code);
}

// Tries the default printer first, then a sole printer; with none or several it fails, and the
// message says how to go on.
bool chosen_printer(const Arguments& args, std::u16string& name, std::string& error) {
    if (!use_machine(args, error))
        return false;
    DWORD code = 0;
    if (default_printer(name, code))
        return true;
    // Only this code is taken to mean that no default is set. Any other failure stops here, or a
    // sole printer could be chosen although a default exists that could not be read.
    if (code != ERROR_FILE_NOT_FOUND) {
        error = "cannot read the default printer of " + args.root + ": " + error_words(code);
        return false;
    }
    std::vector<std::u16string> names;
    if (!list_printers(args, names, error))
        return false;
    if (names.size() == 1) {
        name = names.front();
        return true;
    }
    if (names.empty()) {
        error = "the machine root " + args.root + " has no printer (kavrod install --root " + args.root +
                " makes one)";
        return false;
    }
    std::string list;
    for (const std::u16string& n : names)
        list += (list.empty() ? "" : ", ") + in_quotes(n);
    error = "the machine root " + args.root + " has " + std::to_string(names.size()) +
            " printers and no default printer (" + list +
            "): choose one with --printer NAME, or make one the default with: kavrod printers --root " +
            args.root + " --default NAME";
    return false;
}

} // namespace kavrod
