#include "realhost/vector/CffSubset.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace realhost {
namespace {

struct Index {
    std::size_t start = 0;                                   // of the INDEX
    std::size_t end = 0;                                     // just past its data
    std::vector<std::pair<std::size_t, std::size_t>> items;  // each item's bytes, from and to
};

// Reads the most significant byte first, so 0x01 0x2C gives 300. The caller must have checked that
// the bytes are there; more than four would not fit.
unsigned Big(const unsigned char* bytes, int count)
{
    unsigned value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// Checks the whole INDEX before handing it out: items must not run backwards or past the CFF, so
// users of an item need no further bounds check. A count of 0 is valid and takes just two bytes; a
// damaged INDEX gives nothing.
std::optional<Index> ReadIndex(const unsigned char* cff, std::size_t size, std::size_t at)
{
    Index index;
    index.start = at;
    if (at + 2 > size)
        return std::nullopt;
    const unsigned count = Big(cff + at, 2);
    if (count == 0) {
        index.end = at + 2;
        return index;
    }
    if (at + 3 > size)
        return std::nullopt;
    const int offSize = cff[at + 2];
    const std::size_t offsets = at + 3;
    if (offSize < 1 || offSize > 4 || offsets + static_cast<std::size_t>(count + 1) * offSize > size)
        return std::nullopt;
    // Stored offsets start at 1, so data points one byte before the first item.
    const std::size_t data = offsets + static_cast<std::size_t>(count + 1) * offSize - 1;
    std::size_t previous = data + Big(cff + offsets, offSize);
    for (unsigned i = 1; i <= count; ++i) {
        const std::size_t next = data + Big(cff + offsets + static_cast<std::size_t>(i) * offSize, offSize);
        if (next < previous || next > size)
            return std::nullopt;
        index.items.emplace_back(previous, next);
        previous = next;
    }
    // The last offset is the only record of where the INDEX stops, and the next INDEX in the file
    // is found from it.
    index.end = previous;
    return index;
}

// Writes the low `count` bytes, highest first; larger values lose their upper bits, so the caller
// picks a wide enough count.
void PutBig(std::string& out, unsigned value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string WriteIndex(const std::vector<std::string>& items)
{
    std::string out;
    PutBig(out, static_cast<unsigned>(items.size()), 2);
    if (items.empty())
        return out;
    // Starts at 1 as the offsets do, so it ends as the largest offset to be written. Items of 255
    // bytes together give 256, which already needs two-byte offsets.
    std::size_t total = 1;
    for (const std::string& item : items)
        total += item.size();
    const int offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : total < 0x1000000 ? 3 : 4;
    out += static_cast<char>(offSize);
    std::size_t offset = 1;
    PutBig(out, static_cast<unsigned>(offset), offSize);
    for (const std::string& item : items) {
        offset += item.size();
        PutBig(out, static_cast<unsigned>(offset), offSize);
    }
    for (const std::string& item : items)
        out += item;
    return out;
}

// One entry of a DICT: its operands' bytes as they are, their values where
// they are integers, and the operator.
struct DictEntry {
    std::string operands;
    // An operand that is a real number stands here as 0, so that the count and positions of the
    // others hold.
    std::vector<long> values;
    int op = 0;  // 12 x as 1200 + x
};

// In a DICT the operator follows its operands, so numbers gather in `entry` until a byte of 21 or
// less closes it. Operands after the last operator are dropped.
std::optional<std::vector<DictEntry>> ReadDict(const unsigned char* bytes, std::size_t size)
{
    std::vector<DictEntry> entries;
    DictEntry entry;
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = bytes[i];
        const std::size_t from = i;
        if (b <= 21) {
            if (b == 12) {
                if (i + 1 >= size)
                    return std::nullopt;
                entry.op = 1200 + bytes[i + 1];
                i += 2;
            } else {
                entry.op = b;
                i += 1;
            }
            entries.push_back(entry);
            entry = {};
            continue;
        }
        long value = 0;
        bool integer = true;
        if (b == 28 && i + 2 < size) {
            value = static_cast<std::int16_t>(Big(bytes + i + 1, 2));
            i += 3;
        } else if (b == 29 && i + 4 < size) {
            value = static_cast<std::int32_t>(Big(bytes + i + 1, 4));
            i += 5;
        } else if (b == 30) {
            integer = false;
            // A real number is packed two digits to a byte and ends at a half-byte of 15. The loop
            // stops on that byte and the step after it moves past.
            for (++i; i < size; ++i)
                if ((bytes[i] & 0x0F) == 0x0F || (bytes[i] >> 4) == 0x0F)
                    break;
            ++i;
        } else if (b >= 32 && b <= 246) {
            // One byte holds -107 to 107: 139 is 0 and 239 is 100.
            value = b - 139;
            i += 1;
        } else if (b >= 247 && b <= 250 && i + 1 < size) {
            // Two bytes carry on where one stops: 247 0 is 108 and 250 255 is 1131. The next
            // branch mirrors this for -108 to -1131.
            value = (b - 247) * 256 + bytes[i + 1] + 108;
            i += 2;
        } else if (b >= 251 && b <= 254 && i + 1 < size) {
            value = -(b - 251) * 256 - bytes[i + 1] - 108;
            i += 2;
        } else {
            return std::nullopt;
        }
        // Catches a real number whose end mark was not found before the DICT ran out.
        if (i > size)
            return std::nullopt;
        entry.operands.append(reinterpret_cast<const char*>(bytes + from), i - from);
        entry.values.push_back(integer ? value : 0);
    }
    return entries;
}

// A number in the DICT form of five bytes, so that the DICT's size does not
// depend on it.
std::string FixedNumber(long value)
{
    // Byte 29 announces a four-byte signed integer, so 300 is written as 29 0 0 1 44, and 0 takes
    // just as many bytes.
    std::string out(1, static_cast<char>(29));
    PutBig(out, static_cast<unsigned>(static_cast<std::int32_t>(value)), 4);
    return out;
}

// --- accented glyphs ---------------------------------------------------------
//
// A Type 2 charstring that ends in endchar with four operands (besides its
// width) draws no outline of its own: it composes two glyphs of the font,
// named by their codes in StandardEncoding, the accent moved by adx ady.

// The SID of each code of StandardEncoding; 0 where it has none.
std::uint16_t StandardEncodingSid(int code)
{
    static const std::uint16_t kAbove160[96] = {
        0,   96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110,  // 160-175
        0,   111, 112, 113, 114, 0,   115, 116, 117, 118, 119, 120, 121, 122, 0,   123,  // 176-191
        0,   124, 125, 126, 127, 128, 129, 130, 131, 0,   132, 133, 0,   134, 135, 136,  // 192-207
        137, 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,    // 208-223
        0,   138, 0,   139, 0,   0,   0,   0,   140, 141, 142, 143, 0,   0,   0,   0,    // 224-239
        0,   144, 0,   0,   0,   145, 0,   0,   146, 147, 148, 149, 0,   0,   0,   0,    // 240-255
    };
    // The printable ASCII codes have consecutive SIDs from 1 for the space, so code 65 is SID 34.
    // The table carries on with 96 at code 161.
    if (code >= 32 && code <= 126)
        return static_cast<std::uint16_t>(code - 31);
    if (code >= 160 && code <= 255)
        return kAbove160[code - 160];
    return 0;
}

// The glyph of each SID by the font's charset; nothing for a charset this
// cannot read or that has no standard names (the expert ones).
std::optional<std::map<unsigned, int>> GlyphsBySid(const unsigned char* cff, std::size_t size, long charset,
                                                   std::size_t glyphCount)
{
    std::map<unsigned, int> glyphs;
    if (charset == 0) {  // ISOAdobe: glyph i is SID i
        for (std::size_t glyph = 0; glyph < glyphCount && glyph <= 228; ++glyph)
            glyphs[static_cast<unsigned>(glyph)] = static_cast<int>(glyph);
        return glyphs;
    }
    if (charset <= 2 || static_cast<std::size_t>(charset) >= size)
        return std::nullopt;
    std::size_t at = static_cast<std::size_t>(charset);
    const unsigned format = cff[at++];
    std::size_t glyph = 1;
    while (glyph < glyphCount) {
        if (format == 0) {
            if (at + 2 > size)
                return std::nullopt;
            glyphs[Big(cff + at, 2)] = static_cast<int>(glyph++);
            at += 2;
            continue;
        }
        const int leftBytes = format == 1 ? 1 : format == 2 ? 2 : 0;
        if (leftBytes == 0 || at + 2 + leftBytes > size)
            return std::nullopt;
        const unsigned first = Big(cff + at, 2);
        const unsigned left = Big(cff + at + 2, leftBytes);
        at += 2 + leftBytes;
        for (unsigned i = 0; i <= left && glyph < glyphCount; ++i)
            glyphs[first + i] = static_cast<int>(glyph++);
    }
    return glyphs;
}

// Holds references, so the INDEXes must outlive it. Their positions must all refer to the same
// `cff`.
struct Charstrings {
    const unsigned char* cff;
    const Index& glyphs;
    const Index& globalSubrs;
    const std::optional<Index>& localSubrs;
};

// What a charstring's run found: whether it composes two glyphs, and their codes.
struct CharstringRun {
    std::vector<double> stack;
    unsigned stems = 0;
    bool ended = false;
    bool accented = false;
    int base = 0;
    int accent = 0;
    // Operands and operators it may still read: subroutines that call
    // others many times each would otherwise take a hostile font's run
    // exponentially long.
    std::size_t stepsLeft = 0;
};

// Subroutine numbers are stored less this bias, so that small operands, negative ones too, reach
// more of them. With 100 subroutines the bias is 107, and operand -107 calls subroutine 0.
long SubrBias(std::size_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// Runs the charstring bytes `from` to `to` far enough to see how it ends;
// false when it cannot be read (damaged, or an operator this does not follow).
bool RunCharstring(const Charstrings& font, std::size_t from, std::size_t to, int depth, CharstringRun& run)
{
    constexpr std::size_t kStackLimit = 48;
    constexpr int kSubrDepthLimit = 10;
    const unsigned char* bytes = font.cff;
    for (std::size_t i = from; i < to && !run.ended;) {
        if (run.stepsLeft == 0)
            return false;
        --run.stepsLeft;
        const unsigned char b = bytes[i];
        if (b == 28 || b >= 32) {
            double value = 0;
            if (b == 28 && i + 3 <= to) {
                value = static_cast<std::int16_t>(Big(bytes + i + 1, 2));
                i += 3;
            } else if (b >= 32 && b <= 246) {
                value = b - 139;
                i += 1;
            } else if (b >= 247 && b <= 250 && i + 2 <= to) {
                value = (b - 247) * 256 + bytes[i + 1] + 108;
                i += 2;
            } else if (b >= 251 && b <= 254 && i + 2 <= to) {
                value = -(b - 251) * 256 - bytes[i + 1] - 108;
                i += 2;
            } else if (b == 255 && i + 5 <= to) {
                value = static_cast<std::int32_t>(Big(bytes + i + 1, 4)) / 65536.0;
                i += 5;
            } else {
                return false;
            }
            if (run.stack.size() == kStackLimit)
                return false;
            run.stack.push_back(value);
            continue;
        }
        i += 1;
        switch (b) {
        case 1:
        case 3:
        case 18:
        case 23:  // stem hints, the first perhaps after the width
            run.stems += static_cast<unsigned>(run.stack.size() / 2);
            run.stack.clear();
            break;
        case 19:
        case 20: {  // hintmask, cntrmask: after vertical stems of their operands, a bit each
            run.stems += static_cast<unsigned>(run.stack.size() / 2);
            run.stack.clear();
            i += (run.stems + 7) / 8;
            break;
        }
        case 10:
        case 29: {  // callsubr, callgsubr
            const Index* subrs = b == 29 ? &font.globalSubrs : font.localSubrs ? &*font.localSubrs : nullptr;
            if (run.stack.empty() || !subrs || depth >= kSubrDepthLimit)
                return false;
            const long number = static_cast<long>(run.stack.back()) + SubrBias(subrs->items.size());
            run.stack.pop_back();
            if (number < 0 || static_cast<std::size_t>(number) >= subrs->items.size())
                return false;
            const auto [subrFrom, subrTo] = subrs->items[static_cast<std::size_t>(number)];
            if (!RunCharstring(font, subrFrom, subrTo, depth + 1, run))
                return false;
            break;
        }
        case 11:  // return
            return true;
        case 14:  // endchar
            if (run.stack.size() >= 4) {
                run.accented = true;
                run.base = static_cast<int>(run.stack[run.stack.size() - 2]);
                run.accent = static_cast<int>(run.stack[run.stack.size() - 1]);
            }
            run.ended = true;
            return true;
        case 12: {  // only the flexes of the escaped operators: no arithmetic
            if (i >= to)
                return false;
            const unsigned char escaped = bytes[i++];
            if (escaped < 34 || escaped > 37)
                return false;
            run.stack.clear();
            break;
        }
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 21:
        case 22:
        case 24:
        case 25:
        case 26:
        case 27:
        case 30:
        case 31:  // path construction
            run.stack.clear();
            break;
        default:
            return false;
        }
    }
    return true;
}

// `kept` with the glyphs its accented glyphs are composed of; nothing when
// a glyph's charstring cannot be read or its components cannot be found.
std::optional<std::set<int>> WithComponents(const Charstrings& font, std::set<int> kept,
                                            const std::optional<std::map<unsigned, int>>& glyphsBySid)
{
    // Far more than the charstrings of the largest name-keyed fonts take to
    // read; the same for the program cut, so that it cuts again to itself.
    std::size_t stepsLeft = 8'000'000;
    std::vector<int> unread(kept.begin(), kept.end());
    while (!unread.empty()) {
        const int glyph = unread.back();
        unread.pop_back();
        if (glyph < 0 || static_cast<std::size_t>(glyph) >= font.glyphs.items.size())
            continue;
        CharstringRun run;
        run.stepsLeft = stepsLeft;
        const auto [from, to] = font.glyphs.items[static_cast<std::size_t>(glyph)];
        if (!RunCharstring(font, from, to, 0, run))
            return std::nullopt;
        stepsLeft = run.stepsLeft;
        if (!run.accented)
            continue;
        for (const int code : {run.base, run.accent}) {
            const unsigned sid = code >= 0 && code <= 255 ? StandardEncodingSid(code) : 0;
            if (sid == 0 || !glyphsBySid)
                return std::nullopt;
            const auto found = glyphsBySid->find(sid);
            if (found == glyphsBySid->end())
                return std::nullopt;
            if (kept.insert(found->second).second)
                unread.push_back(found->second);
        }
    }
    return kept;
}

// DICT operators. The first four must stay consecutive, as their distance from kCharset indexes
// the table of entries seen. kSubrs is looked up in the Private DICT, the others in the Top DICT.
constexpr int kCharset = 15;
constexpr int kEncoding = 16;
constexpr int kCharStrings = 17;
constexpr int kPrivate = 18;
constexpr int kSubrs = 19;
constexpr int kCharstringType = 1206;
constexpr int kRegistryOrderingSupplement = 1230;

}  // namespace

std::string CffWithGlyphs(const unsigned char* cff, std::size_t size, const std::set<int>& kept)
{
    if (size < 4 || cff[0] != 1)
        return {};
    const auto names = ReadIndex(cff, size, cff[2]);
    const auto tops = names ? ReadIndex(cff, size, names->end) : std::nullopt;
    const auto strings = tops ? ReadIndex(cff, size, tops->end) : std::nullopt;
    const auto globalSubrs = strings ? ReadIndex(cff, size, strings->end) : std::nullopt;
    if (!globalSubrs || tops->items.size() != 1)
        return {};
    const auto top = ReadDict(cff + tops->items[0].first, tops->items[0].second - tops->items[0].first);
    if (!top)
        return {};
    long charStrings = -1;
    long privateSize = 0;
    long privateOffset = -1;
    int offsetEntries[4] = {};  // charset, Encoding, CharStrings, Private: each once at most
    long charset = 0;
    for (const DictEntry& entry : *top) {
        if (entry.op == kRegistryOrderingSupplement)
            return {};
        // Type 1 charstrings are not followed here.
        if (entry.op == kCharstringType && (entry.values.size() != 1 || entry.values[0] != 2))
            return {};
        if (entry.op >= kCharset && entry.op <= kPrivate) {
            const std::size_t operands = entry.op == kPrivate ? 2 : 1;
            if (entry.values.size() != operands || ++offsetEntries[entry.op - kCharset] > 1)
                return {};
        }
        if (entry.op == kCharStrings)
            charStrings = entry.values[0];
        if (entry.op == kCharset)
            charset = entry.values[0];
        if (entry.op == kPrivate) {
            privateSize = entry.values[0];
            privateOffset = entry.values[1];
        }
    }
    const std::size_t tail = globalSubrs->end;
    if (charStrings < static_cast<long>(tail) || static_cast<std::size_t>(charStrings) >= size)
        return {};
    const auto glyphs = ReadIndex(cff, size, static_cast<std::size_t>(charStrings));
    if (!glyphs || glyphs->items.empty())
        return {};
    // The Private DICT and its subroutines move together: both before the
    // charstrings or both after them.
    // Nothing else lies inside the charstrings that are rewritten.
    const auto insideGlyphs = [&](long offset) {
        return offset >= static_cast<long>(glyphs->start) && offset < static_cast<long>(glyphs->end);
    };
    for (const DictEntry& entry : *top)
        if ((entry.op == kCharset || entry.op == kEncoding) && entry.values[0] > 2 &&
            (insideGlyphs(entry.values[0]) || entry.values[0] < static_cast<long>(tail)))
            return {};
    const bool hasPrivate = offsetEntries[kPrivate - kCharset] != 0;
    std::optional<Index> localSubrs;
    if (hasPrivate) {
        if (privateSize < 0 || privateOffset < static_cast<long>(tail) ||
            privateOffset + privateSize > static_cast<long>(size) || insideGlyphs(privateOffset) ||
            (privateOffset < charStrings && privateOffset + privateSize > charStrings))
            return {};
        const auto privateDict = ReadDict(cff + privateOffset, static_cast<std::size_t>(privateSize));
        if (!privateDict)
            return {};
        for (const DictEntry& entry : *privateDict)
            if (entry.op == kSubrs && entry.values.size() == 1) {
                const long subrs = privateOffset + entry.values[0];
                if ((subrs < charStrings) != (privateOffset < charStrings) || subrs < static_cast<long>(tail) ||
                    insideGlyphs(subrs) || subrs >= static_cast<long>(size))
                    return {};
                localSubrs = ReadIndex(cff, size, static_cast<std::size_t>(subrs));
                if (!localSubrs)
                    return {};
            }
    }
    // An accented glyph shown keeps the glyphs it is made of.
    const Charstrings font{cff, *glyphs, *globalSubrs, localSubrs};
    const std::optional<std::set<int>> shown =
        WithComponents(font, kept, GlyphsBySid(cff, size, charset, glyphs->items.size()));
    if (!shown)
        return {};

    std::vector<std::string> charstrings;
    for (std::size_t glyph = 0; glyph < glyphs->items.size(); ++glyph) {
        const auto [from, to] = glyphs->items[glyph];
        if (glyph == 0 || shown->count(static_cast<int>(glyph)) != 0)
            charstrings.emplace_back(reinterpret_cast<const char*>(cff + from), to - from);
        else
            charstrings.emplace_back(1, static_cast<char>(14));  // endchar
    }
    const std::string newGlyphs = WriteIndex(charstrings);
    const long glyphsShift = static_cast<long>(newGlyphs.size()) - static_cast<long>(glyphs->end - glyphs->start);

    // The Top DICT with its offsets in five bytes each: its size, and so the
    // shift of everything after it, is known before the offsets are.
    const auto moved = [&](long offset, long topShift) {
        return offset + topShift + (offset > charStrings ? glyphsShift : 0);
    };
    const auto writeTop = [&](long topShift) {
        std::string dict;
        for (const DictEntry& entry : *top) {
            const bool offsets = (entry.op == kCharset || entry.op == kEncoding) && entry.values[0] > 2;
            if (offsets)
                dict += FixedNumber(moved(entry.values[0], topShift));
            else if (entry.op == kCharStrings)
                dict += FixedNumber(charStrings + topShift);
            else if (entry.op == kPrivate)
                dict += FixedNumber(privateSize) + FixedNumber(moved(privateOffset, topShift));
            else
                dict += entry.operands;
            if (entry.op >= 1200) {
                dict += static_cast<char>(12);
                dict += static_cast<char>(entry.op - 1200);
            } else {
                dict += static_cast<char>(entry.op);
            }
        }
        return WriteIndex({dict});
    };
    const long topShift = static_cast<long>(writeTop(0).size()) - static_cast<long>(tops->end - tops->start);
    std::string out(reinterpret_cast<const char*>(cff), tops->start);
    out += writeTop(topShift);
    out.append(reinterpret_cast<const char*>(cff + tops->end), static_cast<std::size_t>(charStrings) - tops->end);
    out += newGlyphs;
    out.append(reinterpret_cast<const char*>(cff + glyphs->end), size - glyphs->end);
    return out;
}

}  // namespace realhost
