// The real host's settings: the rendering resolution, the working CMYK
// profile, the language of host messages, and the user's overrides of the
// PostScript converter's default settings.
//
// They are read from a small text file of "key = value" lines ('#' starts a
// comment), at $TARNWICK_HOST_SETTINGS, else
// $XDG_CONFIG_HOME/tarnwick/host.conf, else ~/.config/tarnwick/host.conf;
// a missing file leaves every default, unless $TARNWICK_HOST_SETTINGS named
// it. Keys:
//   resolution = 300                      dots per inch of the separations
//   working-cmyk-profile = /path/to.icc   the working CMYK profile
//   default-rgb-profile = /path/to.icc    the profile of DeviceRGB colours
//   embedded-cmyk-profiles = keep | convert
//                                         ICC-based CMYK keeps its numbers (keep, the default) or
//                                         converts through its profile into the working CMYK
//   page-time-limit = 300                 seconds all the work of one page may take, its
//                                         separation and every plate's conversion together
//   memory-limit = 4096                   megabytes one page's separation may hold (default: half
//                                         the machine's memory, at most 4096); pages separated
//                                         ahead share it
//   render = auto | vector | raster       vector plates where the page allows them exactly and
//                                         raster plates elsewhere (auto, the default, and vector),
//                                         or pictures at the resolution throughout (raster)
//   plate-box = media | crop | bleed | trim
//                                         the page's box that each plate covers (default crop);
//                                         the plates keep the page's bleed, trim and art boxes
//   language = ja | en                    host messages (default: from the locale)
//   total-ink-limit = 300                 percent of total ink above which a page is noticed (0: none)
//   read-ahead-memory = 320               megabytes that pages separated ahead of the plug-in
//                                         may hold and take while they are separated
//   min-image-resolution, min-line-width, rich-black-text-size, fail-on
//                                         the preflight's thresholds (PreflightLimits.h)
//   ink-alias = NAME -> NAME, spot-to-process = all | NAME, ...
//                                         the ink manager (InkMapping.h); ink-alias repeats
//   marks, slug, mirror                   how plates are finished (PlateFinishing.h)
//   ps2pdf.<Option> = <value>             a converter option (ConverterSettings.h)
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "realhost/colour/InkMapping.h"
#include "realhost/finish/PlateFinishing.h"
#include "realhost/preflight/PreflightLimits.h"
#include "realhost/render/PlateFrame.h"

namespace realhost {

enum class MessageLanguage { Japanese, English };

// How plates are made: pictures at the host's resolution, or vector plates
// that keep the page's paths, text and images (VectorPlateDevice.h) on every
// page that PostScript can hold exactly for one ink, pictures elsewhere.
enum class RenderMode { Raster, Vector, Auto };

// The mode of a setting's or an option's value: "raster", "vector" or "auto".
std::optional<RenderMode> RenderModeOfName(const std::string& name);

struct HostSettings {
    static constexpr int kDefaultResolution = 300;
    static constexpr int kMinimumResolution = 36;
    static constexpr int kMaximumResolution = 5080;  // a platesetter's finest

    int resolution = kDefaultResolution;
    std::filesystem::path workingProfile = DefaultWorkingProfile();
    // The settings named the working profile: it is used for every document,
    // also one whose PDF/X output intent names another.
    bool workingProfileNamed = false;
    // ICC-based CMYK converts through its own profile into the working CMYK;
    // by default it keeps its numbers, as prepress expects.
    bool embeddedCmykConverted = false;
    std::filesystem::path defaultRgbProfile = DefaultRgbProfile();
    static constexpr int kDefaultPageTimeLimit = 300;  // seconds
    int pageTimeLimit = kDefaultPageTimeLimit;
    static constexpr int kMinimumMemoryLimit = 64;  // megabytes
    static constexpr int kMaximumMemoryLimit = 262144;
    std::size_t memoryLimit = DefaultMemoryLimit();  // bytes
    MessageLanguage language = LanguageOfLocale();
    RenderMode render = RenderMode::Auto;
    // The total ink (TotalInk.h) a page may reach, in percent, before the
    // host gives notice; 0 for no limit.
    static constexpr int kDefaultTotalInkLimit = 300;
    static constexpr int kMaximumTotalInkLimit = 10000;
    int totalInkLimit = kDefaultTotalInkLimit;
    // Pages separated ahead of the plug-in (ReadAhead.h): the memory they
    // may take, and how many threads separate at once, the host's own
    // among them (0: one for each core the process may use; 1: no read-ahead).
    static constexpr int kDefaultReadAheadMegabytes = 320;
    static constexpr int kMinimumReadAheadMegabytes = 16;
    int readAheadMegabytes = kDefaultReadAheadMegabytes;
    int jobs = 0;
    PageBox plateBox = PageBox::Crop;
    PreflightLimits preflight;
    InkMapping inkMapping;
    // How each converted plate is finished: marks, polarity, screen, mirror.
    PlateFinishing finishing;
    // Converter options by name, as the user wrote them; checked when read.
    std::map<std::string, std::string> converterOverrides;

    // The CMYK profile that Debian's Ghostscript installs (package libgs-common).
    static std::filesystem::path DefaultWorkingProfile();
    // The RGB profile that Debian's Ghostscript installs, as its tiffsep device uses it.
    static std::filesystem::path DefaultRgbProfile();
    // Japanese when LC_ALL, LC_MESSAGES or LANG (the first one set) starts with "ja".
    static MessageLanguage LanguageOfLocale();
    // The settings file this user's host reads.
    static std::filesystem::path DefaultLocation();
    // Whether the user named that file ($TARNWICK_HOST_SETTINGS), so that it must exist.
    static bool LocationIsNamed();
    // Half the machine's memory, at most 4 GB.
    static std::size_t DefaultMemoryLimit();
};

// The problems of a settings file listed one by one; past them, they are counted.
constexpr std::size_t kMostSettingsProblemsListed = 10;

// Applies the lines of a settings file to `settings`. Each line that cannot be
// used is reported ("line 3: unknown key 'colour'") and changes nothing; past
// the first kMostSettingsProblemsListed, a last line counts the others ("and
// 12 more lines that cannot be used"). A key that takes effect a second time
// is noted in `notes`, once for each key.
std::vector<std::string> ApplySettingsText(const std::string& text, HostSettings& settings,
                                           std::vector<std::string>* notes = nullptr);

// The defaults with the file at `location` applied; a missing file is no
// error unless `mustExist` (a file the user named). The file is read as
// InputFile.h reads, up to kMostSettingsBytes. Problems are appended to
// `problems` and notes to `notes`, one line each, naming the file.
HostSettings LoadHostSettings(const std::filesystem::path& location, std::vector<std::string>& problems,
                              std::vector<std::string>* notes = nullptr, bool mustExist = false);

}  // namespace realhost
