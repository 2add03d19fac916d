/*
 * Turns a HostFailure into the text a user reads and the error code the core raises. One table
 * ties each failure to its code and its Japanese and English wording, and both the code lookup and
 * the composing of messages go through it. A message is picked by language, filled with subject
 * and detail, closed with the code and converted to UTF-16. The core is given texts by code, and
 * failures can share a code, so the order in which texts are set matters.
 */
#include "realhost/HostMessages.h"

#include <cstdio>

#include "platform/Platform.h"

namespace realhost {
namespace {

// One language's wording of a failure. A pattern names the subject before the detail, because
// Substitute fills the places by position; both languages have to keep that order.
struct MessageText {
    const char* general;
    const char* naming;  // "%s" stands for the subject; null: the general text serves
};

// The failure is the key and occurs once, while the code may repeat: kErrorFileRead stands in four
// entries.
struct MessageEntry {
    HostFailure failure;
    ASErrorCode code;
    MessageText japanese;
    MessageText english;
};

// The first entry of each code gives that code's general message.
const MessageEntry kMessages[] = {
    {HostFailure::General,
     hostcore::kErrorGeneral,
     {"ホストでエラーが発生しました。", nullptr},
     {"The host met an error.", nullptr}},
    {HostFailure::NoMemory,
     hostcore::kErrorNoMemory,
     {"メモリが不足しています。", "ページ %s の色分解に必要なメモリが不足しています。"},
     {"There is not enough memory.", "There is not enough memory to separate page %s."}},
    {HostFailure::BadParameter,
     hostcore::kErrorBadParameter,
     {"ホストの操作に使用できない値が渡されました。", nullptr},
     {"A host operation was given a value it cannot use.", nullptr}},
    {HostFailure::FileNotOpened,
     hostcore::kErrorFileOpen,
     {"ファイルを開けません。ファイルがないか、読み取りが許可されていません。",
      "ファイル「%s」を開けません。ファイルがないか、読み取りが許可されていません。"},
     {"A file cannot be opened: it does not exist or may not be read.",
      "The file \"%s\" cannot be opened: it does not exist or may not be read."}},
    {HostFailure::FileNotRead,
     hostcore::kErrorFileRead,
     {"ファイルを読み取れません。", "ファイル「%s」を読み取れません。"},
     {"A file cannot be read.", "The file \"%s\" cannot be read."}},
    {HostFailure::ProfileNotUsable,
     hostcore::kErrorFileRead,
     {"作業用 CMYK プロファイルを使用できません。",
      "作業用 CMYK プロファイル「%s」を使用できません。CMYK の ICC プロファイルではないか、読み取れません。"},
     {"The working CMYK profile cannot be used.",
      "The working CMYK profile \"%s\" cannot be used: it is not a readable CMYK ICC profile."}},
    {HostFailure::RgbProfileNotUsable,
     hostcore::kErrorFileRead,
     {"既定の RGB プロファイルを使用できません。",
      "既定の RGB プロファイル「%s」を使用できません。RGB の ICC プロファイルではないか、読み取れません。"},
     {"The default RGB profile cannot be used.",
      "The default RGB profile \"%s\" cannot be used: it is not a readable RGB ICC profile."}},
    {HostFailure::ProfileNotRead,
     hostcore::kErrorFileRead,
     {"プロファイルを読み取れません。", "プロファイル「%s」を読み取れません: %s"},
     {"A profile cannot be read.", "The profile \"%s\" cannot be read: %s."}},
    {HostFailure::FileNotWritten,
     hostcore::kErrorFileWrite,
     {"ファイルに書き込めません。", "ファイル「%s」に書き込めません。"},
     {"A file cannot be written.", "The file \"%s\" cannot be written."}},
    {HostFailure::TargetNotRegular,
     hostcore::kErrorFileWrite,
     {"ファイルに書き込めません。", "「%s」は通常のファイルではない（%s）ため、置き換えません。"},
     {"A file cannot be written.", "\"%s\" is %s, not a regular file: it is not replaced."}},
    {HostFailure::DiskFull,
     hostcore::kErrorDiskFull,
     {"ディスクの空き容量が不足しているため、ファイルを書き込めません。",
      "ディスクの空き容量が不足しているため、「%s」を書き込めません。"},
     {"The disk is full: a file cannot be written.", "The disk is full: \"%s\" cannot be written."}},
    {HostFailure::FolderNotWritable,
     hostcore::kErrorFolderNotWritable,
     {"フォルダーに書き込めません。フォルダーがないか、書き込みが許可されていません。",
      "フォルダー「%s」に書き込めません。フォルダーがないか、書き込みが許可されていません。"},
     {"A folder cannot be written: it does not exist or may not be written.",
      "The folder \"%s\" cannot be written: it does not exist or may not be written."}},
    {HostFailure::DamagedDocument,
     hostcore::kErrorBadDocument,
     {"PDF 文書が壊れているため、読み込めません。", "ファイル「%s」は壊れているため、PDF 文書として読み込めません。"},
     {"The PDF document is damaged and cannot be read.",
      "The file \"%s\" is damaged and cannot be read as a PDF document."}},
    {HostFailure::NotAPdf,
     hostcore::kErrorBadDocument,
     {"PDF ファイルではありません。", "ファイル「%s」は PDF ファイルではありません。"},
     {"The file is not a PDF file.", "The file \"%s\" is not a PDF file."}},
    {HostFailure::PageNotDrawn,
     hostcore::kErrorBadDocument,
     {"PDF 文書のページを最後まで描画できません。", "ページ %s を最後まで描画できません。"},
     {"A page of the PDF document cannot be drawn completely.", "Page %s cannot be drawn completely."}},
    {HostFailure::PageTooComplex,
     hostcore::kErrorPageTooComplex,
     {"ページの描画に、1 ページに許される処理量を超える処理が必要です。",
      "ページ %s の描画に、1 ページに許される処理量を超える処理が必要です。"},
     {"A page needs more work than the host allows for one page.",
      "Page %s needs more work than the host allows for one page."}},
    {HostFailure::EncryptedDocument,
     hostcore::kErrorEncryptedDocument,
     {"PDF 文書がパスワードで保護されているため、開けません。",
      "ファイル「%s」はパスワードで保護されているため、開けません。"},
     {"The PDF document is protected by a password and cannot be opened.",
      "The file \"%s\" is protected by a password and cannot be opened."}},
    {HostFailure::PasswordRefused,
     hostcore::kErrorEncryptedDocument,
     {"パスワードが正しくないため、PDF 文書を開けません。", "パスワードが正しくないため、ファイル「%s」を開けません。"},
     {"The password does not open the PDF document.", "The password does not open the file \"%s\"."}},
    {HostFailure::ConversionFailed,
     hostcore::kErrorConversion,
     {"PostScript ファイルを PDF に変換できません。", "「%s」を PDF に変換できません。"},
     {"A PostScript file cannot be converted to PDF.", "\"%s\" cannot be converted to PDF."}},
    {HostFailure::Injected,
     hostcore::kErrorInjected,
     {"テストのために発生させたエラーです。", nullptr},
     {"An error raised on purpose by a test.", nullptr}},
};

// Searches by value because the table is not in the order of the enum: ProfileNotUsable follows
// FileNotRead here but comes near the end there.
const MessageEntry& EntryOf(HostFailure failure)
{
    for (const MessageEntry& entry : kMessages)
        if (entry.failure == failure)
            return entry;
    // A failure with no entry is told as General, which therefore has to stay the first entry.
    return kMessages[0];
}

// A code of 26 gives " (error 0x0000001A)" in English; the Japanese form uses full-width brackets
// and no leading space.
std::string CodeSuffix(MessageLanguage language, ASErrorCode code)
{
    char number[16];
    std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(code));
    return language == MessageLanguage::Japanese ? std::string("（エラー ") + number + "）"
                                                 : std::string(" (error ") + number + ")";
}

// The pattern with its first "%s" for the subject and its second for the detail.
std::string Substitute(const char* pattern, const std::string& subject, const std::string& detail)
{
    std::string text = pattern;
    // The pattern is edited as plain text instead of serving as a printf format, so a percent sign
    // in a path stays an ordinary character.
    const auto at = text.find("%s");
    if (at == std::string::npos)
        return text;
    text.replace(at, 2, subject);
    // The search resumes after the inserted subject, so that a "%s" inside a file name is not
    // taken for the detail's place. With the English ProfileNotRead pattern and the subject
    // "a%s.icc", the first place is at 13 and this search starts at 20, past the name's seven
    // characters. A pattern with one place leaves the detail out.
    if (const auto second = text.find("%s", at + subject.size()); second != std::string::npos)
        text.replace(second, 2, detail);
    return text;
}

}  // namespace

ASErrorCode ErrorCodeOf(HostFailure failure) { return EntryOf(failure).code; }

std::u16string HostMessages::Compose(HostFailure failure, const std::string& subject, const std::string& detail) const
{
    const MessageEntry& entry = EntryOf(failure);
    const MessageText& text = language_ == MessageLanguage::Japanese ? entry.japanese : entry.english;
    // The general text serves both when nothing is named and when the failure has no naming form;
    // the detail is dropped then.
    const std::string message =
        subject.empty() || text.naming == nullptr ? text.general : Substitute(text.naming, subject, detail);
    // Table text, subject and detail are joined as UTF-8 and converted once, so a path has to
    // arrive here as UTF-8.
    return platform::FromUtf8(message + CodeSuffix(language_, entry.code));
}

// Walks the table backwards, so the first entry of a code is set last and wins. For kErrorFileRead
// the texts go in as ProfileNotRead, RgbProfileNotUsable, ProfileNotUsable and finally
// FileNotRead, whose general text remains.
void HostMessages::Install(hostcore::HostCore& core) const
{
    // Later entries of the same code must not replace the first one's text.
    for (auto it = std::rbegin(kMessages); it != std::rend(kMessages); ++it)
        core.SetErrorMessage(it->code, Compose(it->failure));
}

// The text is set for the code, not for the failure: another failure of the same code raised
// afterwards would show this subject too, until Install or a further call replaces it.
void HostMessages::NameSubject(hostcore::HostCore& core, HostFailure failure, const std::string& subject,
                               const std::string& detail) const
{
    core.SetErrorMessage(ErrorCodeOf(failure), Compose(failure, subject, detail));
}

void HostMessages::RaiseWithSubject(hostcore::HostCore& core, HostFailure failure, const std::string& subject,
                                    const std::string& detail) const
{
    // The text has to be in place first, since control does not come back from Raise.
    NameSubject(core, failure, subject, detail);
    core.Raise(ErrorCodeOf(failure));
}

}  // namespace realhost
