// The console dialog's numbered prompt: lists the plates, reads which to
// write and the output folder.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace consolebridge {

// The plates that a reply names: numbers from 1 separated by spaces or
// commas, ranges such as "2-4", or "all". Nothing for an empty reply or one
// that names no listed plate, or holds anything else.
std::optional<std::vector<std::string>> ParsePlateSelection(const std::string& reply,
                                                            const std::vector<std::string>& offered);

struct PromptAnswer {
    std::vector<std::string> chosen;
    std::string outputFolder;  // absolute, UTF-8
};

// Shows the prompt on `out` and reads the replies from `in`; asks again
// after a reply it cannot use. Nothing when the user cancels (an empty
// reply, or the end of the input).
std::optional<PromptAnswer> AskForPlates(const std::vector<std::string>& offered, const std::string& defaultFolder,
                                         std::istream& in, std::ostream& out);

}  // namespace consolebridge
