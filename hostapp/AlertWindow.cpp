#include "hostapp/AlertWindow.h"

#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hostapp {
namespace {

// The managed runtime's launcher on the PATH, looked up before the fork so
// that the child only calls what is safe there.
std::filesystem::path FindRuntime()
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        std::filesystem::path candidate = std::filesystem::path(folders.substr(0, end)) / "mono";
        if (!candidate.parent_path().empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        folders.remove_prefix(std::min(end + 1, folders.size()));
    }
    return {};
}

}  // namespace

bool ShowAlertWindow(const std::filesystem::path& program, const std::string& title, bool success,
                     const std::string& message, const std::function<bool()>& stopped)
{
    const std::filesystem::path runtime = FindRuntime();
    if (runtime.empty() || !std::filesystem::exists(program))
        return false;
    std::vector<std::string> arguments = {runtime.string(), program.string(), title, success ? "note" : "stop",
                                          message};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The window goes with the program, however the program ends
        // (before the death signal was set, too); it takes the signals the
        // program blocks and ignores as a program of its own would.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        signal(SIGPIPE, SIG_DFL);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0)
            return false;
        if (stopped()) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace hostapp
