#include "hostapp/AlertText.h"

#include <optional>

#include "hostapp/PlugInMessages.h"
#include "platform/Platform.h"

namespace hostapp {

std::string AlertText(const hostcore::AlertRecord& alert, bool english)
{
    const std::string title = platform::ToUtf8(alert.title) + ": ";
    const std::string indent(title.size(), ' ');
    auto indented = [&](const std::string& text) {
        std::string lines;
        std::size_t begin = 0;
        while (true) {
            const std::size_t end = text.find('\n', begin);
            const std::string part = text.substr(begin, end - begin);
            lines += (part.empty() ? std::string() : indent + part) + "\n";
            if (end == std::string::npos)
                return lines;
            begin = end + 1;
        }
    };
    std::string text = title + indented(platform::ToUtf8(alert.message)).substr(indent.size());
    if (english)
        if (const std::optional<std::string> rendering = EnglishRendering(alert.message))
            text += indented(*rendering);
    return text;
}

std::string AlertWindowText(const hostcore::AlertRecord& alert, bool english)
{
    std::string text = platform::ToUtf8(alert.message);
    if (english)
        if (const std::optional<std::string> rendering = EnglishRendering(alert.message))
            text += "\n\n" + *rendering;
    return text;
}

}  // namespace hostapp
