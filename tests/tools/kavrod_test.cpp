// kavrod as a user runs it: install makes a machine root with the driver files, and the
// other subcommands work on it; help, usage errors, broken and read-only machine roots,
// the style of the JSON outputs, and commands that run beside an install.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/machine.h"
#include "support/run_tool.h"

namespace fs = std::filesystem;

namespace {

const std::string kavrod = std::string(KAV_TOOLS_DIR) + "/kavrod/kavrod";
const char* const kCommands[] = {"install", "ddd", "fields", "registry", "printers", "settings", "jobs"};

using ToolRun = kavtest::ToolResult;
using kavtest::quoted;

ToolRun run(const std::string& args) {
    return kavtest::runTool(kavrod + " " + args);
}

size_t lines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

// Each case works below the fixture's fresh machine root.
class KavrodTool : public kavtest::MachineTest {
protected:
    fs::path dir() const { return fs::path(root()); }
    // Standard output and standard error apart.
    ToolRun runApart(const std::string& args) const {
        return kavtest::runTool(kavrod + " " + args, (dir() / "stderr.txt").string());
    }
    // A machine made by kavrod install below the fixture's root.
    fs::path installed(const std::string& name) const {
        const fs::path machine = dir() / name;
        ToolRun r = run("install --root " + quoted(machine.string()));
        EXPECT_EQ(r.status, 0) << r.out;
        return machine;
    }
};

TEST_F(KavrodTool, InstallMakesMachineRootWithDriverFiles) {
    fs::path root = dir() / "machine";
    ToolRun r = runApart("install --root " + root.string());
    ASSERT_EQ(r.status, 0) << r.err;
    // Where the machine is and what became of the printer, not the files it copied.
    EXPECT_EQ(r.out, "machine root " + root.string() +
                         "\nprinter \"KAV C3520\" installed (model KAVC3520.DDD), the default printer\n");
    fs::path drivers = root / "C/Windows/System32/spool/drivers/x64/3";
    for (const char* name : {"kavrodhk.dll", "kavrodhm.dll", "kavrodhu.dll", "kavrodhr.vrz"})
        EXPECT_TRUE(fs::is_regular_file(drivers / name)) << name;
    EXPECT_TRUE(fs::is_regular_file(root / "registry.db"));

    // Installing again over an existing machine keeps it working, and leaves no
    // temporary file behind; --verbose lists each file copied, before the same two lines.
    r = runApart("install --verbose --root " + root.string());
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"kavrodhk.dll", "kavrodhm.dll", "kavrodhu.dll", "kavrodhr.vrz"})
        EXPECT_NE(r.out.find("\ninstalled C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" +
                             std::string(name) + "\n"),
                  std::string::npos)
            << r.out;
    EXPECT_TRUE(
        r.out.ends_with("\nmachine root " + root.string() +
                        "\nprinter \"KAV C3520\" upgraded (model KAVC3520.DDD), the default printer\n"))
        << r.out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

    ToolRun reg = run("registry --root " + root.string());
    ASSERT_EQ(reg.status, 0) << reg.out;
    EXPECT_NE(reg.out.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kavplat\\Machine"), std::string::npos);
    EXPECT_NE(reg.out.find("AnsiCodePage = REG_DWORD 1252"), std::string::npos);
}

TEST_F(KavrodTool, RootFromEnvironment) {
    fs::path root = dir() / "from-env";
    ToolRun r = run("install --root=" + root.string());
    ASSERT_EQ(r.status, 0) << r.out;
    ToolRun reg = run("registry --root " + root.string());
    EXPECT_EQ(reg.status, 0);
    setenv("KAVROD_ROOT", root.string().c_str(), 1);
    ToolRun viaEnv = run("registry");
    unsetenv("KAVROD_ROOT");
    EXPECT_EQ(viaEnv.status, 0) << viaEnv.out;
    EXPECT_EQ(viaEnv.out, reg.out);
}

// A machine root that is missing, is no machine root, or whose registry is damaged is
// named in words by every command, in one line with status 1 (registry showed an empty
// machine with status 0, printers said "error 1015", settings that the printer could not
// be opened). A directory that is no machine root gets no registry.db from them.
TEST_F(KavrodTool, BrokenMachineRootsAreNamedInWords) {
    const fs::path good = installed("good");
    const std::string registry = readHostFile((good / "registry.db").string());
    auto machineWith = [&](const std::string& name, const std::string& bytes) {
        const fs::path machine = dir() / name;
        fs::create_directories(machine);
        writeHostFile((machine / "registry.db").string(), bytes);
        return machine;
    };
    fs::create_directories(dir() / "empty");
    struct Case {
        fs::path machine;
        std::string message; // what the line says after "kavrod COMMAND: "
    };
    const std::string putBack = " (put back a good copy of ";
    const Case cases[] = {
        {dir() / "missing", "no machine root at " + (dir() / "missing").string() +
                                ": No such file or directory (make one with: kavrod install --root " +
                                (dir() / "missing").string() + ")"},
        {dir() / "empty", "no machine root at " + (dir() / "empty").string() +
                              ": the directory has no registry.db (make one with: kavrod install --root " +
                              (dir() / "empty").string() + ")"},
        {machineWith("text", "no database\n"), "the registry of the machine root " +
                                                   (dir() / "text").string() +
                                                   " cannot be read: file is not a database" + putBack},
        {machineWith("truncated", registry.substr(0, registry.size() / 2)),
         "the registry of the machine root " + (dir() / "truncated").string() +
             " cannot be read: database disk image is malformed" + putBack},
        {machineWith("zero", ""), "the registry of the machine root " + (dir() / "zero").string() +
                                      " cannot be read: registry.db is empty" + putBack},
    };
    const std::string model = std::string(KAV_DRIVER_FILES_DIR) + "/KAVC3520.DDD";
    for (const Case& c : cases) {
        const std::string at = " --root " + quoted(c.machine.string());
        for (const std::string& command :
             {"registry" + at, "printers" + at, "settings --printer 'KAV C3520'" + at,
              "ddd " + quoted(model) + at}) {
            SCOPED_TRACE(command);
            ToolRun r = runApart(command);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            const std::string name = command.substr(0, command.find(' '));
            EXPECT_EQ(r.err.rfind("kavrod " + name + ": " + c.message, 0), 0u) << r.err;
            EXPECT_EQ(lines(r.err), 1u) << r.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir() / "empty" / "registry.db"));

    // install makes a machine where there is none, but does not write over a damaged one.
    ToolRun damaged = runApart("install --root " + quoted((dir() / "text").string()));
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err.rfind("kavrod install: the registry of the machine root", 0), 0u) << damaged.err;
    EXPECT_EQ(readHostFile((dir() / "text" / "registry.db").string()), "no database\n");
    EXPECT_EQ(run("install --root " + quoted((dir() / "empty").string())).status, 0);
}

// A machine root its user cannot write is read as it is; install says it is read-only.
// As root every file is writable, so the commands then run as the user nobody.
TEST_F(KavrodTool, ReadOnlyMachineRootCanBeRead) {
    std::string asOther;
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv";
        asOther = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const fs::path machine = installed("readonly");
    const std::string at = " --root " + quoted(machine.string());
    const std::vector<std::string> reads = {"registry" + at, "printers" + at,
                                            "settings --printer 'KAV C3520'" + at,
                                            "settings --printer 'KAV C3520' --printer-data" + at};
    std::vector<std::string> before;
    for (const std::string& command : reads)
        before.push_back(runApart(command).out);

    // Readable by everybody; writable by its owner, or by nobody. The fixture's root
    // must let the other user through.
    auto setWritable = [&](bool writable) {
        std::vector<fs::path> paths = {machine};
        for (const auto& entry : fs::recursive_directory_iterator(machine))
            paths.push_back(entry.path());
        const fs::perms read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        const fs::perms search = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        for (const fs::path& path : paths) {
            fs::permissions(path, read | (fs::is_directory(path) ? search : fs::perms::none),
                            fs::perm_options::add);
            fs::permissions(path, writable ? fs::perms::owner_write : write,
                            writable ? fs::perm_options::add : fs::perm_options::remove);
        }
    };
    fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    setWritable(false);

    for (size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(reads[i]);
        ToolRun r = kavtest::runTool(asOther + kavrod + " " + reads[i], "/dev/null");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, before[i]);
    }
    ToolRun install = kavtest::runTool(asOther + kavrod + " install" + at);
    EXPECT_EQ(install.status, 1);
    EXPECT_EQ(
        install.out.rfind("kavrod install: the machine root " + machine.string() + " is read-only: ", 0), 0u)
        << install.out;
    EXPECT_EQ(lines(install.out), 1u) << install.out;

    setWritable(true);
}

// A registry its user may not read, or whose shared-memory file the user may not
// open, is no damaged registry: the commands say so and leave the files alone (they
// advised putting back a good copy of registry.db, or making a new machine root). As
// root every file is readable, so the commands then run as the user nobody.
TEST_F(KavrodTool, RegistryTheUserMayNotReadIsNotCalledDamaged) {
    std::string asOther;
    if (geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv";
        asOther = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    fs::permissions(dir(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    struct Case {
        const char* name;
        const char* closed; // the file that nobody may open
    };
    const Case cases[] = {{"unreadable", "registry.db"}, {"closed-shm", "registry.db-shm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path machine = installed(c.name);
        const std::string before = readHostFile((machine / "registry.db").string());
        fs::permissions(machine, fs::perms::all);
        fs::permissions(machine / "registry.db", fs::perms::all);
        if (!fs::exists(machine / c.closed))
            writeHostFile((machine / c.closed).string(), "");
        fs::permissions(machine / c.closed, fs::perms::none);
        const std::string at = " --root " + quoted(machine.string());
        for (const char* command : {"printers", "jobs", "settings"}) {
            ToolRun r = kavtest::runTool(asOther + kavrod + " " + command + at);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "kavrod " + std::string(command) + ": the registry of the machine root " +
                                 machine.string() +
                                 " cannot be read by this user: unable to open database file: Permission "
                                 "denied (give the user access to " +
                                 machine.string() +
                                 " and the registry.db files in it, or run the command as their owner)\n");
        }
        fs::permissions(machine / c.closed, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(readHostFile((machine / "registry.db").string()), before);
    }
}

// An install beside other commands replaces the driver files under them: each file is
// written beside its target and renamed over it, so that a command that has the old one
// mapped or loaded goes on with it (about one command in ten died of SIGBUS or failed
// when install rewrote the files in place).
TEST_F(KavrodTool, CommandsBesideAnInstallNeverFail) {
    const fs::path machine = installed("busy");
    const std::string at = " --root " + quoted(machine.string());
    const std::string expected = runApart("settings --printer 'KAV C3520'" + at).out;
    ASSERT_FALSE(expected.empty());
    int failures = 0;
    std::string first;
    for (int round = 0; round < 100; ++round) {
        const pid_t install = fork();
        if (install == 0) {
            const std::string line = kavrod + " install" + at + " >/dev/null 2>&1";
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(install, 0);
        ToolRun r = runApart("settings --printer 'KAV C3520'" + at);
        int status = 0;
        waitpid(install, &status, 0);
        const bool installed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r.status != 0 || r.out != expected || !installed) {
            if (failures++ == 0)
                first = "round " + std::to_string(round) + ": settings status " + std::to_string(r.status) +
                        " " + r.err + (installed ? "" : " (install failed)");
        }
    }
    EXPECT_EQ(failures, 0) << first;
}

// Every command has a help that lists its options, the same through "kavrod help
// COMMAND" and "kavrod COMMAND --help", and the parser takes every option it lists.
TEST_F(KavrodTool, HelpListsEveryOptionThatParsingTakes) {
    ToolRun all = run("help");
    ASSERT_EQ(all.status, 0);
    EXPECT_EQ(run("--help").out, all.out);
    EXPECT_EQ(run("").status, 2);
    for (const char* command : kCommands) {
        SCOPED_TRACE(command);
        ToolRun help = run(std::string("help ") + command);
        ASSERT_EQ(help.status, 0) << help.out;
        EXPECT_EQ(run(std::string(command) + " --help").out, help.out);
        EXPECT_EQ(help.out.rfind(std::string("usage: kavrod ") + command, 0), 0u) << help.out;
        EXPECT_NE(all.out.find(std::string("kavrod ") + command), std::string::npos) << all.out;

        // The options the help describes: "  --name VALUE   what it does".
        static const std::regex optionLine(R"re(^  (--[a-z-]+)( [A-Z]+)?  )re");
        std::istringstream in(help.out);
        std::set<std::string> described;
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, optionLine) || m[1] == "--help")
                continue;
            described.insert(m[1]);
            // Known to the parser: an option it did not know would be an error before --help.
            const std::string word = m[2].matched ? std::string(m[1]) + " x" : std::string(m[1]);
            EXPECT_EQ(run(std::string(command) + " " + word + " --help").status, 0) << word;
            // In the usage line and in the list of all commands.
            EXPECT_NE(help.out.substr(0, help.out.find("\n\n")).find(word.substr(0, word.find(' '))),
                      std::string::npos)
                << word;
        }
        if (std::string(command) == "install") {
            EXPECT_EQ(described,
                      (std::set<std::string>{"--root", "--model", "--list-models", "--printer",
                                             "--with-monitor", "--with-hidden-marks", "--with-accounting",
                                             "--keep-printed-jobs", "--verbose"}));
        } else if (std::string(command) == "ddd") {
            EXPECT_EQ(described, std::set<std::string>{"--root"});
        } else if (std::string(command) == "settings") {
            EXPECT_TRUE(described.count("--save-devmode") && described.count("--merge"));
        }
    }
    EXPECT_EQ(run("help frobnicate").status, 2);
}

// The list of commands in kavrod help: each name stands apart from its summary, however
// long the name, the summaries and usage lines start in one column, and no line is
// wider than 100 columns.
TEST_F(KavrodTool, HelpKeepsEveryCommandNameApartFromItsSummary) {
    const ToolRun all = run("help");
    ASSERT_EQ(all.status, 0);
    const std::string list = all.out.substr(all.out.find("commands:\n"));
    std::istringstream in(list.substr(0, list.find("\n\n")));
    std::string line;
    std::getline(in, line); // "commands:"
    static const std::regex commandLine(R"re(^  ([a-z-]+)( +)\S)re");
    std::set<std::string> names;
    size_t column = 0;
    for (; std::getline(in, line);) {
        EXPECT_LE(line.size(), 100u) << line;
        std::smatch m;
        if (std::regex_search(line, m, commandLine)) {
            EXPECT_GE(m[2].length(), 2) << line;
            names.insert(m[1]);
            const size_t at = 2 + size_t(m[1].length() + m[2].length());
            EXPECT_TRUE(column == 0 || column == at) << line;
            column = at;
        } else {
            EXPECT_EQ(line.find_first_not_of(' '), column) << line;
        }
    }
    // The longest name, and a name run together with its summary would not be one.
    EXPECT_TRUE(names.count("reenter-form")) << list;
    for (const std::string& name : names)
        EXPECT_EQ(run("help " + name).status, 0) << name;
}

// Wrong command lines: status 2, the reason and the command's usage on stderr, nothing
// on stdout.
TEST_F(KavrodTool, UsageErrorsSayWhatIsWrong) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"frobnicate", "kavrod: no command 'frobnicate' (kavrod help lists the commands)"},
        {"install --root", "kavrod install: --root needs a value (DIR)"},
        {"install --root=", "kavrod install: --root needs a value (DIR)"},
        {"install --model --printer x", "kavrod install: --model needs a value (MODEL)"},
        {"install --printer Lonely", "kavrod install: --printer goes with --model"},
        {"install --quiet", "kavrod install: unknown option '--quiet'"},
        {"install -v", "kavrod install: unknown option '-v'"},
        {"install extra", "kavrod install: unexpected argument 'extra'"},
        {"printers --root a --root b", "kavrod printers: --root is given twice"},
        {"fields --root a", "kavrod fields: unknown option '--root'"},
        {"ddd", "kavrod ddd: FILE is missing"},
        {"ddd a b", "kavrod ddd: unexpected argument 'b'"},
        {"registry --max-values many", "kavrod registry: --max-values needs a number of values, not 'many'"},
        {"registry --max-values -1", "kavrod registry: --max-values needs a number of values, not '-1'"},
        {"settings --printer", "kavrod settings: --printer needs a value (NAME)"},
        {"settings --printer P --defaults=1", "kavrod settings: --defaults takes no value"},
        {"settings --printer P --merge a --printer-data",
         "kavrod settings: --printer-data and --merge exclude "
         "each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun r = runApart(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
        const std::string command = std::string(c.args).substr(0, std::string(c.args).find(' '));
        if (command != "frobnicate") {
            EXPECT_NE(r.err.find("\nusage: kavrod " + command), std::string::npos) << r.err;
        }
    }
}

// One JSON style for every command: ": " after a key and ", " between members, keys in
// lower camel case (or numbers), and where the output is lines, one object a line.
TEST_F(KavrodTool, JsonOutputsShareOneStyle) {
    const fs::path machine = installed("json");
    const std::string at = " --root " + quoted(machine.string());
    struct Output {
        std::string command;
        bool lines;
    };
    const Output outputs[] = {
        {"fields", true},
        {"settings --printer 'KAV C3520'" + at, true},
        {"settings --printer 'KAV C3520' --defaults" + at, true},
        {"settings --printer 'KAV C3520' --printer-data" + at, true},
        {"ddd " + quoted(std::string(KAV_DRIVER_FILES_DIR) + "/KAVC3520.DDD"), false},
    };
    static const std::regex key(R"(^([a-z][A-Za-z0-9]*|[0-9]+)$)");
    std::function<void(const nlohmann::json&)> checkKeys = [&](const nlohmann::json& j) {
        if (j.is_object()) {
            for (const auto& [k, v] : j.items()) {
                EXPECT_TRUE(std::regex_match(k, key)) << k;
                checkKeys(v);
            }
        } else if (j.is_array()) {
            for (const auto& v : j)
                checkKeys(v);
        }
    };
    for (const Output& o : outputs) {
        SCOPED_TRACE(o.command);
        ToolRun r = runApart(o.command);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(r.out.empty());
        // Outside strings, ':' and ',' are followed by a space (or, in a document, a line break).
        bool inString = false;
        size_t bad = std::string::npos;
        for (size_t i = 0; i < r.out.size() && bad == std::string::npos; ++i) {
            const char c = r.out[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if ((c == ':' || c == ',') &&
                       (i + 1 == r.out.size() || (r.out[i + 1] != ' ' && r.out[i + 1] != '\n'))) {
                bad = i;
            }
        }
        EXPECT_EQ(bad, std::string::npos) << r.out.substr(bad == std::string::npos ? 0 : bad, 40);
        if (o.lines) {
            std::istringstream in(r.out);
            for (std::string line; std::getline(in, line);) {
                const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
                ASSERT_TRUE(j.is_object()) << line;
                EXPECT_TRUE(j.contains("id")) << line;
                checkKeys(j);
            }
        } else {
            const nlohmann::json j = nlohmann::json::parse(r.out, nullptr, false);
            ASSERT_TRUE(j.is_object());
            checkKeys(j);
        }
    }
    // Ids with a name carry it beside the id: their own, or their range's with their place.
    const std::string fields = runApart("fields").out;
    EXPECT_NE(fields.find("{\"id\": 7, \"name\": \"ORIENTATION\", \"area\": 0, "), std::string::npos);
    EXPECT_NE(fields.find("{\"id\": 4100, \"name\": \"OPTIONFLAG_3\", \"area\": 2, "), std::string::npos);
    EXPECT_NE(fields.find("{\"id\": 5930, \"name\": \"USERPAPERNAME_1\", "), std::string::npos);
}

} // namespace
