// What the console bridge asks of the host it runs in. The console bridge
// is the plate dialog for a terminal: a second implementation of the
// bridge's three exports, native, which the plug-in loads from its own folder
// like the other. A host that has a choice of plates already (from its
// command line) or wants only the offered plate names offers this service
// by exporting TarnwickHost_GetConsoleDialog; without it the bridge asks the
// user on the terminal.
#pragma once

#include <string>
#include <vector>

extern "C" {

enum TarnwickConsoleChoice {
    kTarnwickConsoleCancel = 0,  // the dialog ends as with Cancel
    kTarnwickConsoleChosen = 1,  // the chosen names and the folder are filled
    kTarnwickConsoleAsk = 2,     // the bridge asks the user on the terminal
};

struct TarnwickConsoleDialog {
    // Called with the plate names the plug-in offers; may fill `chosen` and
    // `outputFolder` (absolute).
    TarnwickConsoleChoice (*choosePlates)(void* context, const std::vector<std::string>& offered,
                                          std::vector<std::string>& chosen, std::u16string& outputFolder);
    // The working folder for intermediate files: absolute, the host's own,
    // emptied by every run.
    void (*getImageFolder)(void* context, std::u16string& folder);
    void* context;
};

using TarnwickHost_GetConsoleDialogProc = const TarnwickConsoleDialog* (*)();

}  // extern "C"

inline constexpr const char* kConsoleDialogExportName = "TarnwickHost_GetConsoleDialog";
