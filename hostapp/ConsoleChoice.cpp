#include "hostapp/ConsoleChoice.h"

#include <algorithm>
#include <optional>

#include "consolebridge/ConsoleDialog.h"
#include "consolebridge/InkNames.h"

namespace hostapp {
namespace {

// The name as a user may have meant it: letters in lower case, spaces gone.
std::string Loosely(const std::string& name)
{
    std::string loose;
    for (const char character : name)
        if (character != ' ')
            loose += (character >= 'A' && character <= 'Z') ? static_cast<char>(character - 'A' + 'a') : character;
    return loose;
}

// The offered plate that `plate` names but for case and spaces, when one does.
std::optional<std::string> PlateMeant(const std::string& plate, const std::vector<std::string>& offered)
{
    const auto meant = std::find_if(offered.begin(), offered.end(),
                                    [&](const std::string& name) { return Loosely(name) == Loosely(plate); });
    return meant != offered.end() ? std::optional<std::string>(*meant) : std::nullopt;
}

TarnwickConsoleChoice ChoosePlates(void* context, const std::vector<std::string>& offered,
                                   std::vector<std::string>& chosen, std::u16string& outputFolder)
{
    if (context == nullptr)
        return kTarnwickConsoleAsk;
    ConsoleChoice& choice = *static_cast<ConsoleChoice*>(context);
    choice.offered = offered;
    choice.offeredSeen = true;
    switch (choice.mode) {
    case ConsoleChoice::Mode::ListOnly:
        return kTarnwickConsoleCancel;
    case ConsoleChoice::Mode::Ask:
        return kTarnwickConsoleAsk;
    case ConsoleChoice::Mode::Preset:
        break;
    }
    for (const std::string& plate : choice.plates) {
        if (std::find(offered.begin(), offered.end(), plate) == offered.end()) {
            choice.problem = choice.chosenPages + " has no plate named '" + consolebridge::ShownInkName(plate) + "'";
            if (const std::optional<std::string> meant = PlateMeant(plate, offered))
                choice.meant = *meant;
            return kTarnwickConsoleCancel;
        }
    }
    chosen = choice.plates.empty() ? offered : choice.plates;
    outputFolder = choice.outputFolder;
    return kTarnwickConsoleChosen;
}

void GetImageFolder(void* context, std::u16string& folder)
{
    folder = context != nullptr ? static_cast<const ConsoleChoice*>(context)->imageFolder : std::u16string();
}

// The one service the program exports; only its context changes, from run
// to run.
TarnwickConsoleDialog gConsoleDialog{ChoosePlates, GetImageFolder, nullptr};

}  // namespace

void OfferConsoleChoice(ConsoleChoice* choice) { gConsoleDialog.context = choice; }

}  // namespace hostapp

// The console dialog service the console bridge looks for in its host.
extern "C" __attribute__((visibility("default"))) const TarnwickConsoleDialog* TarnwickHost_GetConsoleDialog()
{
    return &hostapp::gConsoleDialog;
}
