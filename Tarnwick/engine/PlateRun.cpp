#include "Tarnwick/engine/PlateRun.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Tarnwick/engine/BridgeBinding.h"
#include "Tarnwick/engine/SeparationJob.h"
#include "Tarnwick/host/HostTables.h"
#include "Tarnwick/host/ReleaseOnHostError.h"
#include "platform/Platform.h"

namespace {

constexpr const char16_t* kIntermediateExtension = u"eps";
constexpr const char16_t* kPlateExtension = u"pdf";

// Fixed values of the separation parameters; what they select is the host's.
constexpr ASInt32 kSeparationOption4 = 3;
constexpr ASInt32 kSeparationOption28 = 75;
// The longest profile name the parameters hold, without its terminator.
constexpr std::size_t kMaxProfileNameLength = sizeof(PDSeparationParams::profileName) - 1;

// The inputs of the run that every page uses.
struct RunInputs {
    const std::vector<std::string>& chosenNames;
    const std::u16string& imageFolder;
    const std::u16string& outputFolder;
    const char* profileName;
};

// What one page holds while its separations are written. The page lives on
// through the conversion; everything else is gone before it starts.
struct PageHold {
    PDPage page = nullptr;
    PDPlateRec** plateArray = nullptr;
    std::vector<PlateStream> streams;
    std::vector<PDPlateRec*> records;

    // Closes every stream in order, then frees the records and the array.
    void ReleaseSeparationObjects()
    {
        // Each object leaves the hold before the host call that gives it back.
        for (PlateStream& stream : streams)
            ClosePlateStream(stream);
        streams.clear();
        while (!records.empty()) {
            PDPlateRec* record = records.front();
            records.erase(records.begin());
            host::AcroSupport().ASfree(record);
        }
        if (plateArray != nullptr) {
            PDPlateRec** array = plateArray;
            plateArray = nullptr;
            host::AcroSupport().ASfree(array);
        }
    }

    void ReleasePage()
    {
        if (page == nullptr)
            return;
        PDPage released = page;
        page = nullptr;
        host::PDModel().PDPageRelease(released);
    }
};

// Every byte of the plate name becomes the code unit of the same value: the
// name is not in any code page the run could know.
std::u16string WidenPlateName(std::string_view plateName)
{
    std::u16string wide;
    wide.reserve(plateName.size());
    for (char byte : plateName)
        wide += static_cast<char16_t>(static_cast<unsigned char>(byte));
    return wide;
}

bool IsChosen(const std::vector<std::string>& chosenNames, std::string_view plateName)
{
    return std::find(chosenNames.begin(), chosenNames.end(), plateName) != chosenNames.end();
}

void FillPlateRecord(PDPlateRec& record, ASAtom inkName, const PlateStream& plateStream)
{
    std::memset(&record, 0, sizeof record);
    record.size = static_cast<ASInt32>(sizeof record);
    record.inkName = inkName;
    record.stream = plateStream.stream;
    record.file = plateStream.file;
    record.pathName = plateStream.hostPath.pathName;
    record.screenFrequency = -1.0f;
    record.screenAngle = -1.0f;
}

void FillSeparationParams(PDSeparationParams& params, const char* profileName, ASInt32 plateCount, PDPlateRec** plates)
{
    std::memset(&params, 0, sizeof params);
    params.size = static_cast<ASInt32>(sizeof params);
    params.option4 = kSeparationOption4;
    params.option8 = 1;
    params.option12 = 1;
    params.option14 = 1;
    params.option18 = 1;
    params.option20 = 2;
    params.option22 = 1;
    params.option28 = kSeparationOption28;
    std::size_t length = 0;
    while (profileName != nullptr && length < kMaxProfileNameLength && profileName[length] != '\0')
        ++length;
    if (length > 0)
        std::memcpy(params.profileName, profileName, length);
    params.plateCount = plateCount;
    params.plates = plates;
}

// Names, opens and describes one plate per ink of the page, then has the
// host write every separation. False at the first plate that cannot be
// prepared; what was made stays in `hold`.
bool WriteSeparations(const SeparationJob& job, ASInt32 pageIndex, const PageInks& pageInks, const RunInputs& run,
                      PageHold& hold, std::vector<PlateFile>& plates)
{
    const std::size_t plateCount = pageInks.inks.size();
    // An array of pointers to the plate records.
    const std::size_t arraySize = plateCount * sizeof(PDPlateRec*);  // NOLINT(bugprone-sizeof-expression)
    hold.plateArray = static_cast<PDPlateRec**>(host::AcroSupport().ASmalloc(arraySize));
    if (hold.plateArray == nullptr)
        return false;
    std::memset(hold.plateArray, 0, arraySize);
    hold.streams.reserve(plateCount);
    hold.records.reserve(plateCount);
    plates.reserve(plateCount);

    for (std::size_t j = 0; j < plateCount; ++j) {
        const std::string plateName(InkName(pageInks.inks[j]));
        const std::u16string widePlateName = WidenPlateName(plateName);

        PlateFile plate;
        plate.selected = IsChosen(run.chosenNames, plateName) ? kASTrue : kASFalse;
        if (!job.BuildOutputPath(run.imageFolder.c_str(), pageIndex, widePlateName, kIntermediateExtension,
                                 plate.epsPath))
            return false;
        if (!job.BuildOutputPath(run.outputFolder.c_str(), pageIndex, widePlateName, kPlateExtension, plate.pdfPath))
            return false;
        plates.push_back(plate);

        // The image folder was emptied and this page's files are new, so a
        // file already there is an earlier plate of this page under a name
        // the file system takes for the same (Gold and gold on a folder that
        // ignores case). Writing on would spoil that plate's separation.
        if (platform::PathExists(plates.back().epsPath))
            return false;
        hold.streams.emplace_back();
        if (!OpenPlateStream(hold.streams.back(), plates.back().epsPath))
            return false;

        auto* record = static_cast<PDPlateRec*>(host::AcroSupport().ASmalloc(sizeof(PDPlateRec)));
        if (record == nullptr)
            return false;
        hold.records.push_back(record);
        FillPlateRecord(*record, host::Core().ASAtomFromString(plateName.c_str()), hold.streams.back());
        hold.plateArray[j] = record;
    }

    PDSeparationParams params;
    FillSeparationParams(params, run.profileName, static_cast<ASInt32>(plateCount), hold.plateArray);
    // Whether every plate came out is for the conversion to find out.
    host::PDModel().PDPageMakeSeparations(hold.page, &params);
    hold.ReleaseSeparationObjects();
    return true;
}

// One page: its separations, the conversion of its chosen plates, and the
// removal of its intermediate files. False when the page failed; its
// intermediate files then stay.
bool SeparatePage(SeparationJob& job, ASInt32 pageIndex, const RunInputs& run)
{
    PageHold hold;
    host::ReleaseOnHostError releaseOnError([&] {
        hold.ReleaseSeparationObjects();
        hold.ReleasePage();
    });

    hold.page = host::PDModel().PDDocAcquirePage(job.GetDocument(), pageIndex);
    if (hold.page == nullptr)
        return true;

    std::vector<PlateFile> plates;
    const std::vector<PageInks>& pages = job.GetPages();
    const auto pageInks =
        std::find_if(pages.begin(), pages.end(), [&](const PageInks& page) { return page.pageIndex == pageIndex; });
    // A page without inks (a blank page) has nothing to separate: it asks the
    // host for nothing, so no allocator's answer to zero bytes can fail it.
    if (pageInks != pages.end() && !pageInks->inks.empty() &&
        !WriteSeparations(job, pageIndex, *pageInks, run, hold, plates)) {
        hold.ReleaseSeparationObjects();
        hold.ReleasePage();
        return false;
    }

    job.CollectConverters();
    const bool converted = job.ConvertSelected(plates);
    hold.ReleasePage();
    if (!converted)
        return false;
    for (const PlateFile& plate : plates)
        if (platform::PathExists(plate.epsPath))
            platform::DeleteFile(plate.epsPath);
    return true;
}

// Whether two folders are one: the same path once "." and ".." and trailing
// separators are resolved, or, when both exist, the same folder on disk.
bool IsSameFolder(const std::u16string& first, const std::u16string& second)
{
    // Joined with one name, both folders are resolved alike, whatever
    // separators they end with. Windows takes '/' for '\\', but its join
    // knows only '\\': the separators are made alike first.
    const auto resolved = [](std::u16string folder) {
        if (platform::PathSeparator() == u'\\')
            std::replace(folder.begin(), folder.end(), u'/', u'\\');
        return platform::CombinePath(folder, u"x", platform::kMaxPathBufferSize)
            .value_or(folder + platform::PathSeparator() + u"x");
    };
    const std::u16string firstResolved = resolved(first);
    const std::u16string secondResolved = resolved(second);
    if (firstResolved == secondResolved)
        return true;
    // The same folder under another name: letter case on Windows, a link.
    return platform::IsSameFileSystemObject(first, second);
}

}  // namespace

bool OpenPlateStream(PlateStream& plateStream, const std::u16string& path)
{
    if (!plateStream.hostPath.Make(path))
        return false;
    // No file system given: the host's default.
    if (host::AcroSupport().ASFileSysOpenFile(nullptr, plateStream.hostPath.pathName, ASFILE_WRITE | ASFILE_CREATE,
                                              &plateStream.file) != 0) {
        plateStream.file = nullptr;
        return false;
    }
    plateStream.stream = host::AcroSupport().ASFileStmWrOpen(plateStream.file, 0);
    return plateStream.stream != nullptr;
}

void ClosePlateStream(PlateStream& plateStream)
{
    if (plateStream.stream != nullptr) {
        ASStm closed = plateStream.stream;
        plateStream.stream = nullptr;
        host::AcroSupport().ASStmClose(closed);
    }
    if (plateStream.file != nullptr) {
        ASFile closed = plateStream.file;
        plateStream.file = nullptr;
        host::AcroSupport().ASFileClose(closed);
    }
    plateStream.hostPath.ReleasePathName();
    plateStream.hostPath.DestroyText();
}

ASBool SeparationJob::MakePlateFiles(const std::vector<std::string>& chosenNames, const std::u16string& outputFolder,
                                     const char* profileName)
{
    std::u16string imageFolder;
    bridge::Tarnbridge_GetImageFolder(imageFolder);
    // The image folder is emptied and the output folder written: each must be
    // named in full, or the current folder would be taken for it, and they
    // must differ, or emptying the one would delete earlier output.
    if (!platform::IsAbsolutePath(imageFolder) || !platform::IsAbsolutePath(outputFolder) ||
        IsSameFolder(imageFolder, outputFolder))
        return kASFalse;
    ClearFolder(imageFolder.c_str());
    if (document == nullptr)
        return kASFalse;

    const RunInputs run{chosenNames, imageFolder, outputFolder, profileName};
    const ASInt32 pageCount = host::PDModel().PDDocGetNumPages(document);
    for (ASInt32 pageIndex = 0; pageIndex < pageCount; ++pageIndex)
        if (!SeparatePage(*this, pageIndex, run))
            return kASFalse;
    return kASTrue;
}
