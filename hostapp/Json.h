// The JSON the program writes for scripts: the report of a run and the ink
// listing. A document is built as an nlohmann::ordered_json, whose members
// keep the order they were added in, and written by JsonText in the
// program's layout: one member of the top object a line, and each record of
// a list of records on a line of its own.
//
// Strings hold bytes as they come (a path in another encoding included);
// JsonText writes them as JsonString does. Write a document with JsonText,
// never with nlohmann's dump(), which refuses bytes that are not UTF-8.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace hostapp {

using Json = nlohmann::ordered_json;

// The document `document` (an object) in the program's layout, ending in a
// new line:
//   {
//     "plates": ["Cyan", "Black"],
//     "inks": [
//       {"name": "Cyan", "pages": [{"page": 1, "coverage": 12.5}]}
//     ]
//   }
std::string JsonText(const Json& document);

// `text` as a JSON string, quotes included. Text is taken as UTF-8; a byte
// that is not part of a UTF-8 character (a path in another encoding) is
// written as the lone surrogate \udc80-\udcff of the byte's value plus
// 0xDC00, as Python's "surrogateescape" reads it back.
std::string JsonString(const std::string& text);

// An ink name (the document's bytes) as the JSON gives it: the name as text
// when it is text in the code page, else as the program shows it, with
// "\xNN" escapes.
std::string JsonInkName(const std::string& bytes);

// The bytes in lower-case hexadecimal: "80476f6c64".
std::string JsonHexBytes(const std::string& bytes);

// A number rounded to at most `decimals` decimals: an integer when no
// decimal is left, null when it is not finite.
Json JsonNumber(double value, int decimals);

}  // namespace hostapp
