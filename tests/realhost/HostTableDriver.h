// Drives the real host through its function tables the way the plug-in
// does: page inks by enumeration, separations through plate records and
// write streams, conversion with the PostScript converter's default
// settings, and saving with flags 5. Every host object is released again.
//
// Host errors are not caught here: with no exception frame pushed they
// leave as hostcore::UnhandledHostError.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Tarnwick/host/HostTables.h"

namespace realhosttest {

struct Plate {
    std::string inkName;
    std::filesystem::path path;
};

// The inks the host reports for the page, in its order.
std::vector<std::string> PageInks(PDDoc document, ASInt32 pageIndex);

// Has the host write each plate's separation to its file.
void MakeSeparations(PDDoc document, ASInt32 pageIndex, const std::vector<Plate>& plates);

// Converts the file at `eps` with the host's "com.adobe.acrobat.ps" converter
// and saves the result at `pdf` with flags 5. False when the host has no such
// converter or the conversion does not succeed.
bool ConvertAndSave(const std::filesystem::path& eps, const std::filesystem::path& pdf);

// The settings cabinet's entries that the converter gives as its defaults.
std::vector<std::pair<std::string, std::string>> ConverterDefaults();

}  // namespace realhosttest
