// The real host itself: what it holds, its working profile and its work
// folder. Its jobs each have a file: RealHostDocuments.cpp (opening
// documents and their pages' inks), RealHostSeparation.cpp (a page's
// plates), RealHostInks.cpp (inks, total ink and proof sheets) and
// RealHostConversion.cpp (conversion and saving).
#include "realhost/RealHost.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "realhost/bounds/InputFile.h"
#include "realhost/colour/WorkingProfile.h"
#include "realhost/finish/FinishedPlate.h"

#include "realhost/RealHostPrivate.h"

namespace realhost {

// Wires the host to its core and readies the parts that need no profile. Colours are not set here:
// LoadWorkingProfile gives them to the renderer. The work folder and each document's PDF wait
// until WorkFolder or Pdf is first called. The failures raised below leave the function, so the
// code after a raise relies on its check having passed.
RealHost::RealHost(HostSettings settings)
    : settings_(std::move(settings)), runTime_(LabelTimeOfNow()), messages_(settings_.language)
{
    core_.SetDocumentModel(this);
    core_.KeepNoCallLog();
    messages_.Install(core_);
    converter_.uniqueID = PostScriptConverter::kUniqueId;
    converter_.defaultSettings = &RealHost::DefaultSettings;
    converter_.clientData = this;
    renderer_.SetPlateBox(settings_.plateBox);
}

RealHost::~RealHost()
{
    // Member order alone would stop the workers too late, since this body removes the work folder
    // before any member is destroyed.
    readAhead_.reset();
    // The core outlives this body, so it lets go of the model before the host is gone.
    core_.SetDocumentModel(nullptr);
    // Empty means that WorkFolder never made a folder, so there is nothing to remove.
    if (!workFolder_.empty()) {
        // A folder that cannot be removed must not throw out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(workFolder_, ignored);
    }
}

std::vector<unsigned char> RealHost::ReadProfile(const std::filesystem::path& path)
{
    InputFileRead read = ReadInputFile(path, kMostProfileBytes);
    if (!read.problem.empty())
        messages_.RaiseWithSubject(core_, HostFailure::ProfileNotRead, DisplayName(path), read.problem);
    return std::vector<unsigned char>(read.bytes.begin(), read.bytes.end());
}

void RealHost::LoadWorkingProfile()
{
    const std::optional<WorkingProfile> profile =
        WorkingProfile::Of(settings_.workingProfile, ReadProfile(settings_.workingProfile));
    if (!profile)
        messages_.RaiseWithSubject(core_, HostFailure::ProfileNotUsable, DisplayName(settings_.workingProfile));
    const std::vector<unsigned char> rgbProfile = ReadProfile(settings_.defaultRgbProfile);
    std::optional<ColourConversion> colours;
    // An empty profile file skips the conversion and ends in the same error as one that cannot be
    // used.
    if (!rgbProfile.empty())
        colours = ColourConversion::Create(profile->bytes, rgbProfile);
    if (!colours)
        messages_.RaiseWithSubject(core_, HostFailure::RgbProfileNotUsable, DisplayName(settings_.defaultRgbProfile));
    // Set before the colours are handed on, so that the renderer and the copy kept for the
    // read-ahead workers agree. Nothing in the renderer changes until both profiles have passed.
    colours->SetEmbeddedCmykConverted(settings_.embeddedCmykConverted);
    colours->SetInkMapping(settings_.inkMapping);
    renderer_.SetColourConversion(*colours);
    // A working profile named in the settings wins over a document's output intent, hence the
    // negation.
    renderer_.SetDocumentOutputIntentsUsed(!settings_.workingProfileNamed);
    renderer_.SetPageTimeLimit(std::chrono::seconds(settings_.pageTimeLimit));
    renderer_.SetMemoryLimit(settings_.memoryLimit);
    colours_ = std::move(colours);
    core_.SetWorkingProfileDescription(profile->description);
}

const std::filesystem::path& RealHost::WorkFolder()
{
    if (workFolder_.empty()) {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "tarnwick-host-XXXXXX").string();
        // The error is tested first, so mkdtemp never runs on a path built from a failed lookup.
        // It replaces the six X characters in place, which is why the pattern is a writable
        // string.
        if (error || mkdtemp(pattern.data()) == nullptr)
            messages_.RaiseWithSubject(core_, HostFailure::FolderNotWritable,
                                       DisplayName(std::filesystem::temp_directory_path(error)));
        // Stored only once the folder exists, so the destructor removes nothing else.
        workFolder_ = pattern;
    }
    return workFolder_;
}

RealHost::RealDocument& RealHost::Real(PDDocObject& document)
{
    // The pointer form of the cast gives null for a document of another type, instead of throwing.
    auto* real = dynamic_cast<RealDocument*>(&document);
    if (real == nullptr)
        core_.Raise(hostcore::kErrorBadDocument);
    return *real;
}

PdfFile& RealHost::Pdf(RealDocument& document)
{
    // Opened once and then reused. A failed open leaves this empty, so the next call tries again.
    if (!document.pdf) {
        std::unique_ptr<PdfFile> pdf;
        const auto status = renderer_.Open(document.pdfFile.string(), pdf);
        if (status == PdfRenderer::OpenStatus::Encrypted)
            messages_.RaiseWithSubject(core_, HostFailure::EncryptedDocument, DisplayName(document.pdfFile));
        if (status != PdfRenderer::OpenStatus::Opened)
            messages_.RaiseWithSubject(core_, HostFailure::DamagedDocument, DisplayName(document.pdfFile));
        document.pdf = std::move(pdf);
    }
    return *document.pdf;
}

}  // namespace realhost
