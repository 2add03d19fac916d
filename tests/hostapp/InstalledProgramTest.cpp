// The program as `make install` lays it out, run from the PATH in a folder
// of its own; and the package check of `make build`, which a user who is
// not root passes when every package is installed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "tests/hostapp/ProgramRun.h"

namespace {

using namespace hostapptest;
using testsupport::ListFiles;
using testsupport::TempFolder;

// Installs the build tree into a temporary prefix, then starts the program by its bare name from
// an empty folder, so it can find its plug-ins only through its own installed location.
TEST(InstalledProgram, RunsFromThePathInAnyFolderWithItsPlugInsBesideIt)
{
    TempFolder prefix;
    const std::string install = Quoted(TARNWICK_CMAKE) + " --install " + Quoted(TARNWICK_BINARY_DIR) + " --prefix " +
                                Quoted(prefix.path()) + " >/dev/null";
    // An assertion, not an expectation: with no installed tree, the checks below would fail for
    // the wrong reason.
    ASSERT_EQ(std::system(install.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(prefix.path() / "bin/tarnwick"));
    for (const char* file :
         {"lib/tarnwick/tarnwick", "lib/tarnwick/plug_ins/libTarnwick.so",
          "lib/tarnwick/plug_ins_console/libTarnbridge.so", "lib/tarnwick/plug_ins_console/libTarnwick.so"})
        EXPECT_TRUE(std::filesystem::exists(prefix.path() / file)) << file;

    TempFolder home;
    TempFolder output;
    // The prefix's bin folder comes first in PATH, so this copy wins over a tarnwick in /usr/bin.
    // HOME and the working folder are the same empty folder, DISPLAY is removed so no X display is
    // named, and standard input is at its end so that a prompt cannot hang the test.
    const std::string command = "cd " + Quoted(home.path()) + " && env -u DISPLAY HOME=" + Quoted(home.path()) +
                                " TARNWICK_HOST_SETTINGS= PATH=" + Quoted(prefix.path() / "bin") +
                                ":/usr/bin:/bin tarnwick separate " + Quoted(kSample) +
                                " --plates Cyan --resolution 36 -q -o " + Quoted(output.path()) + " </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The whole listing is compared, so a leftover or extra file fails as well as a missing one:
    // one Cyan plate for each of the two pages.
    EXPECT_EQ(ListFiles(output.path()), (std::vector<std::string>{"Flyer_0001_Cyan.pdf", "Flyer_0002_Cyan.pdf"}));
}

// Every file under `folder`, folders left out, relative to it.
std::vector<std::string> FilesUnder(const std::filesystem::path& folder)
{
    std::vector<std::string> files;
    // The iterator does not descend into linked folders, yet is_directory() follows links. The
    // extra is_symlink() test therefore keeps a link to a folder in the list as an entry of its
    // own.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory() || entry.is_symlink())
            files.push_back(entry.path().lexically_relative(folder).string());
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(InstalledProgram, StagedWithItsManualAndCompletionAndUninstalledWithoutATrace)
{
    TempFolder staging;
    // The trailing space makes this a shell assignment in front of the cmake command. CMake puts
    // DESTDIR before the prefix, so /usr/local/bin lands in usr/local/bin under the staging folder
    // and the real /usr/local stays untouched.
    const std::string destdir = "DESTDIR=" + Quoted(staging.path()) + " ";
    ASSERT_EQ(std::system((destdir + Quoted(TARNWICK_CMAKE) + " --install " + Quoted(TARNWICK_BINARY_DIR) +
                           " --prefix /usr/local >/dev/null")
                              .c_str()),
              0);
    const std::filesystem::path root = staging.path() / "usr/local";
    const std::vector<std::string> installed = FilesUnder(staging.path());
    for (const char* file : {"usr/local/bin/tarnwick", "usr/local/share/man/man1/tarnwick.1",
                             "usr/local/share/bash-completion/completions/tarnwick"})
        EXPECT_NE(std::find(installed.begin(), installed.end(), file), installed.end()) << file;

    // The page as man shows it, without a warning of the formatter.
    int status = -1;
    // The fixed width keeps the layout independent of the terminal. Standard error is merged into
    // the page, which is what lets the search for "warning" below see the formatter's messages.
    const std::string page =
        Said("MANWIDTH=80 man --warnings -l " + Quoted(root / "share/man/man1/tarnwick.1") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << page;
    EXPECT_TRUE(page.starts_with("TARNWICK(1)")) << page;
    // The leading newline ties each heading to the start of a line, so the same word inside a
    // paragraph does not count.
    for (const char* section : {"\nNAME\n       tarnwick - ", "\nSYNOPSIS\n", "\nOPTIONS\n", "\nEXIT STATUS\n",
                                "\nENVIRONMENT\n", "\nPAGE RANGES\n", "\nPASSWORDS\n"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    EXPECT_EQ(page.find("warning"), std::string::npos) << page;

    // The completion, sourced in bash, completes with the installed program.
    const std::string completion = Quoted(root / "share/bash-completion/completions/tarnwick");
    // Plays the part of bash's completion: fills COMP_WORDS, points COMP_CWORD at the last word,
    // calls _tarnwick and prints each candidate followed by a bar. For "tarnwick s" the index is 1
    // and the result "separate|". `words` is pasted in as bash source, so callers quote it
    // themselves; no candidates at all would print a lone bar.
    auto completed = [&](const std::string& words) {
        const std::string script = "PATH=" + (root / "bin").string() + ":/usr/bin:/bin; source " + completion +
                                   "; COMP_WORDS=(" + words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tarnwick;" +
                                   " printf '%s|' \"${COMPREPLY[@]}\"";
        return Said("HOME=/nonexistent bash --norc -c " + ShellWord(script) + " </dev/null 2>&1");
    };
    const std::string sample = ShellWord(kSample.string());
    EXPECT_EQ(completed("tarnwick s"), "separate|");
    EXPECT_EQ(completed("tarnwick separate " + sample + " --pa"), "--page-range|--password-file|");
    EXPECT_EQ(completed("tarnwick inks " + sample + " --j"), "--json|");
    EXPECT_EQ(completed("tarnwick separate " + sample + " --render r"), "raster|");
    // A comma list is one word to bash, so the candidate has to repeat the part already typed,
    // "crop,".
    EXPECT_EQ(completed("tarnwick separate " + sample + " --marks crop,re"), "crop,registration|");
    // Bash splits words at an equals sign by default, so --mirror=v reaches the function as three
    // words.
    EXPECT_EQ(completed("tarnwick proof " + sample + " --mirror = v"), "vertical|");
    EXPECT_EQ(completed("tarnwick proof " + sample + " --mi"), "--mirror|");
    // The quoted empty word stands for a cursor after a space, so every ink is offered. The bars
    // keep names with spaces, such as Tarn Orange, apart.
    EXPECT_EQ(completed("tarnwick separate " + sample + " --plates ''"),
              "Cyan|Magenta|Yellow|Black|Tarn Orange|Wick Green|");
    // The document stands between two --plates options, so its ink names must be found wherever it
    // is on the line.
    EXPECT_EQ(completed("tarnwick separate --plates W " + sample + " --plates = W"), "Wick Green|");
    EXPECT_EQ(Said("bash --norc -c " + ShellWord("source " + completion + "; complete -p tarnwick")),
              "complete -o filenames -F _tarnwick tarnwick\n");

    // make uninstall, staged the same way, leaves nothing of it.
    ASSERT_EQ(std::system((destdir + Quoted(TARNWICK_CMAKE) + " -DPREFIX=/usr/local -P " + Quoted(TARNWICK_UNINSTALL) +
                           " >/dev/null")
                              .c_str()),
              0);
    // FilesUnder leaves folders out, so empty folders may remain.
    EXPECT_EQ(FilesUnder(staging.path()), std::vector<std::string>{});
}

TEST(InstalledProgram, ThePackageCheckNeedsNoRootWhenEveryPackageIsThere)
{
    // A copy that any user can read; as root, run it as nobody.
    TempFolder scripts;
    // Mode 0755: another user needs the execute bit to enter the folder and the read bit to list
    // it.
    std::filesystem::permissions(scripts.path(),
                                 std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec);
    const auto script = scripts.path() / "install-deps.sh";
    std::filesystem::copy_file(TARNWICK_INSTALL_DEPS, script);
    // Changing the user id alone would keep root's supplementary groups, so these are cleared too.
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    // Starts in / because the test's own working folder may be closed to the other user. With both
    // streams merged, the empty result expected below means the check prints nothing at all.
    const std::string command = "cd / && " + asUser + "bash " + Quoted(script) + " 2>&1";
    int status = -1;
    const std::string said = Said(command, &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");
}

}  // namespace
