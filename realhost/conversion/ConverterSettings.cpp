/*
 * Checks converter options against one table of rules and turns those that pass into command-line
 * arguments. The table decides which names exist and which values each takes. CheckConverterOption
 * reads it, and the functions that take a whole map of options rely on that check, so a refused
 * entry is left out or replaced by its default.
 */
#include "realhost/conversion/ConverterSettings.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace realhost {
namespace {

enum class Kind { Boolean, Choice, Resolution };

struct OptionRule {
    std::string_view name;
    Kind kind;
    std::vector<std::string_view> choices;  // for Kind::Choice
};

const std::vector<OptionRule>& Rules()
{
    // The slash belongs to the value, since these are PostScript names compared as text:
    // "/prepress" passes and "prepress" is refused. An option missing here is unknown to every
    // function below.
    static const std::vector<OptionRule> rules = {
        {"PDFSETTINGS", Kind::Choice, {"/default", "/prepress", "/printer", "/ebook", "/screen"}},
        {"CompatibilityLevel", Kind::Choice, {"1.3", "1.4", "1.5", "1.6", "1.7", "2.0"}},
        {"AutoFilterGrayImages", Kind::Boolean, {}},
        {"GrayImageFilter", Kind::Choice, {"/FlateEncode", "/DCTEncode"}},
        {"DownsampleGrayImages", Kind::Boolean, {}},
        {"GrayImageResolution", Kind::Resolution, {}},
        {"AutoRotatePages", Kind::Choice, {"/None", "/All", "/PageByPage"}},
        {"EmbedAllFonts", Kind::Boolean, {}},
        {"UseFlateCompression", Kind::Boolean, {}},
    };
    return rules;
}

const OptionRule* FindRule(const std::string& option)
{
    for (const OptionRule& rule : Rules())
        if (rule.name == option)
            return &rule;
    return nullptr;
}

}  // namespace

ConverterOptions DefaultConverterOptions()
{
    return {
        {"PDFSETTINGS", "/prepress"},        {"CompatibilityLevel", "1.6"},     {"AutoFilterGrayImages", "false"},
        {"GrayImageFilter", "/FlateEncode"}, {"DownsampleGrayImages", "false"}, {"AutoRotatePages", "/None"},
    };
}

// The result is the complaint itself, so an empty optional means the value is accepted; callers
// test it with a negation.
std::optional<std::string> CheckConverterOption(const std::string& option, const std::string& value)
{
    const OptionRule* rule = FindRule(option);
    if (rule == nullptr)
        return "unknown converter option '" + option + "'";
    switch (rule->kind) {
    case Kind::Boolean:
        if (value == "true" || value == "false")
            return std::nullopt;
        return "converter option '" + option + "' takes true or false";
    case Kind::Choice:
        if (std::find(rule->choices.begin(), rule->choices.end(), value) != rule->choices.end())
            return std::nullopt;
        {
            std::string allowed;
            for (std::string_view choice : rule->choices)
                allowed += (allowed.empty() ? "" : ", ") + std::string(choice);
            return "converter option '" + option + "' takes one of " + allowed;
        }
    case Kind::Resolution: {
        // The length and digit tests come first so that std::stoi cannot throw: at most four
        // digits always fit an int. "300" passes, while "2401", "-300" and "300dpi" are refused.
        const bool digits = !value.empty() && value.size() <= 4 &&
                            std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits && std::stoi(value) >= 9 && std::stoi(value) <= 2400)
            return std::nullopt;
        return "converter option '" + option + "' takes a resolution from 9 to 2400";
    }
    }
    return "converter option '" + option + "' cannot be used";
}

bool KeepsPlateImagesAsTheyAre(const ConverterOptions& options)
{
    const auto is = [&](const std::string& option, std::initializer_list<std::string_view> values) {
        const auto found = options.find(option);
        // A missing or refused value counts as the default, just as if it had not been set.
        // UseFlateCompression has no default, so operator[] on the temporary map yields an empty
        // string for it.
        const std::string value = found != options.end() && !CheckConverterOption(option, found->second)
                                      ? found->second
                                      : DefaultConverterOptions()[option];
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    return is("PDFSETTINGS", {"/prepress", "/default"}) && is("AutoFilterGrayImages", {"false"}) &&
           is("GrayImageFilter", {"/FlateEncode"}) && is("DownsampleGrayImages", {"false"}) &&
           is("AutoRotatePages", {"/None"}) && is("UseFlateCompression", {"true", ""});
}

std::string PdfVersionOf(const ConverterOptions& options)
{
    // A refused version gives the default: "1.8" is not among the choices, so the answer is "1.6".
    const auto found = options.find("CompatibilityLevel");
    if (found != options.end() && !CheckConverterOption(found->first, found->second))
        return found->second;
    return DefaultConverterOptions()["CompatibilityLevel"];
}

std::vector<std::string> ConverterArguments(const ConverterOptions& options)
{
    std::vector<std::string> arguments;
    // The map is sorted by name, so the arguments come in that order whatever order the options
    // were set in; the defaults begin with "-dAutoFilterGrayImages=false".
    for (const auto& [option, value] : options)
        if (!CheckConverterOption(option, value))
            arguments.push_back("-d" + option + "=" + value);
    return arguments;
}

}  // namespace realhost
