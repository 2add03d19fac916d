#include "Tarnwick/shell/Alert.h"

#include <cstring>

#include "Tarnwick/host/HostTables.h"

namespace shell {
namespace {

constexpr const char16_t* kOkButtonTitle = u"OK";

}  // namespace

void ShowAlert(const char16_t* title, ASInt32 iconType, const char16_t* message)
{
    const ASExtraHFT& extra = host::ASExtra();
    ASText titleText = extra.ASTextFromUnicode(title, kUTF16HostEndian);
    ASText messageText = extra.ASTextFromUnicode(message, kUTF16HostEndian);
    ASText buttonText = extra.ASTextFromUnicode(kOkButtonTitle, kUTF16HostEndian);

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

    extra.ASTextDestroy(titleText);
    extra.ASTextDestroy(messageText);
    extra.ASTextDestroy(buttonText);
}

void ShowHostErrorAlert(ASErrorCode code)
{
    ASText text = host::ASExtra().ASTextNew();
    host::AcroSupport().ASGetErrorStringASText(code, text);
    ShowAlert(kAlertTitle, kAlertIconStop, host::ASExtra().ASTextGetUnicode(text));
    host::ASExtra().ASTextDestroy(text);
}

}  // namespace shell
