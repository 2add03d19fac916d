// Runs a release when the scope ends, however it ends. Keeps the release of a
// host object next to the call that obtained it.
#pragma once

#include <utility>

namespace host {

template <typename Release>
class ScopeExit {
public:
    explicit ScopeExit(Release release) : release_(std::move(release)) {}
    ~ScopeExit() { release_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Release release_;
};

}  // namespace host
