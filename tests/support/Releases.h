// Which objects a plug-in gave back to the host, in the order it gave them
// back, each named by the call that had made it: read from the host's call
// log, so that a test can hold an operation to the order of its releases.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "hostcore/HostCore.h"

namespace testsupport {

struct Release {
    std::string operation;             // the call that gave the object back
    std::string madeBy;                // the call that had made it; empty when the log does not show it
    std::size_t madeByOccurrence = 0;  // 1 for that operation's first call

    bool operator==(const Release&) const = default;
};

void PrintTo(const Release& release, std::ostream* out);

// Every release of `calls`, in the log's order. An object is named by the
// latest call that made it before it was given back, so a handle the host
// hands out again later is told apart.
std::vector<Release> Releases(const std::vector<hostcore::HostCall>& calls);

// The releases of objects made by one of `makers`.
std::vector<Release> ReleasesOfWhat(const std::vector<hostcore::HostCall>& calls,
                                    const std::vector<std::string>& makers);

}  // namespace testsupport
