// Releases the host objects that a host error left held.
//
// A host error ends the run at once and travels to the command's exception
// frame. Without this, the objects in hand at that moment would stay with
// the host until it quits: an intermediate file held open could then be
// neither deleted nor written by the next run. On the ordinary path every
// operation releases its objects itself, in the host's order; this only acts
// while an error unwinds the scope, and runs the release in an exception
// frame of its own, so that a further host error there ends the release and
// nothing else.
#pragma once

#include <exception>
#include <utility>

#include "Tarnwick/host/HostException.h"

namespace host {

template <typename Release>
class ReleaseOnHostError {
public:
    explicit ReleaseOnHostError(Release release) : release_(std::move(release)) { }
    ~ReleaseOnHostError()
    {
        if (std::uncaught_exceptions() <= exceptionsAtEntry_)
            return;
        // Every release sets a handle to null before the host call that gives
        // it back, so each attempt that a host error cuts short leaves the
        // next one less to do. The bound only stops a host failing without end.
        try {
            for (int attempt = 0; attempt < kMaxAttempts && RunInExceptionFrame(release_); ++attempt) {
            }
        } catch (...) {
            // Already unwinding: the first failure is the one that counts.
        }
    }
    ReleaseOnHostError(const ReleaseOnHostError&) = delete;
    ReleaseOnHostError& operator=(const ReleaseOnHostError&) = delete;

private:
    static constexpr int kMaxAttempts = 64;
    Release release_;
    int exceptionsAtEntry_ = std::uncaught_exceptions();
};

}  // namespace host
