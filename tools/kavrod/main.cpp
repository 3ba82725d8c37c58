#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

bool parse_options(int argc, char** argv, int first, Options& options, std::string& error) {
    const char* env = std::getenv("KAVROD_ROOT");
    options.root = (env && *env) ? env : "./kavrod-root";
    for (int i = first; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0) {
            if (i + 1 >= argc) {
                error = "--root needs a directory";
                return false;
            }
            options.root = argv[++i];
            options.rootGiven = true;
        } else if (std::strncmp(argv[i], "--root=", 7) == 0) {
            options.root = argv[i] + 7;
            options.rootGiven = true;
        } else {
            options.args.emplace_back(argv[i]);
        }
    }
    return true;
}

bool use_machine(const Options& options, std::string& error) {
    if (!KavPlat_SetMachineRoot(options.root.c_str())) {
        error = "no machine root at " + options.root + " (make one with: kavrod install --root " +
                options.root + ")";
        return false;
    }
    return true;
}

} // namespace kavrod

namespace {

struct Command {
    const char* name;
    int (*run)(const kavrod::Options&);
    const char* help;
};

constexpr Command commands[] = {
    {"install", kavrod::cmd_install, "make a machine root and install the driver files into it"},
    {"ddd", kavrod::cmd_ddd, "print a device description pair as JSON (kavrod ddd FILE)"},
    {"fields", kavrod::cmd_fields, "print the setting-id field table as JSON lines"},
    {"registry", kavrod::cmd_registry,
     "print the machine's registry (--max-values N: at most N values a key)"},
    {"printers", kavrod::cmd_printers, "list the machine's printers, one name a line"},
    {"settings", kavrod::cmd_settings,
     "print a printer's settings as JSON lines (--printer NAME: the default record; --defaults: the "
     "description defaults; --printer-data: the printer data record; --merge FILE)"},
};

void usage(FILE* out) {
    std::fprintf(out, "usage: kavrod COMMAND [--root DIR] [ARGS...]\n\ncommands:\n");
    for (const auto& c : commands)
        std::fprintf(out, "  %-10s %s\n", c.name, c.help);
    std::fprintf(out, "\nThe machine root defaults to $KAVROD_ROOT, else ./kavrod-root.\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : commands) {
        if (std::strcmp(argv[1], c.name) == 0) {
            kavrod::Options options;
            std::string error;
            if (!kavrod::parse_options(argc, argv, 2, options, error)) {
                std::fprintf(stderr, "kavrod %s: %s\n", c.name, error.c_str());
                return 2;
            }
            return c.run(options);
        }
    }
    std::fprintf(stderr, "kavrod: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
