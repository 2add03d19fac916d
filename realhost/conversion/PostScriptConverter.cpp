#include "realhost/conversion/PostScriptConverter.h"

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "realhost/conversion/PdfSaver.h"
#include "realhost/conversion/PlatePdf.h"

namespace realhost {
namespace {

// Ghostscript's console output, kept for the failure's diagnostics.
int KeepOutput(void* caller, const char* text, int length)
{
    auto* kept = static_cast<std::string*>(caller);
    if (kept->size() < 64 * 1024)
        kept->append(text, static_cast<std::size_t>(length));
    return length;
}

int NoInput(void*, char*, int) { return 0; }

// Whether the PDF file Ghostscript wrote is whole: pdfwrite ends every file
// with its trailer's "%%EOF".
bool EndsAsAPdfFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    if (!in || size <= 0)
        return false;
    const std::streamoff tail = std::min<std::streamoff>(size, 64);
    std::string end(static_cast<std::size_t>(tail), '\0');
    in.seekg(size - tail);
    in.read(end.data(), tail);
    const std::size_t last = end.find_last_not_of(" \t\r\n");
    return in && last != std::string::npos && last >= 4 && end.compare(last - 4, 5, "%%EOF") == 0;
}

// Room for a page's PDF: what a conversion that failed for want of it
// would not find.
constexpr std::size_t kRoomForAConversion = std::size_t{1} << 20;

}  // namespace

PostScriptConverter::Result PostScriptConverter::Convert(const std::filesystem::path& input,
                                                         const std::filesystem::path& output,
                                                         const ConverterOptions& options, PlateOrigin origin)
{
    if (origin == PlateOrigin::HostsOwn && KeepsPlateImagesAsTheyAre(options)) {
        std::ifstream eps(input, std::ios::binary);
        if (eps && WritePlatePdf(eps, output, PdfVersionOf(options))) {
            Result written;
            written.converted = true;
            return written;
        }
    }
    return ConvertWithGhostscript(input, output, options);
}

PostScriptConverter::Result PostScriptConverter::ConvertWithGhostscript(const std::filesystem::path& input,
                                                                        const std::filesystem::path& output,
                                                                        const ConverterOptions& options)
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

    std::vector<std::string> arguments = {"tarnwick", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOPROMPT",
                                          "-sDEVICE=pdfwrite", "-dEPSCrop"};
    for (const std::string& argument : ConverterArguments(options))
        arguments.push_back(argument);
    arguments.push_back("-sOutputFile=" + target.string());
    arguments.push_back("-f");
    arguments.push_back(source.string());

    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());

    void* instance = nullptr;
    if (gsapi_new_instance(&instance, &result.diagnostics) < 0) {
        result.diagnostics = "Ghostscript could not be started";
        return result;
    }
    gsapi_set_stdio(instance, NoInput, KeepOutput, KeepOutput);
    gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
    const int status = gsapi_init_with_args(instance, static_cast<int>(argv.size()), argv.data());
    const int exitStatus = gsapi_exit(instance);
    gsapi_delete_instance(instance);

    const bool succeeded = (status == 0 || status == gs_error_Quit) && exitStatus == 0;
    result.converted = succeeded && EndsAsAPdfFile(target);
    if (!result.converted) {
        std::filesystem::remove(target, error);
        result.diskFull = !HasRoomFor(target.parent_path(), kRoomForAConversion);
    }
    return result;
}

}  // namespace realhost
