// Work that must end when told: it runs in a child process of its own,
// which is killed at a deadline or as soon as a stop is asked for, whatever
// the work is doing (a library call that never returns to its caller is
// ended too), and when this process ends. What the work writes to its
// output comes back to the caller.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace realhost {

struct ProcessBounds {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    // Asked on the caller's thread while the work runs, a few times a second.
    std::function<bool()> stopRequested;
    // Called on the caller's thread just before the child is forked and,
    // in this process, just after: the child has only the forking thread,
    // and a lock any other thread holds at that moment stays locked in it,
    // so threads that take locks are to hold still in between.
    std::function<void()> beforeFork;
    std::function<void()> afterFork;
};

struct ProcessOutcome {
    enum class Ending { Finished, PastDeadline, Stopped, NotStarted };
    Ending ending = Ending::NotStarted;
    int exitStatus = -1;  // the work's, when it finished
    std::string output;   // what it wrote, its first 64 KB
};

// Runs `work` in a child process and waits for it within `bounds`. The
// child calls `work` with a descriptor to write its output to and ends
// with what it returns (1 when it throws), running no exit handlers of this
// process. The work
// must not need any other thread of this process. Returns once the child
// is gone.
ProcessOutcome RunBounded(const std::function<int(int output)>& work, const ProcessBounds& bounds);

}  // namespace realhost
