/*
 * Forks a child that sends its result through one pipe and then blocks on a second one until the
 * parent closes it or kills the child.
 */
#include "support/waiting_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kavtest {

namespace {
// The report ends with this line, so the parent need not wait for the pipe's end.
constexpr char kEnd[] = "\n.\n";
} // namespace

WaitingChild::WaitingChild(const std::function<std::string()>& work) {
    int out[2], finish[2];
    if (pipe(out) != 0)
        return;
    if (pipe(finish) != 0) {
        close(out[0]);
        close(out[1]);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        close(out[0]);
        // With its own copy of the write end open, the child's read below would never see the end
        // of the pipe.
        close(finish[1]);
        const std::string text = work() + kEnd;
        if (::write(out[1], text.data(), text.size()) != ssize_t(text.size()))
            _exit(3);
        char c;
        while (::read(finish[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    // Lets the read loop end when the child dies without a full report.
    close(out[1]);
    close(finish[0]);
    finish_ = finish[1];
    std::string text;
    char buffer[512];
    for (ssize_t n; pid_ > 0 && !text.ends_with(kEnd) && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    if (text.ends_with(kEnd))
        report_ = text.substr(0, text.size() - (sizeof kEnd - 1));
}

void WaitingChild::end(bool kill) {
    if (finish_ >= 0) {
        if (kill && pid_ > 0)
            ::kill(pid_, SIGKILL);
        // Closing the pipe is what releases the child, so it must come before waitpid.
        close(finish_);
        finish_ = -1;
    }
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

} // namespace kavtest
