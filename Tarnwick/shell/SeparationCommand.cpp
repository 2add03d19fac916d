#include "Tarnwick/shell/SeparationCommand.h"

#include <string>
#include <string_view>
#include <vector>

#include "Tarnwick/engine/BridgeBinding.h"
#include "Tarnwick/engine/SeparationJob.h"
#include "Tarnwick/host/HostException.h"
#include "Tarnwick/host/HostTables.h"
#include "Tarnwick/shell/Alert.h"
#include "Tarnwick/shell/TrustDialogSetting.h"
#include "Tarnwick/shell/WorkingProfile.h"

namespace shell {
namespace {

// One execution of the command: created when it starts, destroyed when it
// returns. Nothing survives between executions.
class SeparationCommand {
public:
    void Execute();

private:
    bool IsProEdition();
    // Everything between setting the wait cursor and restoring it.
    void RunUnderWaitCursor();
    // False when the host failed while the plates were gathered; the
    // failure has then been reported.
    bool GatherPlates(PDDoc& document);
    // False when the dialog was not confirmed or failed.
    bool AskForPlates();
    void MakePlateFiles();

    std::string edition;
    SeparationJob job;
    std::vector<std::string> plateNames;
    std::vector<std::string> chosenNames;
    std::u16string outputFolder;
    std::string profileName;
    bool succeeded = false;
};

void ShowFailureAlert() { ShowAlert(kAlertTitle, kAlertIconStop, kFailureMessage); }

void SeparationCommand::Execute()
{
    if (!IsProEdition()) {
        ShowAlert(kAlertTitle, kAlertIconStop, kWrongEditionMessage);
        return;
    }
    if (ReadTrustDialogSetting() != 0) {
        ShowAlert(kAlertTitle, kAlertIconStop, kTrustDialogMessage);
        return;
    }

    const AcroViewHFT& view = host::AcroView();
    const AVCursor savedCursor = view.AVSysGetCursor();
    view.AVSysSetCursor(view.AVSysGetStandardCursor(kWaitCursorId));
    try {
        RunUnderWaitCursor();
    } catch (...) {
        // A failure of the plug-in's own (out of memory, say) still ends in
        // the failure alert and gives the cursor back.
        try {
            ShowFailureAlert();
        } catch (...) {
        }
    }
    view.AVSysSetCursor(savedCursor);
}

bool SeparationCommand::IsProEdition()
{
    const CoreHFT& core = host::Core();
    const char* value = core.ASGetConfiguration(core.ASAtomFromString(kProductKey));
    if (value == nullptr)
        return false;  // no value counts as another edition
    edition = value;
    return edition == kProEdition;
}

void SeparationCommand::RunUnderWaitCursor()
{
    PDDoc document = nullptr;
    if (!GatherPlates(document) || document == nullptr)
        return;
    if (!AskForPlates())
        return;
    MakePlateFiles();
}

bool SeparationCommand::GatherPlates(PDDoc& document)
{
    // The host can fail while the pages' inks are listed; its own frame here
    // keeps that failure from leaving the command with the wait cursor set.
    const std::optional<ASErrorCode> failure = host::RunInExceptionFrame([&] {
        const AcroViewHFT& view = host::AcroView();
        const AVDoc window = view.AVAppGetActiveDoc();
        if (window == nullptr)
            return;
        document = view.AVDocGetPDDoc(window);
        if (document == nullptr)
            return;
        job.SetDocument(document);
        job.GetPlateNames(plateNames);
    });
    if (!failure)
        return true;
    ShowHostErrorAlert(*failure);
    ShowFailureAlert();
    return false;
}

bool SeparationCommand::AskForPlates()
{
    try {
        return bridge::Tarnbridge_ShowMainForm(plateNames, chosenNames, outputFolder);
    } catch (...) {
        // The bridge failed, or could not be bound at all.
        ShowFailureAlert();
        return false;
    }
}

void SeparationCommand::MakePlateFiles()
{
    std::optional<ASErrorCode> failure;
    try {
        failure = host::RunInExceptionFrame([&] {
            if (GetWorkingProfileName(kACWorkingCMYK, profileName))
                succeeded = job.MakePlateFiles(chosenNames, outputFolder, profileName.c_str()) != 0;
        });
    } catch (...) {
        // The bridge failed while the run asked for the image folder.
        succeeded = false;
    }
    if (failure)
        ShowHostErrorAlert(*failure);
    if (succeeded)
        ShowAlert(kAlertTitle, kAlertIconNote, kSuccessMessage);
    else
        ShowFailureAlert();
}

}  // namespace

void ExecuteSeparationCommand(void*)
{
    try {
        SeparationCommand().Execute();
    } catch (...) {
        // Nothing may leave a procedure the host calls.
    }
}

ASBool IsSeparationCommandEnabled(void*)
{
    try {
        const AcroViewHFT& view = host::AcroView();
        const AVDoc window = view.AVAppGetActiveDoc();
        return window != nullptr && view.AVDocGetPDDoc(window) != nullptr ? kASTrue : kASFalse;
    } catch (...) {
        return kASFalse;
    }
}

}  // namespace shell
