// Defects of a page's PDF objects that every reader draws past, told apart
// from those that lose drawing.
//
// - A Type 3 font whose glyphs show another Type 3 font draws it only when
//   that font was loaded first: the fonts are loaded innermost first.
// - A Type 3 font whose glyphs show a font that is already being shown
//   (itself, or a font whose glyphs show it) would recurse without end:
//   the cycle is cut at the repeated font, which draws nothing there, as
//   readers do (Ghostscript, Poppler). The cut changes the open document
//   in memory only.
// - A compressed (Flate) stream that ends without its end marker holds all
//   its data when its content stops after a whole operator, or its image
//   has every sample; otherwise drawing was lost.
//
// Both run inside the caller's MuPDF error frame and may throw through it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct fz_context;
struct pdf_obj;

namespace realhost {

// The cuts made so far in a document: font object number -> what was done,
// in English.
using Type3Cuts = std::map<int, std::string>;

// Cuts every Type 3 font cycle the page's fonts lead to, adding each cut to
// `cuts`, loads the page's Type 3 fonts innermost first, and adds to
// `notices` what was done for each font of the page that was cut, now or
// for an earlier page. A font counts as shown by a glyph that selects it
// with Tf. Raises MuPDF's error, saying why, when memory ran out or when the
// page's resources nest deeper than the walk follows; at `deadline` it
// stops reading glyphs, and the page's own run ends there anyway.
void CutType3FontCycles(fz_context* ctx, pdf_obj* page, Type3Cuts& cuts, std::vector<std::string>& notices,
                        std::chrono::steady_clock::time_point deadline);

// How the page's compressed streams that end without their end marker
// stand: all whole, or the first one that lost data. One that cannot be
// found among the page's content streams and images counts as lost. Stops
// at `deadline`, saying so.
struct EarlyStreamEnds {
    bool dataLost = false;
    std::string what;  // the stream, and what it lost or that it was whole
    bool pastDeadline = false;
};
EarlyStreamEnds CheckEarlyStreamEnds(fz_context* ctx, pdf_obj* page, std::chrono::steady_clock::time_point deadline);

// Calls `visit` with each image the page draws from, once: those of its
// content, forms, tiling patterns, Type 3 glyphs, soft mask groups and
// annotation appearances, and their masks, as deep as the walk for
// CutType3FontCycles follows.
void VisitPageImages(fz_context* ctx, pdf_obj* page, const std::function<void(pdf_obj* image)>& visit);

}  // namespace realhost
