// The command line of the emulated machine: shared pieces of the subcommands.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "winapi/base.h"
#include "winapi/gdi_records.h"
#include "winapi/spooler.h"

struct Finfo;
struct PrinterData;
struct TVKDEVMODE;

namespace kavrod {

constexpr int kExitFailure = 1; // the command failed; one line on stderr says why
constexpr int kExitUsage = 2;   // the command line is wrong; the usage follows the message

// One option of a command: "--name VALUE" (or "--name=VALUE"), or a flag "--name".
struct OptionSpec {
    const char* name;            // "--printer"
    const char* value;           // what the value is ("NAME"); nullptr for a flag
    const char* help;            // what it does, for the command's help
    int group = 0;               // options of one group (above 0) exclude each other
    bool required = false;       // the command needs it
    const char* needs = nullptr; // another option it goes with
    bool repeatable = false;     // may be given several times; Arguments::all has them
    bool optionalValue = false;  // the value may be left out ("--address" or "--address TRY")
};

struct Arguments;

// One command: the table that the parser, the usage line and the help are made from.
struct CommandSpec {
    const char* name;
    const char* operand; // the operand it takes ("FILE"; "INPUT..." for one or more), nullptr for none
    const char* summary; // what it does, one line
    std::span<const OptionSpec> options;
    int (*run)(const Arguments&);
};

// A command line as the command's table reads it.
struct Arguments {
    const CommandSpec* command = nullptr;
    std::string root;       // --root, else $KAVROD_ROOT, else ./kavrod-root
    bool rootGiven = false; // whether --root was given
    // The machine user the command runs as: --user, else $KAVROD_USER; empty for the
    // machine's default user (the settings UserName and IsAdministrator).
    std::string user;
    std::vector<std::string> operands;
    std::map<std::string, std::string, std::less<>> values; // given options; "" for a flag
    // The values of a repeatable option in the order given (values holds the last one).
    std::map<std::string, std::vector<std::string>, std::less<>> repeated;

    bool has(std::string_view option) const { return values.find(option) != values.end(); }
    // The option's value; "" when it was not given.
    const std::string& value(std::string_view option) const;
    // Every value of a repeatable option, in order; empty when it was not given.
    const std::vector<std::string>& all(std::string_view option) const;
    // Prints "kavrod COMMAND: message" and the command's usage to stderr; kExitUsage.
    int usage_error(const std::string& message) const;
    // Prints "kavrod COMMAND: message" to stderr; kExitFailure.
    int fail(const std::string& message) const;
};

// Switches the process to the machine root of the arguments, which must be one that
// can be read; false with a message that says what is wrong with it and what to do.
bool use_machine(const Arguments& args, std::string& error);
// Makes the process the user of the arguments on the machine it works on (nothing
// without one); false with a message for a user the machine does not know.
bool choose_user(const Arguments& args, std::string& error);
// Whether the process's user is an administrator of the machine, as its token says.
bool process_is_administrator();
// For install: the installing user (the one of the arguments, else the machine's
// default user) becomes the machine's first administrator when the machine lists no
// user yet, and the process that user; false with a message.
bool install_user(const Arguments& args, std::string& error);
// For install: whether the root of the arguments can take an install. True with
// `existing` set when it is a machine root already (the process then works on it);
// false with a message when it is one that cannot be read or written.
bool check_install_root(const Arguments& args, bool& existing, std::string& error);
// For install: makes the machine root of the arguments (keeping what it holds) and
// switches to it; false with a message.
bool make_machine(const Arguments& args, std::string& error);

// The message of a machine root that cannot be used, from its KAVPLAT_ROOT_* state and
// the reason KavPlat_CheckMachineRoot gave: what is wrong and what to do, in one line.
std::string machine_root_words(const std::string& root, DWORD state, const std::string& reason);

// Text of a Windows error code for messages: "the registry is damaged (error 1015)".
std::string error_words(DWORD code);

// A printer name given on the command line as UTF-16; false with a message when it is
// not UTF-8 text.
bool utf16_argument(const std::string& given, std::u16string& text, std::string& error);
// Whether a printer can have the name; false with a message that says why not (a line
// break, a character the spooler keeps for itself, its length).
bool printer_name_allowed(std::u16string_view name, std::string& error);

// Why a printer cannot be opened or given a device, in words: "no printer ... in the
// machine root ..." for ERROR_INVALID_PRINTER_NAME, else the error's words.
std::string printer_open_words(const Arguments& args, std::u16string_view name, DWORD code);
// Why a printer's device description cannot be opened, in words.
std::string description_open_words(std::u16string_view name);
// Opens the printer with the access asked for (for use unless said) and its device
// description, with the driver directory's resources started for them
// (resource_finishToUse, cddd_Close and ClosePrinter end them); false with the words of
// what failed, and nothing left open.
bool open_described_printer(const Arguments& args, const std::u16string& name, HANDLE& hPrinter,
                            Finfo*& handle, std::string& failure, DWORD access = PRINTER_ACCESS_USE);
// The printer's port; empty when it cannot be read.
std::u16string printer_port(HANDLE hPrinter);
// A whole number in decimal or, after 0x, hexadecimal, with an optional '-'; at most 32
// bits of magnitude. False when text is none.
bool parse_integer(const std::string& text, long long& value);

// Where a job's printer bytes go for --output FILE: a file of the machine for the
// spooler (DOC_INFO_1W.pOutputFile) and, when FILE lies outside the machine root, FILE
// to move them to after the job.
struct OutputTarget {
    std::u16string windowsPath; // for the document's output file; empty: the port
    std::string hostPath;       // where the bytes arrive
    std::string moveTo;         // FILE, when the bytes arrive elsewhere
};
// The target of --output FILE ("" for none), with a temporary file of the machine named
// after tempPrefix where one is needed; false with a message.
bool output_target(const std::string& file, std::u16string_view tempPrefix, OutputTarget& target,
                   std::string& error);
// Moves the bytes to FILE when they arrived elsewhere; false with a message.
bool move_output(const OutputTarget& target, std::string& error);
// Removes the machine's temporary copy of a job's bytes that are not moved.
void drop_output(const OutputTarget& target);
// A RAW job of the printer whose bytes went to an output target, and how many.
struct DeliveredJob {
    DWORD id;
    unsigned long long bytes;
};
// The RAW jobs whose bytes went to the target's file, in the order they started: the
// printer's bytes of the job itself, then those of the further jobs its driver sent for it
// (further fax destinations), which follow them in the file. Empty for the port.
std::vector<DeliveredJob> delivered_jobs(HANDLE hPrinter, const OutputTarget& target);

// SIGINT and SIGTERM while a print job runs cancel the job instead of ending the process
// with the job left spooling. The handler only notes the signal and writes it into a
// pipe; a watcher thread reads it and deletes the job through the spooler, as
// `kavrod jobs --cancel` does (a despool of it stops, its end reaches no port), and the
// print road asks signal() between its steps and aborts the document. A second signal
// ends the process at once. A signal that was ignored when the command started stays
// ignored. One at a time in a process.
class JobCancelSignals {
public:
    JobCancelSignals();
    ~JobCancelSignals();
    JobCancelSignals(const JobCancelSignals&) = delete;
    JobCancelSignals& operator=(const JobCancelSignals&) = delete;
    // The job that a signal from now on cancels.
    void set_job(const std::u16string& printer, DWORD jobId);
    // The signal that came (SIGINT or SIGTERM); 0 while none did.
    int signal() const;
    // What the command ends with after the signal: 128 + its number.
    int exit_status() const { return 128 + signal(); }
    // "SIGINT" or "SIGTERM".
    const char* signal_name() const;
};

// UTF-16 to UTF-8 for printing.
std::string utf8(std::u16string_view text);

// Appends text as a JSON string (UTF-8, quotes, backslashes and control characters escaped).
void json_string(std::string& out, std::u16string_view text);
// A text for a message: in quotes, with control characters escaped as in JSON.
std::string in_quotes(std::u16string_view text);
// UTF-8 text for a message, with its control characters (C0, DEL and C1) escaped as in
// JSON, so that a message of user or description text never moves a terminal's cursor.
std::string printable_text(std::string_view text);
// A LOGFONTW as a JSON object of its members.
std::string json_logfont(const LOGFONTW& font);

// Reads an application's settings record from a file: 1548 or 5364 bytes, and no
// fewer than its dmSize and dmDriverExtra claim. False with a message.
bool read_settings_record(const std::string& path, std::string& bytes, std::string& error);

// Works on a settings record of a printer while its description is open and the
// settings-access library is loaded; false with a message in error.
using RecordEdit = std::function<bool(TVKDEVMODE* devmode, PrinterData* printerData, std::string& error)>;
// The printer's default settings record, with `application` (an application's record,
// read from applicationFile, when not empty) merged into it as the driver merges one,
// then `edit` (when given) applied: its 5364 bytes in record. False with a message.
bool printer_settings_record(Finfo* handle, HANDLE hPrinter, const std::u16string& name,
                             const std::string& application, const std::string& applicationFile,
                             const RecordEdit& edit, std::string& record, std::string& error);

// The JSON lines of kavrod settings --application for an application's settings record
// (its first 1548 bytes; fewer are read as zeros); false with a message.
bool application_record_lines(std::span<const BYTE> bytes, std::string& out, std::string& error);
// The JSON lines of kavrod settings --printer-data for the printer; false with a message.
bool printer_data_lines(Finfo* handle, HANDLE hPrinter, std::string& out, std::string& error);

// The name of a setting id ("ORIENTATION", "OPTIONFLAG_3"), "" for an id without one.
std::string setting_name(WORD id);
// Whether the setting holds a password: the commands show of it only whether one is
// stored ("set" or "not set"), never its text.
bool password_setting(WORD id);
// The JSON text that stands for a password's value.
std::string password_json(std::u16string_view text);
// The start of a JSON line of a setting id: {"id": 7, "name": "ORIENTATION" (the name
// only when the id has one), to be continued with ", " and further members.
std::string json_setting_id(WORD id);

int cmd_install(const Arguments& args);
// The steps of kavrod install that --verbose shows on standard output, one line each: the
// files it copies, the registrations and the printer's initialisation. Without --verbose
// install says only where the machine root is and what became of the printer.
struct InstallLog {
    bool verbose = false;
    void step(const std::string& line) const {
        if (verbose)
            std::printf("%s\n", line.c_str());
    }
};
// The folder that the environment variable names, else the build's folder.
std::string folder_from_environment(const char* variable, const char* built);
// The optional components of kavrod install (optional_components.cpp): the document
// monitor, the hidden-mark library listing the printer's model, and the accounting
// component registered as its COM class; false with a message.
// Also turns the job monitor on for the printer.
bool install_monitor(const std::u16string& printer, const InstallLog& log, std::string& error);
bool install_hidden_marks(const std::u16string& modelFile, const InstallLog& log, std::string& error);
bool install_accounting(const InstallLog& log, std::string& error);
int cmd_registry(const Arguments& args);
int cmd_fields(const Arguments& args);
int cmd_ddd(const Arguments& args);
int cmd_printers(const Arguments& args);
int cmd_settings(const Arguments& args);
int cmd_devcaps(const Arguments& args);
int cmd_print(const Arguments& args);
int cmd_reenter_form(const Arguments& args);
int cmd_devconfig(const Arguments& args);
int cmd_dump(const Arguments& args);
int cmd_despool(const Arguments& args);
// What became of a despooled job.
struct DespoolRun {
    DWORD jobId = 0;
    unsigned long long bytes = 0; // of the printer's output
    std::string where;            // FILE, or the printer's port in words
};
// Runs a stored command stream through the spooler-side library of the printer of the
// arguments (--printer, --root) as kavrod despool does, in calls of `chunk` bytes; the
// printer's bytes go to outputFile, or to the port when it is empty. False with the message.
bool despool_stream(const Arguments& args, const std::string& streamPath, const std::string& outputFile,
                    DWORD chunk, DespoolRun& run, std::string& error);
int cmd_render(const Arguments& args);
int cmd_jobs(const Arguments& args);
int cmd_sheet(const Arguments& args);
int cmd_users(const Arguments& args);

} // namespace kavrod

namespace kavrod {

// Whether the value that the record now holds for a setting is one the printer allows:
// the settings library's own check of the id where it has one, else one of the device
// description's items for it (within the limits of a typed input); a setting the
// description does not describe is allowed. When not, `allowed` says in words which
// values are ("1 (Portrait), 2 (Landscape)", "1 to 999").
bool setting_value_allowed(Finfo* handle, WORD id, TVKDEVMODE* devmode, PrinterData* printerData,
                           std::string& allowed);
// The same check of a value of the setting's type in a value slot (a string's pointer, or
// the number in its type's width).
bool setting_value_allowed(Finfo* handle, WORD id, WORD type, ULONG_PTR slot, std::string& allowed);

// Whether the graphics library's job records take the record's settings: those that it
// takes only from its lists (pages per sheet, the poster division of a poster, the zoom
// percent with the zoom on, and the others) hold one of their values; without, the job
// would stop at its first page. When not, `failure` says in words which setting and
// which values.
bool job_settings_allowed(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData, std::string& failure);
// Whether the graphics library finds what the record's output paper size and default
// device font name among the printer's papers and faces: without, it gives the printer no
// device. When not, `failure` names the setting, its value and the values it takes.
bool device_settings_allowed(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                             std::string& failure);

} // namespace kavrod

namespace kavrod {

// A setting a user names on the command line (docs/settings.md): its stable name, and the
// unit of its number where it is no choice ("0.1 mm", "percent"; nullptr for none).
struct StableSetting {
    WORD id;
    const char* name;
    const char* unit;
};
// The stable settings, in the order of their ids.
std::span<const StableSetting> stable_settings();
// The stable setting of an id; nullptr for an id without one.
const StableSetting* stable_setting(WORD id);
// The stable name of an id: its own, else "device_option_ID" for a device option, else the
// lower-case code name ("stampname"), else "".
std::string stable_setting_name(WORD id);
// The id of a stable name; false for a name that is none.
bool setting_id_by_name(std::string_view name, WORD& id);
// The stable name of a setting's choice by the value it stores ("long_edge"); "" for none.
std::string stable_choice_name(WORD id, long long value);
// The value of a choice by its stable name; false for a name that is none.
bool choice_by_stable_name(WORD id, std::string_view name, long long& value);

// One --set NAME=CHOICE of kavrod settings and kavrod print: the setting id, the choice as
// given, and the whole argument for messages.
struct SettingChange {
    WORD id;
    std::string value;
    std::string given;
};
// Reads "NAME=CHOICE" with NAME a stable name or a setting id (decimal, or hexadecimal
// after 0x); false with a message (an unknown name lists where the names are).
bool parse_setting_change(const std::string& given, SettingChange& change, std::string& error);
// Every --set of the command line, in order; false with the message of the first bad one.
bool parse_setting_changes(const Arguments& args, std::vector<SettingChange>& changes, std::string& error);
// The value of a --set in the type of its setting in the record: a number that fits the
// setting's size, or a text that fits its field. False with a message.
struct SettingValue {
    WORD type = 0;
    DWORD size = 0;
    long long number = 0;
    ULONG_PTR number_slot = 0; // the number in the slot's first bytes, the rest zero
    std::u16string text;
    ULONG_PTR text_pointer = 0; // points at text
    // The value as the settings library and the constraints engine take it: the number
    // in its type's width, or a pointer to the string's pointer.
    const void* pointer() const;
    SettingValue() = default;
    SettingValue(const SettingValue&) = delete;
    SettingValue& operator=(const SettingValue&) = delete;
};
bool setting_value(const SettingChange& change, const std::string& value, TVKDEVMODE* devmode,
                   PrinterData* printerData, SettingValue& typed, std::string& error);
// A value slot of a type as JSON: a number in the type's width and sign, a string, or null.
std::string slot_json(ULONG_PTR slot, WORD type);
// A setting of the record as JSON: a number in its type's sign, a string, or null.
std::string record_value_json(WORD id, TVKDEVMODE* devmode, PrinterData* printerData);
// The value a --set gives its setting: a number as it stands, else the stored value of
// the choice whose stable name or display name (without case) it is; for a text setting
// the text. False with a message that names the choices when the setting has none of
// that name; printer is the printer's name for it.
bool setting_choice_value(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                          const SettingChange& change, std::u16string_view printer, std::string& value,
                          std::string& error);
// Whether the printer allows a value a --set gives (setting_value_allowed), before anything
// is written; false with the message that kavrod print gives for it.
bool given_value_allowed(Finfo* handle, const SettingChange& change, const SettingValue& typed,
                         std::u16string_view printer, std::string& error);
// Applies the changes to the record, each choice read by setting_choice_value, then checks
// every changed value against what the printer allows (setting_value_allowed). False with a
// message that names the allowed values; printer is the printer's name for it.
bool apply_setting_changes(Finfo* handle, TVKDEVMODE* devmode, PrinterData* printerData,
                           const std::vector<SettingChange>& changes, std::u16string_view printer,
                           std::string& error);
// kavrod settings through the constraints engine (constraint_check.cpp), for a record of a
// printer whose description is open. One --set, by id or by name, its choice read and its
// value checked as kavrod print reads and checks it, then checked and written as a property
// sheet writes it, its JSON line in line; the boxes answered OK (or Yes) with answerOk,
// else Cancel (or No). False with a message for a value the setting cannot take.
bool checked_setting_change(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                            const SettingChange& change, std::u16string_view printer, bool answerOk,
                            std::string& line, std::string& error);
// The whole-record check and the poster check of a sheet that opens on the record: the
// settings of ids it changed, its texts and the settings still constrained, as JSON lines.
bool check_whole_record(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData,
                        const std::vector<WORD>& ids, std::string& out, std::string& error);
// The select information of a setting with each item's action, as JSON lines.
bool setting_items(Finfo* handle, HANDLE hPrinter, TVKDEVMODE* devmode, PrinterData* printerData, WORD id,
                   std::string& out, std::string& error);
// The JSON line of kavrod settings --list for one setting the printer offers a user; "" for
// a setting it does not offer.
std::string setting_list_line(Finfo* handle, WORD id, TVKDEVMODE* devmode, PrinterData* printerData);

// The machine's printers in the order they were added (the keys below the spooler's
// Printers key); false with a message when they cannot be read.
bool list_printers(const Arguments& args, std::vector<std::u16string>& names, std::string& error);
// The user's default printer (GetDefaultPrinterW); false with its error code, which is
// ERROR_FILE_NOT_FOUND when there is none (or it names a printer that is gone).
bool default_printer(std::u16string& name, DWORD& code);
// The printer of a command given no --printer: the default printer, else the machine's
// only printer. Switches the process to the machine root of the arguments. False with a
// message that, for a machine of several printers and no default, lists them and says
// how to choose one.
bool chosen_printer(const Arguments& args, std::u16string& name, std::string& error);

} // namespace kavrod
