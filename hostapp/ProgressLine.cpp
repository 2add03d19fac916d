#include "hostapp/ProgressLine.h"

#include <unistd.h>

#include <cstdio>

namespace hostapp {

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled && isatty(STDERR_FILENO)) { }

std::string ElapsedText(std::chrono::seconds elapsed)
{
    char time[32];
    std::snprintf(time, sizeof time, "%lld:%02lld", static_cast<long long>(elapsed.count() / 60),
                  static_cast<long long>(elapsed.count() % 60));
    return time;
}

std::string ProgressLine::Format(int pageIndex, int pageCount, const std::string& what, std::chrono::seconds elapsed)
{
    return "page " + std::to_string(pageIndex + 1) + " of " + std::to_string(pageCount) + ", " + what + ", " +
           ElapsedText(elapsed);
}

void ProgressLine::Show(int pageIndex, int pageCount, const std::string& what)
{
    if (!enabled_)
        return;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
    std::fprintf(stderr, "\r\033[K%s", Format(pageIndex, pageCount, what, elapsed).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Clear()
{
    if (!shown_)
        return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

std::string PlateOfFileName(const std::string& fileName, int pageNumber)
{
    const std::string stem = fileName.substr(0, fileName.rfind('.'));
    char marker[32];
    std::snprintf(marker, sizeof marker, "_%04d_", pageNumber);
    const auto at = stem.rfind(marker);
    return at == std::string::npos ? stem : stem.substr(at + std::string(marker).size());
}

}  // namespace hostapp
