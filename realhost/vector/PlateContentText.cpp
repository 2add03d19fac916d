/*
 * Turns numbers, matrices, grays and paths into the text of a plate's content, appended to a
 * string the caller owns. A function pointer picks the number form and a table picks the
 * operators, so one path walk serves both plates. MuPDF's walker reads the path, and its callbacks
 * share a struct in which a failure is only noted. WritePath raises that failure once the walk is
 * over.
 */
#include "realhost/vector/PlateContentText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>

#include "realhost/vector/VectorDeviceCalls.h"

namespace realhost {

// A coordinate far out on a large page keeps a thousandth of a point.
void PostScriptNumber(std::string& out, double value)
{
    // The comparison is negated so that NaN, which compares false with everything, is refused
    // along with infinity.
    if (!(std::fabs(value) <= std::numeric_limits<float>::max()))
        throw UnwritableNumber();
    if (std::fabs(value) < 1e-9)
        value = 0;
    // Digits before the point: 12345.678 has 5, so it is printed with 8 significant digits and
    // keeps its three decimals. A value below 1 counts 0 and gets the least precision, 6.
    const int wholeDigits = std::fabs(value) >= 1 ? static_cast<int>(std::log10(std::fabs(value))) + 1 : 0;
    char text[48];
    std::snprintf(text, sizeof text, "%.*g ", std::clamp(wholeDigits + 3, 6, 17), value);
    out += text;
}

void PdfNumber(std::string& out, double value)
{
    if (!std::isfinite(value) || std::fabs(value) < 1e-12)
        value = 0;
    const double magnitude = std::fabs(value);
    // 0.00123456 has a logarithm that floors to -3, so it gets 8 decimals and keeps its six
    // digits. The limit of 12 decimals costs still smaller values some of theirs.
    const int decimals = magnitude >= 1 || magnitude == 0
                             ? 4
                             : std::clamp(5 - static_cast<int>(std::floor(std::log10(magnitude))), 4, 12);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string number = text;
    // The decimal point ends the stripping, so 100.0000 becomes 100 and not 1.
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    if (number == "-0")
        number = "0";
    out += number;
    out += ' ';
}

void WriteMatrixNumbers(std::string& out, fz_matrix m, NumberForm number)
{
    for (float value : {m.a, m.b, m.c, m.d, m.e, m.f})
        number(out, value);
}

void WriteGray(std::string& out, float tint, NumberForm number, const char* op)
{
    number(out, 1.0f - tint);
    out += op;
}

namespace {

struct PathText {
    std::string* out;
    NumberForm number;
    const PathOperators* operators;
    const fz_matrix* transform;
    enum class Failure { None, NoMemory, Unwritable } failure = Failure::None;
};

// The walker's callbacks run inside MuPDF: nothing may leave them but a
// note that memory ran out or a number cannot be written.
template <typename Write>
void Segment(void* arg, Write write)
{
    auto* path = static_cast<PathText*>(arg);
    // MuPDF walks on after a failure, so later segments are skipped and the first failure is the
    // one reported.
    if (path->failure != PathText::Failure::None)
        return;
    try {
        write(*path);
    } catch (const UnwritableNumber&) {
        path->failure = PathText::Failure::Unwritable;
    } catch (const std::exception&) {
        path->failure = PathText::Failure::NoMemory;
    }
}

void Point(PathText& path, float x, float y)
{
    if (path.transform != nullptr) {
        const fz_point point = fz_transform_point_xy(x, y, *path.transform);
        x = point.x;
        y = point.y;
    }
    path.number(*path.out, x);
    path.number(*path.out, y);
}

void MoveTo(fz_context*, void* arg, float x, float y)
{
    Segment(arg, [&](PathText& path) {
        Point(path, x, y);
        *path.out += path.operators->moveto;
    });
}

void LineTo(fz_context*, void* arg, float x, float y)
{
    Segment(arg, [&](PathText& path) {
        Point(path, x, y);
        *path.out += path.operators->lineto;
    });
}

void CurveTo(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    Segment(arg, [&](PathText& path) {
        Point(path, x1, y1);
        Point(path, x2, y2);
        Point(path, x3, y3);
        *path.out += path.operators->curveto;
    });
}

void ClosePath(fz_context*, void* arg)
{
    Segment(arg, [&](PathText& path) { *path.out += path.operators->closepath; });
}

}  // namespace

void WritePath(fz_context* ctx, std::string& out, const fz_path* path, NumberForm number,
               const PathOperators& operators, const fz_matrix* transform)
{
    // The other callbacks must stay null: MuPDF then breaks rectangles, quadratic curves and the
    // short curve forms down into the four set here.
    fz_path_walker walker = {};
    walker.moveto = MoveTo;
    walker.lineto = LineTo;
    walker.curveto = CurveTo;
    walker.closepath = ClosePath;
    PathText text{&out, number, &operators, transform};
    fz_walk_path(ctx, path, &walker, &text);
    // On either failure `out` still holds whatever was written before it.
    if (text.failure == PathText::Failure::Unwritable)
        RaisingInMuPdf(ctx, [] { throw UnwritableNumber(); });
    if (text.failure == PathText::Failure::NoMemory)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while writing a vector plate");
}

}  // namespace realhost
