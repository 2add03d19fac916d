#include "hostapp/RunRecord.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "consolebridge/InkNames.h"
#include "hostapp/Json.h"
#include "hostapp/Preflight.h"
#include "hostapp/ProgressLine.h"

namespace hostapp {

using consolebridge::ShownInkList;

void RunRecord::AddPlate(const realhost::RealHost::PlateWritten& plate)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // The plug-in converts and removes a page's intermediate files before it
    // asks for the next page's plates: only the latest page's are still to
    // be saved or removed, and a run of many pages keeps no more.
    if (!plates_.empty() && plates_.back().pageIndex != plate.pageIndex)
        plates_.clear();
    plates_.push_back(plate);
}

void RunRecord::AddSaved(const realhost::RealHost::Saved& saved)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    OutputFile file;
    file.file = saved.target;
    // The plate whose intermediate file the document was converted from;
    // the latest, as the image folder's names come back page after page.
    for (auto plate = plates_.rbegin(); plate != plates_.rend(); ++plate) {
        if (plate->intermediateFile == saved.source) {
            file.plate = true;
            file.pageNumber = plate->pageIndex + 1;
            file.inkName = plate->inkName;
            file.coverage = plate->coverage;
            file.blank = plate->blank;
            file.vector = plate->vector;
            file.screen = plate->screen;
            break;
        }
    }
    files_.push_back(file);
}

std::vector<OutputFile> RunRecord::Files() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return files_;
}

std::optional<std::string> RunRecord::InkOfIntermediateFile(const std::string& fileName) const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto plate = plates_.rbegin(); plate != plates_.rend(); ++plate)
        if (plate->intermediateFile.filename() == fileName)
            return plate->inkName;
    return std::nullopt;
}

void RunRecord::AddNotice(const realhost::RealHost::Notice& notice)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(notice);
}

void RunRecord::AddTotalInk(const realhost::RealHost::PageTotalInk& totalInk)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    totalInks_.push_back(totalInk);
}

std::vector<realhost::RealHost::PageTotalInk> RunRecord::TotalInks() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return totalInks_;
}

void RunRecord::AddFindings(const std::vector<realhost::Finding>& findings)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    findings_.insert(findings_.end(), findings.begin(), findings.end());
}

std::vector<realhost::Finding> RunRecord::Findings() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return findings_;
}

void RunRecord::AddProofSheet(const std::filesystem::path& file)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    proofSheets_.push_back(file);
}

std::vector<std::filesystem::path> RunRecord::ProofSheets() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return proofSheets_;
}

std::vector<realhost::RealHost::Notice> RunRecord::Notices() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return notices_;
}

std::vector<std::filesystem::path> RunRecord::IntermediateFiles() const
{
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::filesystem::path> files;
    for (const auto& plate : plates_)
        files.push_back(plate.intermediateFile);
    return files;
}

namespace {

std::string Counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "1-3, 5, 7-9"
std::string PageRanges(const std::set<int>& pages)
{
    std::string text;
    for (auto page = pages.begin(); page != pages.end();) {
        int last = *page;
        auto next = std::next(page);
        while (next != pages.end() && *next == last + 1)
            last = *next++;
        text += (text.empty() ? "" : ", ") + std::to_string(*page) + (last != *page ? "-" + std::to_string(last) : "");
        page = next;
    }
    return text;
}

std::string Duration(std::chrono::duration<double> elapsed)
{
    if (elapsed.count() >= 60)
        return ElapsedText(std::chrono::duration_cast<std::chrono::seconds>(elapsed));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", elapsed.count());
    return text;
}

}  // namespace

std::string FolderShown(const std::filesystem::path& folder, bool made)
{
    return (made ? "the new folder " : "") + folder.string();
}

std::string RunSummary(const std::vector<OutputFile>& files, const std::filesystem::path& folder,
                       std::chrono::duration<double> elapsed, bool folderMade)
{
    if (files.empty())
        return "Wrote no files, in " + Duration(elapsed) + ".\n";
    std::set<int> pages;
    std::vector<std::string> plates;  // in the order they first came
    std::map<std::string, std::set<int>> blank;
    for (const OutputFile& file : files) {
        if (!file.plate)
            continue;
        pages.insert(file.pageNumber);
        if (std::find(plates.begin(), plates.end(), file.inkName) == plates.end())
            plates.push_back(file.inkName);
        if (file.blank)
            blank[file.inkName].insert(file.pageNumber);
    }
    std::string summary = "Wrote " + Counted(files.size(), "file", "files") + " for " +
                          Counted(pages.size(), "page", "pages") + " and " + Counted(plates.size(), "plate", "plates") +
                          " into " + FolderShown(folder, folderMade) + " in " + Duration(elapsed) + ".\n";
    std::string blankList;
    for (const std::string& plate : plates) {
        const auto found = blank.find(plate);
        if (found == blank.end())
            continue;
        blankList += (blankList.empty() ? "" : "; ") + ShownInkList({plate}) +
                     (found->second.size() == 1 ? " on page " : " on pages ") + PageRanges(found->second);
    }
    if (!blankList.empty())
        summary += "Blank plates (no ink): " + blankList + ".\n";
    return summary;
}

std::string BatchSummary(const std::vector<DocumentTally>& tallies, const std::vector<std::string>& documents,
                         std::chrono::duration<double> elapsed)
{
    const std::size_t given = documents.size();
    std::size_t separated = 0;
    std::size_t pages = 0;
    std::size_t files = 0;
    std::vector<std::string> failed;
    for (const DocumentTally& tally : tallies) {
        pages += tally.pages;
        files += tally.files;
        if (tally.status == 0)
            ++separated;
        else
            failed.push_back(tally.document);
    }
    std::string summary = "Separated " + (separated == given ? std::string() : std::to_string(separated) + " of ") +
                          Counted(given, "document", "documents") + ": " + Counted(pages, "page", "pages") + ", " +
                          Counted(files, "file", "files") + " in " + Duration(elapsed) + ".\n";
    const auto names = [](auto begin, auto end) {
        std::string list;
        for (auto name = begin; name != end; ++name)
            list += (list.empty() ? "" : ", ") + *name;
        return list;
    };
    if (!failed.empty())
        summary += "Failed: " + names(failed.begin(), failed.end()) + ".\n";
    if (tallies.size() < given)
        summary += "Not started (--stop-on-error): " +
                   names(documents.begin() + static_cast<std::ptrdiff_t>(tallies.size()), documents.end()) + ".\n";
    return summary;
}

std::string FinishedFileList(const std::vector<OutputFile>& files)
{
    std::string list;
    for (const OutputFile& file : files)
        list += "  " + file.file.filename().string() + "\n";
    return list;
}

std::string RunReport(const std::filesystem::path& document, const std::filesystem::path& folder, bool succeeded,
                      std::chrono::duration<double> elapsed, const std::vector<OutputFile>& files,
                      const std::vector<realhost::RealHost::Notice>& notices, const std::optional<RunFailure>& failure,
                      const std::vector<realhost::RealHost::PageTotalInk>& totalInks,
                      const std::optional<std::vector<realhost::Finding>>& findings)
{
    return JsonText(RunReportJson(document, folder, succeeded, elapsed, files, notices, failure, totalInks, findings));
}

Json RunReportJson(const std::filesystem::path& document, const std::filesystem::path& folder, bool succeeded,
                   std::chrono::duration<double> elapsed, const std::vector<OutputFile>& files,
                   const std::vector<realhost::RealHost::Notice>& notices, const std::optional<RunFailure>& failure,
                   const std::vector<realhost::RealHost::PageTotalInk>& totalInks,
                   const std::optional<std::vector<realhost::Finding>>& findings)
{
    const auto pathOrNull = [](const std::filesystem::path& path) {
        return path.empty() ? Json(nullptr) : Json(path.string());
    };
    Json report = Json::object();
    report["document"] = pathOrNull(document);
    report["outputFolder"] = pathOrNull(folder);
    report["succeeded"] = succeeded;
    if (failure) {
        Json& said = report["failure"] = Json::object();
        said["page"] = failure->pageNumber ? Json(*failure->pageNumber) : Json(nullptr);
        said["message"] = failure->message;
        if (failure->interrupted)
            report["interrupted"] = true;
    }
    report["seconds"] = JsonNumber(elapsed.count(), 2);
    Json& listed = report["files"] = Json::array();
    for (const OutputFile& file : files) {
        Json entry = Json::object();
        entry["file"] = file.file.filename().string();
        if (!file.plate) {
            for (const char* unknown : {"page", "plate", "coverage", "blank"})
                entry[unknown] = nullptr;
            entry["kind"] = "document";
            listed.push_back(std::move(entry));
            continue;
        }
        entry["page"] = file.pageNumber;
        entry["plate"] = JsonInkName(file.inkName);
        if (!consolebridge::IsTextInCodePage(file.inkName))
            entry["plateBytes"] = JsonHexBytes(file.inkName);
        entry["coverage"] = JsonNumber(file.coverage, 3);
        entry["blank"] = file.blank;
        entry["kind"] = file.vector ? "vector" : "raster";
        // How a plate was finished, when it was: default plates keep the
        // entry they always had.
        if (!file.finishing.ChangesPlates()) {
            listed.push_back(std::move(entry));
            continue;
        }
        Json& marks = entry["marks"] = Json::array();
        for (const realhost::PrinterMark mark : file.finishing.marks)
            marks.push_back(realhost::NameOfMark(mark));
        entry["polarity"] = realhost::NameOfPolarity(file.finishing.polarity);
        entry["mirror"] = realhost::NameOfMirror(file.finishing.mirror);
        // The ink's own angle, as its plate was screened.
        if (file.screen)
            entry["screen"] = Json{{"lpi", JsonNumber(file.screen->ruling, 2)},
                                   {"angle", JsonNumber(file.screen->angle, 2)},
                                   {"dot", realhost::DotShapeName(file.screen->dot)}};
        else
            entry["screen"] = nullptr;
        listed.push_back(std::move(entry));
    }
    if (!notices.empty()) {
        Json& told = report["notices"] = Json::array();
        for (const realhost::RealHost::Notice& notice : notices)
            told.push_back(Json{{"page", notice.pageIndex + 1}, {"notice", notice.text}});
    }
    if (!totalInks.empty()) {
        Json& pages = report["pages"] = Json::array();
        for (const realhost::RealHost::PageTotalInk& page : totalInks) {
            const realhost::TotalInkPeak& peak = page.peak;
            Json totalInk = Json::object();
            totalInk["max"] = JsonNumber(peak.percent, 1);
            totalInk["at"] = Json::array({JsonNumber(peak.x, 1), JsonNumber(peak.y, 1)});
            pages.push_back(Json{{"page", page.pageIndex + 1}, {"totalInk", std::move(totalInk)}});
        }
    }
    if (findings)
        report["findings"] = FindingsJson(*findings);
    return report;
}

}  // namespace hostapp
