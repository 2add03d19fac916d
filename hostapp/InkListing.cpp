/*
 * Walks a document's pages once to fill an InkListing, then writes that listing as aligned text or
 * as JSON. ReadInkListing starts with one row per offered name and takes the pages in order, so
 * the first page's colour for an ink stands while later pages add page numbers and aliases. The
 * two writers work from the filled listing and ask nothing more of the host. Ink names stay the
 * document's own bytes until they are written.
 */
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
    // Exactly full: "#", six digits and the closing null.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

// "C100 M  0 Y  0 K  0  #00a0e3"
std::string ColourColumns(const realhost::RealHost::PageInk& ink)
{
    char columns[64];
    const auto& cmyk = ink.cmyk;
    // lround gives the nearest whole percent, so 0.996 shows as 100 where a plain cast would show
    // 99. The fixed width of three keeps the columns aligned from row to row.
    std::snprintf(columns, sizeof columns, "C%3ld M%3ld Y%3ld K%3ld  %s", std::lround(cmyk[0] * 100),
                  std::lround(cmyk[1] * 100), std::lround(cmyk[2] * 100), std::lround(cmyk[3] * 100),
                  HexColour(ink.srgb).c_str());
    return columns;
}

// The JSON gives fractions where the text gives percentages. Three decimals drop the noise of
// float: 0.2f is 0.200000003 as a double and comes out as 0.2, and 1.0 as the integer 1.
Json CmykJson(const std::array<float, 4>& cmyk)
{
    return Json::array(
        {JsonNumber(cmyk[0], 3), JsonNumber(cmyk[1], 3), JsonNumber(cmyk[2], 3), JsonNumber(cmyk[3], 3)});
}

Json InkNames(const std::vector<std::string>& names)
{
    // Made an array up front so that no names give [] and not null.
    Json json = Json::array();
    for (const std::string& name : names)
        json.push_back(JsonInkName(name));
    return json;
}

// The bytes of every listed name that is not text in the code page, keyed
// by the name as listed.
Json BytesOfNamesNotText(const std::vector<std::string>& offered, const std::vector<ListedPage>& pages)
{
    Json bytes = Json::object();
    // The key is the same JsonInkName that the plates and pages are written with, so a script can
    // look a listed name up here. A name met again, on a later page for instance, is not entered
    // twice.
    auto note = [&](const std::string& name) {
        if (!consolebridge::IsTextInCodePage(name) && !bytes.contains(JsonInkName(name)))
            bytes[JsonInkName(name)] = JsonHexBytes(name);
    };
    for (const std::string& name : offered)
        note(name);
    // Without the page listing this has nothing to go through, and only the offered names count.
    for (const ListedPage& page : pages)
        for (const std::string& name : page.inks)
            note(name);
    return bytes;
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
        inks.push_back({name, {}, {}, {}});
    // Runs parallel to `inks`: whether a page has already given that ink its colour. An offered
    // ink that no visited page uses keeps its default colour and an empty page list.
    std::vector<bool> coloured(inks.size(), false);
    for (ASInt32 i = 0, pages = host.PageCount(core.Document(document)); i < pages; ++i) {
        if (leftOut(i))
            continue;
        if (withPages) {
            // `i` counts from 0 for the host, the listing from 1. `measured` starts as what was
            // asked for and is taken back below if the page cannot be drawn.
            listing.pages.push_back({i + 1, {}, withCoverage, {}});
            for (const PDInkRec& ink : host.PageInks(core.Document(document), i))
                listing.pages.back().inks.push_back(core.AtomString(ink.inkName));
        }
        // The coverage and the blank inks need the page drawn; a page that
        // cannot be drawn still has its inks listed.
        std::vector<realhost::RealHost::PageInk> details;
        std::vector<realhost::RealHost::PageInk> inProcess;
        try {
            details = host.PageInkDetails(core.Document(document), i, withCoverage, &inProcess);
        } catch (const hostcore::UnhandledHostError& error) {
            // Coverage was not asked for, so there is no lesser request to fall back on and the
            // caller gets the error.
            if (!withCoverage)
                throw;
            errors << "tarnwick: page " << i + 1
                   << ": no ink coverage: " << platform::ToUtf8(core.ErrorMessage(error.code)) << "\n";
            // The same request without coverage. An error from this one is not caught here and
            // ends the listing.
            details = host.PageInkDetails(core.Document(document), i, false, &inProcess);
            for (auto& ink : details)
                ink.blank = true;  // not known to put ink on the page
            if (withPages)
                listing.pages.back().measured = false;
        }
        // A page that fell back is skipped: its inks were all marked blank only for want of
        // knowledge, and listing them would claim they were measured.
        if (withPages && listing.pages.back().measured)
            for (const auto& ink : details)
                if (ink.blank)
                    listing.pages.back().blank.push_back(ink.name);
        for (const auto& ink : details) {
            const auto listed =
                std::find_if(inks.begin(), inks.end(), [&](const ListedInk& each) { return each.name == ink.name; });
            // The page has an ink that was not offered; it gets no row.
            if (listed == inks.end())
                continue;
            const std::size_t at = static_cast<std::size_t>(listed - inks.begin());
            // Taken even from a page where the ink is blank, since the colour does not depend on
            // ink being put down.
            if (!coloured[at])
                listed->colour = ink;
            coloured[at] = true;
            if (!ink.blank)
                listed->pages.emplace_back(i + 1, ink.coverage);
            // Pages can name different aliases for one plate; each is kept once, in the order
            // first met.
            for (const std::string& alias : ink.aliases)
                if (std::find(listed->aliases.begin(), listed->aliases.end(), alias) == listed->aliases.end())
                    listed->aliases.push_back(alias);
        }
        // The first page to mention a spot settles its colour. Moving is fine, as `inProcess` is
        // made anew for the next page.
        for (auto& spot : inProcess)
            if (std::none_of(listing.inProcess.begin(), listing.inProcess.end(),
                             [&](const auto& each) { return each.name == spot.name; }))
                listing.inProcess.push_back(std::move(spot));
    }
    return listing;
}

std::string InkListingText(const InkListing& listing)
{
    const std::vector<ListedInk>& inks = listing.inks;
    // Measured in display columns, not bytes, so names with multi-byte characters still line up.
    std::size_t nameWidth = 0;
    for (const ListedInk& ink : inks)
        nameWidth = std::max(nameWidth, consolebridge::DisplayWidth(ShownInkName(ink.name)));
    std::string text;
    for (const ListedInk& ink : inks) {
        const std::string shown = ShownInkName(ink.name);
        char columns[96];
        std::snprintf(columns, sizeof columns, "  %-7s  %s", ink.colour.process ? "process" : "spot",
                      ColourColumns(ink.colour).c_str());
        // The padding cannot go below zero: `nameWidth` is the largest width of these same names.
        text += shown + std::string(nameWidth - consolebridge::DisplayWidth(shown), ' ') + columns + "\n";
    }
    for (const ListedInk& ink : inks)
        if (!ink.aliases.empty())
            text += "ink-alias: " + ShownInkList(ink.aliases) + " on the plate of " + ShownInkName(ink.name) + "\n";
    for (const auto& spot : listing.inProcess)
        text +=
            "spot-to-process: " + ShownInkName(spot.name) + " on the process plates as " + ColourColumns(spot) + "\n";
    for (const ListedPage& page : listing.pages) {
        text += "page " + std::to_string(page.number) + ": " + ShownInkList(page.inks) + "\n";
        if (!page.blank.empty())
            text += "page " + std::to_string(page.number) + " blank: " + ShownInkList(page.blank) + "\n";
    }
    return text;
}

std::string InkListingJson(const std::vector<std::string>& offered, const InkListing& listing, bool withPages)
{
    Json json = Json::object();
    json["plates"] = InkNames(offered);
    // This reference points into the top object, whose members an ordered_json keeps in a vector.
    // Adding another top member can move them, so the list is finished before the next key is
    // added; `spots` and `pages` below follow the same rule.
    Json& inks = json["inks"] = Json::array();
    for (const ListedInk& ink : listing.inks) {
        const auto& cmyk = ink.colour.cmyk;
        Json used = Json::array();
        for (const auto& [page, coverage] : ink.pages)
            used.push_back(Json{{"page", page}, {"coverage", JsonNumber(coverage, 3)}});
        Json entry = Json::object();
        entry["name"] = JsonInkName(ink.name);
        entry["kind"] = ink.colour.process ? "process" : "spot";
        entry["cmyk"] = CmykJson(cmyk);
        entry["srgb"] = HexColour(ink.colour.srgb);
        entry["pages"] = std::move(used);
        if (!ink.aliases.empty())
            entry["aliases"] = InkNames(ink.aliases);
        // Its own bytes: the shown name of an ink that is not text can be
        // another ink's text.
        if (!consolebridge::IsTextInCodePage(ink.name))
            entry["bytes"] = JsonHexBytes(ink.name);
        inks.push_back(std::move(entry));
    }
    if (!listing.inProcess.empty()) {
        Json& spots = json["inProcess"] = Json::array();
        for (const auto& spot : listing.inProcess)
            spots.push_back(
                Json{{"name", JsonInkName(spot.name)}, {"cmyk", CmykJson(spot.cmyk)}, {"srgb", HexColour(spot.srgb)}});
    }
    if (withPages) {
        Json& pages = json["pages"] = Json::array();
        for (const ListedPage& page : listing.pages) {
            // "blank" tells two cases apart: an empty list means the page was measured and no ink
            // was blank, a missing member means it was not measured.
            Json entry = Json{{"page", page.number}, {"inks", InkNames(page.inks)}};
            if (page.measured)
                entry["blank"] = InkNames(page.blank);
            pages.push_back(std::move(entry));
        }
    }
    if (Json bytes = BytesOfNamesNotText(offered, listing.pages); !bytes.empty())
        json["plateBytes"] = std::move(bytes);
    return JsonText(json);
}

Json InkMappingJson(const realhost::InkMapping& mapping)
{
    Json json = Json::object();
    if (!mapping.aliases().empty()) {
        Json& aliases = json["aliases"] = Json::array();
        for (const auto& alias : mapping.aliases())
            aliases.push_back(Json{{"ink", JsonInkName(alias.ink)}, {"plate", JsonInkName(alias.plate)}});
    }
    // "all" takes precedence over single names, which are then not written.
    if (mapping.allSpotsInProcess())
        json["spotToProcess"] = "all";
    else if (!mapping.spotsInProcess().empty())
        json["spotToProcess"] = InkNames(mapping.spotsInProcess());
    return json;
}

}  // namespace hostapp
