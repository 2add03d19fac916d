#include "hostapp/ShownPath.h"

#include <system_error>

namespace hostapp {

std::filesystem::path ShownPath(const std::filesystem::path& given)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error)
        return given;
    std::filesystem::path normal = absolute.lexically_normal();
    // "/home/me/." is "/home/me/" now: named without the slash.
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    if (!std::filesystem::exists(absolute, error) || std::filesystem::equivalent(absolute, normal, error))
        return normal;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? normal : resolved;
}

}  // namespace hostapp
