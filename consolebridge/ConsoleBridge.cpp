// The console bridge's three exports. The host's console dialog service
// (ConsoleDialog.h) decides when it is there; otherwise the bridge prompts on
// the terminal, and cancels when there is none. No failure leaves an export
// but as a TarnbridgeError.

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "bridge/Tarnbridge.h"
#include "consolebridge/ConsoleDialog.h"
#include "consolebridge/InkNames.h"
#include "consolebridge/PlatePrompt.h"
#include "platform/Platform.h"

// Answers the plug-in's calls for plates and for an image folder in native code. Both calls first
// look for the host's service and hand it their arguments; without a service, or when it says to
// ask, the plate call goes to the terminal prompt, and without one the folder call uses a
// temporary folder of this process. The prompt works on displayable text, so its answer is turned
// back into the document's bytes. The plate call writes the caller's containers only once a choice
// is complete.
#define TARNBRIDGE_EXPORT __attribute__((visibility("default")))

namespace {

// Looked up by name in the running process at each call, so the bridge needs no link against the
// host; null means the bridge decides by itself.
const TarnwickConsoleDialog* HostService()
{
    auto* get = reinterpret_cast<TarnwickHost_GetConsoleDialogProc>(dlsym(RTLD_DEFAULT, kConsoleDialogExportName));
    return get != nullptr ? get() : nullptr;
}

// A working folder of this process's own when the host names none.
const std::u16string& OwnImageFolder()
{
    // Runs once per process; if it throws, the static stays uninitialised and the next call tries
    // again.
    static const std::u16string folder = [] {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "tarnwick-images-XXXXXX").string();
        // mkdtemp writes the unique suffix over the X's in place, so `pattern` holds the real path
        // afterwards.
        if (error || mkdtemp(pattern.data()) == nullptr)
            throw TarnbridgeError("IOException", "no working folder can be made");
        return platform::FromUtf8(pattern);
    }();
    return folder;
}

template <typename Body>
auto Guarded(Body body) -> decltype(body())
{
    try {
        return body();
    } catch (const TarnbridgeError&) {
        // Caught first because it is a std::exception too, and the next handler would wrap it a
        // second time.
        throw;
    } catch (const std::exception& failure) {
        throw TarnbridgeError("ConsoleBridgeException", failure.what());
    }
}

}  // namespace

extern "C" {

TARNBRIDGE_EXPORT void Tarnbridge_LoadLibrary() { }

TARNBRIDGE_EXPORT bool Tarnbridge_ShowMainForm(const std::vector<std::string>& plateNameList,
                                               std::vector<std::string>& outNameList, std::u16string& szOutDir)
{
    return Guarded([&] {
        if (const TarnwickConsoleDialog* service = HostService()) {
            // Locals take the service's output, so a cancel after a partial fill leaves the
            // caller's containers alone.
            std::vector<std::string> chosen;
            std::u16string folder;
            switch (service->choosePlates(service->context, plateNameList, chosen, folder)) {
            case kTarnwickConsoleCancel:
                return false;
            case kTarnwickConsoleChosen:
                outNameList = std::move(chosen);
                szOutDir = std::move(folder);
                return true;
            case kTarnwickConsoleAsk:
                break;
            }
        }
        if (!isatty(STDIN_FILENO))
            return false;
        std::error_code error;
        const std::string here = std::filesystem::current_path(error).string();
        // The names as text, each standing for the document's bytes.
        std::vector<std::string> shown;
        for (const std::string& name : plateNameList)
            shown.push_back(consolebridge::ShownInkName(name));
        auto answer = consolebridge::AskForPlates(shown, here, std::cin, std::cerr);
        if (!answer)
            return false;
        // The answers are copies of entries in `shown`, so the search always hits, and the index
        // found there is that of the original bytes in `plateNameList`.
        for (std::string& chosen : answer->chosen)
            chosen =
                plateNameList[static_cast<std::size_t>(std::find(shown.begin(), shown.end(), chosen) - shown.begin())];
        outNameList = std::move(answer->chosen);
        szOutDir = platform::FromUtf8(answer->outputFolder);
        return true;
    });
}

TARNBRIDGE_EXPORT void Tarnbridge_GetImageFolder(std::u16string& szFolder)
{
    Guarded([&] {
        if (const TarnwickConsoleDialog* service = HostService()) {
            service->getImageFolder(service->context, szFolder);
            return;
        }
        szFolder = OwnImageFolder();
    });
}

}  // extern "C"
