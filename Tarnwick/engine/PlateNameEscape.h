// Plate names come from the document, that is from whoever sent it. Before a
// plate name becomes part of a file name, every character that would change
// what the path means or that no Windows file name may hold is escaped, so
// that every path the run builds stays inside the folder it was given.
#pragma once

#include <string>
#include <string_view>

// Replaces '\', '/', ':', '*', '?', '"', '<', '>', '|', control characters and
// the escape character '%' itself by '%' and the character's code as two
// upper-case hex digits: "a/b" gives "a%2Fb". Every other
// character, including U+0080 to U+00FF, stays as it is. Two different names
// never give the same result.
std::u16string EscapePlateName(std::u16string_view plateName);
