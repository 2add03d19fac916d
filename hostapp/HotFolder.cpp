/*
 * Turns a folder into a queue: documents that appear in it are handed, one child process each, to
 * this same program's `separate` command. One thread does all the work in a loop: inotify events
 * and periodic rescans fill a list of candidates, ready candidates become jobs, and ended jobs are
 * collected. A job's outcome decides whether its input and report move to the done or the failed
 * folder, and what a failed or stopped job wrote is removed. That removal compares the output
 * folder with a snapshot taken before the job, so two running jobs must not share a folder. A
 * signal, read through a descriptor, ends the loop; running jobs are then stopped and their inputs
 * stay where they were.
 */
#include "hostapp/HotFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "hostapp/DocumentBatch.h"
#include "hostapp/HostProgram.h"
#include "hostapp/Interruption.h"
#include "hostapp/Json.h"
#include "hostapp/ReportFile.h"
#include "hostapp/RunRecord.h"
#include "hostapp/ShownPath.h"
#include "realhost/workers/WorkerPool.h"

namespace hostapp {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file found in IN without being seen written (it was there before the
// watch began, or an event was lost) is taken once it has not changed for
// this long.
constexpr auto kSettled = std::chrono::seconds(1);
// How often IN is looked through for what no event told of.
constexpr auto kRescan = std::chrono::seconds(2);
// How long a stopped job has to end before it is killed.
constexpr auto kStopGrace = std::chrono::seconds(5);

// The length of the UTF-8 character at `at`, or 0 when the bytes there are
// none.
std::size_t Utf8Length(const std::string& text, std::size_t at)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and fall
    // outside the ranges tested below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned minimum = 0;
    unsigned code = 0;
    // The lead byte gives the length, the smallest code point that may use that length, and the
    // top bits of the code. C0 and C1 are left out because they could begin only overlong forms,
    // and F5 and above because they would pass 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    // A character cut off by the end of the text counts as none, and this test keeps the loop
    // below from reading past the end.
    if (at + length > text.size())
        return 0;
    // Each following byte must look like 10xxxxxx and adds six bits. For E2 82 AC the code goes
    // from 0x2 to 0x82 to 0x20AC, which is above the minimum 0x800, so the length 3 is returned.
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    // Well-formed bytes can still spell no character: E0 80 80 gives 0, below 0x800 and so
    // overlong; F4 90 80 80 gives 0x110000, past the last code point; D800 to DFFF are surrogates.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// What a file of IN is, without following a link.
enum class EntryKind { Missing, Document, Link, Folder, Other };

// Uses lstat, so a link to a document is a Link and not a Document. Any failure of lstat counts as
// Missing, whatever its cause.
EntryKind KindOf(const fs::path& path)
{
    struct stat status { };
    if (lstat(path.c_str(), &status) != 0)
        return EntryKind::Missing;
    if (S_ISLNK(status.st_mode))
        return EntryKind::Link;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    return S_ISREG(status.st_mode) ? EntryKind::Document : EntryKind::Other;
}

// Renames `from` to `to`, or copies and removes it where the two lie on
// different file systems; a link is moved as a link. The reason it cannot.
std::optional<std::string> Move(const fs::path& from, const fs::path& to)
{
    // A rename within one file system is a single step, and it replaces a file of the same name
    // already at the destination.
    std::error_code error;
    fs::rename(from, to, error);
    if (!error)
        return std::nullopt;
    if (error != std::errc::cross_device_link)
        return error.message();
    // Rename cannot cross file systems, so the entry is copied: `recursive` lets a refused folder
    // move whole, and `copy_symlinks` keeps a link from being replaced by its target's contents.
    fs::copy(from, to,
             fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks | fs::copy_options::recursive,
             error);
    // The source is removed only after the copy succeeded, so a failed copy loses nothing. If the
    // removal fails, that error is returned although the copy is already in place.
    if (!error)
        fs::remove_all(from, error);
    return error ? std::optional<std::string>(error.message()) : std::nullopt;
}

// A file of a folder as it stood: its inode and the time it was changed.
struct FileStamp {
    // Catches a file replaced by renaming a new one over it, even when both carry the same
    // modification time.
    ino_t inode = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
};

// Looks at the direct entries of the folder and does not descend. A folder that does not exist
// gives an empty map, so everything a job then puts there counts as new.
std::map<std::string, FileStamp> StampsOf(const fs::path& folder)
{
    std::map<std::string, FileStamp> stamps;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        struct stat status { };
        if (lstat(entry->path().c_str(), &status) == 0)
            stamps[entry->path().filename().string()] = {
                status.st_ino, static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    }
    return stamps;
}

// A name of IN the watch has heard of and not taken yet.
struct Candidate {
    std::string name;
    bool complete = false;  // seen closed after writing, or renamed in
    bool writing = false;   // seen created, and not closed since
    // Size and time as Ready() last saw them. Both start at zero, so a file with any content
    // differs at the first look, and that look starts its settling time.
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
    Clock::time_point unchangedSince;
};

// A child process together with what is needed to report on it or undo its output. It enters the
// list of jobs only after fork() has given it a pid.
struct Job {
    pid_t pid = -1;
    std::string name;
    fs::path outputFolder;
    bool madeFolder = false;                  // the job's folder did not exist before it
    std::map<std::string, FileStamp> before;  // the folder's files as the job found them
    fs::path report;
    Clock::time_point start;
};

class HotFolder {
public:
    HotFolder(const CommandLine& line, fs::path program, std::ostream& errors)
        : line_(line), program_(std::move(program)), errors_(errors)
    {
    }

    // Returns only when Prepare() refuses. Otherwise the loop runs until a signal comes, and the
    // process ends inside this method.
    int Run()
    {
        if (const std::optional<int> status = Prepare())
            return *status;
        Log("watching " + EscapedName(in_.string()) + "; plates into " + EscapedName(out_.string()));
        // The inotify watch is already in place here, so a file arriving around this moment is
        // found by the scan, by an event or by both; Heard() keeps one entry per name.
        Rescan();
        auto lastScan = Clock::now();
        int signal = 0;
        while (signal == 0) {
            StartJobs();
            pollfd watched[2] = {{signals_, POLLIN, 0}, {events_, POLLIN, 0}};
            // The 200 ms limit keeps the loop turning without events, because settling files and
            // ended children are noticed by looking again and not through these descriptors.
            if (poll(watched, 2, 200) < 0 && errno != EINTR)
                break;
            if (watched[0].revents != 0) {
                // One signal is enough to end the loop. The events and jobs of this turn are left
                // alone, since StopJobs() deals with whatever is still running.
                signalfd_siginfo received{};
                if (read(signals_, &received, sizeof received) == sizeof received)
                    signal = static_cast<int>(received.ssi_signo);
                break;
            }
            if (watched[1].revents != 0)
                ReadEvents();
            ReapJobs(false);
            if (Clock::now() - lastScan >= kRescan) {
                Rescan();
                lastScan = Clock::now();
            }
        }
        StopJobs();
        // sigabbrev_np() gives the name without its prefix, so signal 15 is logged as "SIGTERM"; a
        // signal without such a name is logged by number.
        Log("stopped by " + std::string(sigabbrev_np(signal) != nullptr ? "SIG" : "signal ") +
            (sigabbrev_np(signal) != nullptr ? sigabbrev_np(signal) : std::to_string(signal)) +
            "; documents not done stay in " + EscapedName(in_.string()));
        close(events_);
        close(signals_);
        // Comes last because it ends the process by the same signal, so a parent sees the true
        // cause. Stopping the jobs and closing the descriptors must happen before it.
        Interruption::EndBy(signal);
    }

private:
    void Log(const std::string& text) { errors_ << "tarnwick watch: " << text << "\n" << std::flush; }

    // Gives back the usage status, so that Prepare() can report a problem and end the run in one
    // statement.
    int Refuse(const std::string& problem)
    {
        errors_ << "tarnwick: " << problem << "\n";
        return kExitUsage;
    }

    // The folders, made when missing (IN must exist), and the watches.
    std::optional<int> Prepare()
    {
        in_ = ShownPath(line_.file);
        std::error_code error;
        if (!fs::is_directory(in_, error))
            return Refuse("the folder to watch " + in_.string() + " does not exist, or is no folder");
        out_ = ShownPath(*line_.outputFolder);
        done_ = ShownPath(line_.doneFolder.value_or((in_ / "done").string()));
        failed_ = ShownPath(line_.failedFolder.value_or((in_ / "failed").string()));
        work_ = in_ / ".tarnwick-watch";
        // These are made before the watch is added, so making them raises no events. The output
        // folder is not made here; Start() records for each job whether its own folder was there
        // before.
        for (const fs::path& folder : {done_, failed_, work_}) {
            fs::create_directories(folder, error);
            if (error)
                return Refuse("the folder " + folder.string() + " cannot be made: " + error.message());
        }
        // Folders of the watch's own inside IN are no documents.
        for (const fs::path& folder : {done_, failed_, out_, work_})
            if (folder.parent_path() == in_)
                own_.insert(folder.filename().string());
        // IN_NONBLOCK lets ReadEvents() read until nothing is left without hanging. IN_CLOEXEC
        // keeps the descriptor out of the jobs once they call execv.
        events_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (events_ < 0 ||
            inotify_add_watch(events_, in_.c_str(),
                              IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0)
            return Refuse("the folder " + in_.string() + " cannot be watched: " + std::strerror(errno));
        sigset_t signals;
        sigemptyset(&signals);
        for (const int each : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&signals, each);
        // A signal must be blocked to be read from a signalfd; unblocked, it would take its usual
        // action and end the process before the jobs were stopped. Children inherit this mask
        // through fork and execv.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        signals_ = signalfd(-1, &signals, SFD_CLOEXEC);
        if (signals_ < 0)
            return Refuse(std::string("signals cannot be watched: ") + std::strerror(errno));
        return std::nullopt;
    }

    // Names with a leading dot are passed over, so a file written under such a name and then
    // renamed is first heard of under its final name.
    bool Ignored(const std::string& name) const
    {
        return name.empty() || name[0] == '.' || own_.contains(name) || refused_.contains(name);
    }

    bool Running(const std::string& name) const
    {
        return std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& job) { return job.name == name; });
    }

    // Finds the entry for a name or adds one at the end, so a name has at most one entry and keeps
    // its place in the queue. Use the reference at once: erasing a candidate may invalidate it.
    Candidate& Heard(const std::string& name)
    {
        for (Candidate& candidate : candidates_)
            if (candidate.name == name)
                return candidate;
        candidates_.push_back({name, false, false, 0, 0, Clock::now()});
        return candidates_.back();
    }

    void Forget(const std::string& name)
    {
        std::erase_if(candidates_, [&](const Candidate& candidate) { return candidate.name == name; });
    }

    // Brings the candidates up to date from all waiting events. Names of running jobs are skipped,
    // so changes to an input already taken do not queue it a second time.
    void ReadEvents()
    {
        // Records are read in place through a cast, hence the alignment. The kernel returns whole
        // records, and each is its header plus `len` bytes of name.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = read(events_, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                // The kernel dropped events, so the folder is looked through instead. This must
                // come before the name is tested: an overflow record has no name and would be
                // ignored.
                if ((event->mask & IN_Q_OVERFLOW) != 0) {
                    Rescan();
                    continue;
                }
                // `len` includes zero padding after the name, so the string is built up to the
                // first zero and not from the length.
                const std::string name = event->len > 0 ? std::string(event->name) : std::string();
                if (Ignored(name) || Running(name))
                    continue;
                if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                    Forget(name);
                    continue;
                }
                Candidate& candidate = Heard(name);
                // A finished write or a rename into the folder means the content is whole, so the
                // document can start in the next turn without the settling time.
                if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0) {
                    candidate.complete = true;
                    candidate.writing = false;
                } else if ((event->mask & IN_CREATE) != 0 && (event->mask & IN_ISDIR) == 0 &&
                           KindOf(in_ / name) == EntryKind::Document) {
                    candidate.writing = true;  // a link or a folder is complete as made
                } else if ((event->mask & IN_CREATE) != 0) {
                    candidate.complete = true;
                }
            }
        }
    }

    // What is in IN that no event told of: every name, in the order of
    // their names, at the start.
    void Rescan()
    {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator entry(in_, error), end; !error && entry != end; entry.increment(error))
            names.push_back(entry->path().filename().string());
        // The order is by bytes, so "10.pdf" comes before "2.pdf". Names already queued keep their
        // earlier place.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            if (!Ignored(name) && !Running(name))
                Heard(name);
    }

    // Whether the candidate is to be taken now.
    bool Ready(Candidate& candidate)
    {
        // Events decide first: a completed name is ready, one still being written is not. Only a
        // name without either mark, such as one found by a rescan, is judged by its size and time.
        if (candidate.complete)
            return true;
        if (candidate.writing)
            return false;
        const EntryKind kind = KindOf(in_ / candidate.name);
        // Links, folders and special files count as ready so that StartJobs() can refuse them; a
        // missing name stays until its delete event removes it or a later look finds it again.
        if (kind != EntryKind::Document)
            return kind != EntryKind::Missing;
        struct stat status { };
        if (stat((in_ / candidate.name).c_str(), &status) != 0)
            return false;
        const std::int64_t modified =
            static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
        const auto size = static_cast<std::uintmax_t>(status.st_size);
        // Any change restarts the wait. A file found at 0 s and growing until 3 s is ready about 1
        // s after the first look that sees its final size.
        if (size != candidate.size || modified != candidate.modified) {
            candidate.size = size;
            candidate.modified = modified;
            candidate.unchangedSince = Clock::now();
            return false;
        }
        return Clock::now() - candidate.unchangedSince >= kSettled;
    }

    // A missing, zero or negative setting means one job at a time, which also keeps the division
    // in Start() from dividing by zero.
    unsigned Concurrent() const { return static_cast<unsigned>(std::max(1, line_.jobs.value_or(1))); }

    // Goes through the candidates in order until the job limit is reached. One that is not ready
    // or whose output folder is busy is stepped over, so it does not hold up those behind it.
    void StartJobs()
    {
        for (auto candidate = candidates_.begin(); candidate != candidates_.end();) {
            if (jobs_.size() >= Concurrent())
                return;
            if (!Ready(*candidate)) {
                ++candidate;
                continue;
            }
            // Copied, because erasing the candidate below destroys the string it holds.
            const std::string name = candidate->name;
            // Looked up afresh, since the entry may have vanished or been replaced after the event
            // that announced it.
            const EntryKind kind = KindOf(in_ / name);
            if (kind == EntryKind::Missing) {
                candidate = candidates_.erase(candidate);
                continue;
            }
            if (kind != EntryKind::Document) {
                candidate = candidates_.erase(candidate);
                RefuseEntry(name, kind == EntryKind::Link     ? "a symbolic link, which the watch does not follow"
                                  : kind == EntryKind::Folder ? "a folder, which the watch does not look into"
                                                              : "no regular file");
                continue;
            }
            const fs::path folder = OutputFolderFor(name);
            // Two names can lead to the same folder, for instance when the pattern makes them
            // alike. If both ran at once, the files of one would count as the other's and be
            // deleted if that one failed.
            if (std::any_of(jobs_.begin(), jobs_.end(), [&](const Job& job) { return job.outputFolder == folder; })) {
                ++candidate;  // after the job that writes there
                continue;
            }
            candidate = candidates_.erase(candidate);
            Start(name, folder);
        }
    }

    // With "{document}" in the output option, the pattern is filled in for this name; without it,
    // each document gets a folder of its own below the output folder.
    fs::path OutputFolderFor(const std::string& name) const
    {
        if (line_.outputFolder->find("{document}") != std::string::npos)
            return ShownPath(*OutputFolderOf(line_, name));
        return out_ / DocumentFieldOf(name);
    }

    // What is no document goes to the failed folder with a report that says why.
    void RefuseEntry(const std::string& name, const std::string& reason)
    {
        const std::string message = "the watch took no document: " + reason;
        // If the entry cannot be moved it stays in the watched folder, where each rescan would
        // find it again. Remembering the name stops that for the rest of the run, and no report is
        // written.
        if (const std::optional<std::string> problem = Move(in_ / name, failed_ / name)) {
            Log("failed " + EscapedName(name) + ": " + reason + "; it cannot be moved to " +
                EscapedName(failed_.string()) + ": " + *problem);
            refused_.insert(name);
            return;
        }
        WriteReport(
            failed_ / (name + ".json"),
            RunReport(in_ / name, {}, false, std::chrono::seconds(0), {}, {}, RunFailure{std::nullopt, message}),
            errors_);
        Log("failed " + EscapedName(name) + ": " + reason);
    }

    void Start(const std::string& name, const fs::path& folder)
    {
        Job job;
        job.name = name;
        job.outputFolder = folder;
        std::error_code error;
        // Both this and the snapshot must be taken before the child exists, or files it had
        // already written would pass for older ones.
        job.madeFolder = !fs::exists(folder, error);
        job.before = StampsOf(folder);
        // The counter gives each job of this run its own report name; the name of the document is
        // added when Finish() moves the report.
        job.report = work_ / ("report-" + std::to_string(++started_) + ".json");
        job.start = Clock::now();
        // Each job its share of the cores.
        const unsigned threads = std::max(1u, realhost::WorkerPool::AvailableCores() / Concurrent());
        std::vector<std::string> arguments = {program_.string(),
                                              "separate",
                                              (in_ / name).string(),
                                              "--out",
                                              folder.string(),
                                              "--report",
                                              job.report.string(),
                                              "--quiet",
                                              "--jobs",
                                              std::to_string(threads)};
        arguments.insert(arguments.end(), line_.separateOptions.begin(), line_.separateOptions.end());
        // The pointers lead into the strings of `arguments`, so they are collected after the last
        // insertion; a growing vector could move the strings. execv needs the null at the end.
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        // Between fork and execv the child makes only plain system calls, everything else having
        // been prepared before. If execv fails, _exit() leaves without flushing stream buffers
        // copied from the parent, and Finish() sees exit status 127.
        if (pid == 0) {
            const int nothing = open("/dev/null", O_RDWR);
            dup2(nothing, STDIN_FILENO);
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);  // what ended it, its report says
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The candidate is already gone from the queue but the file is still in the folder, so a
        // later rescan hears of it again and it is tried once more.
        if (pid < 0) {
            Log("failed " + EscapedName(name) + ": no process for it: " + std::strerror(errno));
            return;
        }
        job.pid = pid;
        Log("started " + EscapedName(name));
        jobs_.push_back(std::move(job));
    }

    // The files the job wrote into its folder.
    static std::vector<std::string> WrittenBy(const Job& job)
    {
        std::vector<std::string> written;
        // A name counts as written when it is new or its stamp differs from the one before the
        // job; files the job left untouched are not listed.
        for (const auto& [name, stamp] : StampsOf(job.outputFolder)) {
            const auto before = job.before.find(name);
            if (before == job.before.end() || !(before->second == stamp))
                written.push_back(name);
        }
        return written;
    }

    // What a failed or stopped job wrote goes: OUT holds whole jobs only.
    static void RemoveWhatItWrote(const Job& job)
    {
        std::error_code error;
        // An older file that the job overwrote is removed as well, since its earlier content is
        // gone.
        for (const std::string& name : WrittenBy(job))
            fs::remove(job.outputFolder / name, error);
        // A folder that was there before the job is kept. A new one goes if nothing remains in it,
        // as remove() does not delete a folder with contents.
        if (job.madeFolder)
            fs::remove(job.outputFolder, error);  // when empty
    }

    // The failure the job's report gives, if it can be read.
    static std::optional<std::string> FailureOf(const fs::path& report)
    {
        std::ifstream in(report, std::ios::binary);
        if (!in)
            return std::nullopt;
        // Exceptions are turned off, so a report cut short by a crash gives a discarded value and
        // the caller falls back on the exit status.
        const Json parsed = Json::parse(in, nullptr, false);
        if (parsed.is_discarded() || !parsed.contains("failure"))
            return std::nullopt;
        const Json& message = parsed["failure"]["message"];
        return message.is_string() ? std::optional<std::string>(message.get<std::string>()) : std::nullopt;
    }

    // Settles an ended job: output first, then the input, then the report, then one log line. Only
    // a normal exit with status 0 is success.
    void Finish(const Job& job, int waitStatus)
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - job.start).count();
        char took[32];
        std::snprintf(took, sizeof took, "%.1f s", seconds);
        const bool succeeded = WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == kExitSuccess;
        std::string reason;
        if (!succeeded) {
            // A signal is named directly; otherwise the report's own message is preferred, and the
            // bare exit status is used when the report gives none.
            reason =
                WIFSIGNALED(waitStatus)
                    ? "the separation ended by signal " + std::to_string(WTERMSIG(waitStatus))
                    : FailureOf(job.report)
                          .value_or("the separation ended with exit status " + std::to_string(WEXITSTATUS(waitStatus)));
            RemoveWhatItWrote(job);
        }
        const std::size_t files = succeeded ? WrittenBy(job).size() : 0;
        const fs::path destination = succeeded ? done_ : failed_;
        std::error_code error;
        if (!fs::exists(job.report, error))
            WriteReport(
                job.report,
                RunReport(in_ / job.name, {}, false, std::chrono::seconds(0), {}, {}, RunFailure{std::nullopt, reason}),
                errors_);
        std::string moved;
        // As with refused entries, an input that cannot be moved is remembered, or the next rescan
        // would run the same document again and again.
        if (const std::optional<std::string> problem = Move(in_ / job.name, destination / job.name)) {
            moved = "; it cannot be moved to " + EscapedName(destination.string()) + ": " + *problem;
            refused_.insert(job.name);
        }
        // The full name is kept, so "a.pdf" has its report in "a.pdf.json" beside it.
        Move(job.report, destination / (job.name + ".json"));
        if (succeeded)
            Log("done " + EscapedName(job.name) + ": " + std::to_string(files) + (files == 1 ? " file" : " files") +
                " in " + EscapedName(job.outputFolder.string()) + " in " + took + moved);
        else
            Log("failed " + EscapedName(job.name) + ": " + EscapedName(reason) + " in " + took + moved);
    }

    // Collects the jobs that ended; with `wait`, until every one has.
    void ReapJobs(bool wait)
    {
        for (auto job = jobs_.begin(); job != jobs_.end();) {
            int status = 0;
            // Asks for each job by its own pid. Without `wait`, 0 means that it still runs and it
            // is left for the next turn.
            const pid_t ended = waitpid(job->pid, &status, wait ? 0 : WNOHANG);
            if (ended == job->pid) {
                Finish(*job, status);
                job = jobs_.erase(job);
            } else {
                ++job;
            }
        }
    }

    // Each running job stopped: its input stays in IN, what it wrote goes.
    void StopJobs()
    {
        // All jobs are told to stop before any is waited for, so they wind down together and share
        // one grace period of 5 s instead of having 5 s each.
        for (const Job& job : jobs_)
            kill(job.pid, SIGTERM);
        const auto deadline = Clock::now() + kStopGrace;
        std::vector<pid_t> left;
        for (const Job& job : jobs_) {
            int status = 0;
            while (waitpid(job.pid, &status, WNOHANG) == 0) {
                if (Clock::now() >= deadline) {
                    // SIGKILL cannot be caught or blocked, so the waiting call after it does not
                    // depend on the child's cooperation, and it collects the child before its
                    // files are removed.
                    kill(job.pid, SIGKILL);
                    waitpid(job.pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Applies however the job ended. One that finished just as the watch stopped also
            // loses its output, and since its input was not moved, it is done afresh when the
            // folder is next watched.
            RemoveWhatItWrote(job);
            std::error_code error;
            fs::remove(job.report, error);
            Log("stopped " + EscapedName(job.name) + "; it stays in " + EscapedName(in_.string()));
        }
        jobs_.clear();
    }

    const CommandLine& line_;
    fs::path program_;
    std::ostream& errors_;
    fs::path in_;
    fs::path out_;
    fs::path done_;
    fs::path failed_;
    fs::path work_;                     // the reports of the running jobs
    std::set<std::string> own_;         // names in IN of the watch's own folders
    std::set<std::string> refused_;     // what could not be moved away: not taken again
    std::deque<Candidate> candidates_;  // in the order they were heard of
    std::vector<Job> jobs_;
    std::size_t started_ = 0;
    int events_ = -1;   // inotify
    int signals_ = -1;  // signalfd
};

}  // namespace

// Makes a name fit for one log line: valid UTF-8 stays readable and other bytes become escapes, so
// a line feed appears as \x0A and a stray byte FF as \xFF.
std::string EscapedName(const std::string& name)
{
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        const auto byte = static_cast<unsigned char>(name[at]);
        // The backslash is doubled so that a name containing the four characters \x0A cannot be
        // mistaken for an escaped line feed.
        if (byte == '\\') {
            shown += "\\\\";
            ++at;
        } else if (byte >= 0x20 && byte < 0x7F) {
            shown += name[at++];
        } else if (const std::size_t length = byte >= 0x80 ? Utf8Length(name, at) : 0; length > 0) {
            shown += name.substr(at, length);
            at += length;
        } else {
            // Room for the backslash, the x, two hexadecimal digits and the closing zero.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
            ++at;
        }
    }
    return shown;
}

// The watcher keeps references to `line` and `errors`, so both must last for the whole call. A
// returned value means that the watch could not begin.
int WatchFolder(const CommandLine& line, const std::filesystem::path& program, std::ostream& errors)
{
    return HotFolder(line, program, errors).Run();
}

}  // namespace hostapp
