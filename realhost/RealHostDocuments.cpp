// The real host's documents: opening a PDF file, its pages and the inks
// each page lists, and closing it.
#include "realhost/RealHost.h"

#include <cstring>
#include <fstream>

#include "realhost/conversion/QpdfRepair.h"
#include "realhost/page/InkInventory.h"

#include "realhost/RealHostPrivate.h"

namespace realhost {
namespace {

// Whether the file begins as a PDF file does: "%PDF-" within its first
// kilobyte, where readers look for it. A file that cannot be read here is
// left for the renderer to report.
bool HasPdfHeader(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return true;
    // The buffer starts as 1024 zero bytes and is cut to what was really read, so a shorter file
    // is searched only over its own bytes. An empty file leaves an empty string and counts as not
    // a PDF.
    std::string start(1024, '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    start.resize(static_cast<std::size_t>(in.gcount()));
    return start.find("%PDF-") != std::string::npos;
}

}  // namespace

// Each check raises its own host error before the next step starts, and a document is handed to
// the core only once its PDF is open. The code relies on RaiseWithSubject not returning: nothing
// after such a call handles the failed case.
PDDoc RealHost::OpenDocument(const std::u16string& path, const std::string* password)
{
    messages_.Install(core_);
    std::error_code error;
    // The overloads taking an error code keep a file system failure from throwing here; it ends as
    // FileNotOpened, as does a path that is a folder or does not exist.
    const std::filesystem::path file = std::filesystem::absolute(PathOf(path), error);
    const std::string shown = DisplayName(PathOf(path));
    if (error || !std::filesystem::is_regular_file(file, error))
        messages_.RaiseWithSubject(core_, HostFailure::FileNotOpened, shown);
    if (!HasPdfHeader(file))
        messages_.RaiseWithSubject(core_, HostFailure::NotAPdf, shown);

    std::unique_ptr<PdfFile> pdf;
    PdfRenderer::OpenStatus status = renderer_.Open(file.string(), pdf, password);
    std::filesystem::path pdfFile = file;
    std::string repairNotice;
    // A document MuPDF refuses but qpdf reads is separated from qpdf's
    // repaired copy, which the document keeps until it is closed.
    if (status == PdfRenderer::OpenStatus::Damaged) {
        // The counter goes up with each repair, so two damaged documents open at once get copies
        // of different names in the work folder.
        const std::filesystem::path repaired = WorkFolder() / ("repaired-" + std::to_string(++conversions_) + ".pdf");
        // The status changes only if the repair succeeds and the copy then opens. Otherwise it
        // stays Damaged, the copy is removed, and the switch below reports the original file.
        if (RepairedByQpdf(file, repaired) &&
            renderer_.Open(repaired.string(), pdf) == PdfRenderer::OpenStatus::Opened) {
            status = PdfRenderer::OpenStatus::Opened;
            pdfFile = repaired;
            repairNotice = "the PDF library cannot read the file; separated from the copy qpdf reads and repairs";
        } else {
            std::error_code ignored;
            std::filesystem::remove(repaired, ignored);
        }
    }
    switch (status) {
    case PdfRenderer::OpenStatus::Opened:
        break;
    case PdfRenderer::OpenStatus::Unreadable:
        messages_.RaiseWithSubject(core_, HostFailure::FileNotOpened, shown);
    case PdfRenderer::OpenStatus::Encrypted:
        messages_.RaiseWithSubject(core_, HostFailure::EncryptedDocument, shown);
    case PdfRenderer::OpenStatus::PasswordRefused:
        messages_.RaiseWithSubject(core_, HostFailure::PasswordRefused, shown);
    case PdfRenderer::OpenStatus::Damaged:
        messages_.RaiseWithSubject(core_, HostFailure::DamagedDocument, shown);
    }

    auto document = std::make_unique<RealDocument>();
    // The path keeps naming the file the user asked for, while pdfFile is the one being read. They
    // differ only for a repaired copy, and that difference sets hostFile, so Close deletes the
    // copy and not the user's file.
    document->path = platform::FromUtf8(file.string());
    document->pdfFile = pdfFile;
    document->hostFile = pdfFile != file;
    document->repairNotice = std::move(repairNotice);
    document->pdf = std::move(pdf);
    document->file = core_.AttachDocumentFile(document->path);
    return core_.AdoptDocument(std::move(document));
}

// A stopped repair is raised as a general error instead of returning false, since false makes
// OpenDocument report a damaged document.
bool RealHost::RepairedByQpdf(const std::filesystem::path& file, const std::filesystem::path& repaired)
{
    const QpdfRepair repair =
        RepairWithQpdf(file, repaired, ChildBounds(renderer_.DeadlineFromNow()), settings_.memoryLimit);
    if (repair.status == QpdfRepair::Status::Stopped)
        core_.Raise(hostcore::kErrorGeneral);
    return repair.status == QpdfRepair::Status::Repaired;
}

// Replaces any earlier selection. An empty set selects no page, unlike a selection never made,
// which leaves every page in.
void RealHost::SelectPages(PDDoc document, std::set<ASInt32> pageIndices)
{
    Real(core_.Document(document)).selectedPages = std::move(pageIndices);
}

ASInt32 RealHost::PageCount(PDDocObject& document)
{
    RealDocument& real = Real(document);
    const std::optional<int> count = renderer_.PageCount(Pdf(real));
    if (!count)
        messages_.RaiseWithSubject(core_, HostFailure::DamagedDocument, DisplayName(real.pdfFile));
    return *count;
}

// Indices count from zero: a document of 3 pages has 0 to 2. A negative index is refused without
// asking the renderer for the count.
bool RealHost::PageAvailable(PDDocObject& document, ASInt32 pageIndex)
{
    return pageIndex >= 0 && pageIndex < PageCount(document);
}

std::vector<PDInkRec> RealHost::PageInks(PDDocObject& document, ASInt32 pageIndex)
{
    messages_.Install(core_);
    RealDocument& real = Real(document);
    if (real.selectedPages && !real.selectedPages->contains(pageIndex))
        return {};
    SeparationOutcome failure;
    const auto spots = renderer_.SpotInks(Pdf(real), pageIndex, &failure);
    // The plug-in lists every page's inks before it separates one.
    renderer_.ForgetObjectsRead(Pdf(real));
    if (!spots)
        RaisePageFailure(real, pageIndex, failure);

    // Process inks go first, then the page's spots. The loop below depends on this order:
    // inks.size() is the index of the name in hand, and an index below the number of process inks
    // marks a process ink.
    std::vector<std::string> names = ProcessInkNames();
    names.insert(names.end(), spots->begin(), spots->end());
    // Upcoming compares this list with the inks later asked for, to tell whether the next pages
    // should be prepared with their own lists.
    real.listedInks[pageIndex] = names;
    std::vector<PDInkRec> inks;
    for (const std::string& name : names) {
        PDInkRec ink;
        std::memset(&ink, 0, sizeof ink);
        ink.size = sizeof ink;
        ink.inkName = core_.AtomFromString(name.c_str());
        // The host's own fields: whether this is a process ink.
        ink.hostFields[0] = inks.size() < ProcessInkNames().size() ? 1 : 0;
        inks.push_back(ink);
    }
    return inks;
}

void RealHost::Close(PDDocObject& document)
{
    // A document of another type is left alone.
    auto* real = dynamic_cast<RealDocument*>(&document);
    if (real == nullptr)
        return;
    if (readAhead_)
        readAhead_->Forget(real->pdfFile);
    // Plate records can outlive the document, so their pointers to it are cleared while the
    // records themselves stay.
    for (auto& [file, plate] : plateFiles_)
        if (plate.page.source == real)
            plate.page.source = nullptr;
    // The PDF is let go before its file is removed, as some platforms refuse to delete a file
    // still open.
    real->pdf.reset();
    if (real->hostFile) {
        std::error_code ignored;
        std::filesystem::remove(real->pdfFile, ignored);
    }
}

}  // namespace realhost
