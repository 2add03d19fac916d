// A path as the program shows it to its user, in the report, the summary
// and the plate dialog: absolute, without "." and "..", and without a
// trailing slash, so that "work/../corpus/x.pdf" reads
// "/home/me/corpus/x.pdf".
#pragma once

#include <filesystem>

namespace hostapp {

// `given` absolute and normalised. Where ".." follows a symbolic link, and
// so names another folder than the lexical form would, the path as the
// file system resolves it.
std::filesystem::path ShownPath(const std::filesystem::path& given);

}  // namespace hostapp
