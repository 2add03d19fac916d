// Pages separated ahead of the plug-in, on worker threads of the host's own.
// The plug-in asks for one page at a time, on its thread; once it has asked
// for a page, the host guesses the pages it will ask for next (Prepare) and
// the workers separate them, each with its own renderer and its own copy of
// the document, into finished plate files held in memory (PageSeparation.h).
// When the plug-in asks for a page as it was guessed, Take hands it over,
// waiting for it if a worker is still at it; any other page the host
// separates itself, as without read-ahead.
//
// Memory is bounded: a worker starts a page only while the pages held and
// the pages being separated fit the budget, counting each page being
// separated at `workerBytes`. A stop, asked for by the host's stop check or
// by Stop, ends the workers' pages at their next band or plate and drops
// them. The workers never call the host: what they make is only handed over
// on the host's thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "realhost/ahead/PageSeparation.h"
#include "realhost/render/PdfRenderer.h"

namespace realhost {

struct ReadAheadLimits {
    unsigned workers = 1;
    std::size_t memoryBytes = 0;   // pages held and being separated
    std::size_t workerBytes = 0;   // what one page being separated takes
};

class ReadAhead {
public:
    // `setUp` readies each worker's renderer (colours, time limit) as the
    // host's own is; it runs on the thread that calls Prepare. The stop check
    // is asked from the workers' threads.
    ReadAhead(ReadAheadLimits limits, std::function<void(PdfRenderer&)> setUp, std::function<bool()> stopRequested);
    // Stops the workers and drops what they made.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The pages the plug-in is expected to ask for next, in that order: what
    // is prepared or being prepared of them stays, the rest is dropped, and
    // the workers start on the others.
    void Prepare(const std::vector<PageRequest>& upcoming);

    // The page as prepared, once a worker has finished it; nothing when it
    // was not prepared (then nothing of it is left here). A stop while it
    // waits gives a page that says it stopped.
    std::optional<SeparatedPage> Take(const PageRequest& request);

    // Drops everything of `document`.
    void Forget(const std::filesystem::path& document);

    // Holds every worker at its next band or plate, and starts no page, until
    // Resume: for a fork, which the sanitizers' allocators do not survive
    // while another thread allocates (glibc's does).
    void Pause();
    void Resume();

    // What one page being separated takes: its bands, MuPDF's copies of
    // them and the worker's store of decoded fonts and images.
    static const std::size_t kWorkerBytes;

    // The cores this process may run on.
    static unsigned AvailableCores();

private:
    struct Slot;
    void Work(std::size_t worker);
    bool Fits() const;  // under the lock
    bool StopAsked() const;
    void HoldWhilePaused();
    std::shared_ptr<Slot> NextToStart();  // under the lock
    void Drop(std::vector<std::shared_ptr<Slot>>::iterator slot);  // under the lock

    ReadAheadLimits limits_;
    std::function<void(PdfRenderer&)> setUp_;
    std::function<bool()> stopRequested_;
    std::vector<std::unique_ptr<PdfRenderer>> renderers_;  // one a worker

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Slot>> slots_;  // in the order the pages are expected
    std::size_t heldBytes_ = 0;
    unsigned running_ = 0;
    unsigned held_ = 0;  // workers holding still for a pause
    std::atomic<bool> paused_{false};
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

}  // namespace realhost
