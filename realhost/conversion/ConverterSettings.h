// The settings of the PostScript-to-PDF converter: which Ghostscript pdfwrite
// options a settings cabinet may hold, their defaults for prepress plates,
// and the command-line arguments they become.
//
// Only the options listed here are ever passed on, and only with values of
// their kind, so that no setting can change what the converter reads or
// writes, or lift its safety mode.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace realhost {

using ConverterOptions = std::map<std::string, std::string>;

// Lossless, full-resolution plates: prepress settings without downsampling
// and with Flate, never JPEG, for the plate images.
ConverterOptions DefaultConverterOptions();

// Whether the options leave a plate's gray image as it is: full resolution,
// Flate, unconverted colour, unrotated page. Only then may a plate of the
// host's own be converted without Ghostscript.
bool KeepsPlateImagesAsTheyAre(const ConverterOptions& options);

// The PDF version the options ask for.
std::string PdfVersionOf(const ConverterOptions& options);

// Why `value` cannot be given to `option`, or nothing when it can.
std::optional<std::string> CheckConverterOption(const std::string& option, const std::string& value);

// The Ghostscript arguments ("-dPDFSETTINGS=/prepress") of every option that
// passes CheckConverterOption; the others are left out.
std::vector<std::string> ConverterArguments(const ConverterOptions& options);

}  // namespace realhost
