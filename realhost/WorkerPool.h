// Threads of the host's own for the work inside one host operation. Run
// hands out tasks and returns on the calling thread once every task has
// ended, so no task is running whenever the caller goes on; the threads end
// with the pool.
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

    // Runs task(0) ... task(count - 1), in any order and on any thread of the
    // pool. When tasks throw, the first exception is thrown here after all
    // have ended.
    void Run(std::size_t count, const std::function<void(std::size_t)>& task);

    unsigned threads() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // One thread per core of the machine.
    static unsigned MachineThreads();

private:
    void Work();
    void RunTasks();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::size_t next_ = 0;      // the next task to hand out
    std::size_t finished_ = 0;  // tasks ended in this run
    std::size_t generation_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

}  // namespace realhost
