// The host's PostScript-to-PDF converter, "com.adobe.acrobat.ps". A plate
// EPS that the host wrote itself becomes its PDF directly (PlatePdf.h) when
// the options keep plate images as they are: a raster plate's image as it
// is, a vector plate as the PDF the host made with it; every other file goes to
// Ghostscript through its library interface, pdfwrite in safe mode, each
// EPS file cropped to its bounding box, in a child process of its own with
// its scratch files in a folder of their own beside the output, so that a
// conversion ends at its deadline or when asked to stop, leaving nothing.
#pragma once

#include <filesystem>
#include <string>

#include "realhost/conversion/BoundedProcess.h"
#include "realhost/conversion/ConverterSettings.h"

namespace realhost {

// Whether the host wrote the file to convert, and it is still as written.
enum class PlateOrigin { HostsOwn, Unknown };

// The PDF file the host made of a vector plate of its own from the same
// drawing as the plate's EPS, and the plate's title.
struct HostsPlatePdf {
    std::filesystem::path file;
    std::string title;
};

class PostScriptConverter {
public:
    static constexpr const char* kUniqueId = "com.adobe.acrobat.ps";

    struct Result {
        bool converted = false;
        // Why Ghostscript was ended before it finished: Finished when it was not.
        ProcessOutcome::Ending ending = ProcessOutcome::Ending::Finished;
        // Not converted because the output's disk is full: Ghostscript may
        // end as if it had succeeded, its file cut short.
        bool diskFull = false;
        std::string diagnostics;  // what Ghostscript said, for a failure
    };

    // What Ghostscript gave as its error in `diagnostics`, for a message:
    // "Ghostscript: limitcheck in definefont", or a word for none. It may
    // quote the file: printable ASCII only, and short.
    static std::string ErrorText(const std::string& diagnostics);

    // Converts the PostScript or EPS file at `input` into the PDF file
    // `output` with `options` (only those that ConverterSettings allows),
    // within `bounds`. For a plate of the host's own, `hostsPdf` is the PDF
    // made with it, if any. A failed conversion leaves no file at `output`.
    static Result Convert(const std::filesystem::path& input, const std::filesystem::path& output,
                          const ConverterOptions& options, PlateOrigin origin, const ProcessBounds& bounds = {},
                          const HostsPlatePdf& hostsPdf = {});

    // The same through Ghostscript, whatever the file.
    static Result ConvertWithGhostscript(const std::filesystem::path& input, const std::filesystem::path& output,
                                         const ConverterOptions& options, const ProcessBounds& bounds = {});
};

}  // namespace realhost
