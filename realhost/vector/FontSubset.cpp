#include "realhost/vector/FontSubset.h"

#include <hb-subset.h>
#include <hb.h>

#include <cstring>

namespace realhost {
namespace {

constexpr hb_tag_t kCffTable = HB_TAG('C', 'F', 'F', ' ');
constexpr hb_tag_t kMaxpTable = HB_TAG('m', 'a', 'x', 'p');

bool StartsWith(const unsigned char* font, std::size_t size, const char* tag)
{
    return size >= 4 && std::memcmp(font, tag, 4) == 0;
}

// An OpenType font of the one table `cff`, with the glyph count HarfBuzz
// reads from a maxp table; null when it cannot be made.
hb_face_t* FaceOfBareCff(hb_blob_t* cff, unsigned glyphCount)
{
    hb_face_t* face = hb_face_builder_create();
    const unsigned char maxp[6] = {
        0x00, 0x00, 0x50, 0x00, static_cast<unsigned char>(glyphCount >> 8), static_cast<unsigned char>(glyphCount)};
    hb_blob_t* maxpBlob = hb_blob_create_or_fail(reinterpret_cast<const char*>(maxp), sizeof maxp,
                                                 HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    const bool built = maxpBlob != nullptr && hb_face_builder_add_table(face, kCffTable, cff) &&
                       hb_face_builder_add_table(face, kMaxpTable, maxpBlob);
    hb_blob_destroy(maxpBlob);
    if (!built) {
        hb_face_destroy(face);
        return nullptr;
    }
    return face;
}

std::string BytesOf(hb_blob_t* blob)
{
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    return data == nullptr ? std::string() : std::string(data, length);
}

// The face HarfBuzz reads the program as, and the kind of subset it gives;
// null when it takes none.
hb_face_t* FaceOf(const unsigned char* font, std::size_t size, unsigned faceIndex, unsigned glyphCount,
                  FontSubset::Kind& kind)
{
    if (size == 0 || size > UINT32_MAX || glyphCount == 0 || glyphCount > 65535)
        return nullptr;
    hb_blob_t* blob = hb_blob_create_or_fail(reinterpret_cast<const char*>(font), static_cast<unsigned>(size),
                                             HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    if (blob == nullptr)
        return nullptr;
    hb_face_t* face = nullptr;
    if (font[0] == 1) {
        kind = FontSubset::Kind::Cff;
        face = FaceOfBareCff(blob, glyphCount);
    } else if (StartsWith(font, size, "OTTO") || StartsWith(font, size, "ttcf") ||
               StartsWith(font, size, "\x00\x01\x00\x00") || StartsWith(font, size, "true")) {
        face = hb_face_create(blob, faceIndex);
        hb_blob_t* cff = hb_face_reference_table(face, kCffTable);
        kind = hb_blob_get_length(cff) > 0 ? FontSubset::Kind::Cff : FontSubset::Kind::TrueType;
        hb_blob_destroy(cff);
        if (hb_face_get_glyph_count(face) != glyphCount) {
            hb_face_destroy(face);
            face = nullptr;
        }
    }
    hb_blob_destroy(blob);
    return face;
}

}  // namespace

FontSubset::Kind SubsetKindOf(const unsigned char* font, std::size_t size, unsigned faceIndex, unsigned glyphCount)
{
    FontSubset::Kind kind = FontSubset::Kind::None;
    hb_face_t* face = FaceOf(font, size, faceIndex, glyphCount, kind);
    hb_face_destroy(face);
    return face == nullptr ? FontSubset::Kind::None : kind;
}

FontSubset SubsetOfFont(const unsigned char* font, std::size_t size, unsigned faceIndex, unsigned glyphCount,
                        const std::set<int>& kept)
{
    FontSubset subset;
    FontSubset::Kind kind = FontSubset::Kind::None;
    hb_face_t* face = FaceOf(font, size, faceIndex, glyphCount, kind);
    if (face == nullptr)
        return subset;
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    hb_face_t* cut = nullptr;
    // What HarfBuzz gives of either face: the CFF table or the whole font.
    const auto programOf = [&](hb_face_t* of) {
        hb_blob_t* program =
            kind == FontSubset::Kind::Cff ? hb_face_reference_table(of, kCffTable) : hb_face_reference_blob(of);
        std::string bytes = BytesOf(program);
        hb_blob_destroy(program);
        return bytes;
    };
    if (input != nullptr) {
        // A plate shows glyphs, it does not lay text out: without the layout
        // tables the cut keeps no glyph for a substitution the page did not make.
        hb_set_t* dropped = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "mort", "kerx"})
            hb_set_add(dropped, hb_tag_from_string(tag, 4));
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        hb_set_add(glyphs, 0);
        for (int glyph : kept)
            if (glyph >= 0 && static_cast<unsigned>(glyph) < glyphCount)
                hb_set_add(glyphs, static_cast<hb_codepoint_t>(glyph));
        // The glyphs keep their numbers; the glyph shown for a missing one
        // keeps its outline, as the renderer draws it.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE |
                                             HB_SUBSET_FLAGS_GLYPH_NAMES);
        cut = hb_subset_or_fail(face, input);
    }
    if (cut != nullptr) {
        subset.program = programOf(cut);
        subset.glyphCount = hb_face_get_glyph_count(cut);
    }
    if (subset.program.empty()) {
        subset.program =
            kind == FontSubset::Kind::Cff ? programOf(face) : std::string(reinterpret_cast<const char*>(font), size);
        subset.glyphCount = glyphCount;
        subset.whole = true;
    }
    if (!subset.program.empty())
        subset.kind = kind;
    hb_face_destroy(cut);
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    return subset;
}

std::vector<std::string> CffGlyphNames(const unsigned char* font, std::size_t size, unsigned faceIndex,
                                       unsigned glyphCount)
{
    std::vector<std::string> names;
    FontSubset::Kind kind = FontSubset::Kind::None;
    hb_face_t* face = FaceOf(font, size, faceIndex, glyphCount, kind);
    if (face == nullptr || kind != FontSubset::Kind::Cff) {
        hb_face_destroy(face);
        return names;
    }
    // The CFF table alone: an OpenType font's post table would answer for
    // the names otherwise.
    hb_blob_t* cff = hb_face_reference_table(face, kCffTable);
    hb_face_t* bare = FaceOfBareCff(cff, glyphCount);
    hb_blob_destroy(cff);
    hb_face_destroy(face);
    if (bare == nullptr)
        return names;
    hb_font_t* reader = hb_font_create(bare);
    // A name as long as this is cut: past any a reader takes.
    std::vector<char> name(65536);
    names.reserve(glyphCount);
    for (unsigned glyph = 0; glyph < glyphCount; ++glyph) {
        hb_codepoint_t found = 0;
        if (!hb_font_get_glyph_name(reader, glyph, name.data(), static_cast<unsigned>(name.size()))) {
            names.clear();
            break;
        }
        const std::size_t length = std::strlen(name.data());
        // A name cut at a NUL, or one two glyphs share, finds another glyph or none.
        if (length == 0 || length + 1 >= name.size() ||
            !hb_font_get_glyph_from_name(reader, name.data(), static_cast<int>(length), &found) || found != glyph) {
            names.clear();
            break;
        }
        names.emplace_back(name.data(), length);
    }
    hb_font_destroy(reader);
    hb_face_destroy(bare);
    return names;
}

}  // namespace realhost
