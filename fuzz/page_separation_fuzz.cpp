// The real host's separation of a page on whatever bytes a customer's file
// holds, the whole way a page goes: its inks, its raster plates and its
// vector plates, each under the host's page time limit and memory limit.
// The page is separated into its plates, or it fails with a reason. A
// separated page gives every plate every row, once, in order; a failed one
// never looks finished; no step outlasts the time limit by more than a few
// seconds, however the page is made.

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "realhost/HostSettings.h"
#include "realhost/page/InkInventory.h"
#include "realhost/render/PdfRenderer.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

constexpr std::chrono::seconds kTimeLimit{2};
// What a step may run past the limit: MuPDF's steps between two looks at
// the deadline (one image decoded, one pattern's tiles copied) on a
// sanitizer build.
constexpr std::chrono::seconds kOverrun{10};
constexpr std::size_t kMemoryLimit = std::size_t{256} << 20;

// Ends a step's time; aborts when the step outlasted its limit.
class StepClock {
public:
    void Check(const char* step)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - started_ > kTimeLimit + kOverrun) {
            std::fprintf(stderr, "%s ran past the page time limit\n", step);
            std::abort();
        }
        started_ = now;
    }

private:
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

std::vector<unsigned char> Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class RowCounter final : public realhost::PlateBandSink {
public:
    void Begin(const realhost::PlateGeometry& geometry) override
    {
        Check(!begun);
        begun = true;
        height = geometry.height;
    }
    void Band(const realhost::PlateBand& band) override
    {
        Check(begun && !ended && band.top == rows && band.rows > 0);
        rows += band.rows;
    }
    void End() override { ended = true; }

    bool begun = false;
    bool ended = false;
    int height = 0;
    int rows = 0;
};

// One renderer for the whole run, and the file each input is written to.
struct Separation {
    realhost::PdfRenderer renderer;
    std::filesystem::path folder;
    std::filesystem::path file;

    Separation()
        : folder(std::filesystem::temp_directory_path() / ("tarnwick-page-separation-" + std::to_string(::getpid()))),
          file(folder / "Customer.pdf")
    {
        std::filesystem::create_directories(folder);
        auto colours = realhost::ColourConversion::Create(Bytes(realhost::HostSettings::DefaultWorkingProfile()),
                                                          Bytes(realhost::HostSettings::DefaultRgbProfile()));
        Check(colours.has_value());
        renderer.SetColourConversion(*colours);
        // Small bands and single-spot passes reach every seam of the renderer.
        renderer.SetBandBytes(4096);
        renderer.SetSpotsPerPass(1);
        renderer.SetPageTimeLimit(kTimeLimit);
        renderer.SetMemoryLimit(kMemoryLimit);
    }
    ~Separation()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Separation separation;
    std::ofstream(separation.file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    std::unique_ptr<realhost::PdfFile> file;
    if (separation.renderer.Open(separation.file.string(), file) != realhost::PdfRenderer::OpenStatus::Opened)
        return 0;
    StepClock clock;
    realhost::SeparationOutcome inkFailure;
    const auto spots = separation.renderer.SpotInks(*file, 0, &inkFailure);
    clock.Check("the page's inks");
    if (!spots) {
        Check(inkFailure.status != realhost::SeparationOutcome::Status::Separated);
        return 0;
    }
    std::vector<std::string> inks = realhost::ProcessInkNames();
    inks.insert(inks.end(), spots->begin(), spots->end());
    inks.push_back("Not On The Page");

    RowCounter plates;
    const auto outcome = separation.renderer.DrawPlates(*file, 0, 20, inks, plates);
    clock.Check("the raster plates");
    if (outcome.status == realhost::SeparationOutcome::Status::Separated)
        Check(plates.ended && plates.rows == plates.height);
    else
        Check(!plates.ended);

    std::size_t vectorPlates = 0;
    const auto vector = separation.renderer.DrawVectorPlates(
        *file, 0, 20, inks,
        [&](std::size_t plate, const realhost::PlateGeometry&, const realhost::VectorPlateContent&) {
            Check(plate == vectorPlates++);
        });
    clock.Check("the vector plates");
    if (vector.outcome.status == realhost::SeparationOutcome::Status::Separated && vector.obstacle.empty())
        Check(vectorPlates == inks.size());
    return 0;
}
