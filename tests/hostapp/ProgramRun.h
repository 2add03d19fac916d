// The tarnwick program run as a user runs it, for the tests: the real
// binary in a home folder of the test's own, without a display, a terminal
// or the user's settings; its exit status, standard output and standard
// error apart.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/support/TempFolder.h"

namespace hostapptest {

inline const std::filesystem::path kProgram = TARNWICK_PROGRAM;
inline const std::filesystem::path kSample = TARNWICK_SAMPLE;

// The path in single quotes for the shell.
std::string Quoted(const std::filesystem::path& path);

// Any text as one word for the shell.
std::string ShellWord(const std::string& text);

struct Outcome {
    int status = -1;  // the exit status; 128 + the signal when one ended it
    std::string out;  // standard output
    std::string err;  // standard error
};

// `environment` is more "NAME=value" words for env(1), such as "LANG=ja_JP.UTF-8";
// `wrapper` a command that runs the program, such as "timeout 60".
std::string ProgramCommand(const std::string& arguments, const testsupport::TempFolder& home,
                           const std::string& environment = {}, const std::string& wrapper = {});

// Runs tarnwick with `arguments` (shell words) in `home` and waits for it.
Outcome Tarnwick(const std::string& arguments, const testsupport::TempFolder& home, const std::string& environment = {},
                 const std::string& wrapper = {});

// What a shell command prints on its standard output; its exit status into
// `status` when given.
std::string Said(const std::string& command, int* status = nullptr);

// The document of the fixture `name` of scripts/make-fixtures.py, made
// now in `folder`; empty when the script fails.
std::filesystem::path FixtureDocument(const testsupport::TempFolder& folder, const std::string& name);

// A run that the test waits for or signals itself.
class RunningProgram {
public:
    RunningProgram(const std::string& arguments, const testsupport::TempFolder& home,
                   const std::string& environment = {}, const std::string& wrapper = {});
    void Signal(int signal) const;
    pid_t pid() const { return pid_; }
    Outcome Wait();

private:
    pid_t pid_ = -1;
    std::filesystem::path out_;
    std::filesystem::path err_;
};

}  // namespace hostapptest
