// The progress line on standard error while pages are separated and
// converted: "page 2 of 10, Cyan, 0:07". It stands for the host's wait
// cursor: it shows while the plug-in has the wait cursor up, and only on a
// terminal.
#pragma once

#include <chrono>
#include <string>

namespace hostapp {

class ProgressLine {
public:
    // Shown only when `enabled` and standard error is a terminal.
    explicit ProgressLine(bool enabled);
    ~ProgressLine() { Clear(); }

    void Show(int pageIndex, int pageCount, const std::string& what);
    // Removes the line, so that what is printed next starts on a clean line.
    void Clear();

    // "page 2 of 10, Cyan, 0:07"
    static std::string Format(int pageIndex, int pageCount, const std::string& what, std::chrono::seconds elapsed);

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Elapsed time as minutes and seconds: "0:07", "12:30".
std::string ElapsedText(std::chrono::seconds elapsed);

// The plate name in an intermediate file's name "<document>_<page>_<plate>.eps"
// of the one-based page `pageNumber`; the whole name without its extension
// when it has no such part.
std::string PlateOfFileName(const std::string& fileName, int pageNumber);

}  // namespace hostapp
