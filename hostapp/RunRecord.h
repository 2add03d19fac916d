// What one run of the command produced, as the host saw it: every plate
// written to its intermediate file, with its ink coverage, and every PDF file
// saved under its final name. From it come the summary at the end of a run,
// the list of finished files after a failure or an interruption, and the
// JSON report. It is filled on the run's thread and may be read from the
// thread that watches for signals, so it guards itself.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hostapp/Json.h"
#include "realhost/RealHost.h"

namespace hostapp {

struct OutputFile {
    std::filesystem::path file;  // under its final name
    // Whether it holds a plate written in this run; the rest below only then.
    bool plate = false;
    int pageNumber = 0;   // one-based
    std::string inkName;  // the ink's bytes
    double coverage = 0;  // percent of the page area
    bool blank = true;
    bool vector = false;  // a vector plate, not a picture
    // How the plate was finished: its marks, polarity, mirror and screen.
    realhost::PlateFinishing finishing;
    std::optional<realhost::ScreenParameters> screen{};  // its ink's halftone screen, when it has one
};

class RunRecord {
public:
    void AddPlate(const realhost::RealHost::PlateWritten& plate);
    void AddSaved(const realhost::RealHost::Saved& saved);
    void AddNotice(const realhost::RealHost::Notice& notice);
    void AddTotalInk(const realhost::RealHost::PageTotalInk& totalInk);
    void AddProofSheet(const std::filesystem::path& file);
    void AddFindings(const std::vector<realhost::Finding>& findings);

    // The files saved so far, in the order they were saved.
    std::vector<OutputFile> Files() const;
    // The ink of the latest plate written to an intermediate file of that
    // name on the latest page, or nothing.
    std::optional<std::string> InkOfIntermediateFile(const std::string& fileName) const;
    // The intermediate files of the latest page written: the plug-in
    // converted and removed those of the pages before it first.
    std::vector<std::filesystem::path> IntermediateFiles() const;
    // The host's notices so far, in order.
    std::vector<realhost::RealHost::Notice> Notices() const;
    // Each separated page's total ink, in the order the pages were separated.
    std::vector<realhost::RealHost::PageTotalInk> TotalInks() const;
    // The proof sheets written so far, under their final names.
    std::vector<std::filesystem::path> ProofSheets() const;
    // The preflight's findings, in page order.
    std::vector<realhost::Finding> Findings() const;

private:
    mutable std::mutex mutex_;
    std::vector<realhost::RealHost::PlateWritten> plates_;
    std::vector<OutputFile> files_;
    std::vector<realhost::RealHost::Notice> notices_;
    std::vector<realhost::RealHost::PageTotalInk> totalInks_;
    std::vector<std::filesystem::path> proofSheets_;
    std::vector<realhost::Finding> findings_;
};

// "Wrote 11 files for 2 pages and 6 plates into /out in 3.2 s." (past a
// minute "in 2:05"; "into the new folder /out" when the run made it), then, when
// some are blank, a line naming them: "Blank plates (no ink): Cyan on pages
// 1-36; Magenta on pages 1-36."; when nothing was written, a line that says so.
std::string RunSummary(const std::vector<OutputFile>& files, const std::filesystem::path& folder,
                       std::chrono::duration<double> elapsed, bool folderMade = false);

// "/out", or "the new folder /out" when the run made it.
std::string FolderShown(const std::filesystem::path& folder, bool made);

// What one document's run came to, for the summary.
struct DocumentTally {
    std::string document;  // as given
    int status = 0;
    std::size_t pages = 0;  // pages with files written
    std::size_t files = 0;
};

// "Separated 3 documents: 6 pages, 33 files in 2.1 s.", with the documents
// that failed and those not started after --stop-on-error named on lines
// of their own. `documents` are those of the command line, as given.
std::string BatchSummary(const std::vector<DocumentTally>& tallies, const std::vector<std::string>& documents,
                         std::chrono::duration<double> elapsed);

// The names of the finished files, one a line, indented.
std::string FinishedFileList(const std::vector<OutputFile>& files);

// Why a run did not succeed, for its report.
struct RunFailure {
    std::optional<int> pageNumber;  // the page at fault, one-based; none when no page was
    std::string message;            // as the run said it
    bool interrupted = false;       // by a signal
};

// The JSON report of a run: its files, the host's notices when there are
// any, for a run that did not succeed, its failure, the total ink of
// each page separated, when any was, and the preflight's findings once the
// pages were checked. An empty document
// or folder is written as null: a command line refused before it named
// one, a run that ended before it had one.
std::string RunReport(const std::filesystem::path& document, const std::filesystem::path& folder, bool succeeded,
                      std::chrono::duration<double> elapsed, const std::vector<OutputFile>& files,
                      const std::vector<realhost::RealHost::Notice>& notices = {},
                      const std::optional<RunFailure>& failure = std::nullopt,
                      const std::vector<realhost::RealHost::PageTotalInk>& totalInks = {},
                      const std::optional<std::vector<realhost::Finding>>& findings = std::nullopt);

// The same report as a JSON document, for a report of several documents.
Json RunReportJson(const std::filesystem::path& document, const std::filesystem::path& folder, bool succeeded,
                   std::chrono::duration<double> elapsed, const std::vector<OutputFile>& files,
                   const std::vector<realhost::RealHost::Notice>& notices = {},
                   const std::optional<RunFailure>& failure = std::nullopt,
                   const std::vector<realhost::RealHost::PageTotalInk>& totalInks = {},
                   const std::optional<std::vector<realhost::Finding>>& findings = std::nullopt);

}  // namespace hostapp
