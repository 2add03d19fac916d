// How the program tells the preflight's findings (realhost/preflight/): one
// a line for people, as JSON for scripts, and which of them refuse a job.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "hostapp/Json.h"
#include "realhost/preflight/Finding.h"

namespace hostapp {

// "page 3: image-resolution: image 4 at 72 ppi, below 150 ppi (...)"
std::string FindingLine(const realhost::Finding& finding);

// The findings as a JSON array of records:
// {"page": 3, "kind": "image-resolution", "severity": "warning", "message": "...", "box": [x0, y0, x1, y1]}
// ("box": null where a finding has no place).
Json FindingsJson(const std::vector<realhost::Finding>& findings);

// What `tarnwick check --json` prints: {"document": ..., "findings": [...]}.
std::string CheckJson(const std::filesystem::path& document, const std::vector<realhost::Finding>& findings);

// The findings of the kinds in `kinds`, in order.
std::vector<realhost::Finding> FindingsOfKinds(const std::vector<realhost::Finding>& findings,
                                               const std::set<realhost::FindingKind>& kinds);

}  // namespace hostapp
