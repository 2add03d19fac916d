/*
 * Prepares and reports a run over several documents. Before the first run, SeparateDocuments asks
 * for a clash between documents; then, for each one, it resolves the output folder and puts a
 * DocumentLines buffer in front of the shared error stream. Each run hands its JSON entry to the
 * one BatchReport through Deliver, DocumentEnded settles that entry before the next run starts,
 * and Finish comes after the last.
 */
#include "hostapp/DocumentBatch.h"

#include <map>
#include <string_view>

#include "hostapp/HotFolder.h"
#include "hostapp/ReportFile.h"
#include "hostapp/ShownPath.h"

namespace hostapp {

std::string DocumentFieldOf(const std::string& document)
{
    // "a.b.pdf" gives "a.b"; "..pdf" has the stem ".", so the whole name is used instead.
    const std::filesystem::path name = std::filesystem::path(document).filename();
    const std::string stem = name.stem().string();
    return stem == "." || stem == ".." || stem.empty() ? name.string() : stem;
}

std::optional<std::string> OutputFolderOf(const CommandLine& line, const std::string& document)
{
    if (!line.outputFolder)
        return std::nullopt;
    static constexpr std::string_view kField = "{document}";
    std::string folder = *line.outputFolder;
    const std::string name = DocumentFieldOf(document);
    // The search resumes after the inserted name, so a document itself called "{document}.pdf"
    // cannot make the loop replace its own output forever.
    for (std::size_t at = folder.find(kField); at != std::string::npos; at = folder.find(kField, at + name.size()))
        folder.replace(at, kField.size(), name);
    return folder;
}

DocumentLines::DocumentLines(std::ostream& errors, const std::string& document)
    : errors_(errors), document_(EscapedName(document))
{
}

DocumentLines::~DocumentLines() { PassOn(); }

DocumentLines::int_type DocumentLines::overflow(int_type character)
{
    // An eof argument carries no character to write; not_eof turns it into a value that does not
    // signal failure.
    if (traits_type::eq_int_type(character, traits_type::eof()))
        return traits_type::not_eof(character);
    const char written = traits_type::to_char_type(character);
    xsputn(&written, 1);
    return character;
}

std::streamsize DocumentLines::xsputn(const char* text, std::streamsize count)
{
    for (std::streamsize at = 0; at < count; ++at) {
        line_ += text[at];
        if (text[at] == '\n')
            PassOn();
    }
    return count;
}

int DocumentLines::sync()
{
    PassOn();
    errors_.flush();
    return errors_ ? 0 : -1;
}

void DocumentLines::PassOn()
{
    // Besides sparing output, this keeps back() below valid and leaves `named_` as it was when a
    // flush finds nothing pending.
    if (line_.empty())
        return;
    if (!named_) {
        static constexpr std::string_view kProgram = "tarnwick: ";
        const std::string_view line(line_);
        errors_ << kProgram << document_ << ": " << (line.starts_with(kProgram) ? line.substr(kProgram.size()) : line);
    } else {
        errors_ << line_;
    }
    // After a flushed "Password: " the line is still open, so its remainder goes out without a
    // second name; a newline resets this.
    named_ = line_.back() != '\n';
    line_.clear();
}

std::optional<std::string> WhyTheDocumentsClash(const CommandLine& line)
{
    // The folder is known before the run only with --out, or with --plates
    // into the current folder.
    if (!line.outputFolder && line.plates.empty())
        return std::nullopt;
    // Plate files and proof sheets are named after the document's name
    // without its extension.
    std::map<std::filesystem::path, std::string> writers;
    for (const std::string& document : line.files) {
        const std::filesystem::path folder = ShownPath(OutputFolderOf(line, document).value_or("."));
        const std::string stem = std::filesystem::path(document).stem().string();
        // emplace keeps the first entry on a duplicate key, so `earlier` is the document given
        // first: x/a.pdf and y/a.pdf clash under "--out=plates", and also under
        // "--out={document}".
        const auto [earlier, first] = writers.emplace(folder / stem, document);
        if (!first)
            return "'" + earlier->second + "' and '" + document + "' would both write " + stem +
                   "_<page>_<plate>.pdf into " + folder.string() +
                   ": nothing was separated; give each a folder of its own, or separate them apart";
    }
    return std::nullopt;
}

BatchReport::BatchReport(std::filesystem::path file, std::ostream& out, std::ostream& errors)
    : file_(std::move(file)), out_(out), errors_(errors)
{
}

std::string BatchReport::Text() const
{
    std::vector<Json> entries = ended_;
    if (current_)
        entries.push_back(*current_);
    bool succeeded = true;
    // An entry lacking "succeeded" counts as failed.
    for (const Json& entry : entries)
        succeeded = succeeded && entry.value("succeeded", false);
    Json report = Json::object();
    report["succeeded"] = succeeded;
    report["documents"] = std::move(entries);
    return JsonText(report);
}

bool BatchReport::Write() const
{
    if (file_ == "-")
        return true;
    return WriteReport(file_, Text(), errors_);
}

bool BatchReport::Deliver(const Json& entry, bool last)
{
    // A repeated delivery replaces the current entry rather than adding one.
    current_ = entry;
    if (last && file_ == "-")
        Finish();
    return Write();
}

void BatchReport::DocumentEnded()
{
    if (current_)
        ended_.push_back(std::move(*current_));
    // Moving out of the optional leaves it engaged, so without the reset Text would list a
    // moved-from entry.
    current_.reset();
}

void BatchReport::Finish()
{
    if (file_ == "-")
        out_ << Text() << std::flush;
}

}  // namespace hostapp
