/*
 * Turns a PostScript or EPS file into a PDF by one of two routes. Convert tries the direct plate
 * writers when the caller vouches for the plate and the options leave its images alone; if that
 * route does not apply or fails, ConvertWithGhostscript takes over. There the parent builds the
 * arguments and a scratch folder, and a child process within the given bounds runs a single
 * Ghostscript instance whose console text comes back as diagnostics. A clean exit is not enough
 * for success: the file must also end as a PDF does. ErrorText cuts a short message out of such
 * diagnostics.
 */
#include "realhost/conversion/PostScriptConverter.h"

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "realhost/conversion/PdfSaver.h"
#include "realhost/conversion/PlatePdf.h"
#include "realhost/files/WholeFile.h"

namespace realhost {
namespace {

// Ghostscript's console output, passed on to the caller for the failure's
// diagnostics.
int PassOutput(void* caller, const char* text, int length)
{
    // The handle is the address of RunGhostscript's descriptor, given to gsapi_new_instance, so
    // that variable must outlive the instance.
    const int output = *static_cast<int*>(caller);
    for (int done = 0; done < length;) {
        const ssize_t written = write(output, text + done, static_cast<std::size_t>(length - done));
        // On a failed write the rest of the text is dropped, yet the full length is still
        // reported, so lost console text does not look like an output error to Ghostscript.
        if (written <= 0)
            break;
        done += static_cast<int>(written);
    }
    return length;
}

// Zero bytes means end of file, so a program that reads standard input goes on at once instead of
// waiting.
int NoInput(void*, char*, int) { return 0; }

// Whether the PDF file Ghostscript wrote is whole: pdfwrite ends every file
// with its trailer's "%%EOF".
bool EndsAsAPdfFile(const std::filesystem::path& file)
{
    // Opened at its end so that tellg gives the size; a file that cannot be opened gives -1 and is
    // refused below.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (!in || size <= 0)
        return false;
    const std::streamoff tail = std::min<std::streamoff>(size, 64);
    std::string end(static_cast<std::size_t>(tail), '\0');
    in.seekg(size - tail);
    in.read(end.data(), tail);
    const std::size_t last = end.find_last_not_of(" \t\r\n");
    // `last` is the index of the marker's final F. For a tail of "%%EOF\n" it is 4, and the
    // comparison starts at 0.
    return in && last != std::string::npos && last >= 4 && end.compare(last - 4, 5, "%%EOF") == 0;
}

// Room for a page's PDF: what a conversion that failed for want of it
// would not find.
constexpr std::size_t kRoomForAConversion = std::size_t{1} << 20;

// One Ghostscript instance with `arguments`, its scratch files in
// `scratch`, in the child process: 0 when it converted.
int RunGhostscript(std::vector<std::string> arguments, const std::string& scratch, int output)
{
    // Set in the child only, so the host's own environment keeps its TMPDIR.
    setenv("TMPDIR", scratch.c_str(), 1);
    std::vector<char*> argv;
    // The pointers lead into the strings of `arguments`, which must not be changed or resized from
    // here until Ghostscript is done.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    void* instance = nullptr;
    if (gsapi_new_instance(&instance, &output) < 0)
        return 1;
    gsapi_set_stdio(instance, NoInput, PassOutput, PassOutput);
    gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
    const int status = gsapi_init_with_args(instance, static_cast<int>(argv.size()), argv.data());
    // Needed after initialisation and before the instance is deleted. Its status counts too, since
    // pdfwrite completes its file when the device is closed.
    const int exitStatus = gsapi_exit(instance);
    gsapi_delete_instance(instance);
    // gs_error_Quit is the normal end of a run that executed "quit", not a failure.
    return (status == 0 || status == gs_error_Quit) && exitStatus == 0 ? 0 : 1;
}

}  // namespace

PostScriptConverter::Result PostScriptConverter::Convert(const std::filesystem::path& input,
                                                         const std::filesystem::path& output,
                                                         const ConverterOptions& options, PlateOrigin origin,
                                                         const ProcessBounds& bounds, const HostsPlatePdf& hostsPdf)
{
    if (origin == PlateOrigin::HostsOwn && KeepsPlateImagesAsTheyAre(options)) {
        std::ifstream eps(input, std::ios::binary);
        // A vector plate's PDF as the host made it, else a raster plate's from its image.
        const bool made = !hostsPdf.file.empty()
                              ? WriteVectorPlatePdf(hostsPdf.file, hostsPdf.title, output, PdfVersionOf(options))
                              : eps && WritePlatePdf(eps, output, PdfVersionOf(options));
        // On false both writers leave no file at `output`, so falling through to Ghostscript
        // starts afresh.
        if (made) {
            Result written;
            written.converted = true;
            return written;
        }
    }
    return ConvertWithGhostscript(input, output, options, bounds);
}

PostScriptConverter::Result PostScriptConverter::ConvertWithGhostscript(const std::filesystem::path& input,
                                                                        const std::filesystem::path& output,
                                                                        const ConverterOptions& options,
                                                                        const ProcessBounds& bounds)
{
    Result result;
    std::error_code error;
    // Absolute paths: no name can be read as an option or as one of
    // Ghostscript's special devices ("%pipe%..."), and output names must not
    // hold '%', which Ghostscript reads as a page-number pattern.
    const std::filesystem::path source = std::filesystem::absolute(input, error);
    const std::filesystem::path target = std::filesystem::absolute(output, error);
    if (error || target.string().find('%') != std::string::npos) {
        result.diagnostics = "unusable file name";
        return result;
    }

    // The first entry stands in the place of the program's name and is not read as an option.
    std::vector<std::string> arguments = {"tarnwick",  "-q",         "-dSAFER",           "-dBATCH",
                                          "-dNOPAUSE", "-dNOPROMPT", "-sDEVICE=pdfwrite", "-dEPSCrop"};
    // Ghostscript takes its arguments in order, so the settings must come before the input file,
    // which runs as soon as it is reached.
    for (const std::string& argument : ConverterArguments(options))
        arguments.push_back(argument);
    arguments.push_back("-sOutputFile=" + target.string());
    arguments.push_back("-f");
    arguments.push_back(source.string());

    // mkdtemp replaces the X's in place, so `scratch` holds the real folder name from then on.
    std::string scratch = (target.parent_path() / ".scratch-XXXXXX").string();
    if (mkdtemp(scratch.data()) == nullptr) {
        result.diagnostics = "no folder for the scratch files";
        return result;
    }
    const ProcessOutcome run =
        RunBounded([&](int console) { return RunGhostscript(arguments, scratch, console); }, bounds);
    // The parent removes the folder, whatever the ending: a child ended at its deadline cannot
    // tidy up after itself.
    std::filesystem::remove_all(scratch, error);
    result.ending = run.ending;
    result.diagnostics =
        run.ending == ProcessOutcome::Ending::NotStarted ? "Ghostscript could not be started" : run.output;
    const bool succeeded = run.ending == ProcessOutcome::Ending::Finished && run.exitStatus == 0;
    result.converted = succeeded && EndsAsAPdfFile(target);
    if (!result.converted) {
        std::filesystem::remove(target, error);
        result.diskFull = !HasRoomFor(target.parent_path(), kRoomForAConversion);
    }
    return result;
}

std::string PostScriptConverter::ErrorText(const std::string& diagnostics)
{
    const std::size_t at = diagnostics.find("Error: ");
    if (at == std::string::npos)
        return "Ghostscript refused it";
    // Without a line end, find gives npos and the length is far too large, which substr cuts to
    // the end of the text. "Error: /limitcheck in definefont" leaves "/limitcheck in definefont",
    // whose slash goes next.
    std::string error = diagnostics.substr(at + 7, diagnostics.find('\n', at) - (at + 7));
    if (!error.empty() && error.front() == '/')
        error.erase(0, 1);
    constexpr std::size_t kLongest = 100;
    if (error.size() > kLongest)
        error = error.substr(0, kLongest) + "...";
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    for (char& character : error)
        if (character < 0x20 || character > 0x7E)
            character = '?';
    return "Ghostscript: " + error;
}

}  // namespace realhost
