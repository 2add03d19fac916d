// The host's alerts as windows, beside the terminal's text, for a run whose
// plates were chosen in the plate dialog. The window is a program of its own
// on the managed runtime (alertwindow/AlertWindow.cs), so that nothing it
// does can disturb the run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace hostapp {

// Shows `message` (UTF-8) under `title` with the success or the failure icon
// and waits until the window is closed, or until `stopped` says the run is
// stopping, which closes it. False when no window could be shown (no
// runtime, no display): the terminal's text is then all the user gets.
bool ShowAlertWindow(const std::filesystem::path& program, const std::string& title, bool success,
                     const std::string& message, const std::function<bool()>& stopped);

}  // namespace hostapp
