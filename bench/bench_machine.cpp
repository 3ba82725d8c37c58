/*
 * Keeps one process-wide record of the benchmark machine and drives the kavrod tool as a child
 * process. makeMachine creates the folders, has kavrod install into them and then brings this
 * process up on the result; useMachine skips the first two steps and attaches to a root that
 * already exists. Both end in l_start, which opens the printer handle that the accessors later
 * hand out, so one of them has to succeed before printer() is of use. runKavrod takes the root and
 * the log folder from the same shared record, so both must be filled in before it is called.
 */
#include "bench_machine.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/resource_service.h"
#include "settings/setting_access.h"
#include "support/own_module.h"

extern char** environ;

namespace kavbench {
namespace {

namespace fs = std::filesystem;

struct State {
    std::string temporary; // removed at exit when this process made it
    std::string root;
    std::string work;
    HANDLE printer = nullptr;
    // Runs at normal process exit, because the object is a function-local static. A process that
    // attached through useMachine has an empty temporary and leaves the folder alone;
    // KAVBENCH_KEEP_ROOT keeps it too, even when set to an empty value.
    ~State() {
        if (printer != nullptr)
            ClosePrinter(printer);
        if (!temporary.empty() && std::getenv("KAVBENCH_KEEP_ROOT") == nullptr) {
            // With an error_code a failed removal is ignored; an exception leaving the destructor
            // would end the process.
            std::error_code ec;
            fs::remove_all(temporary, ec);
        }
    }
};

State& state() {
    static State s;
    return s;
}

// Sets the process on the machine: its root, the library's services, the printer.
bool l_start(const std::string& root, std::string& error) {
    State& s = state();
    s.root = root;
    if (!KavPlat_SetMachineRoot(root.c_str())) {
        error = "the machine root " + root + " cannot be used";
        return false;
    }
    resource_startToUse(kavtest::ownModule(), KAVPLAT_DRIVER_DIRECTORY u"kavrodhm.dll");
    if (!ddm_AccessInit(kavtest::ownModule())) {
        error = "the settings-access library does not load";
        return false;
    }
    // OpenPrinterW takes a non-const name, so it gets a writable copy of the constant.
    std::u16string name = kPrinterName;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &s.printer, &defaults)) {
        error = "the sample printer does not open";
        return false;
    }
    return true;
}

} // namespace

bool makeMachine(std::string& error) {
    State& s = state();
    // mkdtemp replaces the six X's in place, so from then on pattern holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "kavbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "no temporary folder";
        return false;
    }
    // Recorded as soon as the folder exists, so that a failure in any later step still gets it
    // removed at exit.
    s.temporary = pattern;
    s.work = pattern + "/work";
    fs::create_directories(s.work);
    s.root = pattern + "/machine";
    if (!runKavrod({"install"}, error))
        return false;
    return l_start(s.root, error);
}

bool useMachine(const std::string& root, std::string& error) {
    State& s = state();
    // For the root /tmp/kavbench-ab12cd/machine this gives /tmp/kavbench-ab12cd/work, the layout
    // makeMachine creates. The root must have no trailing slash, or parent_path would strip only
    // the slash.
    s.work = fs::path(root).parent_path().string() + "/work";
    return l_start(root, error);
}

const std::string& machineRoot() {
    return state().root;
}

const std::string& workFolder() {
    return state().work;
}

HANDLE printer() {
    return state().printer;
}

// The view need not end in a zero, hence the copy before c_str(). A zero result from the call
// becomes an empty string.
std::string hostPath(std::u16string_view windowsPath) {
    std::u16string path(windowsPath);
    char buffer[4096];
    const DWORD n = KavPlat_HostPathOf(path.c_str(), buffer, sizeof buffer);
    return n ? std::string(buffer, n) : std::string();
}

bool runKavrod(const std::vector<std::string>& arguments, std::string& error) {
    const std::string tool = KAV_TOOLS_DIR "/kavrod/kavrod";
    // The argv pointers point into these strings, so words must be complete before argv is filled
    // and must outlive the spawn.
    std::vector<std::string> words{tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back("--root");
    words.push_back(state().root);
    const std::string log = state().work + "/kavrod.log";
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the log, then standard error is duplicated onto it, in that order.
    // O_TRUNC leaves just the latest run's words there for the error text.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order of the tests matters: after a failed spawn there is no child to wait for, and the
    // exit code has meaning only once WIFEXITED holds.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        error = "kavrod " + arguments.front() + " failed: " +
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return false;
    }
    return true;
}

bool printedEnvelope(int pages, std::vector<uint8_t>& stream, std::string& error) {
    const std::string script = state().work + "/pages-" + std::to_string(pages) + ".json";
    const std::string spool = state().work + "/envelope.spl";
    {
        // Three pages give {"pages": [{}, {}, {}]}. The inner block closes the stream, which
        // flushes the script to disk before kavrod reads it.
        std::ofstream out(script, std::ios::trunc);
        out << "{\"pages\": [";
        for (int i = 0; i < pages; ++i)
            out << (i == 0 ? "{}" : ", {}");
        out << "]}\n";
    }
    if (!runKavrod({"print", "--printer", "KAV C3520", "--spool", spool, script}, error))
        return false;
    if (!readFile(spool, stream)) {
        error = "no spool file " + spool;
        return false;
    }
    return true;
}

// When the file does not open, bytes keeps its old contents; otherwise they are replaced.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace kavbench
