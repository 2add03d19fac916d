// The separation job on a large document: 2,000 pages of 12 inks each, on
// the simulated host, which writes and converts real files. SetDocument and
// GetPlateNames are the engine's alone; MakePlateFiles is mostly the host's
// file work, which the baseline does without the engine so that the two can
// be compared.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Tarnwick/engine/BridgeBinding.h"
#include "Tarnwick/engine/SeparationJob.h"
#include "platform/Platform.h"
#include "simhost/SimulatedHost.h"

namespace {

constexpr int kPages = 2000;
constexpr int kInksPerPage = 12;
constexpr const char* kProfile = "Coated FOGRA39 (ISO 12647-2:2004)";

std::vector<std::string> InkNames()
{
    std::vector<std::string> names{"Cyan", "Magenta", "Yellow", "Black"};
    // The four process inks come first, then spot names until the list is full: with 12 inks,
    // `spot` runs from 0 to 7 and gives PANTONE 100 C to PANTONE 107 C.
    for (int spot = 0; names.size() < kInksPerPage; ++spot)
        names.push_back("PANTONE " + std::to_string(100 + spot) + " C");
    return names;
}

simhost::SimulatedDocumentSpec LargeDocument()
{
    simhost::SimulatedDocumentSpec catalogue{u"C:\\Jobs\\Catalogue.pdf", {}};
    const std::vector<std::string> inks = InkNames();
    // Every page carries the same 12 names, so the document has 24,000 ink entries but only 12
    // distinct ones.
    for (int page = 0; page < kPages; ++page)
        catalogue.pages.push_back({inks, true});
    return catalogue;
}

// A working folder of its own, in memory where the system has one, so that
// the disk does not dominate the figures.
class BenchFolder {
public:
    BenchFolder()
    {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::random_device random;
        // `create_directory` returns false when the name is already taken, and another number is
        // drawn. Any other failure throws, so a base folder that cannot be written to does not
        // loop forever.
        do
            path_ = base / ("tarnwick-bench-" + std::to_string(random()));
        while (!std::filesystem::create_directory(path_));
        std::filesystem::create_directory(path_ / "image");
        std::filesystem::create_directory(path_ / "out");
    }
    ~BenchFolder()
    {
        // With an error code `remove_all` reports failure without throwing, which a destructor
        // must not do; whatever cannot be deleted stays behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::u16string wide(const char* name) const { return platform::FromUtf8((path_ / name).string()); }
    std::filesystem::path path(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The bridge callback is a plain function with no context argument, so the folder reaches it
// through this static. It has to be set before the run that asks for it.
std::u16string& ImageFolderAnswer()
{
    static std::u16string folder;
    return folder;
}

void TARNBRIDGE_CALL BenchGetImageFolder(std::u16string& szFolder) { szFolder = ImageFolderAnswer(); }

std::vector<std::string> Chosen(int count)
{
    std::vector<std::string> inks = InkNames();
    // Keeps the first `count` names: 0 gives an empty list, 1 gives Cyan alone. A count above 12
    // would append empty names.
    inks.resize(static_cast<std::size_t>(count));
    return inks;
}

void BM_SetDocument(benchmark::State& state)
{
    simhost::SimulatedHost host;
    PDDoc document = host.AddDocument(LargeDocument());
    for (auto _ : state) {
        // A new job for each pass; its construction and, since timing has resumed by the end of
        // the body, its destruction are part of the figure.
        SeparationJob job;
        job.SetDocument(document);
        benchmark::DoNotOptimize(job.GetPages().data());
        // The simulated host logs its calls, and the log is emptied off the clock so that it does
        // not grow from pass to pass.
        state.PauseTiming();
        host.core().ClearCallLog();
        state.ResumeTiming();
    }
    // The library multiplies the value by the iterations and divides by the time: 10 passes in 4 s
    // give 2,000 * 10 / 4 = 5,000 pages/s.
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GetPlateNames(benchmark::State& state)
{
    simhost::SimulatedHost host;
    SeparationJob job;
    job.SetDocument(host.AddDocument(LargeDocument()));
    std::vector<std::string> names;
    for (auto _ : state) {
        job.GetPlateNames(names);
        benchmark::DoNotOptimize(names.data());
        state.PauseTiming();
        host.core().ClearCallLog();
        state.ResumeTiming();
    }
    // Counts ink entries per pass, 2,000 * 12 = 24,000, not the distinct names.
    state.counters["inks/s"] = benchmark::Counter(kPages * kInksPerPage, benchmark::Counter::kIsIterationInvariantRate);
}

// Argument: how many of the 12 plates are chosen.
void BM_MakePlateFiles(benchmark::State& state)
{
    // Declared before the host and the job, so it is destroyed after them and the folder outlives
    // both.
    BenchFolder folder;
    ImageFolderAnswer() = folder.wide("image");
    bridge::BindBridge({nullptr, nullptr, &BenchGetImageFolder});
    simhost::SimulatedHost host;
    SeparationJob job;
    job.SetDocument(host.AddDocument(LargeDocument()));
    const std::vector<std::string> chosen = Chosen(static_cast<int>(state.range(0)));
    std::size_t hostCalls = 0;
    for (auto _ : state) {
        if (!job.MakePlateFiles(chosen, folder.wide("out"), kProfile))
            state.SkipWithError("the run failed");
        state.PauseTiming();
        // Read before the log is cleared and overwritten in each pass, so the counter shows the
        // last pass and not a sum.
        hostCalls = host.core().callCount();
        host.core().ClearCallLog();
        state.ResumeTiming();
    }
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["host calls"] = static_cast<double>(hostCalls);
    state.counters["converters held"] = static_cast<double>(job.GetConverters().size());
    // Replaces the binding before the folder goes, so that no later benchmark is answered with a
    // path that has been deleted.
    bridge::BindBridge({});
}

// The host's file work of the same run without the engine: each page's
// intermediate files written and deleted, each chosen plate read and saved
// as a PDF file under a temporary name.
void BM_HostFileWorkBaseline(benchmark::State& state)
{
    BenchFolder folder;
    const std::vector<std::string> inks = InkNames();
    const auto chosen = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (int page = 0; page < kPages; ++page) {
            std::vector<std::string> intermediates;
            // All 12 intermediates are written whatever the argument is; only the PDF work below
            // depends on it. An argument of 1 means 24,000 files written and deleted and 2,000
            // PDFs per pass.
            for (const std::string& ink : inks) {
                const std::string path = (folder.path("image") / ("p" + std::to_string(page) + ink + ".eps")).string();
                const std::string content = simhost::SimulatedHost::IntermediateContent(page, ink);
                std::FILE* file = std::fopen(path.c_str(), "wb");
                std::fwrite(content.data(), 1, content.size(), file);
                std::fclose(file);
                intermediates.push_back(path);
            }
            // `intermediates` follows the order of `inks`, so `j` names the same plate in both.
            // `chosen` must not exceed 12, or the index leaves the lists.
            for (std::size_t j = 0; j < chosen; ++j) {
                char buffer[256];
                std::FILE* in = std::fopen(intermediates[j].c_str(), "rb");
                benchmark::DoNotOptimize(std::fread(buffer, 1, sizeof buffer, in));
                std::fclose(in);
                const std::string pdf = simhost::SimulatedHost::PdfContent(page, inks[j]);
                const std::string target =
                    (folder.path("out") / ("p" + std::to_string(page) + inks[j] + ".pdf")).string();
                std::FILE* out = std::fopen((target + ".saving").c_str(), "wb");
                std::fwrite(pdf.data(), 1, pdf.size(), out);
                std::fclose(out);
                std::rename((target + ".saving").c_str(), target.c_str());
            }
            // Deleted page by page, so at most 12 intermediates exist at a time.
            for (const std::string& path : intermediates)
                std::remove(path.c_str());
        }
    }
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_SetDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetPlateNames)->Unit(benchmark::kMillisecond);
// Both benchmarks take the same arguments (none, one and all 12 plates) and a fixed three passes,
// so their rows can be compared pair by pair.
BENCHMARK(BM_MakePlateFiles)->Arg(0)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostFileWorkBaseline)->Arg(0)->Arg(1)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
