/*
 * Runs the plate dialog as a conversation over two streams: it lists the plates, takes a
 * selection, then takes an output folder. The list is laid out for the terminal's size and may
 * span pages; a reply typed at a page break ends the listing and is used as the answer to the
 * plates question. Wrong input is explained and asked for again, while the end of input at any
 * question gives up the whole answer. The streams and the size are passed in, so the conversation
 * itself does not depend on a real terminal.
 */
#include "consolebridge/PlatePrompt.h"

#include "consolebridge/DialogWorkFolder.h"
#include "consolebridge/InkNames.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>

namespace consolebridge {
namespace {

// The heading above the list and the question (or the pager's line) below.
constexpr std::size_t kLinesAroundList = 2;
// The indent before a plate's number, and the space between it and the name.
constexpr std::size_t kGap = 2;

// Accepts digits only, without sign or blanks. The limit of four digits also keeps stoul from
// overflowing.
std::optional<std::size_t> ParseNumber(const std::string& text)
{
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::size_t>(std::stoul(text));
}

// Carriage returns go too, so a line ending in CR LF reads like any other.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Zero counts as one digit.
std::size_t DigitCount(std::size_t number)
{
    std::size_t digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

// How the list is laid out: plates run down the columns of a page, and a
// page holds at most `rowsPerPage` lines.
struct ListLayout {
    std::size_t columns = 1;
    std::size_t rowsPerPage = 0;
    std::size_t numberWidth = 1;
    std::size_t cellWidth = 0;  // one plate with its indent, the name padded
};

// Prefers one column, then as many columns as bring the list onto one page, and pages only when
// these do not fit the width. Fifty plates with names 10 wide on 24 rows by 80 columns: a cell is
// 2+2+2+10 = 16, so 5 columns fit; 22 rows are free, so 3 are needed, with 17 rows each. At 40
// columns only 2 fit, and pages of 22 rows hold 44 plates.
ListLayout LayOut(const std::vector<std::string>& offered, TerminalSize terminal)
{
    ListLayout layout;
    const std::size_t count = offered.size();
    layout.numberWidth = DigitCount(count);
    std::size_t nameWidth = 0;
    // Measured in terminal cells, not bytes, since accented or East Asian names take fewer cells
    // than bytes.
    for (const std::string& name : offered)
        nameWidth = std::max(nameWidth, DisplayWidth(name));
    layout.cellWidth = kGap + layout.numberWidth + kGap + nameWidth;
    layout.rowsPerPage = std::max<std::size_t>(count, 1);
    // Zero rows stands for an unknown height: the list is then written whole, in one column.
    if (terminal.rows == 0 || count + kLinesAroundList <= terminal.rows)
        return layout;

    // On a terminal of one or two rows the plain subtraction would give zero or wrap around, so at
    // least one row is kept.
    const std::size_t rowsFree = terminal.rows > kLinesAroundList + 1 ? terminal.rows - kLinesAroundList : 1;
    const std::size_t columnsFitting = std::max<std::size_t>(1, terminal.columns / layout.cellWidth);
    // Rounds up: 50 plates in 22 free rows need (50 + 21) / 22 = 3 columns.
    const std::size_t columnsNeeded = (count + rowsFree - 1) / rowsFree;
    layout.columns = std::min(columnsNeeded, columnsFitting);
    layout.rowsPerPage = columnsNeeded <= columnsFitting ? (count + layout.columns - 1) / layout.columns : rowsFree;
    return layout;
}

// Writes the plates [first, end) as one page, down the columns.
void WritePage(const std::vector<std::string>& offered, std::size_t first, std::size_t end, const ListLayout& layout,
               std::ostream& out)
{
    // Worked out from this page's own plates, so a short last page stays balanced: plates 45 to 50
    // in two columns give 3 rows, the first holding 45 and 48.
    const std::size_t rows = (end - first + layout.columns - 1) / layout.columns;
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t index = first + row; index < end; index += rows) {
            const std::string& name = offered[index];
            out << std::string(kGap, ' ') << std::setw(static_cast<int>(layout.numberWidth)) << index + 1
                << std::string(kGap, ' ') << name;
            // Padded by hand because setw counts bytes, not cells. The last cell of a row gets no
            // padding, and the subtraction cannot go below zero, as the cell was sized for the
            // widest name.
            if (index + rows < end)
                out << std::string(layout.cellWidth - (2 * kGap + layout.numberWidth + DisplayWidth(name)), ' ');
        }
        out << "\n";
    }
}

// What the user typed while the list was shown: nothing when the input
// ended, else a reply to the plates question or empty.
std::optional<std::string> ShowPlates(const std::vector<std::string>& offered, TerminalSize terminal, std::istream& in,
                                      std::ostream& out)
{
    out << "Plates of this document:\n";
    const ListLayout layout = LayOut(offered, terminal);
    const std::size_t perPage = layout.rowsPerPage * layout.columns;
    for (std::size_t first = 0; first < offered.size(); first += perPage) {
        const std::size_t end = std::min(offered.size(), first + perPage);
        WritePage(offered, first, end, layout, out);
        // The last page gets no pager line; the caller's question follows it directly.
        if (end == offered.size())
            break;
        out << "-- plates " << first + 1 << "-" << end << " of " << offered.size()
            << ": Enter for more, or the plates to write --" << std::flush;
        std::string reply;
        if (!std::getline(in, reply))
            return std::nullopt;
        // Returned as typed; the caller parses it and asks again if it is no valid selection.
        if (!Trim(reply).empty())
            return reply;
    }
    return std::string();
}

// `folder` with a leading "~" replaced by the user's home folder, as a shell
// would; nothing when the user has none.
std::optional<std::string> ExpandHome(const std::string& folder)
{
    // Only "~" alone or before a slash is expanded; a form such as "~name" stays an ordinary
    // relative path.
    if (folder != "~" && folder.rfind("~/", 0) != 0)
        return folder;
    const std::optional<std::filesystem::path> home = HomeFolder();
    if (!home)
        return std::nullopt;
    return home->string() + folder.substr(1);
}

// The output folder the user names, asking again until it is an existing
// folder outside the plate dialog's working folder; nothing when the input
// ends.
std::optional<std::string> AskForFolder(const std::string& defaultFolder, std::istream& in, std::ostream& out)
{
    while (true) {
        out << "Output folder [" << defaultFolder << "]: " << std::flush;
        std::string reply;
        if (!std::getline(in, reply))
            return std::nullopt;
        reply = Trim(reply);
        // An empty reply takes the default, which goes through the same expansion and checks as a
        // typed folder.
        const std::optional<std::string> typed = ExpandHome(reply.empty() ? defaultFolder : reply);
        if (!typed) {
            out << "There is no home folder for \"~\".\n";
            continue;
        }
        std::error_code error;
        std::filesystem::path folder = std::filesystem::absolute(*typed, error).lexically_normal();
        if (error)
            return std::nullopt;
        // A trailing slash leaves an empty last part, which is dropped; the root has none either
        // but must stay as it is.
        if (!folder.has_filename() && folder != folder.root_path())
            folder = folder.parent_path();  // "out/" is "out"
        const std::filesystem::file_status status = std::filesystem::status(folder, error);
        // A missing folder needs no look at `error`: its status is simply not a directory, and the
        // message tells the two cases apart.
        if (!std::filesystem::is_directory(status)) {
            out << (std::filesystem::exists(status) ? "Not a folder: " : "No such folder: ") << folder.string() << "\n";
            continue;
        }
        if (const std::optional<std::string> refusal = RefusalAsOutputFolder(folder)) {
            out << "Not this folder: " << *refusal << "\n";
            continue;
        }
        return folder.string();
    }
}

}  // namespace

// Marks picks by position and collects them at the end, so the result follows the offered order
// and a plate named twice comes once: "3,1 2-3" gives plates 1, 2 and 3. One bad word rejects the
// whole reply, and so does a reply without words.
std::optional<std::vector<std::string>> ParsePlateSelection(const std::string& reply,
                                                            const std::vector<std::string>& offered)
{
    std::string items = reply;
    for (char& character : items)
        if (character == ',')
            character = ' ';
    std::istringstream words(items);
    std::vector<bool> picked(offered.size(), false);
    std::string word;
    bool any = false;
    while (words >> word) {
        any = true;
        // The words after "all" are still read, so "all x" is rejected.
        if (word == "all") {
            picked.assign(offered.size(), true);
            continue;
        }
        const auto dash = word.find('-');
        // A single number is a range of one. "2-", "-3" and "1-2-3" fail, as one side is empty or
        // still holds a dash.
        const auto first = ParseNumber(word.substr(0, dash));
        const auto last = dash == std::string::npos ? first : ParseNumber(word.substr(dash + 1));
        // Together these bounds keep every number from 1 to the count of plates, so `number - 1`
        // below is a valid index.
        if (!first || !last || *first < 1 || *last > offered.size() || *first > *last)
            return std::nullopt;
        for (std::size_t number = *first; number <= *last; ++number)
            picked[number - 1] = true;
    }
    if (!any)
        return std::nullopt;
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < offered.size(); ++i)
        if (picked[i])
            chosen.push_back(offered[i]);
    return chosen;
}

TerminalSize MeasureTerminal(int fileDescriptor)
{
    TerminalSize size;
    winsize window{};
    // A width of zero means the terminal does not know its size, so COLUMNS is tried instead; that
    // sets the width only.
    if (::isatty(fileDescriptor) && ::ioctl(fileDescriptor, TIOCGWINSZ, &window) == 0 && window.ws_col > 0) {
        size.columns = window.ws_col;
        size.rows = window.ws_row;
        return size;
    }
    if (const char* columns = std::getenv("COLUMNS"))
        if (const auto number = ParseNumber(columns); number && *number > 0)
            size.columns = *number;
    return size;
}

std::optional<PromptAnswer> AskForPlates(const std::vector<std::string>& offered, const std::string& defaultFolder,
                                         std::istream& in, std::ostream& out, TerminalSize terminal)
{
    std::optional<std::string> reply = ShowPlates(offered, terminal, in, out);
    if (!reply)
        return std::nullopt;

    PromptAnswer answer;
    while (true) {
        // Skipped when the pager already took a reply, which is parsed first.
        if (reply->empty()) {
            out << "Plates to write (numbers such as 1 3 or 2-4, or all; empty to cancel): " << std::flush;
            if (!std::getline(in, *reply) || Trim(*reply).empty())
                return std::nullopt;
        }
        if (auto chosen = ParsePlateSelection(*reply, offered)) {
            answer.chosen = std::move(*chosen);
            break;
        }
        out << "Please give numbers from 1 to " << offered.size() << ".\n";
        // Emptying the reply makes the next pass ask the question again instead of parsing the
        // same text forever.
        reply->clear();
    }

    auto folder = AskForFolder(defaultFolder, in, out);
    if (!folder)
        return std::nullopt;
    answer.outputFolder = std::move(*folder);
    return answer;
}

}  // namespace consolebridge
