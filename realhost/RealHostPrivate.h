// What the files of the real host (RealHost*.cpp) share, and nothing else
// includes: its document, and how it names files in its messages.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "realhost/RealHost.h"

namespace realhost {

// A document of the real host: a PDF file, read with MuPDF when first asked.
struct RealHost::RealDocument final : PDDocObject {
    std::filesystem::path pdfFile;
    std::unique_ptr<PdfFile> pdf;
    std::map<ASInt32, std::vector<std::string>> listedInks;  // each page's inks as the host listed them
    bool hostFile = false;                // made by the converter in the host's work folder: removed at close
    std::filesystem::path convertedFrom;  // the PostScript file it was converted from
    std::optional<std::set<ASInt32>> selectedPages;  // nothing: every page
    // What was done to open it (qpdf's repaired copy), told with its first plates.
    std::string repairNotice;
    bool colourNoticeGiven = false;  // which working CMYK it separates into, and repairNotice, with its first plates
};

inline std::string Utf8(const std::u16string& text) { return platform::ToUtf8(text); }

inline std::filesystem::path PathOf(const std::u16string& text) { return std::filesystem::path(Utf8(text)); }

// A file as the host's messages name it.
inline std::string DisplayName(const std::filesystem::path& path) { return path.string(); }

}  // namespace realhost
