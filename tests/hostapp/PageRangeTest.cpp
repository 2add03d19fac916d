// The pages a --page-range text chooses, worked as spans: counted down,
// cut by exclusions, thinned by :odd and :even across the spans of several
// groups, and texts of many thousand groups on many thousand pages.

#include <gtest/gtest.h>

#include <numeric>

#include "hostapp/PageRange.h"

namespace {

using hostapp::PageRange;

std::variant<std::vector<int>, std::string> PagesOf(const std::string& text, int pageCount)
{
    const auto range = PageRange::Parse(text);
    if (const auto* problem = std::get_if<std::string>(&range))
        return *problem;
    return std::get<PageRange>(range).Pages(pageCount);
}

TEST(PageRange, ChoosesEachPageOnceInAscendingOrder)
{
    const struct {
        const char* text;
        int pageCount;
        std::vector<int> pages;
    } cases[] = {
        {"7", 9, {7}},
        {"5-2", 9, {2, 3, 4, 5}},
        {"9-,-2", 10, {1, 2, 9, 10}},
        {"z,r3", 10, {8, 10}},
        {"1-9,x4-5", 10, {1, 2, 3, 6, 7, 8, 9}},
        {"9-1,x5-4,x2", 10, {1, 3, 6, 7, 8, 9}},
        // An exclusion takes from the group just before it only.
        {"1-3,4-6,x1-5", 10, {1, 2, 3, 6}},
        {"1-10,x2,x4,x6,x8,x10", 10, {1, 3, 5, 7, 9}},
        // :odd and :even count the list across its spans: 1 2 3 | 9 8 7 6 5.
        {"1-3,9-5:odd", 10, {1, 3, 6, 8}},
        {"1-3,9-5:even", 10, {2, 5, 7, 9}},
        // 1 2 | 5 6 | 9 10 once the exclusions cut the group.
        {"1-10,x3-4,x7-8:even", 10, {2, 6, 10}},
        // A page listed twice is chosen once: 1 2 3 1 2 3, every other from the second.
        {"1-3,1-3:even", 3, {1, 2, 3}},
        {"1-z:even", 1, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        const auto pages = PagesOf(testCase.text, testCase.pageCount);
        if (testCase.pages.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::string>(pages));
            EXPECT_EQ(std::get<std::string>(pages),
                      "error in page range " + std::string(testCase.text) + ": no page chosen");
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<int>>(pages)) << std::get<std::string>(pages);
        EXPECT_EQ(std::get<std::vector<int>>(pages), testCase.pages);
    }
}

TEST(PageRange, ABoundPastTheDocumentIsNamedAsWritten)
{
    const std::pair<const char*, const char*> cases[] = {
        {"r0", "error in page range r0: r0 out of range (the document has 2 pages)"},
        {"1,r3", "error in page range 1,r3: r3 out of range (the document has 2 pages)"},
        {"3-", "error in page range 3-: number 3 out of range (the document has 2 pages)"},
        {"0", "error in page range 0: number 0 out of range (the document has 2 pages)"},
    };
    for (const auto& [text, problem] : cases) {
        SCOPED_TRACE(text);
        const auto pages = PagesOf(text, 2);
        ASSERT_TRUE(std::holds_alternative<std::string>(pages));
        EXPECT_EQ(std::get<std::string>(pages), problem);
    }
}

TEST(PageRange, ManyGroupsOnManyPagesAreWorkedAsSpans)
{
    // Expanded page by page, this list would be 320 million pages long.
    std::string everyPage;
    for (int i = 0; i < 32000; ++i)
        everyPage += i == 0 ? "1-z" : ",1-z";
    std::vector<int> all(10000);
    std::iota(all.begin(), all.end(), 1);
    EXPECT_EQ(std::get<std::vector<int>>(PagesOf(everyPage, 10000)), all);

    // One group cut by thousands of exclusions: every odd page stays.
    std::string cut = "1-z";
    for (int page = 2; page <= 10000; page += 2)
        cut += ",x" + std::to_string(page);
    std::vector<int> odd;
    for (int page = 1; page <= 10000; page += 2)
        odd.push_back(page);
    EXPECT_EQ(std::get<std::vector<int>>(PagesOf(cut, 10000)), odd);
    // Of 1 3 5 7 ..., every other from the first: 1 5 9 ...
    std::vector<int> everyFourth;
    for (int page = 1; page <= 10000; page += 4)
        everyFourth.push_back(page);
    EXPECT_EQ(std::get<std::vector<int>>(PagesOf(cut + ":odd", 10000)), everyFourth);
}

}  // namespace
