// A child process for tests of what several processes of one machine share: it runs a
// piece of work, reports its result text to the parent and then waits, keeping what it
// opened, until the parent lets it exit or kills it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace kavtest {

class WaitingChild {
public:
    // Forks; the child runs work and sends back what it returns. The constructor
    // returns once that report has arrived (an empty one when the child failed).
    explicit WaitingChild(const std::function<std::string()>& work);
    ~WaitingChild() { end(false); }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    const std::string& report() const { return report_; }
    // Lets the child exit, or kills it, and waits for it.
    void end(bool kill);

private:
    pid_t pid_ = -1;
    int finish_ = -1;
    std::string report_;
};

} // namespace kavtest
