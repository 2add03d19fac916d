// Shows the plate dialog through the bridge of a plug-in folder, as the
// plug-in does, and prints the answer:
//   show_plate_dialog <plug-in folder> [plate name...]
// With TARNPANEL_ANSWER set the dialog answers by itself (see Tarnpanel's
// DialogAutomation).

#include "bridge/Tarnbridge.h"
#include "platform/Platform.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: show_plate_dialog <plug-in folder> [plate name...]\n");
        return 2;
    }
    const platform::LibraryFileName name = platform::PlatformLibraryName(u"Tarnbridge", u"dll");
    const std::u16string path = platform::FromUtf8(argv[1]) + u"/" + name.fileName + u"." + name.extension;
    const platform::ModuleHandle bridge = platform::LoadLibrary(path);
    auto loadLibrary =
        reinterpret_cast<Tarnbridge_LoadLibraryProc>(platform::FindExport(bridge, kTarnbridgeLoadLibraryName));
    auto showMainForm =
        reinterpret_cast<Tarnbridge_ShowMainFormProc>(platform::FindExport(bridge, kTarnbridgeShowMainFormName));
    if (loadLibrary == nullptr || showMainForm == nullptr) {
        std::fprintf(stderr, "show_plate_dialog: no bridge at %s\n", platform::ToUtf8(path).c_str());
        return 1;
    }

    const std::vector<std::string> plateNames(argv + 2, argv + argc);
    std::vector<std::string> chosen;
    std::u16string outFolder;
    try {
        loadLibrary();
        if (!showMainForm(plateNames, chosen, outFolder)) {
            std::printf("cancelled\n");
            return 0;
        }
    } catch (const TarnbridgeError& error) {
        std::fprintf(stderr, "show_plate_dialog: %s\n", error.what());
        return 1;
    }
    std::printf("folder: %s\n", platform::ToUtf8(outFolder).c_str());
    for (const std::string& plate : chosen)
        std::printf("plate: %s\n", plate.c_str());
    return 0;
}
