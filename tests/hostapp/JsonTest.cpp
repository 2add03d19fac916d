// The program's JSON strings: text as it is, control characters escaped,
// and bytes that are not UTF-8 as lone surrogates that give the bytes back.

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

}  // namespace
