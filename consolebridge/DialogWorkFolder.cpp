/*
 * Works out where the plate dialog keeps its intermediate files and refuses output folders inside
 * that place. The refusal builds the working folder from the environment or the user's home, then
 * climbs from the candidate folder towards the root looking for it. Nothing is created or kept
 * between calls, so a changed environment shows at the next call.
 */
#include "consolebridge/DialogWorkFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace consolebridge {

std::optional<std::filesystem::path> HomeFolder()
{
    if (const char* variable = std::getenv("HOME"); variable != nullptr && *variable != '\0')
        return std::filesystem::path(variable);
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> DialogWorkFolder()
{
    std::filesystem::path cache;
    // A relative value is passed over, and so is an empty one, since an empty path is not
    // absolute.
    if (const char* configured = std::getenv("XDG_CACHE_HOME");
        configured != nullptr && std::filesystem::path(configured).is_absolute())
        cache = configured;
    else if (const std::optional<std::filesystem::path> home = HomeFolder())
        cache = *home / ".cache";
    else
        return std::nullopt;
    return (cache / "Tarnwick" / "work").lexically_normal();
}

bool LiesInside(const std::filesystem::path& folder, const std::filesystem::path& container)
{
    std::error_code error;
    const std::filesystem::path resolved =
        std::filesystem::weakly_canonical(std::filesystem::absolute(folder, error), error);
    if (error)
        return false;
    const std::filesystem::path outer =
        std::filesystem::weakly_canonical(std::filesystem::absolute(container, error), error);
    if (error)
        return false;
    // Climbs one parent at a time; the root is its own parent, which ends the loop.
    for (std::filesystem::path step = resolved;; step = step.parent_path()) {
        if (step == outer)
            return true;
        std::error_code ignored;
        // Catches a folder reached under another spelling; a step not yet on disk only sets the
        // ignored error and counts as different.
        if (std::filesystem::equivalent(step, outer, ignored))
            return true;
        if (step == step.parent_path() || step.empty())
            return false;
    }
}

std::optional<std::string> RefusalAsOutputFolder(const std::filesystem::path& folder)
{
    const std::optional<std::filesystem::path> work = DialogWorkFolder();
    if (!work || !LiesInside(folder, *work))
        return std::nullopt;
    return "the output folder " + folder.string() + " lies in the plate dialog's working folder " + work->string() +
           ", which every dialog run empties: choose another folder";
}

}  // namespace consolebridge
