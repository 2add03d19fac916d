/*
 * Appends a command's standard output chunk by chunk until fread returns 0, discarding standard
 * error; a pipe that cannot be opened gives an empty string.
 */
#include "tests/realhost/ToolOutput.h"

#include <cstdio>

namespace realhosttest {

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

std::string OutputOf(const std::string& command)
{
    std::string output;
    if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        pclose(pipe);
    }
    return output;
}

}  // namespace realhosttest
