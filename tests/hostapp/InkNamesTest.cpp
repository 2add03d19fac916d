// Ink names between the document's code page and the terminal: every name
// shows as text, distinct names show distinct, and what is shown, typed
// back, names the same bytes.

#include <gtest/gtest.h>

#include "consolebridge/InkNames.h"
#include "tests/support/ProcessEnvironment.h"

namespace {

using consolebridge::InkNameOfArgument;
using consolebridge::ShownInkName;

class InkNamesTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::SetVariable("TARNWICK_ANSI_CODEPAGE", "CP932"); }
    void TearDown() override { testsupport::UnsetVariable("TARNWICK_ANSI_CODEPAGE"); }
};

TEST_F(InkNamesTest, ShownNamesTypedBackNameTheSameBytes)
{
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Cyan", "Cyan"},
        {"\x93\xC1\x90\x46", "特色"},
        {"PANTONE \x93\xC1", "PANTONE 特"},
        {"\x80Gold", "\\x80Gold"},               // no text in the code page
        {"\x93", "\\x93"},                       // a character cut short
        {"Tab\tBell\x07", "Tab\\x09Bell\\x07"},  // control characters
        {"A\\B", "A\\\\B"},
        {"\\x41", "\\\\x41"},  // a backslash that looks like an escape
        {"Gold, Silver", "Gold, Silver"},
        {"", ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.shown);
        EXPECT_EQ(ShownInkName(testCase.bytes), testCase.shown);
        std::string problem;
        EXPECT_EQ(InkNameOfArgument(testCase.shown, problem), testCase.bytes) << problem;
    }
}

TEST_F(InkNamesTest, AnArgumentTheCodePageCannotHoldIsRefusedWithItsReason)
{
    std::string problem;
    EXPECT_FALSE(InkNameOfArgument("€uro", problem));
    EXPECT_NE(problem.find("code page CP932"), std::string::npos) << problem;
    // A single backslash before anything but an escape is the character itself.
    EXPECT_EQ(InkNameOfArgument("A\\B", problem), "A\\B");
}

}  // namespace
