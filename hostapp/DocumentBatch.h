// Several documents in one run of `tarnwick separate`: each is separated by
// a plug-in run of its own, in the order given, into the folder of --out
// with "{document}" standing for its base name. What is decided before any
// of them runs (the folders, two documents that would write the same
// files), the report that holds one entry per document, and the summary
// that counts them.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "hostapp/CommandLine.h"
#include "hostapp/Json.h"

namespace hostapp {

// What "{document}" stands for: the document's file name without ".pdf"
// (any last extension), or the whole file name where that would leave "."
// or "..", so that it never names another folder than one of its own.
std::string DocumentFieldOf(const std::string& document);

// The --out of `line` for `document`, "{document}" replaced; nothing
// without --out.
std::optional<std::string> OutputFolderOf(const CommandLine& line, const std::string& document);

// Why the documents of `line` cannot be separated in one run: two of them
// would write files of the same names into the same folder. Nothing when
// they can, or when the folders are chosen in the dialog or at the prompt.
std::optional<std::string> WhyTheDocumentsClash(const CommandLine& line);

// The error stream of one document of several: every line written to it
// reaches `errors` naming the document, so that the log of a long batch
// says which file each warning and each failure is about. A line of the
// program's own, "tarnwick: page 2: ...", becomes "tarnwick: a.pdf: page 2:
// ..."; any other line (an alert's) gets "tarnwick: a.pdf: " before it. The
// name is escaped as the hot folder shows names (EscapedName). A line is
// passed on once it ends, or as far as written when the stream is flushed
// (a prompt waiting for an answer).
class DocumentLines final : public std::streambuf {
public:
    DocumentLines(std::ostream& errors, const std::string& document);
    ~DocumentLines() override;
    DocumentLines(const DocumentLines&) = delete;
    DocumentLines& operator=(const DocumentLines&) = delete;

protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void PassOn();

    std::ostream& errors_;
    std::string document_;
    std::string line_;
    bool named_ = false;  // the line under way already went out with its name
};

// The report of several documents, {"succeeded": ..., "documents": [...]},
// one entry a document as the report of one document has it. Every time a
// run delivers its entry the file is written anew with the entries before
// it, so that a run stopped by a signal still leaves the report of all.
class BatchReport {
public:
    // Into `file`; standard output `out` for "-", at the end only.
    BatchReport(std::filesystem::path file, std::ostream& out, std::ostream& errors);

    // The entry of the document being run, as it stands; `last` when no
    // other will follow (a signal ends the program). False, after saying
    // why, when the report cannot be written.
    bool Deliver(const Json& entry, bool last);
    // The document being run has ended: its entry stays as delivered.
    void DocumentEnded();
    // Writes the report to standard output, for "-".
    void Finish();

private:
    std::string Text() const;
    bool Write() const;

    std::filesystem::path file_;
    std::ostream& out_;
    std::ostream& errors_;
    std::vector<Json> ended_;
    std::optional<Json> current_;
};

}  // namespace hostapp
