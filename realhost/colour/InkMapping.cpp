/*
 * Keeps the ink aliases and the choice of spots to print in process, and fills them from host
 * settings given as text. ApplyInkMappingSetting parses a value and passes it to AddAlias or the
 * setters; PlateOf and InProcess then answer from what was stored. AddAlias refuses cycles and
 * second aliases, and PlateOf relies on that to finish.
 */
#include "realhost/colour/InkMapping.h"

#include <algorithm>

namespace realhost {
namespace {

// Strips spaces and tabs at the ends only, so "TARN RED" keeps its inner space. Blank text gives
// an empty string, which the callers refuse.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

const std::vector<std::string>& ProcessInkNames()
{
    static const std::vector<std::string> inks = {"Cyan", "Magenta", "Yellow", "Black"};
    return inks;
}

// Case counts: "cyan" is not a process ink and passes for a spot.
bool IsProcessInk(std::string_view name)
{
    const auto& process = ProcessInkNames();
    return std::find(process.begin(), process.end(), name) != process.end();
}

bool IsReservedColorant(std::string_view name) { return name == "All" || name == "None" || IsProcessInk(name); }

std::optional<std::string> InkMapping::AddAlias(const std::string& ink, const std::string& plate)
{
    if (ink == plate)
        return "ink-alias: " + ink + " -> " + plate + " names one ink twice";
    if (IsReservedColorant(ink))
        return "ink-alias: " + ink + " keeps its own plate; only spots take an alias";
    // A process ink is allowed as the plate, unlike as the ink.
    if (plate == "All" || plate == "None")
        return "ink-alias: " + plate + " is no plate to put " + ink + " on";
    // A second alias is refused even if it repeats the first, so each ink has one way onward.
    for (const Alias& alias : aliases_)
        if (alias.ink == ink)
            return "ink-alias: " + ink + " already goes on the plate of " + alias.plate;
    // Following the new plate's own aliases back to `ink` would go round for ever.
    std::string path = ink + " -> " + plate;
    // With A -> B and B -> C held, adding C -> A walks A, B, C and is refused with the path C -> A
    // -> B -> C.
    for (std::string next = plate;;) {
        const auto found =
            std::find_if(aliases_.begin(), aliases_.end(), [&](const Alias& alias) { return alias.ink == next; });
        if (found == aliases_.end())
            break;
        next = found->plate;
        path += " -> " + next;
        if (next == ink)
            return "ink-alias: " + ink + " -> " + plate + " makes a cycle: " + path;
    }
    aliases_.push_back({ink, plate});
    return std::nullopt;
}

void InkMapping::SetSpotsInProcess(std::vector<std::string> spots)
{
    // Cleared so that a list given after "all" takes its place.
    allSpotsInProcess_ = false;
    spotsInProcess_ = std::move(spots);
}

// The result refers to `ink` itself or to a stored alias, so it must not outlive the argument or a
// later AddAlias, which may move the aliases.
const std::string& InkMapping::PlateOf(const std::string& ink) const
{
    // Aliases make no cycle (AddAlias), so this ends.
    const std::string* plate = &ink;
    for (;;) {
        const auto found =
            std::find_if(aliases_.begin(), aliases_.end(), [&](const Alias& alias) { return alias.ink == *plate; });
        if (found == aliases_.end())
            return *plate;
        plate = &found->plate;
    }
}

bool InkMapping::InProcess(const std::string& ink) const
{
    const std::string& plate = PlateOf(ink);
    // A spot aliased to Cyan stops here: it already goes on a process plate by its alias, not
    // through its alternate.
    if (IsReservedColorant(ink) || IsReservedColorant(plate))
        return false;
    if (allSpotsInProcess_)
        return true;
    // Only the ink and its final plate are compared: with A -> B -> C, listing B doesn't put A in
    // process.
    return std::find(spotsInProcess_.begin(), spotsInProcess_.end(), ink) != spotsInProcess_.end() ||
           std::find(spotsInProcess_.begin(), spotsInProcess_.end(), plate) != spotsInProcess_.end();
}

std::optional<std::string> ApplyInkMappingSetting(const std::string& key, const std::string& value, InkMapping& mapping)
{
    if (key == "ink-alias") {
        const auto arrow = value.find("->");
        const std::string ink = arrow == std::string::npos ? std::string() : Trim(value.substr(0, arrow));
        const std::string plate = arrow == std::string::npos ? std::string() : Trim(value.substr(arrow + 2));
        // A missing arrow has left both names empty, so this one test covers it along with blank
        // sides and a second arrow.
        if (ink.empty() || plate.empty() || plate.find("->") != std::string::npos)
            return std::string("ink-alias takes NAME -> NAME, such as TARN RED -> Tarn Red");
        if (const std::optional<std::string> problem = mapping.AddAlias(ink, plate))
            return *problem;
        return std::string();
    }
    if (key == "spot-to-process") {
        if (value == "all") {
            mapping.SetAllSpotsInProcess();
            return std::string();
        }
        std::vector<std::string> spots;
        // Running up to and including the size lets "A," yield an empty last name, which is
        // refused, as is an empty value.
        for (std::size_t start = 0; start <= value.size();) {
            const std::size_t comma = std::min(value.find(',', start), value.size());
            const std::string name = Trim(value.substr(start, comma - start));
            if (name.empty())
                return std::string("spot-to-process takes all, or spot names separated by commas");
            if (IsReservedColorant(name))
                return "spot-to-process: " + name + " is no spot";
            spots.push_back(name);
            start = comma + 1;
        }
        // Stored only once every name has passed, so a bad list leaves the earlier choice as it
        // was.
        mapping.SetSpotsInProcess(std::move(spots));
        return std::string();
    }
    return std::nullopt;
}

}  // namespace realhost
