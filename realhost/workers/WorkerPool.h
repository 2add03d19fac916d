// Threads of the host's own for the work inside one host operation. Start
// hands out tasks and returns at once; Wait returns on the calling thread
// once every task has ended, so that the caller knows when none is running.
// The threads end with the pool, which first waits for the tasks.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace realhost {

class WorkerPool {
public:
    // `threads` counts the calling thread, which works too; with one, every
    // task runs on the caller.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Has task(0) ... task(count - 1) run, in any order and on any thread of
    // the pool, while the caller goes on. Only after Wait may it start more.
    void Start(std::size_t count, std::function<void(std::size_t)> task);
    // Takes part in the tasks until all have ended. When tasks threw, the
    // first one's exception is thrown here.
    void Wait();
    // Lets the running tasks end and drops the others, and what failed.
    void Cancel();
    // Start and Wait.
    void Run(std::size_t count, std::function<void(std::size_t)> task);

    unsigned threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // The cores this process may run on.
    static unsigned AvailableCores();

private:
    void Work();
    void RunTasks();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::function<void(std::size_t)> task_;
    std::size_t count_ = 0;
    std::size_t next_ = 0;      // the next task to hand out
    std::size_t finished_ = 0;  // tasks ended in this run
    std::size_t generation_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

}  // namespace realhost
