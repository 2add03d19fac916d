#include "Tarnwick/engine/PlateNameEscape.h"

namespace {

constexpr char16_t kEscape = u'%';

bool NeedsEscape(char16_t c)
{
    switch (c) {
    case u'\\':
    case u'/':
    case u':':
    case u'*':
    case u'?':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
    case kEscape:
        return true;
    default:
        return c < 0x20 || c == 0x7F;
    }
}

void AppendHex(std::u16string& out, unsigned value, int digits)
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    // Highest digit first: for '/' (0x2F), shift 4 gives 2 and shift 0 gives F.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::u16string EscapePlateName(std::u16string_view plateName)
{
    std::u16string escaped;
    escaped.reserve(plateName.size());
    for (char16_t c : plateName) {
        if (!NeedsEscape(c)) {
            escaped += c;
            continue;
        }
        // Only ASCII characters are ever escaped, so two hex digits always do.
        escaped += kEscape;
        AppendHex(escaped, c, 2);
    }
    return escaped;
}
