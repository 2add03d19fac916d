// The real host's PDF intake and the plug-in's ink listing on whatever bytes
// a customer's file holds. The host opens the file or refuses it with a host
// error; an opened document's inks are listed as the separation command
// lists them (SetDocument, GetPlateNames). Afterwards the plate names are
// distinct, every page is given back to the host, and the document closes.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Tarnwick/engine/SeparationJob.h"
#include "Tarnwick/host/HostTables.h"
#include "platform/Platform.h"
#include "realhost/RealHost.h"

namespace {

// One host for the whole fuzzing run, and the file each input is written to.
struct Intake {
    realhost::RealHost host;
    std::filesystem::path folder;
    std::filesystem::path file;

    Intake()
        : folder(std::filesystem::temp_directory_path() / ("tarnwick-pdf-intake-" + std::to_string(::getpid()))),
          file(folder / "Customer.pdf")
    {
        std::filesystem::create_directories(folder);
        host::AcquireHostTables(host.core().coreTable());
    }
    ~Intake()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Intake intake;
    intake.host.core().ClearCallLog();  // the log would grow without end
    std::ofstream(intake.file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    PDDoc document = nullptr;
    try {
        document = intake.host.OpenDocument(platform::FromUtf8(intake.file.string()));
    } catch (const hostcore::UnhandledHostError&) {
        return 0;  // refused: not a PDF file, damaged or encrypted
    }

    std::vector<std::string> plateNames;
    try {
        SeparationJob job;
        job.SetDocument(document);
        job.GetPlateNames(plateNames);
    } catch (const hostcore::UnhandledHostError&) {
        // A page the host could not read: the command would report it.
    }
    Check(std::set<std::string>(plateNames.begin(), plateNames.end()).size() == plateNames.size());
    Check(intake.host.core().liveObjects().pages == 0);

    intake.host.core().CloseDocument(document);
    Check(intake.host.core().liveObjects().empty());
    return 0;
}
