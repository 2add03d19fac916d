#include "realhost/ahead/ReadAhead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <system_error>

namespace realhost {

namespace {

// What MuPDF keeps of decoded fonts and images for each worker's next pages.
constexpr std::size_t kWorkerStoreBytes = std::size_t{32} << 20;

// How often a wait for a page being prepared asks the stop check.
constexpr std::chrono::milliseconds kStopPoll{50};

// A plate's deflate state and its band's compressed chunks, in the worker's
// heap beside what its renderer counts.
constexpr std::size_t kPlateCompressionBytes = std::size_t{384} << 10;

// What the process holds for a page ahead beside what is counted: the
// worker's heap, and what the heap keeps once freed (measured at 2400 dpi:
// the run's resident peak grows by 25 MB a page ahead of spot-colour tints
// with 23 MB counted, by about 60 MB a page of 68 lines of text over 36
// ellipses with 31 MB counted).
constexpr std::size_t kWorkerHeapBytes = std::size_t{24} << 20;

// The inks a draw holds at least: the process inks.
constexpr std::size_t kInksOfADraw = 4;

std::size_t CompressionBytes(const PageRequest& request) { return request.inks.size() * kPlateCompressionBytes; }

}  // namespace

std::size_t ReadAhead::FirstGuessBytes(const PageRequest& request)
{
    // A draw's band, each plate's band of the same rows (one byte a pixel
    // against the draw's one a pixel for each of its inks), the plates'
    // compression and the worker's store, full.
    const std::size_t band = PdfRenderer::kDefaultBandBytes;
    return band + band * request.inks.size() / kInksOfADraw + CompressionBytes(request) + kWorkerStoreBytes;
}

struct ReadAhead::Slot {
    explicit Slot(PageRequest request) : request(std::move(request)) { }
    enum class State { Waiting, Running, Done };
    const PageRequest request;
    State state = State::Waiting;
    std::optional<SeparatedPage> page;  // when done; nothing when the worker could not open the document
    std::size_t bytes = 0;              // what `page` holds, counted in heldBytes_
    std::size_t reserved = 0;           // while it runs, counted in reservedBytes_
    std::atomic<bool> dropped{false};   // no longer wanted: its worker stops and discards it
};

ReadAhead::ReadAhead(ReadAheadLimits limits, std::function<void(PdfRenderer&)> setUp,
                     std::function<bool()> stopRequested)
    : limits_(limits), setUp_(std::move(setUp)), stopRequested_(std::move(stopRequested))
{
    limits_.workers = std::max(limits_.workers, 1u);
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (const auto& slot : slots_)
            slot->dropped = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

bool ReadAhead::StopAsked() const { return stopping_ || (stopRequested_ && stopRequested_()); }

std::size_t ReadAhead::Cost(const PageRequest& request) const
{
    return (measuredBytes_ > 0 ? measuredBytes_ : FirstGuessBytes(request)) + kWorkerHeapBytes;
}

bool ReadAhead::Fits(const PageRequest& request) const
{
    if (running_ == 0 && heldBytes_ == 0)
        return true;  // one page at a time always goes ahead
    return heldBytes_ + reservedBytes_ + Cost(request) <= limits_.memoryBytes;
}

void ReadAhead::Measured(Slot& slot, std::size_t bytes)
{
    measuredBytes_ = std::max(measuredBytes_, bytes);
    // A page takes at least what the pages before it took: their files too.
    const std::size_t reserved = Cost(slot.request);
    reservedBytes_ = reservedBytes_ - slot.reserved + reserved;
    slot.reserved = reserved;
}

std::shared_ptr<ReadAhead::Slot> ReadAhead::NextToStart()
{
    if (paused_)
        return nullptr;
    for (const auto& slot : slots_)
        if (slot->state == Slot::State::Waiting)
            return Fits(slot->request) ? slot : nullptr;
    return nullptr;
}

void ReadAhead::Drop(std::vector<std::shared_ptr<Slot>>::iterator slot)
{
    (*slot)->dropped = true;
    if ((*slot)->state == Slot::State::Done)
        heldBytes_ -= (*slot)->bytes;
    slots_.erase(slot);
}

void ReadAhead::Prepare(const std::vector<PageRequest>& upcoming)
{
    if (workers_.empty()) {
        for (unsigned i = 0; i < limits_.workers; ++i) {
            renderers_.push_back(std::make_unique<PdfRenderer>(kWorkerStoreBytes));
            setUp_(*renderers_.back());
            // A worker's plates are the host's only when drawn in the same bands.
            renderers_.back()->SetBandsOfFullBudgetOnly(true);
        }
        // A system that gives fewer threads than asked for gets the pages
        // ahead from the workers it gave; none, and the host separates
        // every page itself.
        try {
            for (unsigned i = 0; i < limits_.workers; ++i)
                workers_.emplace_back([this, i] { Work(i); });
        } catch (const std::system_error&) {
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::shared_ptr<Slot>> expected;
        for (const PageRequest& request : upcoming) {
            const auto known =
                std::find_if(slots_.begin(), slots_.end(), [&](const auto& slot) { return slot->request == request; });
            if (known != slots_.end()) {
                expected.push_back(*known);
                slots_.erase(known);
            } else {
                expected.push_back(std::make_shared<Slot>(request));
            }
        }
        while (!slots_.empty())
            Drop(slots_.begin());
        slots_ = std::move(expected);
    }
    changed_.notify_all();
}

std::optional<SeparatedPage> ReadAhead::Take(const PageRequest& request)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto found =
        std::find_if(slots_.begin(), slots_.end(), [&](const auto& slot) { return slot->request == request; });
    if (found == slots_.end())
        return std::nullopt;
    const std::shared_ptr<Slot> slot = *found;
    // A page no worker is free for is the host's; one a free worker is
    // about to start, or is at, is waited for.
    const auto coming = [&] {
        return slot->state == Slot::State::Running ||
               (slot->state == Slot::State::Waiting && running_ < workers_.size() && Fits(slot->request));
    };
    while (coming()) {
        if (StopAsked()) {
            SeparatedPage stopped;
            stopped.stopped = true;
            return stopped;
        }
        changed_.wait_for(lock, kStopPoll);
    }
    if (slot->state == Slot::State::Waiting) {
        slots_.erase(std::find(slots_.begin(), slots_.end(), slot));
        return std::nullopt;
    }
    std::optional<SeparatedPage> page = std::move(slot->page);
    heldBytes_ -= slot->bytes;
    slots_.erase(std::find(slots_.begin(), slots_.end(), slot));
    lock.unlock();
    changed_.notify_all();
    return page;
}

void ReadAhead::Forget(const std::filesystem::path& document)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (auto slot = slots_.begin(); slot != slots_.end();) {
            if ((*slot)->request.document == document)
                Drop(slot);
            else
                ++slot;
        }
    }
    changed_.notify_all();
}

void ReadAhead::Pause()
{
    std::unique_lock<std::mutex> lock(mutex_);
    paused_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return held_ == running_; });
}

void ReadAhead::Resume()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
    }
    changed_.notify_all();
}

void ReadAhead::HoldWhilePaused()
{
    if (!paused_)
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !paused_ || stopping_; });
    --held_;
}

void ReadAhead::Work(std::size_t worker)
{
    PdfRenderer& renderer = *renderers_[worker];
    std::unique_ptr<PdfFile> file;
    std::filesystem::path opened;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        std::shared_ptr<Slot> slot;
        changed_.wait(lock, [&] { return stopping_ || (slot = NextToStart()) != nullptr; });
        if (stopping_)
            return;
        slot->state = Slot::State::Running;
        slot->reserved = Cost(slot->request);
        reservedBytes_ += slot->reserved;
        ++running_;
        lock.unlock();

        // A document the worker cannot open, or a page it has no memory for,
        // is left to the host, which separates it with all of its memory and
        // says why, if it fails.
        std::optional<SeparatedPage> page;
        renderer.ForgetMemoryPeak();
        const auto taken = [&] { return renderer.memoryPeak() + CompressionBytes(slot->request); };
        try {
            if (!file || opened != slot->request.document) {
                file.reset();
                opened.clear();
                if (renderer.Open(slot->request.document.string(), file) == PdfRenderer::OpenStatus::Opened)
                    opened = slot->request.document;
                else
                    file.reset();
            }
            if (file) {
                std::size_t measured = 0;
                const std::function<bool()> stop = [&] {
                    HoldWhilePaused();
                    // Between bands: what the page holds is known by now.
                    if (taken() > measured) {
                        measured = taken();
                        {
                            const std::lock_guard<std::mutex> measuring(mutex_);
                            Measured(*slot, measured);
                        }
                        changed_.notify_all();
                    }
                    return slot->dropped.load() || StopAsked();
                };
                page = WritePagePlates(renderer, *file, slot->request, stop, 1);
                if (page->outcome.status == SeparationOutcome::Status::NoMemory)
                    page.reset();
            }
        } catch (const std::bad_alloc&) {
            page.reset();
        }

        lock.lock();
        if (page)
            Measured(*slot, taken() + page->bytes());
        --running_;
        reservedBytes_ -= slot->reserved;
        slot->reserved = 0;
        slot->state = Slot::State::Done;
        if (!slot->dropped) {
            slot->bytes = page ? page->bytes() : 0;
            slot->page = std::move(page);
            heldBytes_ += slot->bytes;
        }
        changed_.notify_all();
    }
}

}  // namespace realhost
