#include "hostapp/Preflight.h"

#include "hostapp/Json.h"

namespace hostapp {

std::string FindingLine(const realhost::Finding& finding)
{
    return "page " + std::to_string(finding.pageIndex + 1) + ": " + realhost::NameOf(finding.kind) + ": " +
           finding.message;
}

std::string FindingsJson(const std::vector<realhost::Finding>& findings, const std::string& indent)
{
    std::string json = "[";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const realhost::Finding& finding = findings[i];
        std::string box = "null";
        if (finding.box)
            box = "[" + JsonNumber(finding.box->x0, 1) + ", " + JsonNumber(finding.box->y0, 1) + ", " +
                  JsonNumber(finding.box->x1, 1) + ", " + JsonNumber(finding.box->y1, 1) + "]";
        json += std::string(i == 0 ? "\n" : ",\n") + indent + "  {\"page\": " + std::to_string(finding.pageIndex + 1) +
                ", \"kind\": " + JsonString(realhost::NameOf(finding.kind)) +
                ", \"severity\": " + JsonString(realhost::NameOf(finding.severity)) +
                ", \"message\": " + JsonString(finding.message) + ", \"box\": " + box + "}";
    }
    return json + (findings.empty() ? "]" : "\n" + indent + "]");
}

std::string CheckJson(const std::filesystem::path& document, const std::vector<realhost::Finding>& findings)
{
    return "{\n  \"document\": " + JsonString(document.string()) +
           ",\n  \"findings\": " + FindingsJson(findings, "  ") + "\n}\n";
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
