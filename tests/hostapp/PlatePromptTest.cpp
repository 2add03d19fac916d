// The console bridge's numbered prompt.

#include <gtest/gtest.h>

#include <sstream>

#include "consolebridge/PlatePrompt.h"

namespace {

using consolebridge::AskForPlates;
using consolebridge::ParsePlateSelection;

const std::vector<std::string> kPlates = {"Cyan", "Magenta", "Yellow", "Black", "Tarn Orange"};

TEST(PlatePrompt, SelectionNamesPlatesByNumberRangeOrAll)
{
    using Plates = std::vector<std::string>;
    EXPECT_EQ(ParsePlateSelection("1 5", kPlates), (Plates{"Cyan", "Tarn Orange"}));
    EXPECT_EQ(ParsePlateSelection("5,1", kPlates), (Plates{"Cyan", "Tarn Orange"}));  // in the dialog's order
    EXPECT_EQ(ParsePlateSelection("2-4 2", kPlates), (Plates{"Magenta", "Yellow", "Black"}));
    EXPECT_EQ(ParsePlateSelection(" all ", kPlates), kPlates);
    for (const char* unusable : {"", "0", "6", "3-2", "1-9", "cyan", "1.5", "-", "99999"})
        EXPECT_FALSE(ParsePlateSelection(unusable, kPlates)) << unusable;
}

TEST(PlatePrompt, AsksAgainAfterAnUnusableReply)
{
    std::istringstream in("7\n2 3\n/srv/plates\n");
    std::ostringstream out;
    const auto answer = AskForPlates(kPlates, "/home/user", in, out);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->chosen, (std::vector<std::string>{"Magenta", "Yellow"}));
    EXPECT_EQ(answer->outputFolder, "/srv/plates");
    EXPECT_NE(out.str().find("  5  Tarn Orange\n"), std::string::npos);
    EXPECT_NE(out.str().find("Please give numbers from 1 to 5."), std::string::npos);
}

TEST(PlatePrompt, EmptyFolderReplyTakesTheDefault)
{
    std::istringstream in("all\n\n");
    std::ostringstream out;
    const auto answer = AskForPlates(kPlates, "/home/user", in, out);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outputFolder, "/home/user");
}

TEST(PlatePrompt, EmptyReplyOrEndOfInputCancels)
{
    for (const char* input : {"\n", "", "1\n"}) {
        std::istringstream in(input);
        std::ostringstream out;
        EXPECT_FALSE(AskForPlates(kPlates, "/home/user", in, out)) << input;
    }
}

}  // namespace
