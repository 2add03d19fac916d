#include "realhost/bounds/PageDeadline.h"

#include <atomic>
#include <system_error>

namespace realhost {

PageDeadline::PageDeadline(Clock::time_point deadline) : deadline_(deadline)
{
    try {
        watcher_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        // No thread to spare: the devices' own checks end the page.
    }
}

PageDeadline::~PageDeadline()
{
    if (!watcher_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    watcher_.join();
}

void PageDeadline::Watch()
{
    std::unique_lock lock(mutex_);
    if (wake_.wait_until(lock, deadline_, [this] { return ending_; }))
        return;
    // MuPDF reads the flag as a plain int between its steps.
    std::atomic_ref<int>(cookie_.abort).store(1, std::memory_order_relaxed);
}

}  // namespace realhost
