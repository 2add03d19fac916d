// One plate of a separated page as an Encapsulated PostScript file: a
// DSC-conforming, grayscale EPS whose bounding box is the page's size in
// points, with the plate's ink coverage as gray (full ink black, no ink
// white), compressed and in 7-bit text.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "realhost/PlateBands.h"

namespace realhost {

// Receives the file's bytes in order; it may raise a host error.
using EpsSink = std::function<void(const char* data, std::size_t size)>;

struct PlateDescription {
    std::string title;    // the document's name and the page, for %%Title
    std::string inkName;  // for %%PlateColor
};

// Writes one plate's EPS as its rows arrive: the header at once, then the
// image data band by band, then the trailer at Finish.
class PlateEpsWriter {
public:
    PlateEpsWriter(const PlateGeometry& geometry, const PlateDescription& description, EpsSink sink);
    ~PlateEpsWriter();
    PlateEpsWriter(const PlateEpsWriter&) = delete;
    PlateEpsWriter& operator=(const PlateEpsWriter&) = delete;

    // `rows` rows of the plate's width, 8-bit coverage (255 full ink).
    void WriteRows(const unsigned char* coverage, int rows);
    void Finish();

private:
    struct Stages;
    EpsSink sink_;
    int width_;
    std::unique_ptr<Stages> stages_;
    std::vector<unsigned char> row_;
};

struct PlateTarget {
    PlateDescription description;
    EpsSink sink;
};

// The plates of one page, each to its own EPS, in the order of the targets.
class PlateEpsSet final : public PlateBandSink {
public:
    explicit PlateEpsSet(std::vector<PlateTarget> targets);
    ~PlateEpsSet() override;

    void Begin(const PlateGeometry& geometry) override;
    void Band(const PlateBand& band) override;
    void End() override;

private:
    std::vector<PlateTarget> targets_;
    std::vector<std::unique_ptr<PlateEpsWriter>> writers_;
};

}  // namespace realhost
