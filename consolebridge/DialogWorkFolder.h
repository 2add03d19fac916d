// The plate dialog's working folder, where it has the plug-in put the
// intermediate plate files: <cache>/Tarnwick/work, <cache> being
// $XDG_CACHE_HOME when it is absolute, else ~/.cache. Every run through the
// dialog empties it, so no output folder may be it or lie inside it; the
// dialog refuses one, and so do the program and the terminal prompt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace consolebridge {

// The user's home folder: $HOME, else the user database's; nothing when
// there is neither.
std::optional<std::filesystem::path> HomeFolder();

// Nothing when the user has no home folder.
std::optional<std::filesystem::path> DialogWorkFolder();

// True when `folder` is `container` or lies inside it: compared after
// making both absolute and resolving links, and by identity on disk, so
// another spelling of the same folder counts too.
bool LiesInside(const std::filesystem::path& folder, const std::filesystem::path& container);

// Why `folder` cannot take the output, or nothing when it can as far as the
// working folder goes.
std::optional<std::string> RefusalAsOutputFolder(const std::filesystem::path& folder);

}  // namespace consolebridge
