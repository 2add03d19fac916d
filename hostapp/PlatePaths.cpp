#include "hostapp/PlatePaths.h"

#include <algorithm>

#include "Tarnwick/engine/PlateNameEscape.h"
#include "consolebridge/InkNames.h"
#include "platform/Platform.h"

namespace hostapp {

std::optional<std::string> WhyAPlatePathDoesNotFit(const std::filesystem::path& document, int pageNumber,
                                                   const std::string& ink, const std::filesystem::path& folder,
                                                   std::u16string_view extension, const std::string& folderRole)
{
    const std::u16string documentPath = platform::FromUtf8(document.string());
    const std::optional<platform::PathParts> parts = platform::SplitPath(documentPath);
    if (!parts)
        return "the document's path " + document.string() + " has a folder or a name longer than the " +
               std::to_string(platform::kPathBufferSize - 1) +
               " characters the plug-in takes: move it to a shorter folder or give it a shorter name";
    // The plug-in's plate names are the ink's bytes, one character each.
    std::u16string inkName;
    for (const char byte : ink)
        inkName += static_cast<char16_t>(static_cast<unsigned char>(byte));
    const std::optional<std::u16string> fileName =
        platform::FormatPlateFileName(parts->fileName, pageNumber, EscapePlateName(inkName), extension);
    const std::u16string wideFolder = platform::FromUtf8(folder.string());
    if (fileName && platform::CombinePath(wideFolder, *fileName, platform::kPathBufferSize))
        return std::nullopt;
    const std::string page = std::to_string(pageNumber);
    const std::size_t nameLength = parts->fileName.size() + 1 + std::max<std::size_t>(page.size(), 4) + 1 +
                                   EscapePlateName(inkName).size() + 1 + extension.size();
    const std::string what = fileName ? "a path of " + std::to_string(wideFolder.size() + 1 + nameLength) +
                                            " characters in " + folderRole + " " + folder.string()
                                      : "a file name of " + std::to_string(nameLength) + " characters";
    return "the plate file of " + consolebridge::ShownInkName(ink) + " on page " + page + " would be " + what +
           ", longer than the " + std::to_string(platform::kPathBufferSize - 1) +
           " the plug-in takes: give the document a shorter name" +
           (!fileName                           ? std::string()
            : folderRole == "the output folder" ? std::string(" or choose a shorter output folder")
                                                : std::string(", or set TMPDIR to a shorter folder"));
}

}  // namespace hostapp
