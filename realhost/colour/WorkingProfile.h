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

    // The profile at `path`, or nothing when the file cannot be read or is
    // not a CMYK ICC profile that colours can be converted into.
    static std::optional<WorkingProfile> Load(const std::filesystem::path& path);
};

// The bytes of the ICC profile file at `path`, unchecked; nothing when the
// file cannot be read or is empty.
std::optional<std::vector<unsigned char>> ReadProfileFile(const std::filesystem::path& path);

}  // namespace realhost
