#include "tests/shell/PlugInFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Platform.h"
#include "tests/support/ProcessEnvironment.h"

namespace shelltest {

std::string TrustDialogRegistry(const std::string& data)
{
    // The data goes in unquoted, so the caller chooses its type: "dword:00000001" gives a number,
    // and "hex:" gives a value without data.
    return std::string(kRegistryKeyLine) + "\n\"bDistillerAlwaysShowTrustDialog\"=" + data + "\n";
}

PlugInFixture::PlugInFixture() : plugInFolder_(folder.path() / "plug_ins")
{
    PreparePlugInFolder(plugInFolder_);
    PrepareHost();
}

// Copies nothing: the folder must already hold the plug-in and the bridge.
PlugInFixture::PlugInFixture(std::filesystem::path sharedPlugInFolder) : plugInFolder_(std::move(sharedPlugInFolder))
{
    PrepareHost();
}

void PlugInFixture::PreparePlugInFolder(const std::filesystem::path& plugInFolder)
{
    std::filesystem::create_directories(plugInFolder);
    // copy_file throws when the target exists, so preparing the same folder a second time fails
    // here.
    std::filesystem::copy_file(TARNWICK_PLUGIN_FILE,
                               plugInFolder / std::filesystem::path(TARNWICK_PLUGIN_FILE).filename());
    const platform::LibraryFileName bridge = platform::PlatformLibraryName(u"Tarnbridge", u"dll");
    std::filesystem::copy_file(TARNWICK_STANDIN_BRIDGE_FILE,
                               plugInFolder / platform::ToUtf8(bridge.fileName + u"." + bridge.extension));
}

void PlugInFixture::PrepareHost()
{
    testsupport::SetVariable("TARNBRIDGE_STANDIN_SCRIPT", (folder.path() / "bridge-script.txt").string());
    testsupport::SetVariable("TARNBRIDGE_STANDIN_LOG", (folder.path() / "bridge-log.txt").string());
    // With the value zero and a cancelled dialog, a run on an open document reaches the dialog and
    // ends without an alert.
    WriteRegistry(TrustDialogRegistry("dword:00000000"));
    ScriptBridge("dialog=cancel\n");
}

PlugInFixture::~PlugInFixture()
{
    testsupport::UnsetVariable("TARNBRIDGE_STANDIN_SCRIPT");
    testsupport::UnsetVariable("TARNBRIDGE_STANDIN_LOG");
}

std::filesystem::path PlugInFixture::plugInPath() const
{
    return plugInFolder() / std::filesystem::path(TARNWICK_PLUGIN_FILE).filename();
}

std::filesystem::path PlugInFixture::bridgePath() const
{
    const platform::LibraryFileName name = platform::PlatformLibraryName(u"Tarnbridge", u"dll");
    return plugInFolder() / platform::ToUtf8(name.fileName + u"." + name.extension);
}

const hostcore::LoadedPlugIn& PlugInFixture::StartPlugIn() { return loader.Load(testsupport::Wide(plugInPath())); }

void PlugInFixture::WriteRegistry(const std::string& content) const { registry.Write(content); }

void PlugInFixture::RemoveRegistry() const { registry.Clear(); }

void PlugInFixture::ScriptBridge(const std::string& lines) const
{
    // Opening the stream truncates the file, so a script replaces the earlier one whole. The
    // temporary closes with the statement, which writes the text out before the command runs.
    std::ofstream(folder.path() / "bridge-script.txt") << lines;
}

std::vector<BridgeCall> PlugInFixture::BridgeCalls() const
{
    std::vector<BridgeCall> calls;
    std::ifstream log(folder.path() / "bridge-log.txt");
    std::string line;
    while (std::getline(log, line)) {
        std::istringstream fields(line);
        BridgeCall call;
        std::string library;
        // The line splits at its first two tabs into function and library; the rest of it is the
        // detail. Missing fields stay empty.
        std::getline(fields, call.function, '\t');
        std::getline(fields, library, '\t');
        std::getline(fields, call.detail);
        call.library = library;
        calls.push_back(call);
    }
    return calls;
}

std::vector<std::string> PlugInFixture::BridgeFunctionsCalled() const
{
    std::vector<std::string> functions;
    for (const BridgeCall& call : BridgeCalls())
        functions.push_back(call.function);
    return functions;
}

PDDoc PlugInFixture::OpenDocument(std::vector<std::vector<std::string>> pageInks, std::u16string path)
{
    if (path.empty())
        path = folder.wide("Flyer.pdf");
    simhost::SimulatedDocumentSpec request{path, {}};
    for (auto& inks : pageInks)
        request.pages.push_back({std::move(inks)});
    PDDoc document = host.AddDocument(request);
    host.core().OpenDocumentWindow(document);
    return document;
}

void PlugInFixture::RunCommand() { loader.ExecuteMenuItem("Qvex:Tarnlet"); }

std::vector<std::u16string> PlugInFixture::AlertMessages()
{
    std::vector<std::u16string> messages;
    for (const hostcore::AlertRecord& alert : host.core().alerts())
        messages.push_back(alert.message);
    return messages;
}

void PlugInFixture::ExpectNoFaultsOrLeaks()
{
    for (const hostcore::PlugInFault& fault : loader.faults())
        ADD_FAILURE() << "fault in " << fault.procedure << ": " << fault.what;
    const hostcore::LiveObjects live = host.core().liveObjects();
    EXPECT_TRUE(live.empty()) << live.Describe();
    // front() is evaluated just when the expectation fails, and then the list has an element.
    EXPECT_TRUE(host.core().misuses().empty()) << host.core().misuses().front();
}

}  // namespace shelltest
