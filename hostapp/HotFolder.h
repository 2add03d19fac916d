// `tarnwick watch IN --out OUT`: the hot folder. Every PDF file that arrives
// in IN is separated once it is complete (seen closed after writing, or
// renamed into IN; a file already there when the watch starts, once it has
// stopped changing), each by a `tarnwick separate` process of its own, so
// that one bad document cannot take the others down. A document that
// succeeded goes to the done folder, any other to the failed one, each with
// its JSON report beside it (NAME.json). The folder is shared with whoever
// drops files: names starting with "." are left alone, and a symbolic link,
// a folder or anything else that is no regular file is moved to the failed
// folder with its reason, never followed.
//
// SIGTERM, SIGINT and SIGHUP: no new job starts, the running ones are
// stopped (SIGTERM, then SIGKILL after a grace period), their inputs stay in
// IN, the files they wrote are removed, and the process ends by the signal.
// A job that fails has the files it wrote removed too: OUT only ever holds
// the plates of documents that were separated whole.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "hostapp/CommandLine.h"

namespace hostapp {

// Watches the folder of `line` until a signal ends the watch; a line per job
// on `errors`. `program` is the tarnwick that separates each document. The
// exit status, when the folders cannot be watched.
int WatchFolder(const CommandLine& line, const std::filesystem::path& program, std::ostream& errors);

// A file name as a log line shows it: UTF-8 text as it is, a backslash as
// "\\", and every other byte (a control character such as a newline, a byte
// that is no part of UTF-8) as "\xNN".
std::string EscapedName(const std::string& name);

}  // namespace hostapp
