// The real host's messages for its error codes, in Japanese and in English.
//
// Every code has a general message, which the core answers whenever a
// plug-in asks for the code's text, and most have a second form that names
// the file or folder concerned; RaiseWithSubject puts that form in place
// just before the error is raised. Install() puts the general messages back,
// so a named file never outlives the failure it belongs to.
#pragma once

#include <string>

#include "hostcore/HostCore.h"
#include "realhost/HostSettings.h"

namespace realhost {

// What went wrong, as the user is told; several share one error code.
enum class HostFailure {
    General,
    NoMemory,
    BadParameter,
    FileNotOpened,
    FileNotRead,
    FileNotWritten,
    TargetNotRegular,  // the name to write holds no regular file
    DiskFull,
    FolderNotWritable,
    DamagedDocument,
    NotAPdf,  // no PDF header: another kind of file
    PageNotDrawn,
    PageTooComplex,
    EncryptedDocument,
    PasswordRefused,
    ConversionFailed,
    ProfileNotUsable,     // the working CMYK profile
    RgbProfileNotUsable,  // the default RGB profile
    ProfileNotRead,       // no regular file, or larger than a profile may be
    Injected,
};

ASErrorCode ErrorCodeOf(HostFailure failure);

class HostMessages {
public:
    explicit HostMessages(MessageLanguage language) : language_(language) { }

    MessageLanguage language() const { return language_; }

    // The message of `failure`, naming `subject` (a path, in UTF-8) when it is
    // not empty, with `detail` where the message gives a reason. Ends with
    // the error code.
    std::u16string Compose(HostFailure failure, const std::string& subject = {}, const std::string& detail = {}) const;

    // Sets the general message of every code into `core`.
    void Install(hostcore::HostCore& core) const;

    // Gives the failure's code the message that names `subject`, for an
    // error that the core may raise next (a write through a stream).
    void NameSubject(hostcore::HostCore& core, HostFailure failure, const std::string& subject,
                     const std::string& detail = {}) const;

    // Raises the failure's code with the message that names `subject`, and
    // `detail` where the message gives a reason.
    [[noreturn]] void RaiseWithSubject(hostcore::HostCore& core, HostFailure failure, const std::string& subject,
                                       const std::string& detail = {}) const;

private:
    MessageLanguage language_;
};

}  // namespace realhost
