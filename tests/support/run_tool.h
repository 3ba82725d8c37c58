// Runs a command line of the tools under test and keeps its exit status and what it
// printed, for the tests of the tools and of the files they make.
#pragma once

#include <string>

namespace kavtest {

struct ToolResult {
    int status = -1; // exit status; -1 when the command did not run or did not exit
    std::string out; // standard output (with standard error, unless kept apart)
    std::string err; // standard error, when kept apart
};

// A string quoted for the shell, as one word.
std::string quoted(const std::string& s);

// Runs a command line through the shell; standard error goes with standard output.
ToolResult runTool(const std::string& command);

// Runs a command line through the shell with standard error kept apart: it is written to
// errFile and read back into err.
ToolResult runTool(const std::string& command, const std::string& errFile);

// Compiles a model source (host path) into the description file modelOut and, when
// baseOut is given, its base file, with the build's dddc.
ToolResult compileModel(const std::string& source, const std::string& modelOut,
                        const std::string& baseOut = "");

} // namespace kavtest
