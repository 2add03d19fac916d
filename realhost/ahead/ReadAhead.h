// Pages separated ahead of the plug-in, on worker threads of the host's own.
// The plug-in asks for one page at a time, on its thread; once it has asked
// for a page, the host guesses the pages it will ask for next (Prepare) and
// the workers separate them, each with its own renderer and its own copy of
// the document, into finished plate files held in memory (PageSeparation.h).
// When the plug-in asks for a page as it was guessed, Take hands it over,
// waiting for it if a worker is still at it; any other page the host
// separates itself, as without read-ahead. So is a page that a worker had no
// memory for: the host separates it with all of its own, and it fails, if it
// does, as without read-ahead.
//
// Memory is bounded: a worker starts a page only while the pages held and
// the pages being separated fit the budget. A page being separated counts
// what the pages before it took at their largest (its renderer's bands,
// store and document, the plates' compression and their files), and what it
// takes itself as soon as that is more; before any page is measured, what
// its bands and plates take (FirstGuessBytes). A stop, asked for by the
// host's stop check or by Stop, ends the workers' pages at their next band
// or plate and drops them. The workers never call the host: what they make
// is only handed over on the host's thread.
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

#include "realhost/render/PageSeparation.h"
#include "realhost/render/PdfRenderer.h"

namespace realhost {

struct ReadAheadLimits {
    unsigned workers = 1;
    std::size_t memoryBytes = 0;  // pages held and being separated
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
    // Resume: for a fork. The child has only the thread that forked, and
    // every lock another thread held at that moment (in MuPDF, Little CMS,
    // the sanitizers' allocators) stays locked in it for good.
    void Pause();
    void Resume();

    // What a page being separated is taken to hold before any page was
    // measured: a draw's band, the plates' bands and their compression.
    static std::size_t FirstGuessBytes(const PageRequest& request);

private:
    struct Slot;
    void Work(std::size_t worker);
    std::size_t Cost(const PageRequest& request) const;  // under the lock
    bool Fits(const PageRequest& request) const;         // under the lock
    // What `slot`'s page holds by now, measured: its reservation from now on.
    void Measured(Slot& slot, std::size_t bytes);  // under the lock
    bool StopAsked() const;
    void HoldWhilePaused();
    std::shared_ptr<Slot> NextToStart();                           // under the lock
    void Drop(std::vector<std::shared_ptr<Slot>>::iterator slot);  // under the lock

    ReadAheadLimits limits_;
    std::function<void(PdfRenderer&)> setUp_;
    std::function<bool()> stopRequested_;
    std::vector<std::unique_ptr<PdfRenderer>> renderers_;  // one a worker

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Slot>> slots_;  // in the order the pages are expected
    std::size_t heldBytes_ = 0;
    std::size_t reservedBytes_ = 0;  // for the pages being separated
    std::size_t measuredBytes_ = 0;  // the most a page took so far, as counted
    unsigned running_ = 0;
    unsigned held_ = 0;  // workers holding still for a pause
    std::atomic<bool> paused_{false};
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

}  // namespace realhost
