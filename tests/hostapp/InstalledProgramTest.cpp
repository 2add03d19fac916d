// The program as `make install` lays it out, run from the PATH in a folder
// of its own; and the package check of `make build`, which a user who is
// not root passes when every package is installed.

#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/hostapp/ProgramRun.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::TempFolder;

TEST(InstalledProgram, RunsFromThePathInAnyFolderWithItsPlugInsBesideIt)
{
    TempFolder prefix;
    const std::string install = Quoted(TARNWICK_CMAKE) + " --install " + Quoted(TARNWICK_BINARY_DIR) + " --prefix " +
                                Quoted(prefix.path()) + " >/dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(prefix.path() / "bin/tarnwick"));
    for (const char* file : {"lib/tarnwick/tarnwick", "lib/tarnwick/plug_ins/libTarnwick.so",
                             "lib/tarnwick/plug_ins_console/libTarnbridge.so",
                             "lib/tarnwick/plug_ins_console/libTarnwick.so"})
        EXPECT_TRUE(std::filesystem::exists(prefix.path() / file)) << file;

    TempFolder home;
    TempFolder output;
    const std::string command = "cd " + Quoted(home.path()) + " && env -u DISPLAY HOME=" + Quoted(home.path()) +
                                " TARNWICK_HOST_SETTINGS= PATH=" + Quoted(prefix.path() / "bin") +
                                ":/usr/bin:/bin tarnwick separate " + Quoted(kSample) +
                                " --plates Cyan --resolution 36 -q -o " + Quoted(output.path()) + " </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ListFiles(output.path()), (std::vector<std::string>{"Flyer_0001_Cyan.pdf", "Flyer_0002_Cyan.pdf"}));
}

TEST(InstalledProgram, ThePackageCheckNeedsNoRootWhenEveryPackageIsThere)
{
    // A copy that any user can read; as root, run it as nobody.
    TempFolder scripts;
    std::filesystem::permissions(scripts.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_read |
                                                     std::filesystem::perms::others_exec);
    const auto script = scripts.path() / "install-deps.sh";
    std::filesystem::copy_file(TARNWICK_INSTALL_DEPS, script);
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command = "cd / && " + asUser + "bash " + Quoted(script) + " 2>&1";
    int status = -1;
    const std::string said = Said(command, &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");
}

}  // namespace
