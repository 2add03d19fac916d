#include "hostapp/Password.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "realhost/bounds/InputFile.h"

namespace hostapp {
namespace {

// The terminal's settings while a prompt has its echo off.
termios gSavedTerminal{};
std::atomic<bool> gTerminalChanged{false};

// The bytes of a line from `descriptor` up to its end, one read at a time so
// that nothing past the line is taken, while `add` asks for more; false on
// a read error (errno says which). `ended` says whether the line ended.
template <typename Add>
bool ReadLine(int descriptor, Add add, bool& ended)
{
    ended = false;
    bool more = true;
    while (more) {
        char c = 0;
        const ssize_t got = read(descriptor, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (c == '\n') {
            ended = true;
            return true;
        }
        more = add(c);
    }
    return true;
}

}  // namespace

Password::Password() { text_.reserve(kMostBytes); }

Password::~Password() { Clear(); }

Password::Password(Password&& other) noexcept : Password()
{
    text_.assign(other.text_);
    other.Clear();
}

Password& Password::operator=(Password&& other) noexcept
{
    if (this != &other) {
        Clear();
        text_.assign(other.text_);  // within the reserved buffer: nothing is left behind
        other.Clear();
    }
    return *this;
}

void Password::Append(char c)
{
    if (text_.size() + 1 < text_.capacity())
        text_.push_back(c);
}

void Password::DropLineEnd()
{
    if (!text_.empty() && text_.back() == '\r')
        text_.pop_back();  // the string's end takes the byte's place
}

void Password::Clear()
{
    explicit_bzero(text_.data(), text_.capacity());
    text_.clear();
}

std::variant<Password, std::string> Password::FromFile(const std::filesystem::path& file)
{
    const bool standardInput = file == "-";
    const std::string named = standardInput ? std::string("on standard input") : file.string();
    int descriptor = STDIN_FILENO;
    if (!standardInput) {
        const realhost::InputFileOpening opening = realhost::OpenInputFile(file);
        if (opening.descriptor < 0)
            return "the password file " + named + " cannot be read: " + opening.problem;
        descriptor = opening.descriptor;
    }
    Password password;
    bool ended = false;
    std::size_t taken = 0;
    bool holdsNul = false;
    const bool read = ReadLine(
        descriptor,
        [&](char c) {
            holdsNul = holdsNul || c == '\0';
            password.Append(c);
            return ++taken < realhost::kMostPasswordFileBytes;
        },
        ended);
    const int error = errno;
    if (!standardInput)
        close(descriptor);
    if (!read)
        return "the password file " + named + " cannot be read: " + std::strerror(error);
    if (!ended && taken >= realhost::kMostPasswordFileBytes)
        return "the password file " + named + " has no line end within its first " +
               realhost::ByteSizeText(realhost::kMostPasswordFileBytes) + ", the most read of it";
    // A PDF reader takes the password up to its first NUL: a password with
    // one in it would open with less than was given.
    if (holdsNul)
        return "the password in " + named + " holds a NUL byte, which no password may hold";
    password.DropLineEnd();
    return password;
}

void Password::HandOverFromEnvironment(char** argv)
{
    const char* value = std::getenv(kVariable);
    if (value == nullptr || std::getenv(kHandOverVariable) != nullptr)
        return;
    // Without O_CLOEXEC: the read end is the new start's.
    int ends[2];
    if (pipe(ends) != 0)
        return;
    // A pipe takes far more than kMostBytes unread: the write never waits.
    const std::size_t size = std::min(std::strlen(value), kMostBytes);
    const bool written = write(ends[1], value, size) == static_cast<ssize_t>(size);
    close(ends[1]);
    if (!written) {
        close(ends[0]);
        return;
    }
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!std::string_view(*entry).starts_with(std::string(kVariable) + "="))
            environment.push_back(*entry);
    std::string handOver = std::string(kHandOverVariable) + "=" + std::to_string(ends[0]);
    environment.push_back(handOver.data());
    environment.push_back(nullptr);
    execve("/proc/self/exe", argv, environment.data());
    close(ends[0]);  // the program goes on as it started
}

std::optional<Password> Password::TakeFromEnvironment()
{
    if (const char* handedOver = std::getenv(kHandOverVariable)) {
        char* end = nullptr;
        const long descriptor = std::strtol(handedOver, &end, 10);
        unsetenv(kHandOverVariable);
        if (end == handedOver || *end != '\0' || descriptor < 0 || descriptor > INT_MAX)
            return std::nullopt;
        Password password;
        char c = 0;
        ssize_t got = 0;
        while ((got = read(static_cast<int>(descriptor), &c, 1)) > 0 || (got < 0 && errno == EINTR))
            if (got > 0)
                password.Append(c);
        explicit_bzero(&c, sizeof c);
        close(static_cast<int>(descriptor));
        password.DropLineEnd();
        return password;
    }
    char* value = std::getenv(kVariable);
    if (value == nullptr)
        return std::nullopt;
    Password password;
    for (const char* c = value; *c != '\0'; ++c)
        password.Append(*c);
    // As a password file's line: a line end a script left is no part of it.
    password.DropLineEnd();
    // The environment's copy is the process's own memory: gone from it, it
    // is gone from what other processes can read of this one.
    explicit_bzero(value, std::strlen(value));
    unsetenv(kVariable);
    return password;
}

std::optional<Password> Password::AskOnTerminal(const std::string& prompt, std::ostream& errors)
{
    termios quiet{};
    if (tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0)
        return std::nullopt;
    quiet = gSavedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the Enter still moves to the next line
    // Echo off before the prompt shows: what is typed after it is never seen.
    gTerminalChanged = true;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    errors << prompt << std::flush;
    Password password;
    bool ended = false;
    const bool read = ReadLine(
        STDIN_FILENO,
        [&](char c) {
            password.Append(c);
            return true;
        },
        ended);
    RestoreTerminal();
    if (!read || !ended) {
        errors << "\n";
        return std::nullopt;
    }
    return password;
}

bool Password::RestoreTerminal()
{
    if (!gTerminalChanged.exchange(false))
        return false;
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
    return true;
}

}  // namespace hostapp
