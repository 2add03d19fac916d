#include "Tarnwick/shell/Alert.h"

#include <cstring>
#include <utility>

#include "Tarnwick/host/HostTables.h"
#include "Tarnwick/host/ReleaseOnHostError.h"

namespace shell {
namespace {

constexpr const char16_t* kOkButtonTitle = u"OK";

}  // namespace

void ShowAlert(const char16_t* title, ASInt32 iconType, const char16_t* message)
{
    const ASExtraHFT& extra = host::ASExtra();
    ASText titleText = nullptr;
    ASText messageText = nullptr;
    ASText buttonText = nullptr;
    // Title, message, "OK": each leaves before the call that destroys it.
    const auto destroyTexts = [&] {
        for (ASText* text : {&titleText, &messageText, &buttonText})
            if (ASText destroyed = std::exchange(*text, nullptr); destroyed != nullptr)
                extra.ASTextDestroy(destroyed);
    };
    // Set up before the first text exists, so a failure at any later host call releases whatever
    // was made by then. The guard's copy of the lambda captures by reference and sees the current
    // handles; those still null are skipped.
    host::ReleaseOnHostError destroyOnError(destroyTexts);

    titleText = extra.ASTextFromUnicode(title, kUTF16HostEndian);
    messageText = extra.ASTextFromUnicode(message, kUTF16HostEndian);
    buttonText = extra.ASTextFromUnicode(kOkButtonTitle, kUTF16HostEndian);

    // Cleared first: the parent window, the second and third button and the
    // check box stay absent.
    AVAlertParamsRec params;
    std::memset(&params, 0, sizeof params);
    params.size = static_cast<ASInt32>(sizeof params);
    params.windowTitle = titleText;
    params.iconType = iconType;
    params.message = messageText;
    params.beep = kASTrue;
    params.button1Shown = kASTrue;
    params.button1Title = buttonText;
    host::AcroView().AVAlertWithParams(&params);

    // The alert has closed, so nothing reads the texts any more.
    destroyTexts();
}

void ShowHostErrorAlert(ASErrorCode code)
{
    ASText text = nullptr;
    const auto destroyText = [&] {
        if (ASText destroyed = std::exchange(text, nullptr); destroyed != nullptr)
            host::ASExtra().ASTextDestroy(destroyed);
    };
    host::ReleaseOnHostError destroyOnError(destroyText);

    text = host::ASExtra().ASTextNew();
    host::AcroSupport().ASGetErrorStringASText(code, text);
    const ASUTF16Val* message = host::ASExtra().ASTextGetUnicode(text);
    // The characters belong to the text, which must therefore outlive this call. If ShowAlert
    // fails, its own guard releases its three texts, then the one here releases this text.
    ShowAlert(kAlertTitle, kAlertIconStop, message != nullptr ? message : u"");
    destroyText();
}

}  // namespace shell
