// The password of a protected document, from where a user can give one
// without it showing: a file (--password-file), the environment
// (TARNWICK_PASSWORD), or the terminal with its echo off. Never from the
// command line, where every user of the machine can read it.
//
// The bytes live in one buffer that never grows and are overwritten when the
// Password goes; what the environment held is overwritten and removed, so
// that no converter the program starts inherits it.
#pragma once

#include <termios.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace hostapp {

class Password {
public:
    // The environment variable scripts give the password in.
    static constexpr const char* kVariable = "TARNWICK_PASSWORD";
    // No document's password is longer (a PDF takes 127 bytes at most).
    static constexpr std::size_t kMostBytes = 1024;

    Password();
    ~Password();
    Password(Password&& other) noexcept;
    Password& operator=(Password&& other) noexcept;
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // The first line of `file` ("-": standard input), without its line
    // ending; or why it cannot be read. The reason never holds the file's
    // content. The file must be a regular file, opened without waiting (a
    // FIFO nobody writes is refused at once), and its line must end within
    // kMostPasswordFileBytes (InputFile.h) and hold no NUL. Bytes past kMostBytes are dropped,
    // as a PDF reader drops those past its limit.
    static std::variant<Password, std::string> FromFile(const std::filesystem::path& file);

    // The variable that tells the program, started again by
    // HandOverFromEnvironment, the descriptor of the pipe that holds the
    // password.
    static constexpr const char* kHandOverVariable = "TARNWICK_PASSWORD_PIPE";

    // First thing in main(), before any thread starts: when
    // TARNWICK_PASSWORD is set, the program starts again as itself with the
    // variable gone from its environment and the password in a pipe it
    // inherits. The environment block the system shows of a process is the
    // one it started with, which no change to the environment reaches, and
    // a converter's child process has the same: only a new start leaves no
    // trace of the password there, not even its length. Returns when there
    // is nothing to hand over, or the program cannot start again.
    static void HandOverFromEnvironment(char** argv);

    // The password handed over (HandOverFromEnvironment), or else
    // TARNWICK_PASSWORD, taken out of the environment; nothing when neither
    // is there.
    static std::optional<Password> TakeFromEnvironment();

    // Asks on the terminal of standard input, which does not echo the
    // reply; `prompt` goes to `errors`. Nothing when the terminal closes
    // (Ctrl-D) before a line ends. The terminal's settings go back on
    // return, and RestoreTerminal() puts them back from another thread when a
    // signal ends the program in the middle.
    static std::optional<Password> AskOnTerminal(const std::string& prompt, std::ostream& errors);
    // True when a prompt had the echo off.
    static bool RestoreTerminal();

    const std::string& text() const { return text_; }

private:
    void Append(char c);
    // Without a '\r' that ended the line.
    void DropLineEnd();
    void Clear();
    std::string text_;
};

}  // namespace hostapp
