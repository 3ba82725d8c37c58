/*
 * Runs command lines through popen and collects exit status and output. popen gives only standard
 * output, so standard error is either merged into it or sent to a file that is read back after the
 * command has ended.
 */
#include "support/run_tool.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace kavtest {

namespace {

void appendAll(FILE* f, std::string& to) {
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
        to.append(buffer.data(), n);
}

// Runs a shell line, reading its standard output; false when it could not be started.
bool runShell(const std::string& line, ToolResult& r) {
    FILE* p = popen(line.c_str(), "r");
    if (p == nullptr)
        return false;
    appendAll(p, r.out);
    const int status = pclose(p);
    // A shell ended by a signal has no exit status and counts as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

} // namespace

// Inside single quotes only the quote itself is special, so it closes the word, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ToolResult runTool(const std::string& command) {
    ToolResult r;
    runShell(command + " 2>&1", r);
    return r;
}

ToolResult runTool(const std::string& command, const std::string& errFile) {
    ToolResult r;
    if (!runShell(command + " 2>" + quoted(errFile), r))
        return r;
    FILE* e = std::fopen(errFile.c_str(), "rb");
    if (e != nullptr) {
        appendAll(e, r.err);
        std::fclose(e);
    }
    return r;
}

ToolResult compileModel(const std::string& source, const std::string& modelOut, const std::string& baseOut) {
    std::string command = std::string(KAV_TOOLS_DIR) + "/dddc/dddc -o " + quoted(modelOut);
    if (!baseOut.empty())
        command += " --base-out " + quoted(baseOut);
    return runTool(command + " " + quoted(source));
}

} // namespace kavtest
