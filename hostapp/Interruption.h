// SIGINT, SIGTERM and SIGHUP while the program runs. The signals are blocked
// in every thread and taken by a watcher thread of their own. While the run
// waits for something outside it (the settings and the document being
// opened, the X display, the user's reply), a signal ends it at once: the
// watcher cleans up and ends the process. Once the run is at its steps
// (separating, converting, saving), the run itself stops at its next band,
// plate or save, cleans up on its own thread and ends the process; further
// signals change nothing. Either way the process ends by the signal, so that
// a calling shell stops too and reports 128 + the signal.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hostapp {

class Interruption {
public:
    // `cleanUp` removes what the run made and reports what it finished; it
    // runs once, on the watcher's thread or on the run's (End()).
    explicit Interruption(std::function<void()> cleanUp);
    // Waits for a stop the watcher has begun; otherwise a signal that comes
    // from now on finds the run over.
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // Blocks the signals in the calling thread and the threads it starts
    // afterwards, and ignores SIGPIPE: call it first thing, before any
    // thread starts.
    static void BlockSignals();

    // A folder of the run's own, removed before `cleanUp` runs.
    void RemoveWhenStopped(const std::filesystem::path& folder);

    // The signal received, or 0. Any thread.
    int signal() const { return signal_.load(); }

    // From here on the run stops by itself when signal() says so. Never
    // returns when the watcher is already ending the process.
    void StepsBegin();

    // The run has stopped after the signal: cleans up and ends the process
    // by that signal.
    [[noreturn]] void End();

    // Ends the process by `signal` as if it had never been caught, once what
    // was written is out.
    [[noreturn]] static void EndBy(int signal);

private:
    void Watch();
    void CleanUp();

    std::function<void()> cleanUp_;
    std::vector<std::filesystem::path> folders_;
    std::atomic<int> signal_{0};
    std::mutex mutex_;  // held for good by whoever ends the process
    bool steps_ = false;
    bool over_ = false;
    int signals_ = -1;  // signalfd
    int wake_ = -1;     // eventfd: the run is over
    std::thread watcher_;
};

}  // namespace hostapp
