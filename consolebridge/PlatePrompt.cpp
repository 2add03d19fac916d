#include "consolebridge/PlatePrompt.h"

#include <filesystem>
#include <istream>
#include <ostream>
#include <sstream>

namespace consolebridge {
namespace {

std::optional<std::size_t> ParseNumber(const std::string& text)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::size_t>(std::stoul(text));
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::optional<std::vector<std::string>> ParsePlateSelection(const std::string& reply,
                                                            const std::vector<std::string>& offered)
{
    std::string items = reply;
    for (char& character : items)
        if (character == ',')
            character = ' ';
    std::istringstream words(items);
    std::vector<bool> picked(offered.size(), false);
    std::string word;
    bool any = false;
    while (words >> word) {
        any = true;
        if (word == "all") {
            picked.assign(offered.size(), true);
            continue;
        }
        const auto dash = word.find('-');
        const auto first = ParseNumber(word.substr(0, dash));
        const auto last = dash == std::string::npos ? first : ParseNumber(word.substr(dash + 1));
        if (!first || !last || *first < 1 || *last > offered.size() || *first > *last)
            return std::nullopt;
        for (std::size_t number = *first; number <= *last; ++number)
            picked[number - 1] = true;
    }
    if (!any)
        return std::nullopt;
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (picked[i])
            chosen.push_back(offered[i]);
    return chosen;
}

std::optional<PromptAnswer> AskForPlates(const std::vector<std::string>& offered, const std::string& defaultFolder,
                                         std::istream& in, std::ostream& out)
{
    out << "Plates of this document:\n";
    for (std::size_t i = 0; i < offered.size(); ++i)
        out << "  " << (i + 1) << "  " << offered[i] << "\n";

    PromptAnswer answer;
    while (true) {
        out << "Plates to write (numbers such as 1 3 or 2-4, or all; empty to cancel): " << std::flush;
        std::string reply;
        if (!std::getline(in, reply) || Trim(reply).empty())
            return std::nullopt;
        if (auto chosen = ParsePlateSelection(reply, offered)) {
            answer.chosen = std::move(*chosen);
            break;
        }
        out << "Please give numbers from 1 to " << offered.size() << ".\n";
    }

    out << "Output folder [" << defaultFolder << "]: " << std::flush;
    std::string folder;
    if (!std::getline(in, folder))
        return std::nullopt;
    folder = Trim(folder);
    if (folder.empty())
        folder = defaultFolder;
    std::error_code error;
    answer.outputFolder = std::filesystem::absolute(folder, error).lexically_normal().string();
    if (error)
        return std::nullopt;
    return answer;
}

}  // namespace consolebridge
