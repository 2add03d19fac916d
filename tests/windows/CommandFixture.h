// The real Tarnwick.dll started by the simulated host from a plug-in folder
// of the test's own, with the stand-in Tarnbridge.dll beside it, and the
// separation command run on a document of Windows paths.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/shell/PlugInFixture.h"

namespace windowstest {

inline const std::u16string kSuccess = u"分版ファイルを作成しました。";
inline const std::u16string kFailure = u"分版ファイル作成が異常終了しました。";
inline constexpr const char* kCommandName = "Qvex:Tarnlet";

class CommandFixture : public shelltest::PlugInFixture {
protected:
    CommandFixture();

    // The dialog confirmed with `plates`, the output folder given as
    // `outDir` (its text as the dialog hands it on) and the image folder of
    // the test's own.
    void ConfirmDialog(const std::vector<std::string>& plates, const std::string& outDir);
    void ConfirmDialog(const std::vector<std::string>& plates) { ConfirmDialog(plates, outputFolder().string()); }

    std::filesystem::path outputFolder() const { return folder.path() / "out"; }
    std::filesystem::path imageFolder() const { return folder.path() / "image"; }

    // The names of the files in `folder` as Windows lists them
    // (FindFirstFileW), sorted.
    static std::vector<std::u16string> FolderFiles(const std::filesystem::path& folder);
};

}  // namespace windowstest
