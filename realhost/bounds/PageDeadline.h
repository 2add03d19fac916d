// The deadline of one page's work, kept by every step of it. MuPDF's
// interpreter and display lists look at their cookie's abort flag between
// operators and between the nodes of a list; a thread of the deadline's own
// sleeps until the deadline and then sets that flag in the page's cookie, so
// that a page read into its display list, a band drawn or a plate written
// ends within moments of the deadline, however long one operator's work
// would run. Our own loops ask Passed() as they go.
//
// One deadline serves one page of one MuPDF context: every MuPDF run of the
// page takes cookie(). The thread ends when the deadline goes. Should no
// thread be available, Passed() still holds, and MuPDF's runs are ended by
// the devices' own checks only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

extern "C" {
#include <mupdf/fitz/device.h>
}

namespace realhost {

class PageDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit PageDeadline(Clock::time_point deadline);
    ~PageDeadline();
    PageDeadline(const PageDeadline&) = delete;
    PageDeadline& operator=(const PageDeadline&) = delete;

    Clock::time_point when() const { return deadline_; }
    bool Passed() const { return Clock::now() >= deadline_; }

    // The cookie of every MuPDF run of the page. Its counts of errors and
    // incomplete content add up over the runs.
    fz_cookie* cookie() { return &cookie_; }

private:
    void Watch();

    Clock::time_point deadline_;
    fz_cookie cookie_{};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread watcher_;
};

}  // namespace realhost
