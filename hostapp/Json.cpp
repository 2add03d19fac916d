/*
 * Writes JSON in the program's layout and prepares the values that go into it. JsonText lays out
 * the top object and hands the members to InlineText, which calls itself for nested values and
 * sends keys and strings through JsonString. JsonInkName, JsonHexBytes and JsonNumber are for
 * callers building a document: they settle names, bytes and rounding before anything is written.
 */
#include "hostapp/Json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "consolebridge/InkNames.h"

namespace hostapp {
namespace {

// The length of the UTF-8 character at `at`, or 0 when its bytes are not one
// (overlong forms and surrogates included).
std::size_t Utf8CharacterLength(const std::string& text, std::size_t at)
{
    // Unsigned, because a plain char may be negative above 0x7F and would fail the range checks.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80)
        return 1;
    // Starts at C2: C0 and C1 could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // The text ends in the middle of the character.
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Indexed by length: the least value that needs that many bytes. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong; ED A0 80 gives 0xD800, a surrogate. C3 A9 gives 0xE9 and
    // passes.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

// The shortest decimal, without an exponent, that reads back as `value`:
// "12.5", "3", "0.001".
std::string ShortestDecimal(double value)
{
    // Room for the largest double, 309 digits before the point, with its sign and decimals.
    char text[400];
    for (int decimals = 0; decimals < 17; ++decimals) {
        // Adds a decimal until the text reads back equal: 12.5 gives "12", which does not, then
        // "12.5", which does.
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    const std::string number = text;
    return number == "-0" ? "0" : number;
}

// A value as one line: {"page": 1, "inks": ["Cyan"]}.
std::string InlineText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        std::string text;
        for (const auto& [key, member] : value.items())
            text += (text.empty() ? "" : ", ") + JsonString(key) + ": " + InlineText(member);
        return "{" + text + "}";
    }
    case Json::value_t::array: {
        std::string text;
        for (const Json& element : value)
            text += (text.empty() ? "" : ", ") + InlineText(element);
        return "[" + text + "]";
    }
    case Json::value_t::string:
        return JsonString(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        // JSON has no infinity or NaN.
        return std::isfinite(value.get<double>()) ? ShortestDecimal(value.get<double>()) : "null";
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return "null";
}

// Whether `value` is a list of records, written one record a line.
bool IsListOfRecords(const Json& value)
{
    // An empty list does not count, so it is written inline as []. One element that is no object
    // puts the whole list on one line.
    return value.is_array() && !value.empty() &&
           std::all_of(value.begin(), value.end(), [](const Json& element) { return element.is_object(); });
}

}  // namespace

std::string JsonText(const Json& document)
{
    std::string text;
    for (const auto& [key, member] : document.items()) {
        // The separator goes before each member but the first, so none trails at the end.
        text += (text.empty() ? "  " : ",\n  ") + JsonString(key) + ": ";
        if (!IsListOfRecords(member)) {
            text += InlineText(member);
            continue;
        }
        std::string records;
        for (const Json& record : member)
            records += (records.empty() ? "\n    " : ",\n    ") + InlineText(record);
        text += "[" + records + "\n  ]";
    }
    return "{\n" + text + "\n}\n";
}

std::string JsonString(const std::string& text)
{
    std::string json = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char character = text[at];
        const auto byte = static_cast<unsigned char>(character);
        const std::size_t length = Utf8CharacterLength(text, at);
        if (length == 0) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", 0xDC00 + byte);
            json += escape;
            ++at;
            continue;
        }
        if (length > 1) {
            // Copied whole, so its continuation bytes are not taken for stray ones.
            json.append(text, at, length);
            at += length;
            continue;
        }
        ++at;
        if (character == '"' || character == '\\') {
            json += '\\';
            json += character;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            json += escape;
        } else {
            json += character;
        }
    }
    return json + "\"";
}

std::string JsonInkName(const std::string& bytes)
{
    const std::optional<std::string> text = consolebridge::InkNameAsText(bytes);
    // The shown form is for reading and need not be unique; callers add JsonHexBytes where the
    // exact bytes matter.
    return text ? *text : consolebridge::ShownInkName(bytes);
}

std::string JsonHexBytes(const std::string& bytes)
{
    std::string hex;
    for (const char character : bytes) {
        char digits[4];
        // Without the cast a negative char would be widened with its sign, and 0x80 would print as
        // more than two digits.
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(character));
        hex += digits;
    }
    return hex;
}

Json JsonNumber(double value, int decimals)
{
    if (!std::isfinite(value))
        return nullptr;
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string number = text;
    // Zeros are stripped only after a point, so 100 with no decimals stays "100". With three, 12.5
    // goes from "12.500" to "12.5", and 3 from "3.000" through "3." to "3".
    if (number.find('.') != std::string::npos) {
        number.erase(number.find_last_not_of('0') + 1);
        if (number.back() == '.')
            number.pop_back();
    }
    // Stored as an integer, which has no negative zero: -0.0001 to three decimals becomes "-0" and
    // then 0.
    if (number.find('.') == std::string::npos)
        return std::strtoll(number.c_str(), nullptr, 10);  // "-0" too
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace hostapp
