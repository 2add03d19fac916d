// The paths the plug-in gives a page's plate files: "<document>_0001_<ink>"
// with its extension, in the host's image folder while it is made and in the
// output folder once converted. The plug-in refuses a path longer than the
// file-name buffers it works in and then only says that it failed; this
// program, which knows the folders and the names, says why.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

// Why the plug-in cannot name the plate file of `ink` (the document's bytes)
// on page `pageNumber` of the document at `document` (absolute) in
// `folder`, with `extension` ("eps", "pdf"); `folderRole` names the folder
// in the reason ("the host's working folder"). Nothing when it can.
std::optional<std::string> WhyAPlatePathDoesNotFit(const std::filesystem::path& document, int pageNumber,
                                                   const std::string& ink, const std::filesystem::path& folder,
                                                   std::u16string_view extension, const std::string& folderRole);

}  // namespace hostapp
