// The host's working CMYK profile: an ICC profile file, checked and described
// with Little CMS. Its bytes go to the renderer, which converts colours into
// it; its description is what the host reports as the working profile's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace realhost {

struct WorkingProfile {
    std::filesystem::path path;
    std::vector<unsigned char> bytes;
    std::u16string description;  // the profile's own description, or its file name when it has none

    // The profile of the file at `path`, whose `bytes` the caller read, or
    // nothing when they are not a CMYK ICC profile that colours can be
    // converted into.
    static std::optional<WorkingProfile> Of(const std::filesystem::path& path, std::vector<unsigned char> bytes);
};

}  // namespace realhost
