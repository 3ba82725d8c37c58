// The Windows error codes that the commands meet, in words for their messages.
#include <string>

#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

// Turns a numeric error code into message text by searching a constant table from the top, so a
// new wording needs only a new row. The number stays in the result whether or not a row matches,
// and nothing is changed between calls, so they may come in any order.
struct ErrorText {
    DWORD code;
    // A fragment with no closing full stop, because error_words puts the number right after it.
    const char* text;
};

// Codes must be distinct, as a second row for the same code would never be reached. Two codes may
// share words: both out-of-memory rows read alike and differ only in the number added.
constexpr ErrorText kErrorTexts[] = {
    {ERROR_FILE_NOT_FOUND, "not found"},
    {ERROR_PATH_NOT_FOUND, "no such directory"},
    {ERROR_ACCESS_DENIED, "access denied (the machine's user is no administrator, or the root is read-only)"},
    {ERROR_NOT_ENOUGH_MEMORY, "out of memory"},
    {ERROR_OUTOFMEMORY, "out of memory"},
    {ERROR_INVALID_PARAMETER, "an argument is not valid"},
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_CANTOPEN, "the registry cannot be opened"},
    {ERROR_CANTREAD, "the registry cannot be read"},
    {ERROR_CANTWRITE, "the registry cannot be written"},
    {ERROR_REGISTRY_CORRUPT, "the registry is damaged"},
    {ERROR_UNKNOWN_PRINTER_DRIVER, "the printer's driver is not installed"},
    {ERROR_INVALID_PRINTER_NAME, "no such printer"},
    {ERROR_PRINTER_ALREADY_EXISTS, "the printer exists"},
    {ERROR_NOT_SUPPORTED, "the driver does not support this"},
    {ERROR_INVALID_PRINTER_COMMAND, "the spooler-side library refused the job: its command stream is damaged "
                                    "or unfinished, or it asks for what the printer cannot do"},
    {ERROR_MOD_NOT_FOUND, "the spooler-side library cannot be loaded"},
    {ERROR_PROC_NOT_FOUND, "the spooler-side library lacks one of its DrvSpl hooks"},
    {ERROR_PRINT_CANCELLED, "the job was cancelled"},
    {ERROR_WRITE_FAULT, "the printer's bytes could not be delivered"},
    {ERROR_UNKNOWN_PORT, "the printer's port names no file"},
    {ERROR_DIRECTORY_NOT_SUPPORTED,
     "the file that takes the printer's bytes (the port's file, or the output file) is a directory (remove "
     "the directory, or send the job elsewhere)"},
};

} // namespace

// ERROR_FILE_NOT_FOUND, which is 2, gives "not found (error 2)".
std::string error_words(DWORD code) {
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            return std::string(e.text) + " (error " + std::to_string(code) + ")";
    // Zero has no row either, so it gives "error 0".
    return "error " + std::to_string(code);
}

} // namespace kavrod
