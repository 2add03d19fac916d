// The console dialog's numbered prompt: lists the plates, reads which to
// write and the output folder.
#pragma once

#include <cstddef>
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
    std::string outputFolder;  // absolute, UTF-8, an existing folder
};

// The terminal the prompt is shown on, in character cells. No rows means
// output that is not a terminal: the list is then printed whole, one plate
// a line.
struct TerminalSize {
    std::size_t columns = 80;
    std::size_t rows = 0;
};

// The size of the terminal on `fileDescriptor`; for one that is not a
// terminal, 80 columns (or $COLUMNS) and no rows.
TerminalSize MeasureTerminal(int fileDescriptor);

// Shows the prompt on `out` and reads the replies from `in`; asks again
// after a reply it cannot use, and for a folder that does not exist. A list
// taller than the terminal is shown in columns, and by pages when the
// columns do not fit either. A folder may begin with "~" or "~user". Nothing
// when the user cancels (an empty reply to the plates, or the end of the
// input). The terminal is standard error's, where the console bridge asks.
std::optional<PromptAnswer> AskForPlates(const std::vector<std::string>& offered, const std::string& defaultFolder,
                                         std::istream& in, std::ostream& out,
                                         TerminalSize terminal = MeasureTerminal(2));

}  // namespace consolebridge
