// The listing of `tarnwick inks`: the plates the command offers, each with
// its colour and the pages where it puts ink, and with --pages the inks each
// page lists, then what the ink manager moved: the document's inks put on
// another ink's plate, and the spots printed on the process plates; as text
// for a reader or, with --json, as JSON for a script.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hostapp/Json.h"
#include "realhost/RealHost.h"

namespace hostapp {

// A page's number (from 1), the inks it lists and, once the page was drawn
// for its coverage, which of them put no ink on it.
struct ListedPage {
    int number = 0;
    std::vector<std::string> inks;
    bool measured = false;
    std::vector<std::string> blank;  // in the order of `inks`
};

// What the listing says of each offered ink: the first page's colour for
// it, and every page where it puts ink.
struct ListedInk {
    std::string name;
    realhost::RealHost::PageInk colour;
    std::vector<std::pair<int, double>> pages;  // page number, coverage
    std::vector<std::string> aliases;           // the document's inks on its plate (ink-alias)
};

struct InkListing {
    std::vector<ListedInk> inks;    // one per offered name, in its order
    std::vector<ListedPage> pages;  // with `withPages` only
    // The spots printed on the process plates (spot-to-process), each with
    // the first page's colour for it.
    std::vector<realhost::RealHost::PageInk> inProcess;
};

// The listing of the `offered` inks over the document's pages but those
// `leftOut` says; `withCoverage` draws each page for its coverage, and a
// page that cannot be drawn is said on `errors` and still has its inks
// listed. Throws hostcore::UnhandledHostError when a page cannot be read.
InkListing ReadInkListing(realhost::RealHost& host, PDDoc document, const std::vector<std::string>& offered,
                          bool withPages, bool withCoverage, const std::function<bool(ASInt32)>& leftOut,
                          std::ostream& errors);

// "Cyan         process  C100 M  0 Y  0 K  0  #00a0e3\n...\npage 1: Cyan, Magenta\n
// page 1 blank: Magenta\n": a page's blank inks on a line of their own;
// before the pages, "ink-alias: TARN RED on the plate of Tarn Red\n" and
// "spot-to-process: Gold on the process plates as C 20 M 40 Y100 K  1  #cb992b\n".
std::string InkListingText(const InkListing& listing);

// The listing as JSON; "pages" only `withPages`; an ink's "aliases" and
// "inProcess" only where the ink manager moved inks.
std::string InkListingJson(const std::vector<std::string>& offered, const InkListing& listing, bool withPages);

// The ink manager's settings as the report gives them: {"aliases": [{"ink":
// "TARN RED", "plate": "Tarn Red"}, ...], "spotToProcess": "all" or [names]},
// each part only when set.
Json InkMappingJson(const realhost::InkMapping& mapping);

}  // namespace hostapp
