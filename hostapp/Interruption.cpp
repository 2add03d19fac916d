#include "hostapp/Interruption.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <system_error>

namespace hostapp {
namespace {

sigset_t Signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

// Ends the process by `signal` as if it had never been caught, after what
// was written is out.
[[noreturn]] void EndBySignal(int signal)
{
    std::cout.flush();
    std::cerr.flush();
    struct sigaction standard { };
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);
}

}  // namespace

void Interruption::BlockSignals()
{
    const sigset_t signals = Signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A reader that goes away makes writes fail, which the program sees,
    // instead of ending it without cleaning up.
    ::signal(SIGPIPE, SIG_IGN);
}

Interruption::Interruption(std::function<void()> cleanUp) : cleanUp_(std::move(cleanUp))
{
    BlockSignals();
    const sigset_t signals = Signals();
    signals_ = signalfd(-1, &signals, SFD_CLOEXEC);
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (signals_ < 0 || wake_ < 0)
        throw std::system_error(errno, std::generic_category(), "signals cannot be watched");
    watcher_ = std::thread([this] { Watch(); });
}

Interruption::~Interruption()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        over_ = true;
    }
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    watcher_.join();
    close(signals_);
    close(wake_);
    // The signals stay blocked: one that comes now finds the run over.
}

void Interruption::RemoveWhenStopped(const std::filesystem::path& folder)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    folders_.push_back(folder);
}

void Interruption::StepsBegin()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    steps_ = true;
}

void Interruption::CleanUp()
{
    for (const std::filesystem::path& folder : folders_) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    cleanUp_();
}

void Interruption::EndBy(int signal) { EndBySignal(signal); }

void Interruption::End()
{
    mutex_.lock();  // never given back
    CleanUp();
    EndBySignal(signal_.load());
}

void Interruption::Watch()
{
    pollfd watched[2] = {{signals_, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0)
            continue;  // EINTR
        if (watched[1].revents != 0)
            return;
        signalfd_siginfo received{};
        if (read(signals_, &received, sizeof received) != sizeof received)
            continue;
        mutex_.lock();
        if (over_) {
            mutex_.unlock();
            return;
        }
        if (signal_.load() == 0)
            signal_.store(static_cast<int>(received.ssi_signo));
        if (steps_) {
            mutex_.unlock();
            continue;  // the run stops at its next step and ends itself
        }
        // Never given back: the run cannot begin its steps, nor end, while
        // its files are removed and the process ends.
        CleanUp();
        EndBySignal(signal_.load());
    }
}

}  // namespace hostapp
