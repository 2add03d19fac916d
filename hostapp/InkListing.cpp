#include "hostapp/InkListing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "consolebridge/InkNames.h"
#include "hostapp/Json.h"
#include "platform/Platform.h"

namespace hostapp {
namespace {

using consolebridge::ShownInkList;
using consolebridge::ShownInkName;

// "#00a0e3"
std::string HexColour(const std::array<unsigned char, 3>& rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

std::string JsonNames(const std::vector<std::string>& names)
{
    std::string json = "[";
    for (const std::string& name : names)
        json += (json.size() > 1 ? ", " : "") + JsonInkName(name);
    return json + "]";
}

// The bytes of every listed name that is not text in the code page, keyed
// by the name as listed.
std::string JsonBytesOfNamesNotText(const std::vector<std::string>& offered, const std::vector<ListedPage>& pages)
{
    std::vector<std::string> names;
    auto note = [&](const std::string& name) {
        if (!consolebridge::IsTextInCodePage(name) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const std::string& name : offered)
        note(name);
    for (const ListedPage& page : pages)
        for (const std::string& name : page.inks)
            note(name);
    std::string json;
    for (const std::string& name : names)
        json += (json.empty() ? "" : ", ") + JsonInkName(name) + ": " + JsonHexBytes(name);
    return json.empty() ? json : ",\n  \"plateBytes\": {" + json + "}";
}

}  // namespace

InkListing ReadInkListing(realhost::RealHost& host, PDDoc document, const std::vector<std::string>& offered,
                          bool withPages, bool withCoverage, const std::function<bool(ASInt32)>& leftOut,
                          std::ostream& errors)
{
    hostcore::HostCore& core = host.core();
    InkListing listing;
    std::vector<ListedInk>& inks = listing.inks;
    for (const std::string& name : offered)
        inks.push_back({name, {}, {}});
    std::vector<bool> coloured(inks.size(), false);
    for (ASInt32 i = 0, pages = host.PageCount(core.Document(document)); i < pages; ++i) {
        if (leftOut(i))
            continue;
        if (withPages) {
            listing.pages.push_back({i + 1, {}});
            for (const PDInkRec& ink : host.PageInks(core.Document(document), i))
                listing.pages.back().inks.push_back(core.AtomString(ink.inkName));
        }
        // Only JSON gives the coverage, which needs the page drawn; a
        // page that cannot be drawn still has its inks listed.
        std::vector<realhost::RealHost::PageInk> details;
        try {
            details = host.PageInkDetails(core.Document(document), i, withCoverage);
        } catch (const hostcore::UnhandledHostError& error) {
            if (!withCoverage)
                throw;
            errors << "tarnwick: page " << i + 1
                   << ": no ink coverage: " << platform::ToUtf8(core.ErrorMessage(error.code)) << "\n";
            details = host.PageInkDetails(core.Document(document), i, false);
            for (auto& ink : details)
                ink.blank = true;  // not known to put ink on the page
        }
        for (const auto& ink : details) {
            const auto listed =
                std::find_if(inks.begin(), inks.end(), [&](const ListedInk& each) { return each.name == ink.name; });
            if (listed == inks.end())
                continue;
            const std::size_t at = static_cast<std::size_t>(listed - inks.begin());
            if (!coloured[at])
                listed->colour = ink;
            coloured[at] = true;
            if (!ink.blank)
                listed->pages.emplace_back(i + 1, ink.coverage);
        }
    }
    return listing;
}

std::string InkListingText(const InkListing& listing)
{
    const std::vector<ListedInk>& inks = listing.inks;
    std::size_t nameWidth = 0;
    for (const ListedInk& ink : inks)
        nameWidth = std::max(nameWidth, consolebridge::DisplayWidth(ShownInkName(ink.name)));
    std::string text;
    for (const ListedInk& ink : inks) {
        const std::string shown = ShownInkName(ink.name);
        char columns[96];
        const auto& cmyk = ink.colour.cmyk;
        std::snprintf(columns, sizeof columns, "  %-7s  C%3ld M%3ld Y%3ld K%3ld  %s",
                      ink.colour.process ? "process" : "spot", std::lround(cmyk[0] * 100), std::lround(cmyk[1] * 100),
                      std::lround(cmyk[2] * 100), std::lround(cmyk[3] * 100), HexColour(ink.colour.srgb).c_str());
        text += shown + std::string(nameWidth - consolebridge::DisplayWidth(shown), ' ') + columns + "\n";
    }
    for (const ListedPage& page : listing.pages)
        text += "page " + std::to_string(page.number) + ": " + ShownInkList(page.inks) + "\n";
    return text;
}

std::string InkListingJson(const std::vector<std::string>& offered, const InkListing& listing, bool withPages)
{
    const std::vector<ListedInk>& inks = listing.inks;
    const std::vector<ListedPage>& pages = listing.pages;
    std::string json = "{\n  \"plates\": " + JsonNames(offered);
    json += ",\n  \"inks\": [";
    for (std::size_t i = 0; i < inks.size(); ++i) {
        const ListedInk& ink = inks[i];
        const auto& cmyk = ink.colour.cmyk;
        std::string used;
        for (const auto& [page, coverage] : ink.pages)
            used += std::string(used.empty() ? "" : ", ") + "{\"page\": " + std::to_string(page) +
                    ", \"coverage\": " + JsonNumber(coverage, 3) + "}";
        json += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + JsonInkName(ink.name) +
                ", \"kind\": " + (ink.colour.process ? "\"process\"" : "\"spot\"") + ", \"cmyk\": [" +
                JsonNumber(cmyk[0], 3) + ", " + JsonNumber(cmyk[1], 3) + ", " + JsonNumber(cmyk[2], 3) + ", " +
                JsonNumber(cmyk[3], 3) + "], \"srgb\": \"" + HexColour(ink.colour.srgb) + "\", \"pages\": [" + used +
                "]}";
    }
    json += inks.empty() ? "]" : "\n  ]";
    if (withPages) {
        json += ",\n  \"pages\": [";
        for (std::size_t i = 0; i < pages.size(); ++i)
            json += std::string(i == 0 ? "\n" : ",\n") + "    {\"page\": " + std::to_string(pages[i].number) +
                    ", \"inks\": " + JsonNames(pages[i].inks) + "}";
        json += pages.empty() ? "]" : "\n  ]";
    }
    return json + JsonBytesOfNamesNotText(offered, pages) + "\n}\n";
}

}  // namespace hostapp
