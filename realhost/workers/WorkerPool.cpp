/*
 * Runs one numbered batch of tasks at a time on a fixed set of threads and the caller. Start
 * publishes the batch under mutex_ and wakes the threads; they, and the caller inside Wait, draw
 * indices from next_ in RunTasks. Whoever brings finished_ up to count_ signals done_, on which
 * Wait and Cancel block. A batch must be ended by one of those two before the next Start.
 */
#include "realhost/workers/WorkerPool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <system_error>

namespace realhost {

WorkerPool::WorkerPool(unsigned threads)
{
    // Counts from 1 because the caller is a thread too: 4 starts three workers, 0 or 1 none.
    for (unsigned i = 1; i < threads; ++i) {
        try {
            workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // the system gives no more threads: work with those there are
        }
    }
}

WorkerPool::~WorkerPool()
{
    // stopping_ is read only between batches, so without this the workers would first run every
    // task left.
    Cancel();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

unsigned WorkerPool::AvailableCores()
{
    // A process started under taskset or in a container may use fewer
    // cores than the machine has.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        return std::max(std::thread::hardware_concurrency(), 1u);
    return static_cast<unsigned>(std::max(CPU_COUNT(&cores), 1));
}

void WorkerPool::Start(std::size_t count, std::function<void(std::size_t)> task)
{
    {
        std::lock_guard lock(mutex_);
        task_ = std::move(task);
        count_ = count;
        next_ = 0;
        finished_ = 0;
        failure_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
}

void WorkerPool::Wait()
{
    RunTasks();
    std::exception_ptr failure;
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return finished_ == count_; });
        task_ = nullptr;
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
}

void WorkerPool::Cancel()
{
    std::unique_lock lock(mutex_);
    // With 10 tasks, 4 handed out and 2 finished, count_ becomes 4 and the wait is for two more.
    count_ = next_;  // nothing more to hand out; the running tasks end
    done_.wait(lock, [this] { return finished_ == count_; });
    task_ = nullptr;
    failure_ = nullptr;
}

void WorkerPool::Run(std::size_t count, std::function<void(std::size_t)> task)
{
    Start(count, std::move(task));
    Wait();
}

void WorkerPool::Work()
{
    pthread_setname_np(pthread_self(), "host worker");
    std::size_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // Comparing generations keeps a wake-up that came while this thread was still busy.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
        }
        RunTasks();
    }
}

// Takes tasks of the current run until none is left.
void WorkerPool::RunTasks()
{
    for (;;) {
        std::size_t index = 0;
        {
            std::lock_guard lock(mutex_);
            if (!task_ || next_ == count_)
                return;
            index = next_++;
        }
        std::exception_ptr failure;
        try {
            // Called unlocked: task_ stays in place until this index is counted in finished_.
            task_(index);
        } catch (...) {
            // An exception leaving a worker thread would end the process; a failed task still
            // counts as finished.
            failure = std::current_exception();
        }
        bool last = false;
        {
            std::lock_guard lock(mutex_);
            if (failure && !failure_)
                failure_ = failure;
            last = ++finished_ == count_;
        }
        if (last)
            done_.notify_all();
    }
}

}  // namespace realhost
