// Ink names between the document and the terminal. A document names its
// inks in bytes, which the plug-in and its dialog read in the ANSI code page
// (platform::AnsiCodePage()); the terminal speaks the locale's character set.
// The program shows every name decoded with the code page, and takes names
// from the command line in the terminal's encoding, encoded to the code page
// before they are matched byte for byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace consolebridge {

// The name as text (UTF-8): decoded with the code page; a byte that is not
// text in it, or a control character, as "\xNN", and a backslash as "\\".
// Distinct names always show distinct.
std::string ShownInkName(const std::string& bytes);

// True when every byte of the name is text in the code page.
bool IsTextInCodePage(const std::string& bytes);

// The name decoded with the code page (UTF-8), unescaped; nothing when it is
// not text in it.
std::optional<std::string> InkNameAsText(const std::string& bytes);

// The bytes of the ink that a command-line argument names: the argument
// decoded from the terminal's encoding, its escapes "\xNN" and "\\" as
// ShownInkName writes them put back, and the text encoded to the code page.
// Nothing, with the reason in `problem`, when that cannot be done.
std::optional<std::string> InkNameOfArgument(const std::string& argument, std::string& problem);

// The names shown and joined by ", ", each name that holds a comma or a
// double quote in double quotes (a quote inside written \"), so that no
// name reads as two.
std::string ShownInkList(const std::vector<std::string>& names);

// The cells a name shown (UTF-8) takes on a terminal: East Asian wide
// characters take two, combining marks none. A byte that is not part of
// UTF-8 text (decoded as a lone surrogate) takes one, as terminals show a
// replacement for it.
std::size_t DisplayWidth(const std::string& text);

}  // namespace consolebridge
