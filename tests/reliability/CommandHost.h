// One run of the separation command in a host of its own: a fresh simulated
// host that loads and starts the real plug-in from a plug-in folder shared by
// all runs (with the stand-in bridge), a document in the active window, and
// the dialog confirmed with chosen plates, an output folder and an image
// folder.
//
// It is the shell tests' fixture made outside the test framework, so that
// one test can run the command many times, each time in a new host.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/shell/PlugInFixture.h"

namespace reliability {

// Every regular file below a folder with its bytes, by path relative to it.
using FolderSnapshot = std::map<std::string, std::string>;
FolderSnapshot Snapshot(const std::filesystem::path& folder);

class CommandHost : public shelltest::PlugInFixture {
public:
    CommandHost();

    std::filesystem::path root() const { return folder.path(); }
    simhost::SimulatedHost& simulatedHost() { return host; }
    hostcore::HostCore& core() { return host.core(); }
    const std::vector<hostcore::PlugInFault>& faults() const { return loader.faults(); }
    AVCursor cursorBefore() const { return cursorBefore_; }

    // A document at `documentPath` (the root's Flyer.pdf when empty) in the
    // active window, every page using `pageInks`.
    void Open(std::vector<std::vector<std::string>> pageInks, std::u16string documentPath = {});
    // The dialog, once shown, confirms `chosen` with these folders.
    void Confirm(const std::vector<std::string>& chosen, const std::string& outputFolder,
                 const std::string& imageFolder);
    // The user choosing the command; the host's call log starts with it.
    // With `failing`, the host raises an error at that call of the command
    // (1-based).
    void Run(std::optional<std::size_t> failing = std::nullopt);
    // The next Run raises a host error at the `occurrence`-th call of
    // `operation` in the command (1-based).
    void FailAt(std::string operation, std::size_t occurrence);

    std::vector<std::u16string> alertMessages() { return AlertMessages(); }

private:
    void TestBody() override { }
    // The plug-in folder that every CommandHost of the process loads from.
    static const std::filesystem::path& SharedPlugInFolder();

    AVCursor cursorBefore_ = nullptr;
    std::vector<std::pair<std::string, std::size_t>> operationFaults_;
};

}  // namespace reliability
