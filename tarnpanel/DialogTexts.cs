using System;
using System.Globalization;

namespace Tarnpanel
{
    // The dialog's words in the user's language: Japanese where the host
    // speaks Japanese, English everywhere else. The host names its language
    // in TARNPANEL_LANGUAGE ("ja" or "en"); without it, the user interface
    // culture decides.
    sealed class DialogTexts
    {
        internal string Window;
        internal string Plates;
        internal string SelectAll;
        internal string SelectNone;
        internal string Folder;
        internal string Browse;
        internal string Cancel;
        internal string BrowseDescription;
        internal Func<int, int, string> ChosenCount;  // (chosen, offered)
        internal string NoFolder;
        internal string FolderNameWrong;
        internal string FolderMissing;
        internal string FolderIsWorkFolder;
        internal string NoPlate;

        internal static DialogTexts ForUser()
        {
            return IsJapanese(Environment.GetEnvironmentVariable("TARNPANEL_LANGUAGE"), CultureInfo.CurrentUICulture)
                       ? Japanese : English;
        }

        internal static bool IsJapanese(string hostLanguage, CultureInfo culture)
        {
            if (!string.IsNullOrEmpty(hostLanguage))
                return hostLanguage.StartsWith("ja", StringComparison.OrdinalIgnoreCase);
            return culture.TwoLetterISOLanguageName == "ja";
        }

        static readonly DialogTexts Japanese = new DialogTexts {
            Window = "分版出力",
            Plates = "出力する版(&P):",
            SelectAll = "すべて選択(&A)",
            SelectNone = "すべて解除(&N)",
            Folder = "出力フォルダー(&F):",
            Browse = "参照(&B)...",
            Cancel = "キャンセル",
            BrowseDescription = "分版ファイルの出力フォルダーを選んでください。",
            ChosenCount = (chosen, offered) => "全 " + offered + " 版中 " + chosen + " 版を選択",
            NoFolder = "出力フォルダーを指定してください。",
            FolderNameWrong = "出力フォルダーの名前が正しくありません: ",
            FolderMissing = "出力フォルダーが見つかりません: ",
            FolderIsWorkFolder = "作業フォルダーは出力フォルダーにできません: ",
            NoPlate = "出力する版を選んでください。",
        };

        static readonly DialogTexts English = new DialogTexts {
            Window = "Separations",
            Plates = "&Plates to output:",
            SelectAll = "Select &all",
            SelectNone = "Select &none",
            Folder = "Output &folder:",
            Browse = "&Browse...",
            Cancel = "Cancel",
            BrowseDescription = "Choose the folder for the separation files.",
            ChosenCount = (chosen, offered) => chosen + " of " + offered + (offered == 1 ? " plate" : " plates") + " chosen",
            NoFolder = "Give an output folder.",
            FolderNameWrong = "The output folder's name is not valid: ",
            FolderMissing = "The output folder does not exist: ",
            FolderIsWorkFolder = "Tarnwick's working folder cannot be the output folder: ",
            NoPlate = "Choose at least one plate.",
        };
    }
}
