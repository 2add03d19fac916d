// English renderings of the plug-in's own messages. The plug-in speaks
// Japanese only; a user whose locale is not Japanese reads its message and,
// on the lines after it, the host's English rendering.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hostapp {

// The English rendering of one of the plug-in's messages (UTF-8); nothing
// for any other text, such as the host's own messages, which are already in
// the user's language.
std::optional<std::string> EnglishRendering(std::u16string_view message);

}  // namespace hostapp
