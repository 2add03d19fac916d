// The separation command: the one command of the plug-in, behind its menu
// item and its tool button. It checks the host's edition and the trust
// dialog preference, takes the plate names of the active document, asks the
// user through the dialog bridge which plates to write and where, runs the
// page separation and reports the outcome in an alert.
//
// Nothing the command calls leaves it: host failures end in the host's
// message and the failure alert, bridge failures in the failure alert, and
// the cursor is put back in every case that set the wait cursor.
#pragma once

#include "Tarnwick/host/HostTypes.h"

namespace shell {

// The command's texts. "\n" is one line feed.
inline constexpr const char16_t* kWrongEditionMessage =
    u"Adobe Acrobat Pro DC用のプラグインです。\n\n本環境では動作しません。";
inline constexpr const char16_t* kTrustDialogMessage =
    u"［変換前に毎回ファイルの信頼性に関するダイアログを表示する］が、ONになっています。\n\n［環境設定］↓［PDFへの変換"
    u"］の［PostScript / "
    u"EPS］の［設定を編集］にて、［変換前に毎回ファイルの信頼性に関するダイアログを表示する］をOFFにして下さい。";
inline constexpr const char16_t* kSuccessMessage = u"分版ファイルを作成しました。";
inline constexpr const char16_t* kFailureMessage = u"分版ファイル作成が異常終了しました。";

// The host's edition the command runs in.
inline constexpr const char* kProductKey = "Product";
inline constexpr const char* kProEdition = "Exchange-Pro";

// The execute procedure of the menu item and the tool button. The client
// data is registered as null and not read.
void ExecuteSeparationCommand(void* clientData);

// Their enable rule: true while the active window shows a PDF document.
ASBool IsSeparationCommandEnabled(void* clientData);

}  // namespace shell
