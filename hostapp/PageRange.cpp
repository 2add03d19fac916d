#include "hostapp/PageRange.h"

#include <cctype>
#include <set>

namespace hostapp {
namespace {

// A number as long as no page count can reach overflows nothing.
constexpr std::size_t kMostDigits = 9;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::variant<PageRange, std::string> PageRange::Parse(const std::string& text)
{
    PageRange range;
    range.text_ = text;
    std::size_t at = 0;
    auto failure = [&](const std::string& reason) {
        return "error at * in page range " + text.substr(0, at) + "*" + text.substr(at) + ": " + reason;
    };
    std::size_t end = text.size();
    if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
        const std::string parity = text.substr(colon);
        if (parity != ":odd" && parity != ":even") {
            at = colon;
            return failure("expected :even or :odd");
        }
        range.step_ = 2;
        range.firstKept_ = parity == ":even" ? 1 : 0;
        end = colon;
    }
    if (end == 0)
        return failure("number expected");
    // A bound where one may stand; an Open bound when none does.
    auto readBound = [&](Bound& bound) -> std::optional<std::string> {
        bound = {};
        if (at < end && text[at] == 'z') {
            ++at;
            bound = {Bound::Kind::FromEnd, 1};
            return std::nullopt;
        }
        const bool fromEnd = at < end && text[at] == 'r';
        if (fromEnd)
            ++at;
        const std::size_t digits = at;
        while (at < end && IsDigit(text[at]))
            ++at;
        if (at == digits)
            return fromEnd ? std::optional<std::string>("number expected") : std::nullopt;
        if (at - digits > kMostDigits)
            return std::string("number too large");
        bound = {fromEnd ? Bound::Kind::FromEnd : Bound::Kind::Number, std::stoi(text.substr(digits, at - digits))};
        return std::nullopt;
    };
    while (true) {
        if (at < end && text[at] == ',')
            return failure("unexpected separator");
        Group group;
        group.exclusion = at < end && text[at] == 'x';
        if (group.exclusion && range.groups_.empty())
            return failure("the first group may not be an exclusion");
        if (group.exclusion)
            ++at;
        if (const auto problem = readBound(group.first))
            return failure(*problem);
        if (at < end && text[at] == '-') {
            ++at;
            group.last.emplace();
            if (const auto problem = readBound(*group.last))
                return failure(*problem);
        }
        if (group.first.kind == Bound::Kind::Open && (!group.last || group.last->kind == Bound::Kind::Open))
            return failure(at < end && text[at] != ',' ? "unexpected character" : "number expected");
        range.groups_.push_back(group);
        if (at == end)
            return range;
        if (text[at] != ',')
            return failure("unexpected character");
        ++at;
        if (at == end)
            return failure("trailing comma");
    }
}

std::variant<std::vector<int>, std::string> PageRange::Pages(int pageCount) const
{
    const std::string prefix = "error in page range " + text_ + ": ";
    std::optional<std::string> problem;
    auto number = [&](const Bound& bound, int open) {
        const int page = bound.kind == Bound::Kind::Open      ? open
                         : bound.kind == Bound::Kind::FromEnd ? pageCount + 1 - bound.number
                                                              : bound.number;
        if ((page < 1 || page > pageCount) && !problem)
            problem = "number " + std::to_string(page) + " out of range (the document has " +
                      std::to_string(pageCount) + (pageCount == 1 ? " page)" : " pages)");
        return page;
    };
    std::vector<int> listed;
    std::vector<int> lastGroup;  // an exclusion takes pages from this group
    for (const Group& group : groups_) {
        const int first = number(group.first, 1);
        const int last = group.last ? number(*group.last, pageCount) : first;
        if (problem)
            return prefix + *problem;
        std::vector<int> pages;
        for (int page = first;; page += first <= last ? 1 : -1) {
            pages.push_back(page);
            if (page == last)
                break;
        }
        if (group.exclusion) {
            const std::set<int> excluded(pages.begin(), pages.end());
            std::erase_if(lastGroup, [&](int page) { return excluded.contains(page); });
        } else {
            listed.insert(listed.end(), lastGroup.begin(), lastGroup.end());
            lastGroup = std::move(pages);
        }
    }
    listed.insert(listed.end(), lastGroup.begin(), lastGroup.end());
    std::vector<int> kept;
    for (std::size_t i = static_cast<std::size_t>(firstKept_); i < listed.size(); i += static_cast<std::size_t>(step_))
        kept.push_back(listed[i]);
    if (kept.empty())
        return prefix + "no page chosen";
    return kept;
}

}  // namespace hostapp
