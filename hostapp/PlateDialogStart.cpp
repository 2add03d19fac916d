#include "hostapp/PlateDialogStart.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "consolebridge/InkNames.h"
#include "hostapp/ShownPath.h"
#include "platform/Platform.h"

namespace hostapp {
namespace {

// The dialog refuses a plate name that is not text in the code page, and
// the command then ends in the failure alert alone: say which name, first.
void WarnOfNamesTheDialogCannotOffer(realhost::RealHost& host, PDDoc document, std::ostream& errors)
{
    hostcore::HostCore& core = host.core();
    std::vector<std::string> unusable;
    try {
        for (ASInt32 i = 0, pages = host.PageCount(core.Document(document)); i < pages; ++i)
            for (const PDInkRec& ink : host.PageInks(core.Document(document), i)) {
                const std::string name = core.AtomString(ink.inkName);
                if (!consolebridge::IsTextInCodePage(name) &&
                    std::find(unusable.begin(), unusable.end(), name) == unusable.end())
                    unusable.push_back(name);
            }
    } catch (const hostcore::UnhandledHostError&) {
        return;  // the command meets the damage itself and says so
    }
    for (const std::string& name : unusable)
        errors << "tarnwick: the ink name " << consolebridge::ShownInkName(name) << " is not text in the code page "
               << platform::AnsiCodePage() << ", so the plate dialog cannot offer it and the command fails; set "
               << "TARNWICK_ANSI_CODEPAGE to the code page of the document's ink names, or give --plates and --out\n";
}

// The plate dialog speaks the host's language and starts its folder field
// at the document's folder; it reads both from the environment, which
// its bridge leaves as it is.
void TellTheDialog(realhost::MessageLanguage language, const std::filesystem::path& documentFile)
{
    const bool japanese = language == realhost::MessageLanguage::Japanese;
    setenv("TARNPANEL_LANGUAGE", japanese ? "ja" : "en", 1);
    setenv("TARNPANEL_START_FOLDER", ShownPath(documentFile).parent_path().c_str(), 1);
}

}  // namespace

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

bool CanOpenDisplay()
{
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return false;
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    auto open = reinterpret_cast<OpenDisplay>(dlsym(library, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay>(dlsym(library, "XCloseDisplay"));
    bool opened = false;
    if (open != nullptr && close != nullptr) {
        if (void* display = open(nullptr)) {
            close(display);
            opened = true;
        }
    }
    dlclose(library);
    return opened;
}

void StartPlateDialog(realhost::RealHost& host, PDDoc document, const std::filesystem::path& documentFile,
                      std::ostream& errors)
{
    WarnOfNamesTheDialogCannotOffer(host, document, errors);
    TellTheDialog(host.settings().language, documentFile);
}

}  // namespace hostapp
