// The separation command end to end through the real Tarnwick.dll and the
// stand-in Tarnbridge.dll in its folder: a three-page document with Windows
// paths, its files on a Windows disk, and a host error that crosses from the
// host's module into the plug-in's to reach the command's handler.

#include <gtest/gtest.h>

#include <filesystem>

#include "hostcore/HostCore.h"
#include "simhost/SimulatedHost.h"
#include "tests/support/TempFolder.h"
#include "tests/windows/CommandFixture.h"

namespace windowstest {
namespace {

using Names = std::vector<std::u16string>;

class CommandRunTest : public CommandFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartPlugIn().running());
        OpenDocument({{"Cyan", "Magenta"}, {"Cyan", "Gr\xFCn"}, {"Black"}});
    }
};

TEST_F(CommandRunTest, WritesOnePdfPerPageAndChosenPlateAndReportsSuccess)
{
    // The output folder as the dialog may give it, with a trailing backslash.
    ConfirmDialog({"Cyan", "Gr\xFCn", "Black"}, outputFolder().string() + "\\");

    RunCommand();

    EXPECT_EQ(AlertMessages(), Names{kSuccess});
    EXPECT_EQ(host.core().alerts().front().iconType, 3);
    // Byte 0xFC of the ink name is U+00FC in the file name, whatever the
    // ANSI code page.
    EXPECT_EQ(FolderFiles(outputFolder()), (Names{u"Flyer_0001_Cyan.pdf", u"Flyer_0002_Cyan.pdf",
                                                  u"Flyer_0002_Gr\u00FCn.pdf", u"Flyer_0003_Black.pdf"}));
    EXPECT_EQ(testsupport::ReadFile(outputFolder() / u"Flyer_0002_Gr\u00FCn.pdf"),
              simhost::SimulatedHost::PdfContent(1, "Gr\xFCn"));
    EXPECT_EQ(testsupport::ReadFile(outputFolder() / u"Flyer_0003_Black.pdf"),
              simhost::SimulatedHost::PdfContent(2, "Black"));
    // Every ink of every page was written in the image folder and removed.
    EXPECT_EQ(host.separations().size(), 3u);
    EXPECT_EQ(FolderFiles(imageFolder()), Names{});
    ExpectNoFaultsOrLeaks();
}

TEST_F(CommandRunTest, AHostErrorCrossesIntoThePlugInAndEndsInTheHostsMessageThenTheFailure)
{
    // The save of page 2 fails: the host raises in its own module, and the
    // plug-in's handler in Tarnwick.dll must receive it.
    ConfirmDialog({"Cyan"});
    host.core().SetErrorMessage(hostcore::kErrorDiskFull, u"ディスクがいっぱいです。");
    host.core().FailAt("PDDocSave", 2, hostcore::kErrorDiskFull);

    RunCommand();

    EXPECT_EQ(AlertMessages(), (Names{u"ディスクがいっぱいです。", kFailure}));
    EXPECT_EQ(host.core().alerts().back().iconType, 1);
    EXPECT_TRUE(loader.faults().empty()) << "the error left the plug-in: " << loader.faults().front().what;
    EXPECT_EQ(host.core().frameDepth(), 0u);
    EXPECT_EQ(FolderFiles(outputFolder()), Names{u"Flyer_0001_Cyan.pdf"});
}

}  // namespace
}  // namespace windowstest
