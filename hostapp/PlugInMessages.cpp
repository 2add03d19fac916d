#include "hostapp/PlugInMessages.h"

#include "Tarnwick/shell/SeparationCommand.h"

namespace hostapp {

std::optional<std::string> EnglishRendering(std::u16string_view message)
{
    struct Rendering {
        const char16_t* message;
        const char* english;
    };
    static const Rendering kRenderings[] = {
        {shell::kWrongEditionMessage,
         "This plug-in is for Adobe Acrobat Pro DC.\n\nIt does not work in this environment."},
        {shell::kTrustDialogMessage,
         "[Show a dialog about the file's trustworthiness before every conversion] is ON.\n\n"
         "Switch [Show a dialog about the file's trustworthiness before every conversion] OFF under "
         "[Preferences] > [Convert To PDF] > [PostScript/EPS] > [Edit Settings]."},
        {shell::kSuccessMessage, "The separation files have been created."},
        {shell::kFailureMessage, "Creating the separation files ended abnormally."},
    };
    for (const Rendering& rendering : kRenderings)
        if (message == rendering.message)
            return std::string(rendering.english);
    return std::nullopt;
}

}  // namespace hostapp
