// Code-page conversion. The tests run with code page 1252 (see CMakeLists.txt).
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {

TEST(AnsiText, RunsInTheCodePageTheTestsSet) { ASSERT_EQ(platform::AnsiCodePage(), "CP1252"); }

TEST(AnsiText, WideToAnsiUsesTheDefaultCharacterForWhatTheCodePageLacks)
{
    EXPECT_EQ(platform::WideToAnsi(u"Cyan"), "Cyan");
    EXPECT_EQ(platform::WideToAnsi(u"Caf\u00E9"), "Caf\xE9");
    EXPECT_EQ(platform::WideToAnsi(u""), "");
    // No best fit: U+0100 must not turn into 'A', nor U+2212 into '-'.
    EXPECT_EQ(platform::WideToAnsi(u"\u0100 \u2212 \u30B7"), "? ? ?");
}

TEST(AnsiText, AnsiToWideReadsTheCodePage)
{
    EXPECT_EQ(platform::AnsiToWide("Caf\xE9"), u"Caf\u00E9");
    EXPECT_EQ(platform::AnsiToWide("\x80"), u"\u20AC");
    EXPECT_EQ(platform::AnsiToWide(""), u"");
}

TEST(Utf8Text, RoundTripsEveryPlane)
{
    const std::u16string text = u"Gold \u00E9 \u30C1\u30E9\u30B7 \U0001F5A8";
    EXPECT_EQ(platform::ToUtf8(text), "Gold \xC3\xA9 \xE3\x83\x81\xE3\x83\xA9\xE3\x82\xB7 \xF0\x9F\x96\xA8");
    EXPECT_EQ(platform::FromUtf8(platform::ToUtf8(text)), text);
}

}  // namespace
