/*
 * Runs the program under test through /bin/sh in a fixed environment and collects what it did.
 * ProgramCommand builds the shell command, the RunningProgram constructor forks and runs it with
 * its output going to two files in the home folder, and Wait turns the exit status and those files
 * into an Outcome and removes them. Wait is for one call per run, after any Signal. The two file
 * names are fixed, so runs at the same time need homes of their own.
 */
#include "tests/hostapp/ProgramRun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace hostapptest {

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string ShellWord(const std::string& text)
{
    std::string word = "'";
    // A single quote closes the word, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    for (const char character : text)
        word += character == '\'' ? std::string("'\\''") : std::string(1, character);
    return word + "'";
}

std::string ProgramCommand(const std::string& arguments, const testsupport::TempFolder& home,
                           const std::string& environment, const std::string& wrapper)
{
    // env keeps the last of two assignments to a name, so `environment` overrides the values
    // before it. exec keeps the shell's process id, so without a wrapper a signal reaches the
    // program itself.
    return "cd " + Quoted(home.path()) +
           " && exec env -u DISPLAY -u XDG_CACHE_HOME -u TARNWICK_ANSI_CODEPAGE -u TARNWICK_PASSWORD HOME=" +
           Quoted(home.path()) + " TARNWICK_HOST_SETTINGS= LANG=C.UTF-8 LC_ALL= LC_MESSAGES= " + environment + " " +
           wrapper + " " + Quoted(kProgram) + " " + arguments + " </dev/null";
}

RunningProgram::RunningProgram(const std::string& arguments, const testsupport::TempFolder& home,
                               const std::string& environment, const std::string& wrapper)
    : out_(home.path() / ".tarnwick-stdout"), err_(home.path() / ".tarnwick-stderr")
{
    const std::string command =
        ProgramCommand(arguments, home, environment, wrapper) + " >" + Quoted(out_) + " 2>" + Quoted(err_);
    pid_ = fork();
    if (pid_ == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stream buffers copied from the test process.
        _exit(127);
    }
}

void RunningProgram::Signal(int signal) const { kill(pid_, signal); }

Outcome RunningProgram::Wait()
{
    Outcome outcome;
    int status = 0;
    waitpid(pid_, &status, 0);
    // SIGTERM, 15, gives 143, as a shell reports it.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    outcome.out = testsupport::ReadFile(out_);
    outcome.err = testsupport::ReadFile(err_);
    std::error_code ignored;
    std::filesystem::remove(out_, ignored);
    std::filesystem::remove(err_, ignored);
    return outcome;
}

std::filesystem::path FixtureDocument(const testsupport::TempFolder& folder, const std::string& name)
{
    const std::string command =
        "python3 " + Quoted(TARNWICK_FIXTURE_SCRIPT) + " " + Quoted(folder.path()) + " " + name + " >/dev/null";
    if (std::system(command.c_str()) != 0)
        return {};
    return folder.path() / (name + ".pdf");
}

std::string Said(const std::string& command, int* status)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string said;
    char buffer[4096];
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
        said.append(buffer, count);
    const int exit = pclose(pipe);
    if (status != nullptr)
        *status = WIFEXITED(exit) ? WEXITSTATUS(exit) : -1;
    return said;
}

Outcome Tarnwick(const std::string& arguments, const testsupport::TempFolder& home, const std::string& environment,
                 const std::string& wrapper)
{
    return RunningProgram(arguments, home, environment, wrapper).Wait();
}

}  // namespace hostapptest
