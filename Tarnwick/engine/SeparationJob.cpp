#include "Tarnwick/engine/SeparationJob.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Tarnwick/engine/PlateNameEscape.h"
#include "Tarnwick/host/HostTables.h"
#include "Tarnwick/host/ReleaseOnHostError.h"
#include "platform/Platform.h"

std::string_view InkName(const PDInkRec& ink)
{
    // A host that knows no string for the atom names no ink.
    const char* name = host::Core().ASAtomGetString(ink.inkName);
    // Inks without a string all get the empty name, so they compare equal and a page keeps just
    // one of them.
    return name != nullptr ? name : "";
}

extern "C" ASBool AddUniqueInk(PDInkRec* ink, void* clientData)
{
    auto* inks = static_cast<std::vector<PDInkRec>*>(clientData);
    if (ink == nullptr || inks == nullptr)
        return kASTrue;
    // Equal names are equal strings, whatever their atoms.
    const std::string name(InkName(*ink));
    const bool known =
        std::any_of(inks->begin(), inks->end(), [&](const PDInkRec& seen) { return InkName(seen) == name; });
    if (!known)
        inks->push_back(*ink);
    return kASTrue;
}

void SeparationJob::SetDocument(PDDoc newDocument)
{
    if (newDocument == nullptr)
        return;
    document = newDocument;
    // Only the inventory is reset; converters already collected stay in the job.
    pages.clear();

    const ASInt32 pageCount = host::PDModel().PDDocGetNumPages(document);
    for (ASInt32 pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
        PDPage page = host::PDModel().PDDocAcquirePage(document, pageIndex);
        // A skipped page leaves a gap, so a position in the list is not a page number. If page 1
        // of 0 to 2 is missing, entry 1 describes page 2, which is why SeparatePage searches by
        // pageIndex.
        if (page == nullptr)
            continue;
        // A host error while the inks are listed must not keep the page.
        host::ReleaseOnHostError releaseOnError([&] {
            if (PDPage released = std::exchange(page, nullptr); released != nullptr)
                host::PDModel().PDPageRelease(released);
        });
        PageInks pageInks;
        pageInks.pageIndex = pageIndex;
        host::PDModel().PDPageEnumInks(page, AddUniqueInk, &pageInks.inks, kASFalse);
        pages.push_back(pageInks);
        // The variable is null before the release call starts, so an error raised there does not
        // make the guard release the page again.
        host::PDModel().PDPageRelease(std::exchange(page, nullptr));
    }
}

void SeparationJob::GetPlateNames(std::vector<std::string>& names) const
{
    names.clear();
    for (const PageInks& page : pages) {
        for (const PDInkRec& ink : page.inks) {
            std::string name(InkName(ink));
            // The linear search keeps the order of first appearance: pages with Cyan, Gold and
            // then Gold, Black give Cyan, Gold, Black.
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
    }
}

bool SeparationJob::GetDocumentBaseName(PDDoc document, std::u16string& baseName)
{
    baseName.clear();
    if (document == nullptr)
        return false;
    ASFile file = host::PDModel().PDDocGetFile(document);
    if (file == nullptr)
        return false;

    // The file is the document's; only the path and the text are ours.
    ASPathName path = nullptr;
    ASFileSys fileSys = nullptr;
    ASText text = nullptr;
    // The path name goes back to the file system it came from, so it is released only when both
    // are known. Path and text are nulled first, so running this twice is harmless.
    const auto release = [&] {
        ASPathName releasedPath = std::exchange(path, nullptr);
        if (releasedPath != nullptr && fileSys != nullptr)
            host::AcroSupport().ASFileSysReleasePath(fileSys, releasedPath);
        if (ASText destroyed = std::exchange(text, nullptr); destroyed != nullptr)
            host::ASExtra().ASTextDestroy(destroyed);
    };
    host::ReleaseOnHostError releaseOnError([&] {
        // A host error may have come between the path and its file system.
        if (path != nullptr && fileSys == nullptr)
            fileSys = host::AcroSupport().ASFileGetFileSys(file);
        release();
    });

    // Wrapping the steps in a lambda lets each early return fall through to the single release()
    // below.
    const bool derived = [&] {
        path = host::AcroSupport().ASFileAcquirePathName(file);
        if (path == nullptr)
            return false;
        fileSys = host::AcroSupport().ASFileGetFileSys(file);
        if (fileSys == nullptr)
            return false;
        text = host::ASExtra().ASTextNew();
        if (text == nullptr)
            return false;
        if (host::AcroSupport().ASFileSysDisplayASTextFromPath(fileSys, path, text) != 0)
            return false;
        const ASUTF16Val* characters = host::ASExtra().ASTextGetUnicode(text);
        if (characters == nullptr)
            return false;
        // The characters belong to the host text, so they must be split before release() destroys
        // it.
        const std::optional<platform::PathParts> parts = platform::SplitPath(characters);
        if (!parts)
            return false;
        baseName = parts->fileName;
        return true;
    }();
    release();
    return derived;
}

bool SeparationJob::BuildOutputPath(const char16_t* folder, ASInt32 pageIndex, const std::u16string& plateName,
                                    const char16_t* extension, std::u16string& path) const
{
    if (document == nullptr)
        return false;
    std::u16string baseName;
    if (!GetDocumentBaseName(document, baseName))
        return false;

    // Index 0 with plate "a/b" is formatted as page 1 with "a%2Fb". The escaping happens before
    // the length limit applies, so each escaped character takes up three.
    const std::optional<std::u16string> fileName =
        platform::FormatPlateFileName(baseName, pageIndex + 1, EscapePlateName(plateName), extension);
    if (!fileName)
        return false;
    const std::optional<std::u16string> joined = platform::CombinePath(folder, *fileName, platform::kPathBufferSize);
    if (!joined)
        return false;
    path = *joined;
    return true;
}

void SeparationJob::ClearFolder(const char16_t* folder)
{
    // An empty or relative folder would be searched relative to the current
    // folder, which nobody chose to empty.
    if (folder == nullptr || !platform::IsAbsolutePath(folder))
        return;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        // An entry whose path cannot be joined is skipped, and the loop goes on with the next.
        const std::optional<std::u16string> entryPath =
            platform::CombinePath(folder, entry.name, platform::kMaxPathBufferSize);
        if (entryPath && !entry.isDirectory)
            platform::DeleteFile(*entryPath);
    }
}
