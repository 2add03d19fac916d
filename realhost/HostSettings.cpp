/*
 * Builds the host's settings from 'key = value' lines and works out the defaults that depend on
 * the machine, using environment variables and the system's memory size. LoadHostSettings starts
 * from default settings, reads the file within a size limit and hands its text to
 * ApplySettingsText, which changes the settings line by line. A refused line is reported as text
 * instead of ending the load, so the lines around it still count.
 */
#include "realhost/HostSettings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "realhost/bounds/InputFile.h"
#include "realhost/conversion/ConverterSettings.h"

namespace realhost {
namespace {

// The carriage return is removed too because std::getline ends a line at the newline alone; a file
// with Windows line ends would otherwise keep one after each value.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<int> ParseWholeNumber(const std::string& value, int minimum, int maximum)
{
    // Digits alone are accepted, so a sign or a decimal point is refused, and at most six of them
    // keep std::stoi from overflowing. "000300" gives 300, while "0000300" has seven characters
    // and is refused whatever its value.
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(value);
    if (number < minimum || number > maximum)
        return std::nullopt;
    return number;
}

// A variable that is set but empty counts as not set, and the search goes on: with LC_ALL empty,
// LC_MESSAGES unset and LANG "ja_JP.UTF-8", LANG answers.
const char* FirstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            return value;
    return nullptr;
}

}  // namespace

std::optional<RenderMode> RenderModeOfName(const std::string& name)
{
    if (name == "raster")
        return RenderMode::Raster;
    if (name == "vector")
        return RenderMode::Vector;
    if (name == "auto")
        return RenderMode::Auto;
    return std::nullopt;
}

std::filesystem::path HostSettings::DefaultWorkingProfile()
{
    return "/usr/share/color/icc/ghostscript/default_cmyk.icc";
}

std::filesystem::path HostSettings::DefaultRgbProfile() { return "/usr/share/color/icc/ghostscript/default_rgb.icc"; }

MessageLanguage HostSettings::LanguageOfLocale()
{
    const char* locale = FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
    // Only the start is compared, so "ja" and "ja_JP.UTF-8" both match; no locale at all means
    // English.
    return locale != nullptr && std::string_view(locale).starts_with("ja") ? MessageLanguage::Japanese
                                                                           : MessageLanguage::English;
}

// The first variable names the file itself, the others a folder below which it lies. With none of
// them set the path is empty, which LoadHostSettings takes as no file to read.
std::filesystem::path HostSettings::DefaultLocation()
{
    if (const char* explicitPath = FirstSet({"TARNWICK_HOST_SETTINGS"}))
        return explicitPath;
    if (const char* config = FirstSet({"XDG_CONFIG_HOME"}))
        return std::filesystem::path(config) / "tarnwick" / "host.conf";
    if (const char* home = FirstSet({"HOME"}))
        return std::filesystem::path(home) / ".config" / "tarnwick" / "host.conf";
    return {};
}

bool HostSettings::LocationIsNamed() { return FirstSet({"TARNWICK_HOST_SETTINGS"}) != nullptr; }

std::size_t HostSettings::DefaultMemoryLimit()
{
    constexpr std::size_t kMost = std::size_t{4} << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for a value it cannot tell; the limit is then the full 4 GiB.
    if (pages <= 0 || pageSize <= 0)
        return kMost;
    // Halving the page count before multiplying keeps the product small: 1,048,576 pages of 4096
    // bytes give 524,288 * 4096, which is 2 GiB. From 8 GiB of memory on, kMost applies.
    return std::min(kMost, static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(pageSize));
}

// Changes `settings` in place, so keys absent from the text keep the values they came with.
// `notes` may be null; repetitions then go unreported.
std::vector<std::string> ApplySettingsText(const std::string& text, HostSettings& settings,
                                           std::vector<std::string>* notes)
{
    std::vector<std::string> problems;
    std::size_t moreProblems = 0;
    // The line where each key last took effect, and whether its repetition was said.
    std::map<std::string, std::pair<int, bool>> applied;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::size_t problemsBefore = problems.size();
        std::string key;
        // Each line's outcome, once it is known: a problem past the first
        // few is only counted, a key that took effect again is noted.
        const auto settled = [&] {
            // A line adds at most one problem, so one removal is enough to bring the list back to
            // its limit.
            if (problems.size() > kMostSettingsProblemsListed) {
                problems.pop_back();
                ++moreProblems;
            }
            // ink-alias is given once for each alias.
            if (problems.size() != problemsBefore || key.empty() || key == "ink-alias")
                return;
            auto [earlier, inserted] = applied.try_emplace(key, number, false);
            if (!inserted && !earlier->second.second && notes != nullptr) {
                notes->push_back("line " + std::to_string(number) + ": " + key + " is given again (line " +
                                 std::to_string(earlier->second.first) + "); the last one counts");
                earlier->second.second = true;
            }
            earlier->second.first = number;
        };
        // The cut comes before the line is split, and quotes have no meaning here, so a value such
        // as a path cannot contain '#'.
        if (const auto comment = line.find('#'); comment != std::string::npos)
            line.erase(comment);
        line = Trim(line);
        if (line.empty())
            continue;
        const std::string where = "line " + std::to_string(number) + ": ";
        // The first '=' divides the line, so a value may contain more of them: "ps2pdf.x = a=b"
        // has the value "a=b".
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            problems.push_back(where + "expected 'key = value'");
            settled();
            continue;
        }
        key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "resolution") {
            if (auto resolution =
                    ParseWholeNumber(value, HostSettings::kMinimumResolution, HostSettings::kMaximumResolution))
                settings.resolution = *resolution;
            else
                problems.push_back(where + "resolution takes whole dots per inch from " +
                                   std::to_string(HostSettings::kMinimumResolution) + " to " +
                                   std::to_string(HostSettings::kMaximumResolution));
        } else if (key == "working-cmyk-profile") {
            if (value.empty())
                problems.push_back(where + "working-cmyk-profile needs a path");
            else {
                settings.workingProfile = value;
                // Records that the text gave the path, which the path alone cannot show when it
                // equals the default.
                settings.workingProfileNamed = true;
            }
        } else if (key == "default-rgb-profile") {
            if (value.empty())
                problems.push_back(where + "default-rgb-profile needs a path");
            else
                settings.defaultRgbProfile = value;
        } else if (key == "embedded-cmyk-profiles") {
            if (value == "keep" || value == "convert")
                settings.embeddedCmykConverted = value == "convert";
            else
                problems.push_back(where + "embedded-cmyk-profiles takes keep or convert");
        } else if (key == "page-time-limit") {
            if (auto seconds = ParseWholeNumber(value, 1, 86400))
                settings.pageTimeLimit = *seconds;
            else
                problems.push_back(where + "page-time-limit takes whole seconds from 1 to 86400");
        } else if (key == "read-ahead-memory") {
            // ParseWholeNumber takes six digits at most, so 999999 is the largest amount accepted,
            // although 1 << 20 is 1048576.
            if (auto megabytes = ParseWholeNumber(value, HostSettings::kMinimumReadAheadMegabytes, 1 << 20))
                settings.readAheadMegabytes = *megabytes;
            else
                problems.push_back(where + "read-ahead-memory takes whole megabytes from " +
                                   std::to_string(HostSettings::kMinimumReadAheadMegabytes));
        } else if (key == "memory-limit") {
            // The number is widened to std::size_t before the shift from megabytes to bytes: 2048
            // << 20 is 2,147,483,648, one more than a 32-bit int holds.
            if (auto megabytes =
                    ParseWholeNumber(value, HostSettings::kMinimumMemoryLimit, HostSettings::kMaximumMemoryLimit))
                settings.memoryLimit = static_cast<std::size_t>(*megabytes) << 20;
            else
                problems.push_back(where + "memory-limit takes whole megabytes from " +
                                   std::to_string(HostSettings::kMinimumMemoryLimit) + " to " +
                                   std::to_string(HostSettings::kMaximumMemoryLimit));
        } else if (key == "total-ink-limit") {
            if (auto percent = ParseWholeNumber(value, 0, HostSettings::kMaximumTotalInkLimit))
                settings.totalInkLimit = *percent;
            else
                problems.push_back(where + "total-ink-limit takes whole percent from 0 (no limit) to " +
                                   std::to_string(HostSettings::kMaximumTotalInkLimit));
        } else if (key == "render") {
            if (auto mode = RenderModeOfName(value))
                settings.render = *mode;
            else
                problems.push_back(where + "render takes raster, vector or auto");
        } else if (key == "plate-box") {
            if (auto box = PageBoxOfName(value))
                settings.plateBox = *box;
            else
                problems.push_back(where + "plate-box takes media, crop, bleed or trim");
        } else if (key == "language") {
            if (value == "ja")
                settings.language = MessageLanguage::Japanese;
            else if (value == "en")
                settings.language = MessageLanguage::English;
            else
                problems.push_back(where + "language takes ja or en");
        } else if (const std::optional<std::string> problem = ApplyPreflightSetting(key, value, settings.preflight)) {
            // No value means the key is not a preflight key and the next branch tries it, an empty
            // text means the key was taken, and other text is the problem to report. The ink
            // mapping and finishing branches read their answers the same way.
            if (!problem->empty())
                problems.push_back(where + *problem);
        } else if (const std::optional<std::string> problem = ApplyInkMappingSetting(key, value, settings.inkMapping)) {
            if (!problem->empty())
                problems.push_back(where + *problem);
        } else if (const std::optional<std::string> problem = ApplyFinishingSetting(key, value, settings.finishing)) {
            if (!problem->empty())
                problems.push_back(where + *problem);
        } else if (key.starts_with("ps2pdf.")) {
            const std::string option = key.substr(7);
            // Here a returned value means refusal and none means the option is accepted, unlike
            // the three calls above.
            if (auto problem = CheckConverterOption(option, value))
                problems.push_back(where + *problem);
            else
                settings.converterOverrides[option] = value;
        } else {
            problems.push_back(where + "unknown key '" + key + "'");
        }
        settled();
    }
    // This text follows the listed problems, so the result can hold one entry more than
    // kMostSettingsProblemsListed.
    if (moreProblems > 0)
        problems.push_back("and " + std::to_string(moreProblems) + " more " +
                           (moreProblems == 1 ? "line that cannot" : "lines that cannot") + " be used");
    return problems;
}

HostSettings LoadHostSettings(const std::filesystem::path& location, std::vector<std::string>& problems,
                              std::vector<std::string>* notes, bool mustExist)
{
    HostSettings settings;
    // An empty location is no problem, even with mustExist: the defaults are returned and nothing
    // is reported.
    if (location.empty())
        return settings;
    const InputFileRead read = ReadInputFile(location, kMostSettingsBytes);
    if (read.missing && !mustExist)
        return settings;
    if (read.missing) {
        problems.push_back("the settings file " + location.string() + " does not exist");
        return settings;
    }
    // A file that is there but cannot be read is reported even without mustExist; only a missing
    // one may pass in silence.
    if (!read.problem.empty()) {
        problems.push_back("the settings file " + location.string() + " cannot be read: " + read.problem);
        return settings;
    }
    // Collected apart from `notes` so that the file's path can be put in front of each one;
    // ApplySettingsText gives only line numbers.
    std::vector<std::string> fileNotes;
    for (const std::string& problem : ApplySettingsText(read.bytes, settings, &fileNotes))
        problems.push_back(location.string() + ": " + problem);
    if (notes != nullptr)
        for (const std::string& note : fileNotes)
            notes->push_back(location.string() + ": " + note);
    return settings;
}

}  // namespace realhost
