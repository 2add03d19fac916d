// SIGINT and SIGTERM while the program runs. The signals are blocked in
// every thread and taken by a watcher thread of their own, so that the run
// stops at its next step as after a host error and cleans up on its own
// thread. When the run is not at a step where it can stop (waiting for the
// user's reply, or a step that takes too long), or a second signal comes,
// the watcher cleans up itself and ends the process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace hostapp {

class Interruption {
public:
    // `cleanUp` removes what the run made and reports what it finished; the
    // watcher calls it only when it ends the process itself, the owner
    // otherwise. Blocks the signals in the calling thread.
    Interruption(std::function<void()> cleanUp, std::chrono::milliseconds patience);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // Blocks the signals in the calling thread and the threads it starts
    // afterwards, until an Interruption takes them: call it first thing.
    static void BlockSignals();

    // The signal received, or 0.
    int signal() const { return signal_.load(); }
    // 130 after SIGINT, 143 after SIGTERM.
    int exitStatus() const { return 128 + signal(); }

    // From here on the run is at steps where it stops by itself when asked
    // (its listeners call signal()); before, a signal ends it at once.
    void StepsBegin() { steps_.store(true); }
    // The owner has stopped the run and cleans up itself: the watcher must
    // not. False when the watcher already does.
    bool Settle();

private:
    void Watch();

    std::function<void()> cleanUp_;
    std::chrono::milliseconds patience_;
    std::atomic<int> signal_{0};
    std::atomic<bool> steps_{false};
    std::mutex mutex_;
    std::condition_variable settled_;
    bool settledByOwner_ = false;
    bool forced_ = false;
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace hostapp
