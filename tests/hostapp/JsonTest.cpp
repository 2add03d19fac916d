// The program's JSON strings: text as it is, control characters escaped,
// and bytes that are not UTF-8 as lone surrogates that give the bytes back;
// its numbers as the shortest decimal, and its documents in its layout.

#include <gtest/gtest.h>

#include "hostapp/Json.h"

namespace {

TEST(JsonString, WritesUtf8AsItIsAndEveryOtherByteAsItsSurrogate)
{
    const struct {
        const char* text;
        const char* json;
    } cases[] = {
        {"Back\\slash \"quoted\"", R"("Back\\slash \"quoted\"")"},
        {"tab\there\x7f", "\"tab\\u0009here\x7f\""},
        {"特色 \xF0\x9F\x8E\xA8", "\"特色 \xF0\x9F\x8E\xA8\""},  // three and four bytes
        {"Caf\xE9.pdf", R"("Caf\udce9.pdf")"},                   // Latin-1
        {"\xC0\x80", R"("\udcc0\udc80")"},                       // an overlong NUL
        {"\xED\xA0\x80", R"("\udced\udca0\udc80")"},             // a surrogate in UTF-8
        {"\xF4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},   // past U+10FFFF
        {"end\xE2\x82", R"("end\udce2\udc82")"},                 // cut short
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(hostapp::JsonString(testCase.text), testCase.json) << testCase.text;
}

TEST(JsonNumber, WritesTheShortestDecimalWithoutAPointForWholeNumbers)
{
    // Rounding comes before trailing zeros are dropped: 99.9996 to three places is 100.000,
    // written 100. A negative that rounds to zero loses its sign, -7.25 is an exact tie and goes
    // to the even digit, and the last product overflows to infinity, which JSON cannot express,
    // hence null.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {12.5, 3, "12.5"},
        {3.0, 3, "3"},
        {99.9996, 3, "100"},
        {-0.0004, 3, "0"},
        {0.001, 3, "0.001"},
        {12.3449, 3, "12.345"},
        {2.04, 1, "2"},
        {1234.5678, 2, "1234.57"},
        {0.1 + 0.2, 3, "0.3"},
        {-7.25, 1, "-7.2"},
        {1e300 * 1e300, 1, "null"},
    };
    for (const auto& testCase : cases) {
        // The number is checked inside a document, so the text compared is what JsonText finally
        // writes.
        const hostapp::Json document = {{"n", hostapp::JsonNumber(testCase.value, testCase.decimals)}};
        EXPECT_EQ(hostapp::JsonText(document), std::string("{\n  \"n\": ") + testCase.text + "\n}\n") << testCase.value;
    }
}

TEST(JsonText, WritesEachMemberALineAndEachRecordOfAListALine)
{
    // Members are expected in the order they are added here, not sorted by name.
    hostapp::Json document = hostapp::Json::object();
    document["file"] = "Caf\xE9.pdf";
    document["none"] = nullptr;
    // A list of plain values stays on its member's line; only a list of records is broken up.
    document["names"] = {"Cyan", "tab\t"};
    document["records"] = hostapp::Json::array();
    document["records"].push_back({{"page", 1}, {"at", {1.5, 2}}, {"ok", true}});
    // The doubled braces make "by" an object with one member, and an object nested in a record
    // stays on that record's line.
    document["records"].push_back({{"page", 2}, {"by", {{"key", "value"}}}});
    document["empty"] = hostapp::Json::array();
    EXPECT_EQ(hostapp::JsonText(document), "{\n"
                                           "  \"file\": \"Caf\\udce9.pdf\",\n"
                                           "  \"none\": null,\n"
                                           "  \"names\": [\"Cyan\", \"tab\\u0009\"],\n"
                                           "  \"records\": [\n"
                                           "    {\"page\": 1, \"at\": [1.5, 2], \"ok\": true},\n"
                                           "    {\"page\": 2, \"by\": {\"key\": \"value\"}}\n"
                                           "  ],\n"
                                           "  \"empty\": []\n"
                                           "}\n");
}

}  // namespace
