// Running the machine's PDF tools (qpdf, Ghostscript, poppler) from the
// real host's tests.
#pragma once

#include <filesystem>
#include <string>

namespace realhosttest {

// The path in single quotes for the shell.
std::string Quoted(const std::filesystem::path& path);

// What the command prints on standard output.
std::string OutputOf(const std::string& command);

}  // namespace realhosttest
