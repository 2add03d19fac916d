// The real host's conversion and saving: the PostScript-to-PDF converter
// (the host's own plates made PDF directly, any other file through
// Ghostscript, within the page time limit) and a document saved under its
// final name.
#include "realhost/RealHost.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "realhost/conversion/PdfSaver.h"
#include "realhost/conversion/PostScriptConverter.h"
#include "realhost/finish/FinishedPlate.h"
#include "realhost/screen/ScreenChoice.h"

#include "realhost/RealHostPrivate.h"

namespace realhost {

// Options are layered: the converter's own defaults first, then the host's overrides, which win
// wherever both name the same option. DefaultSettings and Convert both start from this result, so
// a settings cabinet and a conversion agree on what an untouched option means.
ConverterOptions RealHost::ConverterDefaults() const
{
    ConverterOptions options = DefaultConverterOptions();
    for (const auto& [option, value] : settings_.converterOverrides)
        options[option] = value;
    return options;
}

// The host is reached through clientData, so no object is needed to call this. A null host, a null
// id, an id other than the converter's own or a cabinet that cannot be made all give a null
// cabinet. Otherwise each default option becomes an entry, which Convert can later lay over the
// same defaults.
ASCab RealHost::DefaultSettings(const char* uniqueId, void* clientData)
{
    auto* host = static_cast<RealHost*>(clientData);
    if (host == nullptr || uniqueId == nullptr || std::strcmp(uniqueId, PostScriptConverter::kUniqueId) != 0)
        return nullptr;
    ASCab cabinet = host->core_.NewCabinet();
    if (cabinet == nullptr)
        return nullptr;
    for (const auto& [option, value] : host->ConverterDefaults())
        host->core_.Cabinet(cabinet).entries[option] = value;
    return cabinet;
}

std::vector<AVConversionToPDFHandler> RealHost::Converters() { return {&converter_}; }

// Carries the checksum and size forward from the bytes already added, so data fed in blocks gives
// the same result as data fed in one call. OwnPlateAsWritten depends on this when it compares a
// file read in pieces with the record kept for it.
void RealHost::WrittenPlate::Add(const char* data, std::size_t bytes)
{
    crc = static_cast<std::uint32_t>(crc32_z(crc, reinterpret_cast<const unsigned char*>(data), bytes));
    size += bytes;
}

// Finds the record of a plate the host wrote, but only while the file still holds those bytes; an
// unknown, changed or unreadable file gives null and is converted as a file of unknown origin. The
// pointer leads into plateFiles_, so it lasts no longer than that entry's record.
const RealHost::WrittenPlate* RealHost::OwnPlateAsWritten(const std::filesystem::path& file) const
{
    const auto known = plateFiles_.find(file);
    if (known == plateFiles_.end() || !known->second.written)
        return nullptr;
    const WrittenPlate& own = *known->second.written;
    std::ifstream in(file, std::ios::binary);
    WrittenPlate found;
    std::vector<char> block(64 * 1024);
    // The last read is usually short and ends the loop, so gcount, not the block size, says how
    // much to add. A file of 150,000 bytes is added as 65,536, 65,536 and 18,928.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        found.Add(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end of the file is part of the test: a file that could not be opened, or a read
    // that broke off, never sets eof and so does not match.
    const bool asWritten = in.eof() && found.size == own.size && found.crc == own.crc;
    return asWritten ? &own : nullptr;
}

// Makes a PDF of the file at path in the work folder and hands it over as a new document. A vector
// plate that fails gets a second try as a raster plate. Plain failure is returned as a status,
// while a stop, a spent time limit or a full disk is raised; document is set only on success.
AVConversionStatus RealHost::Convert(AVConversionToPDFHandler handler, const ASCabObject& settings, ASUns32,
                                     const std::u16string& path, PDDoc* document)
{
    messages_.Install(core_);
    failedPage_.reset();  // a failure of this call names its own page, or none
    if (handler != &converter_)
        return kAVConversionFailed;
    // The caller's settings go on last, so they win over both the converter's defaults and the
    // host's overrides.
    ConverterOptions options = ConverterDefaults();
    for (const auto& [option, value] : settings.entries)
        options[option] = value;

    if (progressListener_) {
        progress_.step = Progress::Step::Converting;
        progress_.fileName = PathOf(path).filename().string();
        progressListener_(progress_);
    }
    const std::filesystem::path input = PathOf(path);
    // The counter is shared with the raster plates' EPS files and rises even when a conversion
    // fails, so no two work files made by this host object get the same number.
    const std::filesystem::path output = WorkFolder() / ("converted-" + std::to_string(++conversions_) + ".pdf");
    const WrittenPlate* own = OwnPlateAsWritten(input);
    const bool vectorEps = own != nullptr && own->vectorEps;
    // A vector plate Ghostscript has not finished within half the page time
    // limit becomes its raster plate, as one it refuses does, while the page
    // has time left.
    const auto plate = plateFiles_.find(input);
    std::optional<PdfRenderer::Deadline> vectorDeadline;
    // The earlier of two times applies. With a page limit of 60 seconds the vector plate gets 30
    // seconds from now, but if the page has only 20 seconds left it gets those 20.
    if (vectorEps && plate != plateFiles_.end())
        vectorDeadline = std::min(PageWorkDeadline(plate->second.page.document, plate->second.page.pageIndex),
                                  std::chrono::steady_clock::now() +
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(settings_.pageTimeLimit / 2.0)));
    PostScriptConverter::Result result = ConvertWithinBounds(input, output, options, own, vectorDeadline);
    std::string refusal = PostScriptConverter::ErrorText(result.diagnostics);
    // Only the vector plate's share of the time is spent here, not the page's. Marking the ending
    // as Finished keeps RaiseIfCutShort from raising, so control reaches the raster plate, and the
    // refusal text becomes the reason given in its notice. Once the page's own deadline has
    // passed, the ending stays as it is and is raised.
    if (vectorDeadline && result.ending == ProcessOutcome::Ending::PastDeadline &&
        std::chrono::steady_clock::now() <
            PageWorkDeadline(plate->second.page.document, plate->second.page.pageIndex)) {
        result.ending = ProcessOutcome::Ending::Finished;
        refusal = "Ghostscript did not finish it within half the page time limit";
    }
    // A vector plate's PDF serves its conversion once; the work folder holds
    // no more than the plates not yet converted.
    if (own != nullptr && !own->pdf.file.empty()) {
        std::error_code ignored;
        std::filesystem::remove(own->pdf.file, ignored);
        plateFiles_[input].written->pdf = {};
    }
    RaiseIfCutShort(result, input, output);
    if (!result.converted && vectorEps)
        result = ConvertRasterPlateInstead(input, output, options, refusal);
    if (!result.converted)
        return kAVConversionFailed;
    // Finishing rewrites the PDF in place and raises on failure, so it has to be done before the
    // file is handed over as a document.
    FinishConvertedPlate(input, output);

    auto converted = std::make_unique<RealDocument>();
    converted->path = platform::FromUtf8(output.string());
    converted->pdfFile = output;
    // Save reads these fields: hostFile makes it demand a whole source, and convertedFrom is the
    // name it reports in place of the work file's.
    converted->hostFile = true;
    converted->convertedFrom = PathOf(path);
    converted->fromConversion = true;
    *document = core_.AdoptDocument(std::move(converted));
    return kAVConversionSuccess;
}

ProcessBounds RealHost::ChildBounds(PdfRenderer::Deadline deadline)
{
    ProcessBounds bounds;
    bounds.deadline = deadline;
    bounds.stopRequested = stopRequested_;
    // The workers hold still while the child process is forked.
    if (ReadAhead* ahead = readAhead_.get()) {
        bounds.beforeFork = [ahead] { ahead->Pause(); };
        bounds.afterFork = [ahead] { ahead->Resume(); };
    }
    return bounds;
}

// The deadline is the caller's if given, else that of the page the plate belongs to, else a fresh
// one counted from now. A raster plate's EPS is a new work file and not looked up as a plate,
// which is why ConvertRasterPlateInstead passes the page's deadline itself.
PostScriptConverter::Result RealHost::ConvertWithinBounds(const std::filesystem::path& input,
                                                          const std::filesystem::path& output,
                                                          const ConverterOptions& options, const WrittenPlate* own,
                                                          std::optional<PdfRenderer::Deadline> deadline)
{
    // A conversion is held to the time of a page, and stops when asked.
    const auto plate = plateFiles_.find(input);
    const ProcessBounds bounds = ChildBounds(
        deadline                     ? *deadline
        : plate != plateFiles_.end() ? PageWorkDeadline(plate->second.page.document, plate->second.page.pageIndex)
                                     : renderer_.DeadlineFromNow());
    // The page's time is spent whichever road the plate takes: none is
    // begun past it.
    if (std::chrono::steady_clock::now() >= bounds.deadline) {
        PostScriptConverter::Result late;
        late.ending = ProcessOutcome::Ending::PastDeadline;
        return late;
    }
    // A null record means the origin is unknown, and no ready-made PDF is offered to the
    // converter.
    return PostScriptConverter::Convert(input, output, options,
                                        own != nullptr ? PlateOrigin::HostsOwn : PlateOrigin::Unknown, bounds,
                                        own != nullptr ? own->pdf : HostsPlatePdf{});
}

// Turns a cut-short ending into a raise, which does not come back to the caller. Returning does
// not mean success: a conversion that ran to its end and failed passes through, so callers still
// test result.converted.
void RealHost::RaiseIfCutShort(const PostScriptConverter::Result& result, const std::filesystem::path& input,
                               const std::filesystem::path& output)
{
    if (result.ending == ProcessOutcome::Ending::Stopped)
        core_.Raise(hostcore::kErrorGeneral);
    if (result.ending == ProcessOutcome::Ending::PastDeadline) {
        // Only a known plate has a page to name; for any other file failedPage_ stays empty and
        // the message has no subject. Callers therefore pass the plate's own path, not that of a
        // temporary EPS.
        const auto plate = plateFiles_.find(input);
        if (plate != plateFiles_.end())
            failedPage_ = plate->second.page.pageIndex;
        messages_.RaiseWithSubject(core_, HostFailure::PageTooComplex,
                                   plate == plateFiles_.end()
                                       ? std::string()
                                       : PageSubject(plate->second.page.document, plate->second.page.pageIndex,
                                                     "its conversion to PDF took longer than the page time limit"));
    }
    if (result.diskFull)
        messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(output));
}

// Renders the plate's single ink from the source document again and converts that to the same
// output path. The result is empty if the input is not a known plate or has no source to render
// from.
PostScriptConverter::Result RealHost::ConvertRasterPlateInstead(const std::filesystem::path& input,
                                                                const std::filesystem::path& output,
                                                                const ConverterOptions& options, const std::string& why)
{
    const auto known = plateFiles_.find(input);
    if (known == plateFiles_.end() || known->second.page.source == nullptr)
        return {};
    const PlatePage plate = known->second.page;
    PageRequest request;
    request.document = plate.source->pdfFile;
    request.pageIndex = plate.pageIndex;
    request.resolution = settings_.resolution;
    request.inks = {plate.inkName};
    request.title = PageTitle(*plate.source, plate.pageIndex);
    // Rendering and converting share the page's existing deadline, so the second try adds no time
    // to the page.
    const PdfRenderer::Deadline deadline = PageWorkDeadline(plate.document, plate.pageIndex);
    const SeparatedPage raster =
        WritePagePlates(renderer_, Pdf(*plate.source), request, stopRequested_, Threads(), deadline);
    if (raster.stopped)
        core_.Raise(hostcore::kErrorGeneral);
    if (raster.outcome.status != SeparationOutcome::Status::Separated)
        RaisePageFailure(*plate.source, plate.pageIndex, raster.outcome);

    // The raster plate's EPS is the host's own, in the work folder while it is converted.
    const std::filesystem::path eps = WorkFolder() / ("raster-plate-" + std::to_string(++conversions_) + ".eps");
    WrittenPlate written;
    // This record marks the EPS as the host's own for the converter. One ink was requested, so the
    // plate is the first file.
    written.Add(raster.files[0].data(), raster.files[0].size());
    const SaveStatus saved = WriteFileWhole(eps, raster.files[0], std::nullopt, {}, Durability::Cached).status;
    PostScriptConverter::Result result;
    if (saved == SaveStatus::Saved)
        result = ConvertWithinBounds(eps, output, options, &written, deadline);
    // The EPS is removed before any of the raises below, whether or not it was written or
    // converted.
    std::error_code ignored;
    std::filesystem::remove(eps, ignored);
    if (saved != SaveStatus::Saved) {
        // A write that failed for another stated reason still counts as a full disk when the
        // folder has no room for the plate's bytes.
        if (saved == SaveStatus::DiskFull || !HasRoomFor(eps.parent_path(), raster.files[0].size()))
            messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(eps));
        messages_.RaiseWithSubject(core_, HostFailure::FileNotWritten, DisplayName(eps));
    }
    RaiseIfCutShort(result, input, output);
    if (!result.converted)
        return result;
    // The plate the run gets is this raster plate: said once it is made.
    if (noticeListener_)
        noticeListener_({plate.pageIndex, "raster plate of " +
                                              (inkNameShown_ ? inkNameShown_(plate.inkName) : plate.inkName) + " at " +
                                              std::to_string(request.resolution) +
                                              " dpi: its vector plate cannot be converted to PDF (" + why + ")"});
    // The listener is given the path of the plate the run asked for, since the EPS made here is
    // already deleted.
    if (plateListener_)
        plateListener_({plate.pageIndex, plate.inkName, input, plate.coverage, plate.blank, false});
    return result;
}

// Applies the finishing settings to a converted plate and leaves the result under the same name.
// Files that are not known plates, and settings that change nothing, leave the PDF untouched.
void RealHost::FinishConvertedPlate(const std::filesystem::path& input, const std::filesystem::path& output)
{
    const auto known = plateFiles_.find(input);
    if (!settings_.finishing.ChangesPlates() || known == plateFiles_.end())
        return;
    const PlatePage& plate = known->second.page;
    PlateLabel label;
    label.document = (plate.source != nullptr ? PathOf(plate.source->path) : plate.document).filename().string();
    // Page indexes count from zero and the label from one, so index 0 is labelled page 1.
    label.page = plate.pageIndex + 1;
    label.ink = inkNameShown_ ? inkNameShown_(plate.inkName) : plate.inkName;
    label.resolution = settings_.resolution;
    if (settings_.finishing.screenRuling > 0)
        for (const ScreenParameters& screen : PlateScreens({plate.inkName})) {
            char text[64];
            // The two escaped bytes are the degree sign in UTF-8, and %g drops trailing zeros, so
            // an angle of 45.0 reads 45°. Should several screens come back, the last one stays on
            // the label.
            std::snprintf(text, sizeof text, "%s lpi at %g\xC2\xB0", RulingText(screen.ruling).c_str(), screen.angle);
            label.screen = text;
        }
    label.madeAt = runTime_;
    // The finished copy is written beside the output because FinishPlate is still reading that
    // file; the rename then puts it in place.
    std::filesystem::path finished = output;
    finished += ".finished";
    const PlateFinishResult result = FinishPlate(output, finished, settings_.finishing, label);
    std::error_code error;
    if (result.finished)
        std::filesystem::rename(finished, output, error);
    // A failed rename counts like a failed finish. Both files are deleted, so no unfinished plate
    // is left to pass for a finished one.
    if (!result.finished || error) {
        std::filesystem::remove(finished, error);
        std::filesystem::remove(output, error);
        // Less than 1 MiB (1,048,576 bytes) of room is taken as the sign that a full disk was the
        // cause.
        if (!HasRoomFor(output.parent_path(), std::size_t{1} << 20))
            messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(output));
        messages_.RaiseWithSubject(core_, HostFailure::ConversionFailed, DisplayName(input));
    }
}

// Saves the document's PDF file under its final name. Success returns after telling the listener;
// every other status ends in a raise, with trouble in the source named here and trouble at the
// target left to RaiseSaveFailure.
void RealHost::Save(PDDocObject& document, ASUns32 flags, const std::u16string& path)
{
    messages_.Install(core_);
    failedPage_.reset();  // a failure of this call names its own page, or none
    RealDocument& real = Real(document);
    SaveRequest request;
    request.source = real.pdfFile;
    request.target = PathOf(path);
    request.linearize = (flags & PDSaveLinearized) != 0;
    request.sourceMustBeWhole = real.hostFile;
    request.diskFullAfter = diskFullAfter_;
    request.stopRequested = stopRequested_;
    const SaveResult result = SavePdf(request);
    if (result.status == SaveStatus::Saved) {
        // A converted document is reported by the file it was converted from, not by its PDF in
        // the work folder.
        if (saveListener_)
            saveListener_({real.convertedFrom.empty() ? real.pdfFile : real.convertedFrom, request.target});
        return;
    }
    if (result.status == SaveStatus::SourceDamaged)
        messages_.RaiseWithSubject(core_, HostFailure::DamagedDocument, DisplayName(real.pdfFile));
    if (result.status == SaveStatus::SourceIncomplete) {
        // The host's own conversion was cut short: by a full disk, or else
        // the conversion failed.
        if (!HasRoomFor(real.pdfFile.parent_path(), std::size_t{1} << 20))
            messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(real.pdfFile));
        messages_.RaiseWithSubject(core_, HostFailure::ConversionFailed, DisplayName(real.convertedFrom));
    }
    RaiseSaveFailure(result, request.target);
}

// Each raise leaves the function, so those cases need no break. The statuses that do break,
// WriteFailed among them, end in the general message that the file was not written.
void RealHost::RaiseSaveFailure(const SaveResult& result, const std::filesystem::path& target)
{
    switch (result.status) {
    case SaveStatus::DiskFull:
        messages_.RaiseWithSubject(core_, HostFailure::DiskFull, DisplayName(target));
    case SaveStatus::FolderNotWritable:
        // A bare name such as out.pdf has no parent path, so the current folder is named as ".".
        messages_.RaiseWithSubject(core_, HostFailure::FolderNotWritable,
                                   DisplayName(target.has_parent_path() ? target.parent_path() : "."));
    case SaveStatus::TargetNotRegular:
        messages_.RaiseWithSubject(core_, HostFailure::TargetNotRegular, DisplayName(target), result.detail);
    case SaveStatus::Stopped:
        core_.Raise(hostcore::kErrorGeneral);
    case SaveStatus::Saved:
    case SaveStatus::SourceDamaged:
    case SaveStatus::SourceIncomplete:
    case SaveStatus::WriteFailed:
        break;
    }
    messages_.RaiseWithSubject(core_, HostFailure::FileNotWritten, DisplayName(target));
}

}  // namespace realhost
