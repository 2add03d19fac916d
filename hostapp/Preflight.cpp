#include "hostapp/Preflight.h"

namespace hostapp {

std::string FindingLine(const realhost::Finding& finding)
{
    return "page " + std::to_string(finding.pageIndex + 1) + ": " + realhost::NameOf(finding.kind) + ": " +
           finding.message;
}

Json FindingsJson(const std::vector<realhost::Finding>& findings)
{
    Json listed = Json::array();
    for (const realhost::Finding& finding : findings) {
        Json entry = Json::object();
        entry["page"] = finding.pageIndex + 1;
        entry["kind"] = realhost::NameOf(finding.kind);
        entry["severity"] = realhost::NameOf(finding.severity);
        entry["message"] = finding.message;
        entry["box"] = finding.box ? Json::array({JsonNumber(finding.box->x0, 1), JsonNumber(finding.box->y0, 1),
                                                  JsonNumber(finding.box->x1, 1), JsonNumber(finding.box->y1, 1)})
                                   : Json(nullptr);
        listed.push_back(std::move(entry));
    }
    return listed;
}

std::string CheckJson(const std::filesystem::path& document, const std::vector<realhost::Finding>& findings)
{
    Json listing = Json::object();
    listing["document"] = document.string();
    listing["findings"] = FindingsJson(findings);
    return JsonText(listing);
}

std::vector<realhost::Finding> FindingsOfKinds(const std::vector<realhost::Finding>& findings,
                                               const std::set<realhost::FindingKind>& kinds)
{
    std::vector<realhost::Finding> found;
    for (const realhost::Finding& finding : findings)
        if (kinds.contains(finding.kind))
            found.push_back(finding);
    return found;
}

}  // namespace hostapp
