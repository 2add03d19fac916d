#include "realhost/conversion/PostScriptConverter.h"

#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <fstream>
#include <vector>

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

}  // namespace

PostScriptConverter::Result PostScriptConverter::Convert(const std::filesystem::path& input,
                                                         const std::filesystem::path& output,
                                                         const ConverterOptions& options, PlateOrigin origin,
                                                         const HostsPlatePdf& hostsPdf)
{
    if (origin == PlateOrigin::HostsOwn && KeepsPlateImagesAsTheyAre(options) && !hostsPdf.file.empty() &&
        WriteVectorPlatePdf(hostsPdf.file, hostsPdf.title, output, PdfVersionOf(options)))
        return {true, {}};
    if (origin == PlateOrigin::HostsOwn && KeepsPlateImagesAsTheyAre(options)) {
        std::ifstream eps(input, std::ios::binary);
        if (eps && WritePlatePdf(eps, output, PdfVersionOf(options)))
            return {true, {}};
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
    const bool written = std::filesystem::file_size(target, error) > 0 && !error;
    result.converted = succeeded && written;
    if (!result.converted)
        std::filesystem::remove(target, error);
    return result;
}

}  // namespace realhost
