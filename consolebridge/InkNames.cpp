/*
 * Converts ink names between the document's code page bytes, UTF-8 and the terminal's encoding.
 * Showing a name walks its bytes one character at a time and escapes what is not printable text;
 * reading an argument goes the other way, from the terminal's encoding to UTF-8, then through the
 * escapes to bytes. The two must agree on the escape forms, or a name copied from the output would
 * no longer match its ink. The list and width helpers build on shown names.
 */
#include "consolebridge/InkNames.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/Platform.h"

namespace consolebridge {
namespace {

// Surrogate values lie outside these ranges, so a lone one counts as narrow.
bool IsWide(char32_t code)
{
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF && code != 0x303F) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

// Covers zero-width characters and variation selectors as well as accents, since none of them
// moves the cursor.
bool IsCombining(char32_t code)
{
    return (code >= 0x0300 && code <= 0x036F) || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x3099 && code <= 0x309A) || (code >= 0xFE00 && code <= 0xFE0F);
}

constexpr std::size_t kLongestCharacter = 4;  // bytes of one character in any code page iconv knows

std::string Escaped(unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

// One character of the code page at the start of `bytes`: its length, and
// its text; nothing when the first byte starts no character.
std::optional<std::pair<std::size_t, std::u16string>> FirstCharacter(std::string_view bytes)
{
    // Tries ever longer prefixes, so in a double-byte code page a lead byte that is no text by
    // itself gets a second try together with its trail byte.
    for (std::size_t length = 1; length <= kLongestCharacter && length <= bytes.size(); ++length) {
        const std::optional<std::u16string> text = platform::AnsiToWide(bytes.substr(0, length));
        if (text && !text->empty())
            return std::make_pair(length, *text);
    }
    return std::nullopt;
}

bool IsControl(char16_t character)
{
    return character < 0x20 || character == 0x7F || (character >= 0x80 && character < 0xA0);
}

// The locale's character set, which the terminal speaks; plain ASCII (the C
// locale) is taken as UTF-8, of which it is a part.
std::string TerminalEncoding()
{
    locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return "UTF-8";
    // Copied into a string before the locale is freed, as the returned pointer may not outlive it.
    std::string codeset = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
    return codeset.empty() || codeset == "ANSI_X3.4-1968" ? "UTF-8" : codeset;
}

// `text` from the terminal's encoding into UTF-8; nothing when it is not
// text in it.
std::optional<std::string> FromTerminal(const std::string& text)
{
    const std::string encoding = TerminalEncoding();
    // iconv_open takes the target encoding first and the source second.
    iconv_t converter = ::iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string result;
    // iconv's signature wants a non-const pointer, but it only advances the pointer and leaves the
    // input bytes as they are.
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    bool converted = true;
    while (inLeft > 0) {
        char buffer[256];
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t status = ::iconv(converter, &in, &inLeft, &out, &outLeft);
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        // E2BIG only says that the buffer is full: what was converted is already appended, and the
        // next pass goes on from `in`. Any other error means invalid or cut-off input.
        if (status == static_cast<std::size_t>(-1) && errno != E2BIG) {
            converted = false;
            break;
        }
    }
    ::iconv_close(converter);
    if (!converted)
        return std::nullopt;
    return result;
}

}  // namespace

std::string ShownInkName(const std::string& bytes)
{
    std::string shown;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const auto character = FirstCharacter(rest);
        const bool text = character && !(character->second.size() == 1 && IsControl(character->second[0]));
        // Only one byte is escaped, and decoding starts afresh at the next, so one bad byte does
        // not hide the good text after it. The bytes 41 01 5C in an ASCII-based code page show as
        // A\x01\\.
        if (!text) {
            shown += Escaped(static_cast<unsigned char>(rest[0]));
            rest.remove_prefix(1);
            continue;
        }
        const std::string utf8 = platform::ToUtf8(character->second);
        // Doubling keeps a name that really holds the four characters \x41 apart from an escaped
        // byte.
        shown += utf8 == "\\" ? std::string("\\\\") : utf8;
        rest.remove_prefix(character->first);
    }
    return shown;
}

bool IsTextInCodePage(const std::string& bytes) { return bytes.empty() || platform::AnsiToWide(bytes).has_value(); }

std::optional<std::string> InkNameAsText(const std::string& bytes)
{
    if (bytes.empty())
        return std::string();
    const std::optional<std::u16string> text = platform::AnsiToWide(bytes);
    if (!text)
        return std::nullopt;
    return platform::ToUtf8(*text);
}

std::optional<std::string> InkNameOfArgument(const std::string& argument, std::string& problem)
{
    const std::optional<std::string> typed = FromTerminal(argument);
    if (!typed) {
        problem = "'" + argument + "' is not text in the terminal's encoding " + TerminalEncoding();
        return std::nullopt;
    }
    // The escapes of ShownInkName, each a byte of its own; text between
    // them is encoded to the code page.
    std::string bytes;
    std::string text;
    // Encodes the text gathered so far and appends it to `bytes`; it must run before each raw byte
    // is added, or the order of the name would change.
    auto flush = [&]() -> bool {
        if (text.empty())
            return true;
        const std::u16string wide = platform::FromUtf8(text);
        const std::optional<std::string> encoded = platform::WideToAnsi(wide);
        // Decoding the result again catches characters that the conversion replaced by a similar
        // one, which would otherwise name a different ink.
        if (!encoded || platform::AnsiToWide(*encoded) != wide) {
            problem = "'" + *typed + "' cannot be written in the code page " + platform::AnsiCodePage() +
                      " of the document's ink names (TARNWICK_ANSI_CODEPAGE)";
            return false;
        }
        bytes += *encoded;
        text.clear();
        return true;
    };
    // Going byte by byte is sound because in UTF-8 the byte of a backslash never occurs inside a
    // longer character.
    for (std::size_t i = 0; i < typed->size(); ++i) {
        const char character = (*typed)[i];
        auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        if (character == '\\' && i + 3 < typed->size() && (*typed)[i + 1] == 'x' && isHex((*typed)[i + 2]) &&
            isHex((*typed)[i + 3])) {
            if (!flush())
                return std::nullopt;
            // Two hex digits give at most 255, so the value fits one byte. It goes straight to
            // `bytes`, as it need not be text in the code page.
            bytes += static_cast<char>(std::stoi(typed->substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (character == '\\' && i + 1 < typed->size() && (*typed)[i + 1] == '\\') {
            text += '\\';
            ++i;
        } else {
            // A backslash that starts neither escape lands here and stands for itself.
            text += character;
        }
    }
    if (!flush())
        return std::nullopt;
    return bytes;
}

std::string ShownInkList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names) {
        std::string shown = ShownInkName(name);
        // Backslashes are already doubled by ShownInkName, so only the quotes need escaping here:
        // 5" ring becomes "5\" ring".
        if (shown.find_first_of(",\"") != std::string::npos) {
            std::string quoted = "\"";
            for (const char character : shown)
                quoted += character == '"' ? std::string("\\\"") : std::string(1, character);
            shown = quoted + "\"";
        }
        list += (list.empty() ? "" : ", ") + shown;
    }
    return list;
}

std::size_t DisplayWidth(const std::string& text)
{
    const std::u16string units = platform::FromUtf8(text);
    std::size_t width = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        // Joins a surrogate pair into one code point and skips its second half. D840 DC00 gives
        // 10000 + (40 << 10) + 0 = 20000 hex, a wide character of two cells.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        width += IsCombining(code) ? 0 : IsWide(code) ? 2 : 1;
    }
    return width;
}

}  // namespace consolebridge
