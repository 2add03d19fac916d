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
    // The steps from the edition check to the outcome alert.
    void Run();
    bool IsProEdition();
    void SetWaitCursor();
    void RestoreCursor();
    // False when the dialog was cancelled or failed; a failure is reported.
    bool AskForPlates();
    // The guarded part: the working profile and the run, then the outcome.
    void MakePlateFiles();

    std::string edition;
    AVCursor savedCursor = nullptr;
    bool waitCursorSet = false;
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
    // The run has a frame of its own. This one catches the host failures
    // elsewhere in the command (reading the edition, listing the inks, the
    // cursor), which would otherwise leave it with the wait cursor set.
    std::optional<ASErrorCode> hostFailure;
    bool failed = false;
    try {
        hostFailure = host::RunInExceptionFrame([this] { Run(); });
    } catch (...) {
        failed = true;  // a failure of the plug-in's own, such as memory running out
    }
    try {
        if (hostFailure)
            ShowHostErrorAlert(*hostFailure);
        if (hostFailure || failed)
            ShowFailureAlert();
    } catch (...) {
    }
    RestoreCursor();
}

void SeparationCommand::Run()
{
    if (!IsProEdition()) {
        ShowAlert(kAlertTitle, kAlertIconStop, kWrongEditionMessage);
        return;
    }
    if (ReadTrustDialogSetting() != 0) {
        ShowAlert(kAlertTitle, kAlertIconStop, kTrustDialogMessage);
        return;
    }
    SetWaitCursor();

    const AcroViewHFT& view = host::AcroView();
    const AVDoc window = view.AVAppGetActiveDoc();
    if (window == nullptr)
        return;
    const PDDoc document = view.AVDocGetPDDoc(window);
    if (document == nullptr)
        return;
    job.SetDocument(document);
    job.GetPlateNames(plateNames);

    if (!AskForPlates())
        return;
    MakePlateFiles();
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

void SeparationCommand::SetWaitCursor()
{
    const AcroViewHFT& view = host::AcroView();
    savedCursor = view.AVSysGetCursor();
    waitCursorSet = true;
    view.AVSysSetCursor(view.AVSysGetStandardCursor(kWaitCursorId));
}

void SeparationCommand::RestoreCursor()
{
    if (!waitCursorSet)
        return;
    try {
        host::AcroView().AVSysSetCursor(savedCursor);
    } catch (...) {
    }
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
    std::optional<ASErrorCode> hostFailure;
    try {
        hostFailure = host::RunInExceptionFrame([this] {
            if (GetWorkingProfileName(kACWorkingCMYK, profileName))
                succeeded = job.MakePlateFiles(chosenNames, outputFolder, profileName.c_str()) != 0;
        });
    } catch (const host::HostException&) {
        // A host error raised where the run's frame was not in force (its
        // push failed) belongs to the command's own frame.
        throw;
    } catch (...) {
        // The bridge failed while the run asked it for the image folder.
        succeeded = false;
    }
    if (hostFailure) {
        // Even when it came after the last page (popping the frame), a host
        // error is reported as the failure it is.
        succeeded = false;
        ShowHostErrorAlert(*hostFailure);
    }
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
