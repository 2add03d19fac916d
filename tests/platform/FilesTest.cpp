// Existence, deletion and folder listing on a real folder of this system.
#include "platform/Platform.h"
#include "tests/platform/FileAttributes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

using testsupport::TempFolder;

// A folder as the separation run meets it: ordinary, hidden and read-only
// files beside a subfolder that has files of its own.
class FolderWithFiles : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so files deleted in one test are back for the next.
    // Write returns the path of the file it made, which the attribute helpers take directly.
    void SetUp() override
    {
        folder.Write("Flyer_0001_Cyan.eps");
        platformtests::MarkHiddenAndSystem(folder.Write(".hidden.eps"));
        platformtests::MarkReadOnly(folder.Write("readonly.eps"));
        folder.Write("sub/inner.eps");
    }

    std::vector<std::pair<std::u16string, bool>> Listed() const
    {
        // Sorting makes the comparison independent of the order in which the system lists a
        // folder. Names compare by code unit, so '.' (0x2E) comes before 'F' (0x46), 'r' and 's'.
        std::vector<std::pair<std::u16string, bool>> entries;
        for (const platform::FolderEntry& entry : platform::ListFolder(folder.wide()))
            entries.emplace_back(entry.name, entry.isDirectory);
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    TempFolder folder;
};

TEST_F(FolderWithFiles, ListsEveryEntryWithDotsAsDirectories)
{
    // The entries stand in the order Listed sorts them, and a new file must be added at its sorted
    // place. inner.eps is absent because a listing does not go down into sub.
    const std::vector<std::pair<std::u16string, bool>> expected = {
        {u".", true},
        {u"..", true},
        {u".hidden.eps", false},
        {u"Flyer_0001_Cyan.eps", false},
        {u"readonly.eps", false},
        {u"sub", true},
    };
    EXPECT_EQ(Listed(), expected);
}

TEST_F(FolderWithFiles, DeletesFilesOnlyAndLeavesReadOnlyFiles)
{
    EXPECT_TRUE(platform::DeleteFile(folder.wide("Flyer_0001_Cyan.eps")));
    EXPECT_TRUE(platform::DeleteFile(folder.wide(".hidden.eps")));
    // On POSIX systems unlink goes by the folder's permissions, not the file's, so DeleteFile has
    // to refuse a read-only file itself there.
    EXPECT_FALSE(platform::DeleteFile(folder.wide("readonly.eps")));
    EXPECT_FALSE(platform::DeleteFile(folder.wide("sub")));
    EXPECT_FALSE(platform::DeleteFile(folder.wide("missing.eps")));

    // The return values alone could mislead, so the disk is asked too: refused deletions must
    // leave the file, the subfolder and its content in place.
    EXPECT_FALSE(platform::PathExists(folder.wide("Flyer_0001_Cyan.eps")));
    EXPECT_FALSE(platform::PathExists(folder.wide(".hidden.eps")));
    EXPECT_TRUE(platform::PathExists(folder.wide("readonly.eps")));
    EXPECT_TRUE(platform::PathExists(folder.wide("sub")));
    EXPECT_TRUE(platform::PathExists(folder.wide("sub/inner.eps")));
}

TEST(ListFolder, FindsNothingWhereNoFolderIs)
{
    const TempFolder folder;
    folder.Write("file.eps");
    EXPECT_TRUE(platform::ListFolder(folder.wide("missing")).empty());
    // A path that names a file gives an empty list, not an entry for the file itself.
    EXPECT_TRUE(platform::ListFolder(folder.wide("file.eps")).empty());
    // An empty name is no folder: it must not search the current one.
    EXPECT_TRUE(platform::ListFolder(u"").empty());
}

TEST(PathExists, TellsFilesAndFoldersFromNothing)
{
    const TempFolder folder;
    folder.Write("file.eps");
    EXPECT_TRUE(platform::PathExists(folder.wide()));
    EXPECT_TRUE(platform::PathExists(folder.wide("file.eps")));
    EXPECT_FALSE(platform::PathExists(folder.wide("missing.eps")));
}

}  // namespace
