#include "hostapp/PageRange.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <map>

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
            bound = {Bound::Kind::FromEnd, 1, true};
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
            group.last = Bound{};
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
            problem = Written(bound) + " out of range (the document has " + std::to_string(pageCount) +
                      (pageCount == 1 ? " page)" : " pages)");
        return page;
    };
    // The pages as listed, span by span: a group is one span, less what the
    // exclusions after it take, which cuts it into spans of its own.
    struct Span {
        int first = 0;
        int last = 0;  // below `first` when the span counts down
    };
    std::vector<Span> listed;
    std::map<int, int> group;  // the spans of the group before, lowest page to highest
    bool groupCountsDown = false;
    const auto listGroup = [&] {
        if (groupCountsDown)
            for (auto span = group.rbegin(); span != group.rend(); ++span)
                listed.push_back({span->second, span->first});
        else
            for (const auto& [low, high] : group)
                listed.push_back({low, high});
        group.clear();
    };
    for (const Group& each : groups_) {
        const int first = number(each.first, 1);
        const int last = each.last ? number(*each.last, pageCount) : first;
        if (problem)
            return prefix + *problem;
        const int low = std::min(first, last);
        const int high = std::max(first, last);
        if (!each.exclusion) {
            listGroup();
            group.emplace(low, high);
            groupCountsDown = first > last;
            continue;
        }
        // The spans that hold pages from low to high lose those pages.
        auto span = group.upper_bound(low);
        if (span != group.begin() && std::prev(span)->second >= low)
            --span;
        while (span != group.end() && span->first <= high) {
            const auto [spanLow, spanHigh] = *span;
            span = group.erase(span);
            if (spanLow < low)
                group.emplace(spanLow, low - 1);
            if (spanHigh > high)
                span = group.emplace(high + 1, spanHigh).first;
        }
    }
    listGroup();
    // Every `step_`-th page of the list from `firstKept_` on, marked span by
    // span: a step of 1 marks each page of a span, one of 2 every other.
    std::vector<int> marks(static_cast<std::size_t>(pageCount) + 3, 0);
    std::vector<int> everyOther(static_cast<std::size_t>(pageCount) + 3, 0);
    bool even = true;  // whether the list's next page has an even index
    for (const Span& span : listed) {
        const int count = std::abs(span.last - span.first) + 1;
        const int direction = span.last >= span.first ? 1 : -1;
        const int skipped = step_ == 1 ? 0 : (even == (firstKept_ == 0) ? 0 : 1);
        if (count % 2 != 0)
            even = !even;
        if (skipped >= count)
            continue;
        const int from = span.first + direction * skipped;
        const int kept = (count - skipped + step_ - 1) / step_;
        const int to = from + direction * step_ * (kept - 1);
        const auto low = static_cast<std::size_t>(std::min(from, to));
        const auto high = static_cast<std::size_t>(std::max(from, to));
        if (step_ == 1) {
            ++marks[low];
            --marks[high + 1];
        } else {
            ++everyOther[low];
            --everyOther[high + 2];
        }
    }
    std::vector<int> chosen;
    for (int page = 1; page <= pageCount; ++page) {
        const auto at = static_cast<std::size_t>(page);
        marks[at] += marks[at - 1];
        everyOther[at] += at >= 2 ? everyOther[at - 2] : 0;
        if (marks[at] > 0 || everyOther[at] > 0)
            chosen.push_back(page);
    }
    if (chosen.empty())
        return prefix + "no page chosen";
    return chosen;
}

std::string PageRange::Written(const Bound& bound)
{
    if (bound.kind == Bound::Kind::FromEnd)
        return bound.lastPage ? std::string("z") : "r" + std::to_string(bound.number);
    return "number " + std::to_string(bound.number);
}

}  // namespace hostapp
