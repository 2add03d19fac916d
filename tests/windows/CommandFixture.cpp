#include "tests/windows/CommandFixture.h"

#include <algorithm>

#include "platform/Platform.h"

namespace windowstest {

CommandFixture::CommandFixture()
{
    std::filesystem::create_directories(outputFolder());
    std::filesystem::create_directories(imageFolder());
}

void CommandFixture::ConfirmDialog(const std::vector<std::string>& plates, const std::string& outDir)
{
    // One key=value line for each setting, then one chosen line per plate in the given order; with
    // no plates the dialog is confirmed with nothing chosen.
    std::string script = "dialog=ok\noutDir=" + outDir + "\nimageFolder=" + imageFolder().string() + "\n";
    for (const std::string& plate : plates)
        script += "chosen=" + plate + "\n";
    ScriptBridge(script);
}

std::vector<std::u16string> CommandFixture::FolderFiles(const std::filesystem::path& folder)
{
    std::vector<std::u16string> names;
    for (const platform::FolderEntry& entry : platform::ListFolder(testsupport::Wide(folder)))
        if (!entry.isDirectory)
            names.push_back(entry.name);
    // Sorted by UTF-16 unit, so expected lists must be in that order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace windowstest
