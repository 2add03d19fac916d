#include "hostapp/Interruption.h"

#include <signal.h>
#include <unistd.h>

#include <ctime>

namespace hostapp {
namespace {

sigset_t Signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// The next signal, or 0 after `timeout`.
int WaitForSignal(const sigset_t& signals, std::chrono::milliseconds timeout)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>(std::chrono::nanoseconds(timeout - seconds).count())};
    const int received = sigtimedwait(&signals, nullptr, &wait);
    return received > 0 ? received : 0;
}

}  // namespace

void Interruption::BlockSignals()
{
    const sigset_t signals = Signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

Interruption::Interruption(std::function<void()> cleanUp, std::chrono::milliseconds patience)
    : cleanUp_(std::move(cleanUp)), patience_(patience)
{
    BlockSignals();
    watcher_ = std::thread([this] { Watch(); });
}

Interruption::~Interruption()
{
    stopping_.store(true);
    watcher_.join();
    // The signals stay blocked: one that comes now finds the run over.
}

bool Interruption::Settle()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (forced_)
        return false;
    settledByOwner_ = true;
    settled_.notify_all();
    return true;
}

void Interruption::Watch()
{
    const sigset_t signals = Signals();
    int received = 0;
    while (received == 0) {
        if (stopping_.load())
            return;
        received = WaitForSignal(signals, std::chrono::milliseconds(100));
    }
    signal_.store(received);

    // Give the run its chance to stop at its next step; a second signal, or
    // a run that is not at such steps, does not wait.
    if (steps_.load()) {
        const auto deadline = std::chrono::steady_clock::now() + patience_;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (settled_.wait_for(lock, std::chrono::milliseconds(50), [this] { return settledByOwner_; }))
                    return;
            }
            if (stopping_.load())
                return;
            if (WaitForSignal(signals, std::chrono::milliseconds(50)) != 0)
                break;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (settledByOwner_)
            return;
        forced_ = true;
    }
    cleanUp_();
    _exit(128 + received);
}

}  // namespace hostapp
