// kavrod: the table of the commands and their options, from which the command line is
// parsed and the usage and help are written, so that the two cannot drift apart.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kavrod.h"

namespace kavrod {

namespace {

constexpr const char* kRootHelp = "the machine root (default: $KAVROD_ROOT, else ./kavrod-root)";
// The --printer of a command that works on one printer; the command line takes the
// default printer for it when it is not given (chooses_printer).
constexpr const char* kPrinterHelp =
    "the printer (kavrod printers lists them; default: the machine's default printer, else its only "
    "printer)";

constexpr OptionSpec kInstallOptions[] = {
    {"--root", "DIR",
     "the machine root to make, or to install into again (default: $KAVROD_ROOT, else "
     "./kavrod-root)"},
    {"--model", "MODEL",
     "install this model instead of the sample model: a model file (*.DDD) and the base file its header "
     "names, or a shipped model by its name (\"KAV M2020\"; --list-models names them)",
     1},
    {"--list-models", nullptr, "name the shipped models, one a line: the model name, a tab, its model file",
     1},
    {"--printer", "NAME",
     "the name of the printer and driver of --model (default: a shipped model's name, else the model "
     "file's name without .DDD)",
     0, false, "--model"},
    {"--with-monitor", nullptr,
     "also install the document monitor (its program and API library) and register it, so that jobs "
     "whose settings ask for the job monitor are registered with it"},
    {"--with-hidden-marks", nullptr,
     "also install the hidden-mark library and register it for the printer's model, so that jobs asking "
     "for serially numbered hidden-mark copies get them"},
    {"--with-accounting", nullptr,
     "also install the accounting component and register its COM class, so that jobs whose settings ask "
     "for it take their accounting identity from it (docs/accounting.md)"},
    {"--keep-printed-jobs", nullptr,
     "make the printer keep its printed jobs (spool files and records, kavrod jobs lists them) instead of "
     "removing each when the process that printed it ends; also for a printer that exists"},
    {"--verbose", nullptr,
     "also print each file copied into the machine, each registration and each step of the printer's "
     "initialisation (the spooler-side library it names, the forms it adds)"},
};

constexpr OptionSpec kDddOptions[] = {
    {"--root", "DIR",
     "read FILE in this machine (a Windows path, or a host path below the root) instead of in a temporary "
     "machine whose driver directory is FILE's folder"},
};

constexpr OptionSpec kRegistryOptions[] = {
    {"--root", "DIR", kRootHelp},
    {"--max-values", "N", "show at most N values of each key"},
};

constexpr OptionSpec kPrintersOptions[] = {
    {"--root", "DIR", kRootHelp},
    {"--default", "NAME",
     "make printer NAME the machine's default printer, which the commands take when no --printer is "
     "given, instead of listing"},
};

constexpr OptionSpec kSettingsOptions[] = {
    {"--printer", "NAME", kPrinterHelp},
    {"--root", "DIR", kRootHelp},
    {"--defaults", nullptr, "the device description's defaults instead of the default record", 1},
    {"--printer-data", nullptr, "the printer data record as the driver reads it instead", 1},
    {"--merge", "FILE",
     "merge the settings record in FILE (1548 or 5364 bytes, as --save-devmode writes) into the default "
     "record first",
     1},
    {"--save-devmode", "FILE",
     "write the default record to FILE instead of printing it: all 5364 bytes, the 1548 that applications "
     "see "
     "and the non-device data",
     1},
    {"--list", nullptr,
     "list the settings the printer offers a user instead, one JSON line each: id, name (docs/settings.md), "
     "display name, current value and the choices or range it takes",
     1},
    {"--application", nullptr,
     "the 1548-byte record that DocumentPropertiesW gives an application instead (DM_OUT_BUFFER; with "
     "--merge FILE also DM_IN_BUFFER, FILE's record the input), its settings one JSON line each"},
    {"--set", "NAME=CHOICE|ID=VALUE",
     "change one setting of the default record first: NAME a setting's name (--list names them) and "
     "CHOICE a choice's display name, its name or a number, or ID a setting id and VALUE a number or a "
     "text; the value is read and checked as print --set does, then the constraints engine checks the "
     "change as a property sheet checks it, one JSON line each: its action, result, the settings it "
     "changed and the message boxes",
     0, false, nullptr, true},
    {"--answer", "ok|cancel",
     "how the message boxes of --set are answered: OK (or Yes), or Cancel (or No, the default)", 0, false,
     "--set"},
    {"--check", "FILE",
     "check the settings record in FILE (merged into the default record) as a property sheet that opens on "
     "it: the settings the check changes, its texts and the settings still constrained, as JSON lines; "
     "--save-devmode keeps the repaired record",
     2},
    {"--items", "ID",
     "print the choices of setting ID as a property sheet lists them, with the constraint action of each", 2},
};

constexpr OptionSpec kDevcapsOptions[] = {
    {"--printer", "NAME", kPrinterHelp},
    {"--root", "DIR", kRootHelp},
    {"--devmode", "FILE",
     "use the settings record in FILE (1548 or 5364 bytes, as kavrod settings --save-devmode writes) as the "
     "application's, instead of the printer's default"},
    {"--capabilities", nullptr,
     "print instead what DeviceCapabilitiesW answers for every capability, keyed by its DC_ name: a number "
     "for a single answer, {\"count\": N, \"values\": [...]} for a list"},
};

constexpr OptionSpec kPrintOptions[] = {
    {"--printer", "NAME", kPrinterHelp},
    {"--root", "DIR", kRootHelp},
    {"--devmode", "FILE",
     "print with the settings record in FILE (1548 or 5364 bytes, as kavrod settings --save-devmode writes) "
     "as the application's, instead of the printer's default"},
    {"--set", "NAME=CHOICE",
     "change one setting of that record before the job starts: NAME a setting's name (kavrod settings "
     "--list names them, docs/settings.md) or its setting id (kavrod fields lists them), CHOICE a choice's "
     "display name, its name or a number, or a text for a text setting; a value the printer does not take "
     "is refused with the values it takes",
     0, false, nullptr, true},
    {"--stamp", "NAME",
     "print the stamp NAME (a built-in stamp such as Confidential, or one the user registered) on the job's "
     "pages: its text, colour, frame, position, font and tiling go into the record before any --set"},
    {"--fax-destinations", "FILE",
     "send the job as a fax to the destinations of the JSON list in FILE (docs/fax-destinations.md); "
     "their count becomes the job's recipient count (setting 380) unless --set gives it"},
    {"--script", "FILE",
     "play the user's steps in FILE (docs/ui-script.md) in the dialogs and boxes the print opens, such as "
     "the accounting dialog; without it and --answer such a dialog ends as Cancel"},
    {"--answer", "ok|cancel|yes|no",
     "how the message boxes that the script does not answer are answered (default: the machine's rule)"},
    {"--spool", "FILE", "keep a copy of the job's spool file (the command stream) in FILE"},
    {"--output", "FILE",
     "send the printer's bytes to FILE instead of the printer's port (- for standard output)"},
    {"--text-face", "NAME",
     "set text inputs in the TrueType face NAME (default: Liberation Mono, else DejaVu Sans Mono, else a "
     "fixed-pitch face of the machine)"},
    {"--text-size", "PT", "set text inputs at PT points, 1 to 144 (default 10)"},
    {"--lpi", "N", "print text inputs at N lines per inch, 1 to 72 (default: the face's own line pitch)"},
    {"--cpi", "N",
     "print text inputs at N characters per inch, 1 to 72 (default: the face's own advance; the glyphs keep "
     "the size of --text-size)"},
    {"--columns", "N",
     "set text inputs in N columns side by side, 1 to 16, a quarter inch apart (default 1)"},
    {"--margins", "L,R,T,B",
     "the margins of text inputs from the paper's edges, one for all four or left, right, top, bottom; each "
     "in "
     "points or with a unit: 36, 0.5in, 12.7mm (default 0.5in; the text stays inside the imageable area)"},
};

constexpr OptionSpec kReenterFormOptions[] = {
    {"--printer", "NAME", kPrinterHelp},
    {"--root", "DIR", kRootHelp},
    {"--devmode", "FILE",
     "use the settings record in FILE (1548 or 5364 bytes, as kavrod settings --save-devmode writes) as the "
     "application's, instead of the printer's default"},
    {"--set", "NAME=CHOICE",
     "change one setting of that record first, as kavrod print does: the form directory (1829) and the "
     "registration name (338) name the form file",
     0, false, nullptr, true},
};

constexpr OptionSpec kDevconfigOptions[] = {
    {"--printer", "NAME", kPrinterHelp},
    {"--root", "DIR", kRootHelp},
    {"--address", "TRY",
     "ask only for the printer's network address (trying address TRY first when it is given) and print the "
     "answer alone",
     0, false, nullptr, false, true},
};

constexpr OptionSpec kDespoolOptions[] = {
    {"--printer", "NAME", kPrinterHelp},
    {"--root", "DIR", kRootHelp},
    {"--chunk", "N",
     "hand the stream to the spooler-side library in calls of N bytes (default 4096; 0: the whole stream in "
     "one call, or in calls of 64 MiB when it is larger)"},
    {"--output", "FILE", "send the printer's bytes to FILE instead of the printer's port"},
};

constexpr OptionSpec kJobsOptions[] = {
    {"--printer", "NAME", "only the jobs of this printer (kavrod printers lists them)"},
    {"--root", "DIR", kRootHelp},
    {"--cancel", "ID",
     "delete the job with this id, its spool file and record, instead of listing; a job that still spools "
     "is cancelled and reaches no printer",
     1},
    {"--purge", nullptr,
     "delete every job that has ended (printed, failed, deleted, or aborted when its process ended) instead "
     "of listing",
     1},
};

constexpr OptionSpec kDumpOptions[] = {
    {"--kind", "KIND",
     "what FILE holds: stream (a command stream), kelpo (the bytes a printer receives) or pagestore (a "
     "page-store "
     "file); by default a KELPO job or a command stream, told by the file's first bytes"},
};

constexpr OptionSpec kRenderOptions[] = {
    {"--dpi", "N",
     "the resolution of the pictures, 10 to 1200 dots per inch (default 150; 600 is the printer's own)"},
    {"--max-pixels", "N",
     "the largest page picture, 1 to 300000000 pixels (default 300000000, 1.2 GB): a larger page is drawn as "
     "one white pixel; a smaller bound for files from elsewhere"},
    {"--pages", "LIST",
     "only these printed sides, counted from 1 in the order the printer delivers them: 1,3-5"},
    {"--out", "PATTERN",
     "the PNG file of each printed side, its number in place of the one %d (default page-%03d.png)"},
    {"--pdf", "FILE", "also write the same sides as the pages of one PDF file, each at its paper's size"},
    {"--kind", "KIND",
     "what FILE holds: stream (a command stream), kelpo (the bytes a printer receives) or pagestore (a "
     "page-store file); by default a KELPO job or a command stream, told by the file's first bytes"},
    {"--printer", "NAME",
     "the printer whose spooler-side library turns a command stream into KELPO ("
     "default: the machine's default printer, else its only printer)"},
    {"--root", "DIR", kRootHelp},
};

constexpr OptionSpec kSheetOptions[] = {
    {"--printer", "NAME",
     "the printer whose sheet to open (kavrod printers lists them; default: the machine's default printer, "
     "else its only printer)"},
    {"--root", "DIR", kRootHelp},
    {"--printer-sheet", nullptr,
     "open the printer's own sheet (PrinterProperties) instead; prints its printer data", 1},
    {"--user-default", nullptr, "open the document sheet on the user's default settings (DM_USER_DEFAULT)",
     1},
    {"--devmode", "FILE",
     "open the document sheet on the settings record in FILE (1548 or 5364 bytes, as kavrod settings "
     "--save-devmode writes), given as DM_IN_BUFFER"},
    {"--script", "FILE",
     "play the user's steps in FILE, one a line (docs/ui-script.md); without it every tab is shown in turn, "
     "then OK"},
    {"--answer", "ok|cancel|yes|no",
     "how the message boxes that the script does not answer are answered (default: the machine's rule)"},
    {"--png", "DIR",
     "save each tab, dialog and box as NN-NAME.png in DIR when it is shown and before it closes or is left"},
    {"--controls", "FILE", "write the controls of each window at those moments to FILE as JSON lines"},
    {"--save-devmode", "FILE", "write the resulting settings record to FILE after OK"},
    {"--dialog", "ID",
     "show dialog template ID alone, with a dialog procedure that only ends it on OK and Cancel, and print "
     "its "
     "controls as JSON lines"},
    {"--resources", "FILE",
     "the resource file of --dialog (default: the machine's kavrodhr.vrz in the driver directory)", 0, false,
     "--dialog"},
};

constexpr OptionSpec kUsersOptions[] = {
    {"--root", "DIR", kRootHelp},
    {"--add", "NAME",
     "add the user NAME to the machine (needs an administrator) instead of listing the users", 1},
    {"--remove", "NAME",
     "remove the user NAME from the machine (needs an administrator; the last administrator stays); the "
     "user's own registry stays",
     1},
    {"--admin", nullptr, "make the user of --add an administrator", 0, false, "--add"},
};

// kavrod render draws with Cairo, which no other command uses: its code is a module of
// the build, loaded only when it runs, so that every other command starts without Cairo
// and the libraries it brings (X11 and more: about a hundred page faults a process).
int render_from_module(const Arguments& args) {
    void* module = dlopen(KAV_RENDER_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        return args.fail(std::string("the drawing module does not load: ") + (why ? why : KAV_RENDER_MODULE));
    }
    auto* entry = reinterpret_cast<int (*)(const Arguments&)>(dlsym(module, "kavrod_render_command"));
    if (entry == nullptr)
        return args.fail("the drawing module " KAV_RENDER_MODULE " has no render command");
    return entry(args);
}

// Every command that works on a machine takes --user: the user it runs as.
constexpr OptionSpec kUserOption = {
    "--user", "NAME",
    "run as the machine's user NAME (kavrod users lists them), with that user's rights and own registry "
    "(default: $KAVROD_USER, else the machine's default user)"};

constexpr CommandSpec kCommands[] = {
    {"install", nullptr,
     "make a machine root with the driver files, fonts and a printer (the sample one, "
     "\"KAV C3520\", unless --model is given); a new printer becomes the default printer of a machine "
     "without one",
     kInstallOptions, cmd_install},
    {"ddd", "FILE", "print a device description file and its base file as JSON", kDddOptions, cmd_ddd},
    {"fields", nullptr, "print the setting-id field table as JSON lines", {}, cmd_fields},
    {"registry", nullptr, "print the keys and values of the machine's registry", kRegistryOptions,
     cmd_registry},
    {"printers", nullptr,
     "list the machine's printers, one name a line, the default printer's line ending in a tab and "
     "\"(default)\"",
     kPrintersOptions, cmd_printers},
    {"settings", nullptr,
     "print a printer's settings as JSON lines, one per setting id: its default settings record, unless "
     "another choice is given",
     kSettingsOptions, cmd_settings},
    {"devcaps", nullptr,
     "enable a printer's device as an application's CreateDCW does and print, as one JSON object, the "
     "GDIINFO and DEVINFO that the graphics library reported and the output form it chose",
     kDevcapsOptions, cmd_devcaps},
    {"print", "INPUT...",
     "print drawing scripts (*.json, docs/drawing-script.md), PNG and JPEG images (*.png, *.jpg, *.jpeg, one "
     "page each) and UTF-8 text files (*.txt, docs/text-files.md: set in a fixed-pitch TrueType face at 10 "
     "points half an inch in from the paper's edges, a form feed starting a page) to a printer as one job, "
     "as "
     "an application does, and say on stderr what became of the job. An INPUT of - is standard input; the "
     "first bytes of an input tell an image, a drawing script or a text, and they win over its name",
     kPrintOptions, cmd_print},
    {"reenter-form", nullptr,
     "send the form file that a form-registration job left in the form directory (setting 1829, the "
     "registration name of setting 338 and .vfd) to the printer again as a job of its own, with a fresh "
     "job-control head, and say on stderr what happened",
     kReenterFormOptions, cmd_reenter_form},
    {"devconfig", nullptr,
     "ask the printer through its device configuration library (docs/device-config.md) for its options, "
     "memory, firmware, trays and network address, and print the answer as one JSON object of setting "
     "values",
     kDevconfigOptions, cmd_devconfig},
    {"dump", "FILE",
     "decode a command stream (a spool file of the graphics library), a KELPO job or a page-store file "
     "into JSON lines, one object per record with its offset, its opcode's name and its fields",
     kDumpOptions, cmd_dump},
    {"despool", "STREAM",
     "run a stored command stream (a kept spool file) through the printer's spooler-side library as the "
     "spooler does, and print one line with the job's outcome",
     kDespoolOptions, cmd_despool},
    {"render", "FILE",
     "draw the printed sides of a KELPO job, a page-store file or a command stream (run through the "
     "printer's spooler-side library first) as PNG pictures, and print one JSON line per side: sheet, side, "
     "paper size in mm, colour or grey, the records drawn and any it could not draw",
     kRenderOptions, render_from_module},
    {"jobs", nullptr,
     "list the print jobs that remain in the spooler as JSON lines (id, printer, document, state, pages, "
     "bytes, submitted), or delete one or the ended ones",
     kJobsOptions, cmd_jobs},
    {"sheet", nullptr,
     "open a printer's document sheet as an application does (or its printer sheet, or one dialog template), "
     "play the user's steps of a script in it, picture each tab, dialog and box, and print the resulting "
     "settings record as kavrod settings does; stderr names each box and chooser with its answer and how the "
     "sheet closed",
     kSheetOptions, cmd_sheet},
    {"users", nullptr,
     "list the machine's users, one name a line, an administrator's line ending in a tab and "
     "\"(administrator)\", or add or remove one",
     kUsersOptions, cmd_users},
};

// Whether the command takes one or more operands ("INPUT...").
bool takes_many(const CommandSpec& command) {
    return command.operand != nullptr && std::string_view(command.operand).ends_with("...");
}

const OptionSpec* find_option(const CommandSpec& command, std::string_view name) {
    for (const OptionSpec& o : command.options)
        if (name == o.name)
            return &o;
    return nullptr;
}

// Whether a word is one of the command's options (then it is no value of the one before).
// Whether the command works on a machine root, and so takes --user.
bool takes_user(const CommandSpec& command) {
    for (const OptionSpec& o : command.options)
        if (std::string_view(o.name) == "--root")
            return std::string_view(command.name) != "ddd";
    return false;
}

bool is_option(const CommandSpec& command, std::string_view word) {
    const std::string_view name = word.substr(0, word.find('='));
    return word == "--help" || (name == kUserOption.name && takes_user(command)) ||
           find_option(command, name) != nullptr;
}

std::string option_text(const OptionSpec& o) {
    return o.value ? std::string(o.name) + " " + o.value : std::string(o.name);
}

// "kavrod settings --printer NAME [--root DIR] [--defaults | --merge FILE]": required
// options bare, the others in brackets, the options of a group in one pair of them.
std::string usage_line(const CommandSpec& command) {
    std::string line = std::string("kavrod ") + command.name;
    const auto& options = command.options;
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].required) {
            line += " " + option_text(options[i]);
            continue;
        }
        if (options[i].repeatable) {
            line += " [" + option_text(options[i]) + "]...";
            continue;
        }
        line += " [" + option_text(options[i]);
        while (options[i].group != 0 && i + 1 < options.size() && options[i + 1].group == options[i].group)
            line += " | " + option_text(options[++i]);
        line += "]";
    }
    if (takes_user(command))
        line += " [" + option_text(kUserOption) + "]";
    if (command.operand)
        line += std::string(" ") + command.operand;
    return line;
}

// Prints text after `indent` columns already used, wrapped at 100 columns, each further
// line indented as far.
void print_wrapped(FILE* out, const std::string& text, size_t indent) {
    constexpr size_t kWidth = 100;
    size_t column = indent, start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const size_t length = end - start;
        if (column > indent && column + 1 + length > kWidth) {
            std::fprintf(out, "\n%*s", int(indent), "");
            column = indent;
        } else if (column > indent) {
            std::fputc(' ', out);
            ++column;
        }
        std::fwrite(text.data() + start, 1, length, out);
        column += length;
        start = end + 1;
    }
    std::fputc('\n', out);
}

void print_command_help(const CommandSpec& command) {
    std::string summary = command.summary;
    summary[0] = char(std::toupper(static_cast<unsigned char>(summary[0])));
    std::printf("usage: ");
    print_wrapped(stdout, usage_line(command), 7);
    std::printf("\n");
    print_wrapped(stdout, summary + ".", 0);
    std::printf("\noptions:\n");
    constexpr int kColumn = 24;
    for (const OptionSpec& o : command.options) {
        std::string help = o.help;
        if (o.required)
            help += "; required";
        if (o.needs)
            help += std::string("; only with ") + o.needs;
        // An option too long for its column has its help on the next line.
        const std::string text = option_text(o);
        if (text.size() >= size_t(kColumn - 2))
            std::printf("  %s\n%*s", text.c_str(), kColumn, "");
        else
            std::printf("  %-*s", kColumn - 2, text.c_str());
        print_wrapped(stdout, help, kColumn);
    }
    if (takes_user(command)) {
        std::printf("  %-*s", kColumn - 2, option_text(kUserOption).c_str());
        print_wrapped(stdout, kUserOption.help, kColumn);
    }
    std::printf("  %-*s%s\n", kColumn - 2, "--help", "show this help");
}

// The column of the commands' summaries in the help: past the longest name and a gap of
// two, so that no name runs into its summary.
constexpr size_t help_column() {
    size_t longest = 0;
    for (const CommandSpec& c : kCommands)
        longest = std::max(longest, std::string_view(c.name).size());
    return 2 + longest + 2;
}

void print_help(FILE* out) {
    std::fprintf(out, "usage: kavrod COMMAND [OPTIONS]\n\nThe command line of the emulated machine.\n\n"
                      "commands:\n");
    constexpr int kColumn = int(help_column());
    for (const CommandSpec& c : kCommands) {
        std::fprintf(out, "  %-*s", kColumn - 2, c.name);
        print_wrapped(out, c.summary, kColumn);
        std::fprintf(out, "%*s", kColumn, "");
        print_wrapped(out, usage_line(c), kColumn);
    }
    std::fprintf(out, "\nkavrod help COMMAND (or kavrod COMMAND --help) describes the options of a command.\n"
                      "The machine root is --root DIR, else $KAVROD_ROOT, else ./kavrod-root.\n"
                      "The machine's user is --user NAME (given before the command or among its options),\n"
                      "else $KAVROD_USER, else the machine's default user.\n");
}

// Whether the command works on one printer that it takes, without --printer, from the
// machine: its --printer has that help.
bool chooses_printer(const CommandSpec& command) {
    const OptionSpec* printer = find_option(command, "--printer");
    return printer != nullptr && printer->help == kPrinterHelp;
}

const CommandSpec* find_command(std::string_view name) {
    for (const CommandSpec& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

// Reads the words after the command's name by its table; kExitUsage after a message on
// a wrong command line, 0 when done. `help` is set by --help.
int parse(const CommandSpec& command, int argc, char** argv, Arguments& args, bool& help) {
    args.command = &command;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--help" || word == "-h") {
            help = true;
            return 0;
        }
        if (word.size() < 2 || word[0] != '-') {
            if (command.operand == nullptr || (!args.operands.empty() && !takes_many(command)))
                return args.usage_error("unexpected argument '" + word + "'");
            args.operands.push_back(word);
            continue;
        }
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const OptionSpec* option =
            name == kUserOption.name && takes_user(command) ? &kUserOption : find_option(command, name);
        if (option == nullptr)
            return args.usage_error("unknown option '" + name + "'");
        if (args.has(name) && !option->repeatable)
            return args.usage_error(name + " is given twice");
        std::string value;
        if (option->value == nullptr) {
            if (equals != std::string::npos)
                return args.usage_error(name + " takes no value");
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < argc && !is_option(command, argv[i + 1])) {
            value = argv[++i];
        }
        if (option->value != nullptr && value.empty() && !option->optionalValue)
            return args.usage_error(name + " needs a value (" + option->value + ")");
        args.values[name] = value;
        if (option->repeatable)
            args.repeated[name].push_back(value);
    }
    for (const OptionSpec& o : command.options) {
        if (o.required && !args.has(o.name))
            return args.usage_error(option_text(o) + " is required");
        if (o.needs && args.has(o.name) && !args.has(o.needs))
            return args.usage_error(std::string(o.name) + " goes with " + o.needs);
        for (const OptionSpec& other : command.options)
            if (&other < &o && o.group != 0 && other.group == o.group && args.has(o.name) &&
                args.has(other.name))
                return args.usage_error(std::string(other.name) + " and " + o.name + " exclude each other");
    }
    if (command.operand != nullptr && args.operands.empty())
        return args.usage_error(std::string(command.operand) + " is missing");
    const char* env = std::getenv("KAVROD_ROOT");
    args.rootGiven = args.has("--root");
    args.root = args.rootGiven ? args.value("--root") : (env && *env) ? env : "./kavrod-root";
    if (takes_user(command)) {
        const char* user = std::getenv("KAVROD_USER");
        // The command's own --user, else one before the command, else the environment's.
        if (args.has("--user"))
            args.user = args.value("--user");
        else if (args.user.empty() && user && *user)
            args.user = user;
    }
    return 0;
}

} // namespace

const std::string& Arguments::value(std::string_view option) const {
    static const std::string none;
    const auto it = values.find(option);
    return it == values.end() ? none : it->second;
}

const std::vector<std::string>& Arguments::all(std::string_view option) const {
    static const std::vector<std::string> none;
    const auto it = repeated.find(option);
    return it == repeated.end() ? none : it->second;
}

int Arguments::usage_error(const std::string& message) const {
    std::fprintf(stderr, "kavrod %s: %s\nusage: %s\n(kavrod %s --help describes the options)\n",
                 command->name, printable_text(message).c_str(), usage_line(*command).c_str(), command->name);
    return kExitUsage;
}

int Arguments::fail(const std::string& message) const {
    std::fprintf(stderr, "kavrod %s: %s\n", command->name, printable_text(message).c_str());
    return kExitFailure;
}

} // namespace kavrod

int main(int argc, char** argv) {
    using namespace kavrod;
    // "kavrod --user NAME COMMAND ...": the user before the command.
    std::string user;
    while (argc >= 2 && std::string_view(argv[1]).starts_with("--user")) {
        const std::string_view word = argv[1];
        if (word.starts_with("--user=")) {
            user = std::string(word.substr(7));
            argv[1] = argv[0];
            ++argv;
            --argc;
        } else if (word == "--user" && argc >= 3) {
            user = argv[2];
            argv[2] = argv[0];
            argv += 2;
            argc -= 2;
        } else {
            break;
        }
        if (user.empty()) {
            std::fprintf(stderr, "kavrod: --user needs a value (NAME)\n");
            return kExitUsage;
        }
    }
    if (argc < 2) {
        print_help(stderr);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "help" || first == "--help" || first == "-h") {
        if (argc == 2) {
            print_help(stdout);
            return 0;
        }
        const CommandSpec* command = find_command(argv[2]);
        if (command == nullptr || argc > 3) {
            const std::string problem = command == nullptr
                                            ? "no command '" + std::string(argv[2]) + "'"
                                            : "unexpected argument '" + std::string(argv[3]) + "'";
            std::fprintf(stderr, "kavrod help: %s\nusage: kavrod help [COMMAND]\n",
                         printable_text(problem).c_str());
            return kExitUsage;
        }
        print_command_help(*command);
        return 0;
    }
    const CommandSpec* command = find_command(first);
    if (command == nullptr) {
        std::fprintf(stderr, "kavrod: no command '%s' (kavrod help lists the commands)\n",
                     printable_text(first).c_str());
        return kExitUsage;
    }
    Arguments args;
    args.user = user;
    bool help = false;
    if (user.size() && !takes_user(*command)) {
        std::fprintf(stderr, "kavrod %s: the command takes no --user (it works on no machine)\n",
                     command->name);
        return kExitUsage;
    }
    if (int status = parse(*command, argc, argv, args, help); status != 0)
        return status;
    if (help) {
        print_command_help(*command);
        return 0;
    }
    if (chooses_printer(*command) && !args.has("--printer")) {
        std::u16string printer;
        std::string error;
        if (!chosen_printer(args, printer, error))
            return args.fail(error);
        args.values["--printer"] = utf8(printer);
    }
    return command->run(args);
}
