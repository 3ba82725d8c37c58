// The command line of the emulated machine: shared pieces of the subcommands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavrod {

struct Options {
    std::string root;              // machine root (host directory)
    std::vector<std::string> args; // what is left after the options
    bool rootGiven = false;        // whether --root was given (else the default root)
};

// Parses "--root DIR" (anywhere) and keeps the other arguments in order.
// The root defaults to $KAVROD_ROOT, else ./kavrod-root. False on a bad option.
bool parse_options(int argc, char** argv, int first, Options& options, std::string& error);

// Switches the process to the machine root; false with a message when it does not exist.
bool use_machine(const Options& options, std::string& error);

// UTF-16 to UTF-8 for printing.
std::string utf8(std::u16string_view text);

// Appends text as a JSON string (UTF-8, quotes, backslashes and control characters escaped).
void json_string(std::string& out, std::u16string_view text);

int cmd_install(const Options& options);
int cmd_registry(const Options& options);
int cmd_fields(const Options& options);
int cmd_ddd(const Options& options);
int cmd_printers(const Options& options);
int cmd_settings(const Options& options);

} // namespace kavrod
