/*
 * Pairs each give-back in the host's call log with the call that made the object, matching the two
 * by address in a single forward pass. The filtered list is that full list with the unwanted
 * makers taken out, so both keep the log's order.
 */
#include "tests/support/Releases.h"

#include <algorithm>
#include <map>
#include <utility>

namespace testsupport {

void PrintTo(const Release& release, std::ostream* out)
{
    *out << release.operation << " of what ";
    if (release.madeBy.empty())
        *out << "no logged call";
    else
        *out << release.madeBy << " #" << release.madeByOccurrence;
    *out << " made";
}

std::vector<Release> Releases(const std::vector<hostcore::HostCall>& calls)
{
    // Points into calls, which outlives this map; the objects' addresses serve only as keys and
    // are never followed.
    std::map<const void*, const hostcore::HostCall*> makers;
    std::vector<Release> releases;
    for (const hostcore::HostCall& call : calls) {
        if (call.made != nullptr)
            makers[call.made] = &call;
        if (call.givenBack == nullptr)
            continue;
        Release release{call.operation, {}, 0};
        if (auto maker = makers.find(call.givenBack); maker != makers.end()) {
            release.madeBy = maker->second->operation;
            release.madeByOccurrence = maker->second->occurrence;
            // Forgetting the maker keeps a reused address honest: made, released, made, released
            // gives occurrences 1 and 2, while a second release with no new maker in between gets
            // an empty madeBy.
            makers.erase(maker);
        }
        releases.push_back(std::move(release));
    }
    return releases;
}

std::vector<Release> ReleasesOfWhat(const std::vector<hostcore::HostCall>& calls,
                                    const std::vector<std::string>& makers)
{
    std::vector<Release> releases = Releases(calls);
    // A release with no known maker goes too, unless makers holds an empty string.
    std::erase_if(releases, [&](const Release& release) {
        return std::find(makers.begin(), makers.end(), release.madeBy) == makers.end();
    });
    return releases;
}

}  // namespace testsupport
