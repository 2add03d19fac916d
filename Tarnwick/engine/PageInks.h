// The distinct inks of one page, as the separation job inventories them.
#pragma once

#include <string_view>
#include <vector>

#include "Tarnwick/host/HostTypes.h"

struct PageInks {
    ASInt32 pageIndex = -1;      // zero-based; -1 until set
    std::vector<PDInkRec> inks;  // whole host records, in host order, no two with equal names
};

// The ink's name, its plate name: the host's string of the record's name
// atom, valid for the life of the process.
std::string_view InkName(const PDInkRec& ink);

// The ink enumeration callback: appends a copy of `ink` to the list at
// `clientData` unless the list already holds an ink of the same name (same
// bytes). Ignores a call without an ink or without a list. Always asks the
// host to go on.
extern "C" ASBool AddUniqueInk(PDInkRec* ink, void* clientData);
