#include "simhost/SimulatedHost.h"

#include <cstring>

#include "Tarnwick/host/HostTables.h"

namespace simhost {

struct SimulatedHost::SimulatedDocument final : PDDocObject {
    std::vector<SimulatedPage> pages;
};

SimulatedHost::SimulatedHost()
{
    core_.SetDocumentModel(this);
    host::AcquireHostTables(core_.coreTable());
    core_.ClearCallLog();
}

SimulatedHost::~SimulatedHost() { host::Tables() = {}; }

PDDoc SimulatedHost::AddDocument(const SimulatedDocumentSpec& spec)
{
    auto document = std::make_unique<SimulatedDocument>();
    document->path = spec.path;
    document->pages = spec.pages;
    if (!spec.path.empty())
        document->file = core_.AttachDocumentFile(spec.path);
    return core_.AdoptDocument(std::move(document));
}

PDInkRec SimulatedHost::MakeInkRecord(const std::string& inkName, std::size_t ordinal)
{
    PDInkRec ink;
    std::memset(&ink, 0, sizeof ink);
    ink.size = sizeof ink;
    ink.inkName = core_.AtomFromString(inkName.c_str());
    // Host fields that differ from report to report show which record was kept.
    for (std::size_t i = 0; i < sizeof ink.hostFields; ++i)
        ink.hostFields[i] = static_cast<std::uint8_t>(ordinal * 31 + i);
    return ink;
}

SimulatedHost::SimulatedDocument& SimulatedHost::Simulated(PDDocObject& document)
{
    auto* simulated = dynamic_cast<SimulatedDocument*>(&document);
    if (simulated == nullptr)
        core_.Raise(hostcore::kErrorBadDocument);
    return *simulated;
}

ASInt32 SimulatedHost::PageCount(PDDocObject& document)
{
    return static_cast<ASInt32>(Simulated(document).pages.size());
}

bool SimulatedHost::PageAvailable(PDDocObject& document, ASInt32 pageIndex)
{
    return Simulated(document).pages.at(static_cast<std::size_t>(pageIndex)).available;
}

std::vector<PDInkRec> SimulatedHost::PageInks(PDDocObject& document, ASInt32 pageIndex)
{
    std::vector<PDInkRec> inks;
    const SimulatedPage& page = Simulated(document).pages.at(static_cast<std::size_t>(pageIndex));
    for (std::size_t i = 0; i < page.inks.size(); ++i)
        inks.push_back(MakeInkRecord(page.inks[i], i));
    return inks;
}

ASBool SimulatedHost::MakeSeparations(PDDocObject&, ASInt32, const PDSeparationParams&)
{
    core_.Raise(hostcore::kErrorGeneral);
}

std::vector<AVConversionToPDFHandler> SimulatedHost::Converters() { return {}; }

AVConversionStatus SimulatedHost::Convert(AVConversionToPDFHandler, const ASCabObject&, ASUns32, const std::u16string&,
                                          PDDoc*)
{
    return kAVConversionFailed;
}

void SimulatedHost::Save(PDDocObject&, ASUns32, const std::u16string&) { core_.Raise(hostcore::kErrorGeneral); }

void SimulatedHost::Close(PDDocObject&) {}

}  // namespace simhost
