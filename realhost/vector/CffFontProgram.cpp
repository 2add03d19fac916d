/*
 * Finds the bare CFF program inside a MuPDF font, with the name it carries, and tests whether
 * FreeType can load a given glyph of it. The data found points into the font's own buffer and is
 * not copied, so it is valid only while that buffer lives. When the search fails, the program
 * passed in may already be partly filled.
 */
#include "realhost/vector/CffFontProgram.h"

extern "C" {
#include <mupdf/fitz.h>
}

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace realhost {
namespace {

// Big-endian, at most 4 bytes; the caller checks that they exist.
unsigned Big(const unsigned char* bytes, int count)
{
    unsigned value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The first name of the CFF's Name INDEX; false when the CFF is not whole.
bool FirstName(const unsigned char* cff, std::size_t size, std::string& name)
{
    if (size < 4 || cff[0] != 1)
        return false;
    // The header's third byte is its own size, and the Name INDEX follows it: a two-byte count,
    // the offset size, then count + 1 offsets.
    const std::size_t index = cff[2];
    if (index + 3 > size)
        return false;
    const unsigned count = Big(cff + index, 2);
    const int offSize = cff[index + 2];
    if (count == 0 || offSize < 1 || offSize > 4 || index + 3 + 2 * offSize > size)
        return false;
    const unsigned char* offsets = cff + index + 3;
    // INDEX offsets count from the byte before the data, hence the - 1. With the index at 4, one
    // name and offsets of one byte, data is 8; offsets 1 and 7 give bytes 9 to 14.
    const std::size_t data = index + 3 + static_cast<std::size_t>(count + 1) * offSize - 1;
    const std::size_t first = data + Big(offsets, offSize);
    const std::size_t last = data + Big(offsets + offSize, offSize);
    if (first >= last || last > size || last - first > 127)
        return false;
    name.assign(reinterpret_cast<const char*>(cff + first), last - first);
    // Blanks, control characters, bytes beyond ASCII and PostScript's delimiters would end or
    // break a name written as a PostScript token.
    for (char character : name)
        if (character <= ' ' || character > '~' || std::strchr("()<>[]{}/%", character) != nullptr)
            return false;
    return true;
}

}  // namespace

bool CffProgramOf(fz_context* ctx, fz_font* font, CffFontProgram& program)
{
    // Emboldened, slanted or width-stretched glyphs are drawn differently from what the program
    // alone describes.
    if (font == nullptr || font->ft_face == nullptr || font->buffer == nullptr || font->flags.fake_bold ||
        font->flags.fake_italic || (font->flags.ft_stretch && font->width_table != nullptr))
        return false;
    auto* face = static_cast<FT_Face>(font->ft_face);
    if (!FT_HAS_GLYPH_NAMES(face))
        return false;
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, font->buffer, &data);
    program.data = data;
    program.size = size;
    // An OpenType font holds its CFF in the table "CFF ".
    if (size >= 12 && std::memcmp(data, "OTTO", 4) == 0) {
        const unsigned tables = Big(data + 4, 2);
        program.data = nullptr;
        for (unsigned i = 0; i < tables && 12 + 16 * (i + 1) <= size; ++i) {
            const unsigned char* entry = data + 12 + 16 * i;
            const std::size_t offset = Big(entry + 8, 4);
            const std::size_t length = Big(entry + 12, 4);
            // Comparing the offset first keeps the subtraction from wrapping below zero.
            if (std::memcmp(entry, "CFF ", 4) == 0 && offset <= size && length <= size - offset) {
                program.data = data + offset;
                program.size = length;
            }
        }
        if (program.data == nullptr)
            return false;
    }
    return FirstName(program.data, program.size, program.name);
}

bool ProgramLoadsGlyph(fz_font* font, int glyph)
{
    // The renderer's MuPDF context serves one thread and has no locks, so
    // FreeType is called as MuPDF calls it.
    auto* face = static_cast<FT_Face>(font->ft_face);
    // Unscaled loading needs no size set on the face. A successful load replaces the glyph in the
    // face's slot.
    return face != nullptr && glyph >= 0 && glyph < face->num_glyphs &&
           FT_Load_Glyph(face, static_cast<FT_UInt>(glyph),
                         FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_TRANSFORM) == 0;
}

}  // namespace realhost
