// What this program tells the console bridge (consolebridge/ConsoleDialog.h):
// the choice of plates of the command line, or the offered names only, and
// the host's image folder. The bridge finds the service among the
// program's exports; the run's choice reaches it through the service's
// context pointer.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hostapp {

struct ConsoleChoice {
    enum class Mode { Ask, Preset, ListOnly };
    Mode mode = Mode::Ask;
    std::vector<std::string> plates;  // Preset: empty for every plate
    std::u16string outputFolder;      // Preset
    std::u16string imageFolder;
    std::vector<std::string> offered;  // what the command offered, when it did
    bool offeredSeen = false;
    std::string problem;                       // a chosen plate the document lacks
    std::optional<std::string> meant;          // the offered plate it names but for case or spaces
    std::string chosenPages = "the document";  // or "the page range 2-5", with --page-range
};

// Gives `choice` to the console bridge until it is withdrawn with nullptr;
// the bridge fills its offered names and problem. The caller keeps `choice`
// alive meanwhile. Without a choice the bridge asks on the terminal.
void OfferConsoleChoice(ConsoleChoice* choice);

}  // namespace hostapp
