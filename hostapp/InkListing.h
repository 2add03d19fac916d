// The listing of `tarnwick inks`: the plates the command offers, each with
// its colour and the pages where it puts ink, and with --pages the inks each
// page lists; as text for a reader or, with --json, as JSON for a script.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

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
};

struct InkListing {
    std::vector<ListedInk> inks;    // one per offered name, in its order
    std::vector<ListedPage> pages;  // with `withPages` only
};

// The listing of the `offered` inks over the document's pages but those
// `leftOut` says; `withCoverage` draws each page for its coverage, and a
// page that cannot be drawn is said on `errors` and still has its inks
// listed. Throws hostcore::UnhandledHostError when a page cannot be read.
InkListing ReadInkListing(realhost::RealHost& host, PDDoc document, const std::vector<std::string>& offered,
                          bool withPages, bool withCoverage, const std::function<bool(ASInt32)>& leftOut,
                          std::ostream& errors);

// "Cyan         process  C100 M  0 Y  0 K  0  #00a0e3\n...\npage 1: Cyan, Magenta\n
// page 1 blank: Magenta\n": a page's blank inks on a line of their own.
std::string InkListingText(const InkListing& listing);

// The listing as JSON; "pages" only `withPages`.
std::string InkListingJson(const std::vector<std::string>& offered, const InkListing& listing, bool withPages);

}  // namespace hostapp
