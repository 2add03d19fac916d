// The little JSON the program writes for scripts: strings and numbers.
#pragma once

#include <string>

namespace hostapp {

// `text` as a JSON string, quotes included. Text is taken as UTF-8; a byte
// that is not part of a UTF-8 character (a path in another encoding) is
// written as the lone surrogate \udc80-\udcff of the byte's value plus
// 0xDC00, as Python's "surrogateescape" reads it back.
std::string JsonString(const std::string& text);

// An ink name (the document's bytes) as a JSON string: the name as text
// when it is text in the code page, else as the program shows it, with
// "\xNN" escapes.
std::string JsonInkName(const std::string& bytes);

// The bytes in lower-case hexadecimal, as a JSON string: "80476f6c64".
std::string JsonHexBytes(const std::string& bytes);

// A number with at most `decimals` decimals, as JSON writes it.
std::string JsonNumber(double value, int decimals);

}  // namespace hostapp
