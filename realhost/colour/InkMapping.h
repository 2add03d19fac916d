// The host's ink manager: which plate a document's ink is printed on, as
// the host settings give it.
//   ink-alias = TARN RED -> Tarn Red   (repeatable) the paint of the first ink goes on the
//                                       second ink's plate, a spot's or a process ink's
//   spot-to-process = all | NAME, ...  the spots that print on the process plates, through
//                                       their alternate and the working CMYK, as a composite would
// Names are matched exactly, as the document writes them. The plug-in
// never sees the mapping: the host lists the plates it gives (ProfiledSpaces.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace realhost {

// Cyan, Magenta, Yellow and Black, in plate order.
const std::vector<std::string>& ProcessInkNames();

// Whether `name` is one of the four process inks.
bool IsProcessInk(std::string_view name);

// A process ink, "All" or "None": a colorant that never has a plate of its own.
bool IsReservedColorant(std::string_view name);

class InkMapping {
public:
    struct Alias {
        std::string ink;    // as the document names it
        std::string plate;  // the ink whose plate it goes on
    };

    // Adds `ink -> plate`; the problem, one line, when the alias cannot be
    // taken: an ink that is its own alias, one given two plates, a cycle,
    // a process ink, "All" or "None" as the ink.
    std::optional<std::string> AddAlias(const std::string& ink, const std::string& plate);
    void SetAllSpotsInProcess() { allSpotsInProcess_ = true; }
    void SetSpotsInProcess(std::vector<std::string> spots);

    // The plate of `ink`: its alias's, followed to the last, or its own name.
    const std::string& PlateOf(const std::string& ink) const;
    // A spot printed on the process plates: every spot, or one named by its
    // own name or its plate's. Process inks, "All" and "None" never are.
    bool InProcess(const std::string& ink) const;

    bool empty() const { return aliases_.empty() && !allSpotsInProcess_ && spotsInProcess_.empty(); }
    const std::vector<Alias>& aliases() const { return aliases_; }
    bool allSpotsInProcess() const { return allSpotsInProcess_; }
    const std::vector<std::string>& spotsInProcess() const { return spotsInProcess_; }

private:
    std::vector<Alias> aliases_;
    bool allSpotsInProcess_ = false;
    std::vector<std::string> spotsInProcess_;
};

// Applies the host setting `key` when it is one of the ink manager's:
// nothing when it is not, else the problem with its value ("" when it was
// taken). ink-alias may be given on several lines.
std::optional<std::string> ApplyInkMappingSetting(const std::string& key, const std::string& value,
                                                  InkMapping& mapping);

}  // namespace realhost
