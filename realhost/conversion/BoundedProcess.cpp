#include "realhost/conversion/BoundedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace realhost {
namespace {

constexpr std::size_t kKeptOutput = 64 * 1024;
// How often the stop is asked for: well within a second.
constexpr std::chrono::milliseconds kCheckInterval{50};

// Reads what the child has written so far, a few blocks at the most, so
// that output without end does not keep the caller from its checks; false
// at the end of the output.
bool ReadOutput(int from, std::string& kept)
{
    char buffer[4096];
    for (int blocks = 0; blocks < 16;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got > 0) {
            kept.append(buffer, static_cast<std::size_t>(std::min<ssize_t>(
                                    got, static_cast<ssize_t>(kKeptOutput - std::min(kKeptOutput, kept.size())))));
            ++blocks;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && errno == EAGAIN;
    }
    return true;
}

}  // namespace

ProcessOutcome RunBounded(const std::function<int(int output)>& work, const ProcessBounds& bounds)
{
    ProcessOutcome outcome;
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return outcome;
    const pid_t parent = getpid();
    if (bounds.beforeFork)
        bounds.beforeFork();
    const pid_t child = fork();
    if (child != 0 && bounds.afterFork)
        bounds.afterFork();
    if (child < 0) {
        close(pipe[0]);
        close(pipe[1]);
        return outcome;
    }
    if (child == 0) {
        // The work ends with this process, however this process ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        close(pipe[0]);
        // Nothing may leave this process but its exit: an exception would
        // run the caller's code a second time, in the child.
        int status = 1;
        try {
            status = work(pipe[1]) & 0xff;
        } catch (...) {
        }
        _exit(status);
    }
    close(pipe[1]);
    fcntl(pipe[0], F_SETFL, fcntl(pipe[0], F_GETFL) | O_NONBLOCK);

    bool open = true;
    int status = 0;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        const auto wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(bounds.deadline - now),
                                     std::chrono::milliseconds(0), kCheckInterval);
        pollfd output{pipe[0], POLLIN, 0};
        if (!open) {
            // Nothing more to read: only the child's end is waited for.
            output.fd = -1;
        }
        poll(&output, 1, static_cast<int>(wait.count()));
        if (open && output.revents != 0)
            open = ReadOutput(pipe[0], outcome.output);
        const pid_t ended = waitpid(child, &status, WNOHANG);
        // Reaped already when SIGCHLD is ignored: it has ended, how is not
        // known, and its number may be another process's by now.
        const bool reaped = ended < 0 && errno == ECHILD;
        if (ended == child || reaped) {
            // What is left of the output; a bounded read, should another
            // process hold the pipe open.
            for (int reads = 0; open && reads < 64; ++reads)
                open = ReadOutput(pipe[0], outcome.output);
            outcome.ending = ProcessOutcome::Ending::Finished;
            outcome.exitStatus = !reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        const bool late = std::chrono::steady_clock::now() >= bounds.deadline;
        const bool stop = !late && bounds.stopRequested && bounds.stopRequested();
        if (late || stop) {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            outcome.ending = late ? ProcessOutcome::Ending::PastDeadline : ProcessOutcome::Ending::Stopped;
            break;
        }
    }
    close(pipe[0]);
    return outcome;
}

}  // namespace realhost
