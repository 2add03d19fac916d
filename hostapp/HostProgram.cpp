#include "hostapp/HostProgram.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

#include "consolebridge/DialogWorkFolder.h"
#include "consolebridge/InkNames.h"
#include "hostapp/AlertText.h"
#include "hostapp/AlertWindow.h"
#include "hostapp/ConsoleChoice.h"
#include "hostapp/DocumentBatch.h"
#include "hostapp/HotFolder.h"
#include "hostapp/InkListing.h"
#include "hostapp/Interruption.h"
#include "hostapp/Password.h"
#include "hostapp/PlateDialogStart.h"
#include "hostapp/PlatePaths.h"
#include "hostapp/PlugInMessages.h"
#include "hostapp/Preflight.h"
#include "hostapp/ProgressLine.h"
#include "hostapp/ReportFile.h"
#include "hostapp/RunRecord.h"
#include "hostapp/ShownPath.h"
#include "hostcore/PlugInLoader.h"
#include "platform/Platform.h"
#include "realhost/RealHost.h"
#include "realhost/conversion/ConverterSettings.h"
#include "realhost/screen/ScreenChoice.h"
#include "realhost/workers/WorkerPool.h"

namespace hostapp {
namespace {

using consolebridge::ShownInkList;
using consolebridge::ShownInkName;

constexpr const char* kCommandName = "Qvex:Tarnlet";

// The host has no trust dialog: it keeps the preference that asks for one
// off, in a registry of its own for this process.
bool StoreTrustDialogOff(const std::filesystem::path& folder)
{
    const std::filesystem::path registry = folder / "registry.reg";
    std::ofstream file(registry, std::ios::binary);
    file << "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Adobe\\Adobe Acrobat\\DC\\AVGeneral]\r\n"
            "\"bDistillerAlwaysShowTrustDialog\"=dword:00000000\r\n";
    file.close();
    return file && setenv("TARNWICK_REGISTRY", registry.c_str(), 1) == 0;
}

// "SIGTERM"
std::string SignalName(int signal)
{
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

}  // namespace

ProgramPaths ProgramPaths::BesideProgram(const std::filesystem::path& program)
{
    const std::filesystem::path folder = program.parent_path();
    return {folder / "plug_ins", folder / "plug_ins_console", folder / "AlertWindow.exe"};
}

namespace {

// One run of the program, its steps as methods in the order they run. A
// step that ends the run gives its exit status.
class ProgramRun {
public:
    // Of several documents, `batch` takes the report and `batchPassword`
    // is the password of the environment.
    ProgramRun(const CommandLine& line, const ProgramPaths& paths, std::ostream& out, std::ostream& errors,
               BatchReport* batch = nullptr, const Password* batchPassword = nullptr)
        : line_(line), paths_(paths), out_(out), errors_(errors), batchPassword_(batchPassword), batch_(batch)
    {
    }

    // The host's read-ahead workers ask the stop check, which reads the
    // interruption: they stop before any member goes, however the run ended.
    ~ProgramRun()
    {
        if (host_)
            host_->StopReadAhead();
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // The run's steps, then its report, however they ended.
    int Run()
    {
        if (line_.reportFile && !reportToOutput()) {
            reportFile_ = ShownPath(*line_.reportFile);
        }
        const int status = Steps();
        if (status != kExitSuccess)
            RemoveOutputFolderIfEmpty();
        return Reported(status);
    }

    // The files the run finished.
    std::vector<OutputFile> Files() const { return record_.Files(); }

private:
    int Steps()
    {
        // Signals are watched from the start: the settings, the document and
        // the display can each make the run wait.
        progress_ = std::make_unique<ProgressLine>(!line_.quiet && !listOnly());
        interruption_ = std::make_unique<Interruption>([this] { CleanUp(); });
        for (auto step : {&ProgramRun::CheckReportFolder, &ProgramRun::ReadSettings, &ProgramRun::ReadChoices,
                          &ProgramRun::OpenDocument, &ProgramRun::CheckScreenAngles, &ProgramRun::SelectPages,
                          &ProgramRun::MakeOutputFolder})
            if (const std::optional<int> status = (this->*step)())
                return *status;
        if (line_.command == CommandLine::Command::Proof)
            return WriteProofSheets();
        if (line_.command == CommandLine::Command::Check)
            return CheckDocument();
        if (const std::optional<int> status = ChoosePlugIn())
            return *status;
        if (!listOnly())
            if (const std::optional<int> status = CheckBeforeSeparating())
                return *status;
        PrepareConsoleChoice();
        WatchTheRun();
        // The console bridge reads the choice while the command runs.
        OfferConsoleChoice(&choice_);
        const std::optional<int> executed = ExecuteCommand();
        OfferConsoleChoice(nullptr);
        if (executed)
            return *executed;
        if (interruption_->signal() != 0)
            interruption_->End();
        if (!choice_.problem.empty())
            return Fail(kExitUsage,
                        choice_.problem + (choice_.meant ? "; did you mean " + ShownInkList({*choice_.meant}) + "?"
                                                         : "; its plates are: " + ShownInkList(choice_.offered)));
        return listOnly() ? ListInks() : Conclude();
    }

    bool listOnly() const { return line_.command == CommandLine::Command::Inks; }
    bool reportToOutput() const { return line_.reportFile == std::string("-"); }
    // Where the success alert and the summary go: standard error when the
    // report takes standard output.
    std::ostream& summaryOut() const { return reportToOutput() ? errors_ : out_; }
    // Whether --page-range leaves the page (from 0) out.
    bool leftOut(ASInt32 pageIndex) const { return line_.pageRange && !selectedPages_.contains(pageIndex); }

    // Says what ended the run, which its report says too.
    int Fail(int status, const std::string& message)
    {
        errors_ << "tarnwick: " << message << "\n";
        if (!failure_)
            failure_ = RunFailure{std::nullopt, message};
        return status;
    }

    std::optional<int> ReadSettings()
    {
        std::vector<std::string> problems;
        std::vector<std::string> notes;
        settings_ = realhost::LoadHostSettings(realhost::HostSettings::DefaultLocation(), problems, &notes,
                                               realhost::HostSettings::LocationIsNamed());
        if (problems.empty() && !line_.quiet)
            for (const std::string& note : notes)
                errors_ << "tarnwick: " << note << "\n";
        for (std::size_t i = 1; i < problems.size(); ++i)
            errors_ << "tarnwick: " << problems[i - 1] << "\n";
        if (!problems.empty())
            return Fail(kExitUsage, problems.back());
        if (line_.resolution)
            settings_.resolution = *line_.resolution;
        if (line_.render)
            settings_.render = *line_.render;
        if (line_.jobs) {
            // More threads than cores separate no faster, and each holds a page.
            const int cores = static_cast<int>(realhost::WorkerPool::AvailableCores());
            settings_.jobs = std::min(*line_.jobs, cores);
            if (*line_.jobs > cores && !line_.quiet)
                errors_ << "tarnwick: --jobs " << *line_.jobs << " is more than the " << cores
                        << (cores == 1 ? " core" : " cores") << " this run may use: " << cores
                        << (cores == 1 ? " page is" : " pages are") << " separated at once\n";
        }
        if (line_.failOn)
            settings_.preflight.failOn = *line_.failOn;
        if (line_.marks)
            settings_.finishing.marks = *line_.marks;
        if (line_.slug)
            settings_.finishing.slug = *line_.slug;
        if (line_.mirror)
            settings_.finishing.mirror = *line_.mirror;
        if (line_.screen)
            settings_.finishing.screenRuling = *line_.screen;
        if (line_.negative)
            settings_.finishing.polarity = realhost::PlatePolarity::Negative;
        if (const std::optional<std::string> problem = realhost::FinishingProblem(settings_.finishing))
            return Fail(kExitUsage, *problem);
        if (const auto problem =
                realhost::ScreenResolutionProblem(settings_.finishing.screenRuling, settings_.resolution,
                                                  line_.screen ? "--screen" : "the setting screen"))
            return Fail(kExitUsage, *problem);
        // A negative plate is a transparency blend (PlatePolarity.h).
        if (settings_.finishing.polarity == realhost::PlatePolarity::Negative &&
            realhost::PdfVersionOf(settings_.converterOverrides) == "1.3")
            return Fail(kExitUsage, "a negative plate needs PDF 1.4 or later; ps2pdf.CompatibilityLevel is " +
                                        realhost::PdfVersionOf(settings_.converterOverrides));
        return std::nullopt;
    }

    // The chosen plates as the document's bytes, and the folders, checked
    // before anything is opened.
    std::optional<int> ReadChoices()
    {
        if (!platform::AnsiToWide("A"))
            return Fail(kExitUsage, "the code page " + platform::AnsiCodePage() +
                                        " of the document's ink names (TARNWICK_ANSI_CODEPAGE) is not one this "
                                        "system can convert");
        for (const std::string& argument : line_.plates) {
            std::string problem;
            const std::optional<std::string> bytes = consolebridge::InkNameOfArgument(argument, problem);
            if (!bytes)
                return Fail(kExitUsage, problem);
            plates_.push_back(*bytes);
        }
        std::error_code error;
        if (line_.outputFolder || !line_.plates.empty() || line_.command == CommandLine::Command::Proof) {
            {
                const std::lock_guard<std::mutex> lock(outputFolderLock_);
                outputFolder_ = ShownPath(line_.outputFolder.value_or("."));
            }
            if (const auto refusal = consolebridge::RefusalAsOutputFolder(*outputFolder_))
                return Fail(kExitUsage, *refusal);
        }
        if (line_.passwordFile) {
            auto read = Password::FromFile(*line_.passwordFile);
            if (const auto* problem = std::get_if<std::string>(&read))
                return Fail(kExitUsage, *problem);
            password_ = std::get<Password>(std::move(read));
        }
        // Taken out of the environment in any case: no converter inherits it.
        if (std::optional<Password> given = Password::TakeFromEnvironment(); given && !password_)
            password_ = std::move(given);
        return std::nullopt;
    }

    // First of all, so that the report can tell of every later refusal.
    std::optional<int> CheckReportFolder()
    {
        if (!reportFile_)
            return std::nullopt;
        if (const std::optional<std::string> reason = WhyTheReportCannotBeWritten(*reportFile_))
            return Fail(kExitUsage, "the report " + *line_.reportFile + " cannot be written there: " + *reason);
        reportWritable_ = true;
        return std::nullopt;
    }

    std::optional<int> OpenDocument()
    {
        host_ = std::make_unique<realhost::RealHost>(settings_);
        hostcore::HostCore& core = host_->core();
        try {
            interruption_->RemoveWhenStopped(host_->WorkFolder());
            host_->LoadWorkingProfile();
            document_ = OpenWithPassword();
            if (!StoreTrustDialogOff(host_->WorkFolder()))
                return Fail(kExitFailure, "the host's settings cannot be written in " + host_->WorkFolder().string());
            std::filesystem::create_directories(host_->WorkFolder() / "images");
        } catch (const hostcore::UnhandledHostError& error) {
            password_.reset();
            const int status = Fail(kExitUsage, platform::ToUtf8(core.ErrorMessage(error.code)));
            if (error.code == hostcore::kErrorEncryptedDocument && !passwordGiven_ && !asked_)
                errors_ << "tarnwick: give its password in a file with --password-file or in " << Password::kVariable
                        << ", or run on a terminal to be asked for it\n";
            return status;
        } catch (const std::filesystem::filesystem_error& error) {
            return Fail(kExitFailure, error.what());
        }
        password_.reset();
        core.OpenDocumentWindow(document_);
        return std::nullopt;
    }

    // The document, opened with the password given, or without one and then,
    // when it needs one and a user is at the terminal, with the one asked for.
    PDDoc OpenWithPassword()
    {
        const std::u16string path = platform::FromUtf8(line_.file);
        passwordGiven_ = password_.has_value() || batchPassword_ != nullptr;
        if (password_)
            return host_->OpenDocument(path, &password_->text());
        if (batchPassword_ != nullptr)
            return host_->OpenDocument(path, &batchPassword_->text());
        try {
            return host_->OpenDocument(path);
        } catch (const hostcore::UnhandledHostError& error) {
            if (error.code != hostcore::kErrorEncryptedDocument || !isatty(STDIN_FILENO))
                throw;
        }
        progress_->Clear();
        asked_ = true;
        password_ = Password::AskOnTerminal(
            "Password for " + std::filesystem::path(line_.file).filename().string() + ": ", errors_);
        passwordGiven_ = password_.has_value();
        return host_->OpenDocument(path, password_ ? &password_->text() : nullptr);
    }

    // An angle named for an ink the document does not use is a name
    // mistyped: refused before anything is written. Every page counts, in
    // the page range or not.
    std::optional<int> CheckScreenAngles()
    {
        const realhost::PlateFinishing& finishing = settings_.finishing;
        if (line_.command != CommandLine::Command::Separate || finishing.screenRuling <= 0 ||
            finishing.screenAngles.empty())
            return std::nullopt;
        hostcore::HostCore& core = host_->core();
        std::vector<std::string> inks;
        try {
            for (ASInt32 i = 0, pages = host_->PageCount(core.Document(document_)); i < pages; ++i)
                for (const PDInkRec& ink : host_->PageInks(core.Document(document_), i))
                    if (const std::string name = core.AtomString(ink.inkName);
                        std::find(inks.begin(), inks.end(), name) == inks.end())
                        inks.push_back(name);
        } catch (const hostcore::UnhandledHostError&) {
            // A page that cannot be read fails when the plug-in reaches it.
            return std::nullopt;
        }
        const std::vector<std::string> others = realhost::AnglesForOtherInks(finishing.screenAngles, inks);
        if (others.empty())
            return std::nullopt;
        return Fail(kExitUsage, "screen-angles names " + ShownInkList(others) +
                                    (others.size() == 1 ? ", an ink" : ", inks") +
                                    " the document does not use; its inks are: " + ShownInkList(inks));
    }

    // The pages of --page-range, checked against the document's pages; the
    // host lists no inks for the others.
    std::optional<int> SelectPages()
    {
        if (!line_.pageRange)
            return std::nullopt;
        hostcore::HostCore& core = host_->core();
        ASInt32 pageCount = 0;
        try {
            pageCount = host_->PageCount(core.Document(document_));
        } catch (const hostcore::UnhandledHostError& error) {
            return Fail(kExitUsage, platform::ToUtf8(core.ErrorMessage(error.code)));
        }
        const auto pages = line_.pageRange->Pages(pageCount);
        if (const auto* problem = std::get_if<std::string>(&pages))
            return Fail(kExitUsage, *problem);
        for (const int page : std::get<std::vector<int>>(pages))
            selectedPages_.insert(page - 1);
        host_->SelectPages(document_, selectedPages_);
        return std::nullopt;
    }

    // The output folder of --out, made with its parents when missing, once
    // the document is known to be readable; said once, in the summary.
    std::optional<int> MakeOutputFolder()
    {
        if (!outputFolder_ || listOnly())
            return std::nullopt;
        std::error_code error;
        if (std::filesystem::exists(*outputFolder_, error))
            return std::nullopt;
        std::filesystem::path missing = *outputFolder_;  // the first folder made
        while (missing.has_relative_path() && !std::filesystem::exists(missing.parent_path(), error))
            missing = missing.parent_path();
        std::filesystem::create_directories(*outputFolder_, error);
        if (error)
            return Fail(kExitUsage, "the output folder " + outputFolder_->string() +
                                        " cannot be made: " + std::strerror(error.value()));
        const std::lock_guard<std::mutex> lock(outputFolderLock_);
        madeFolder_ = missing;
        return std::nullopt;
    }

    // The folders MakeOutputFolder made, when the run left nothing in them.
    void RemoveOutputFolderIfEmpty() const
    {
        const std::lock_guard<std::mutex> lock(outputFolderLock_);
        if (!madeFolder_)
            return;
        std::error_code error;
        for (std::filesystem::path folder = *outputFolder_;; folder = folder.parent_path()) {
            if (!std::filesystem::remove(folder, error) || folder == *madeFolder_)
                return;
        }
    }

    // Which bridge the plug-in finds beside itself decides the dialog: the
    // plate dialog's, or the console bridge with the choice of the command
    // line or the numbered prompt.
    std::optional<int> ChoosePlugIn()
    {
        const bool preset = outputFolder_.has_value();
        const bool dialogInstalled = std::filesystem::exists(paths_.dialogPlugIns / "libTarnbridge.so");
        bool wantDialog = false;
        if (line_.gui) {
            if (!HasDisplay())
                return Fail(kExitFailure, "--gui needs a display for the plate dialog, and DISPLAY is not set");
            if (!dialogInstalled)
                return Fail(kExitFailure, "the plate dialog is not installed in " + paths_.dialogPlugIns.string());
            if (!CanOpenDisplay())
                return Fail(kExitFailure, std::string("--gui needs a display for the plate dialog, and the display ") +
                                              std::getenv("DISPLAY") + " cannot be opened");
            wantDialog = true;
        } else if (!listOnly() && !preset && HasDisplay() && dialogInstalled) {
            wantDialog = CanOpenDisplay();
            if (!wantDialog && !line_.quiet)
                errors_ << "tarnwick: the display " << std::getenv("DISPLAY")
                        << " cannot be opened: asking on the terminal instead\n";
        }
        if (!listOnly() && !preset && !wantDialog && !isatty(STDIN_FILENO))
            return Fail(kExitUsage, "no terminal to ask for plates: give --plates or --out");
        plugIn_ = (wantDialog ? paths_.dialogPlugIns : paths_.consolePlugIns) / "libTarnwick.so";
        if (!std::filesystem::exists(plugIn_))
            return Fail(kExitFailure, "the plug-in is not installed at " + plugIn_.string());
        if (wantDialog)
            StartPlateDialog(*host_, document_, line_.file, errors_);
        dialogShown_ = wantDialog;
        return std::nullopt;
    }

    void PrepareConsoleChoice()
    {
        choice_ = {};
        choice_.imageFolder = platform::FromUtf8((host_->WorkFolder() / "images").string());
        if (line_.pageRange)
            choice_.chosenPages = "the page range " + line_.pageRange->text();
        if (listOnly()) {
            choice_.mode = ConsoleChoice::Mode::ListOnly;
        } else if (outputFolder_) {
            choice_.mode = ConsoleChoice::Mode::Preset;
            choice_.plates = plates_;
            choice_.outputFolder = platform::FromUtf8(outputFolder_->string());
        }
    }

    // What the run makes, how it shows its progress and its alerts, and how
    // a signal ends it: at the host's next band, plate or save, as after a
    // host error.
    void WatchTheRun()
    {
        hostcore::HostCore& core = host_->core();
        host_->SetStopCheck([this] { return interruption_->signal() != 0; });
        auto stopWhenInterrupted = [this, &core] {
            if (interruption_->signal() != 0)
                core.Raise(hostcore::kErrorGeneral);
        };
        host_->SetProgressListener([this, &core, stopWhenInterrupted](const realhost::RealHost::Progress& step) {
            interruption_->StepsBegin();
            stopWhenInterrupted();
            const AVCursor cursor = core.currentCursor();
            if (cursor == nullptr || cursor->id != kWaitCursorId)
                return;
            std::string what = "separating";
            if (step.step == realhost::RealHost::Progress::Step::Converting) {
                const std::optional<std::string> ink = record_.InkOfIntermediateFile(step.fileName);
                what = ink ? ShownInkName(*ink) : PlateOfFileName(step.fileName, step.pageIndex + 1);
            }
            progress_->Show(step.pageIndex, step.pageCount, what);
        });
        // Every plate of a page is recorded before the run stops: the page's
        // files are the run's to remove.
        host_->SetPlateListener([this](const realhost::RealHost::PlateWritten& plate) { record_.AddPlate(plate); });
        host_->SetNoticeListener([this](const realhost::RealHost::Notice& notice) {
            record_.AddNotice(notice);
            // Total ink above the limit is a warning about the job, which
            // --quiet does not hide.
            if (line_.quiet && !notice.totalInk)
                return;
            progress_->Clear();
            errors_ << "tarnwick: page " << notice.pageIndex + 1 << ": " << notice.text << "\n" << std::flush;
        });
        host_->SetInkNameShown([](const std::string& ink) { return ShownInkName(ink); });
        host_->SetTotalInkListener(
            [this](const realhost::RealHost::PageTotalInk& totalInk) { record_.AddTotalInk(totalInk); });
        host_->SetSaveListener([this, stopWhenInterrupted](const realhost::RealHost::Saved& saved) {
            record_.AddSaved(saved);
            stopWhenInterrupted();
        });
        const bool english = settings_.language != realhost::MessageLanguage::Japanese;
        core.SetAlertListener([this, english](const hostcore::AlertRecord& alert) {
            progress_->Clear();
            alerted_ = true;
            succeeded_ = alert.iconType == kAlertIconNote;
            // The first failure alert gives the host's message when it has
            // one; a message of the plug-in's comes with its English
            // rendering, as the terminal shows it.
            if (!succeeded_ && !failure_) {
                const std::optional<std::string> rendering = english ? EnglishRendering(alert.message) : std::nullopt;
                failure_ =
                    RunFailure{std::nullopt, platform::ToUtf8(alert.message) + (rendering ? "\n" + *rendering : "")};
            }
            if (interruption_->signal() != 0)
                return;
            if (!succeeded_ || !line_.quiet)
                (succeeded_ ? summaryOut() : errors_) << AlertText(alert, english) << std::flush;
            if (dialogShown_)
                ShowAlertWindow(paths_.alertWindow, platform::ToUtf8(alert.title), succeeded_,
                                AlertWindowText(alert, english), [this] { return interruption_->signal() != 0; });
        });
    }

    std::optional<int> ExecuteCommand()
    {
        hostcore::PlugInLoader loader(host_->core());
        const hostcore::LoadedPlugIn& loaded = loader.Load(platform::FromUtf8(plugIn_.string()));
        if (!loaded.running() || !loader.IsMenuItemEnabled(kCommandName)) {
            ReportFaults(loader);
            return Fail(kExitFailure, "the plug-in " + plugIn_.string() + " did not offer its command");
        }
        loader.ExecuteMenuItem(kCommandName);
        progress_->Clear();
        ReportFaults(loader);
        loader.UnloadAll();
        return std::nullopt;
    }

    void ReportFaults(const hostcore::PlugInLoader& loader)
    {
        for (const hostcore::PlugInFault& fault : loader.faults())
            errors_ << "tarnwick: " << fault.procedure << ": " << fault.what << "\n";
    }

    void RemoveIntermediateFiles() const
    {
        for (const std::filesystem::path& file : record_.IntermediateFiles()) {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    }

    void ReportInterruption() const
    {
        std::vector<OutputFile> files = record_.Files();
        for (const std::filesystem::path& sheet : record_.ProofSheets()) {
            OutputFile file;
            file.file = sheet;
            files.push_back(file);
        }
        errors_ << "tarnwick: interrupted; temporary files removed; "
                << (files.empty() ? std::string("no file was finished")
                                  : std::to_string(files.size()) + (files.size() == 1 ? " file was" : " files were") +
                                        " finished in " + files.front().file.parent_path().string() + ":")
                << "\n"
                << FinishedFileList(files) << std::flush;
    }

    // What a signal leaves: the run's own files go, the finished ones are
    // named, and the report says so. The host's work folder the
    // interruption removes itself.
    void CleanUp() const
    {
        if (Password::RestoreTerminal())
            errors_ << "\n";  // the prompt's line ends
        progress_->Clear();
        RemoveIntermediateFiles();
        RemoveOutputFolderIfEmpty();
        ReportInterruption();
        if (reportWritable_ || reportToOutput())
            DeliverReport(
                Report(RunFailure{std::nullopt, "interrupted by " + SignalName(interruption_->signal()), true}), true);
    }

    std::filesystem::path OutputFolder(const std::vector<OutputFile>& files) const
    {
        const std::lock_guard<std::mutex> lock(outputFolderLock_);
        return outputFolder_   ? *outputFolder_
               : files.empty() ? std::filesystem::path()
                               : files.front().file.parent_path();
    }

    // The report as the run stands: its failure, when it has one.
    Json Report(const std::optional<RunFailure>& failure) const
    {
        std::vector<OutputFile> files = record_.Files();
        for (OutputFile& file : files)
            if (file.plate)
                file.finishing = settings_.finishing;
        Json report = RunReportJson(
            ShownPath(line_.file), OutputFolder(files), !failure, std::chrono::steady_clock::now() - start_, files,
            record_.Notices(), failure, record_.TotalInks(),
            checked_ ? std::optional<std::vector<realhost::Finding>>(record_.Findings()) : std::nullopt);
        if (!settings_.inkMapping.empty())
            report["inkMapping"] = InkMappingJson(settings_.inkMapping);
        return report;
    }

    // Writes the report of a run of `status`; the status, or a failure when
    // the report cannot be written.
    int Reported(int status)
    {
        if (!(reportWritable_ || reportToOutput()) || listOnly())
            return status;
        std::optional<RunFailure> failure;
        if (status != kExitSuccess) {
            failure = failure_.value_or(RunFailure{std::nullopt, "the run failed"});
            if (host_ && host_->failedPage())
                failure->pageNumber = *host_->failedPage() + 1;
        }
        if (!DeliverReport(Report(failure), false))
            return kExitFailure;
        return status;
    }

    // The report into its file, or on standard output for "--report -";
    // of several documents, into the batch's report. `last` when the
    // program ends after it.
    bool DeliverReport(const Json& report, bool last) const
    {
        if (batch_ != nullptr)
            return batch_->Deliver(report, last);
        if (!reportToOutput())
            return WriteReport(*reportFile_, JsonText(report), errors_);
        out_ << JsonText(report) << std::flush;
        return true;
    }

    int ListInks()
    {
        if (!choice_.offeredSeen)
            return Fail(kExitFailure, "the command offered no plates");
        InkListing listing;
        try {
            listing = ReadInkListing(
                *host_, document_, choice_.offered, line_.pages, line_.json || line_.pages,
                [this](ASInt32 pageIndex) { return leftOut(pageIndex); }, errors_);
        } catch (const hostcore::UnhandledHostError& error) {
            return Fail(kExitFailure, platform::ToUtf8(host_->core().ErrorMessage(error.code)));
        }
        out_ << (line_.json ? InkListingJson(choice_.offered, listing, line_.pages) : InkListingText(listing));
        return kExitSuccess;
    }

    // The preflight of every page of the run, in page order, into
    // `findings`; the plug-in has no part in it. Nothing is made yet: a
    // signal ends the run at once, as while the document opens. A page that
    // cannot be read is left out, and the reason is kept in `unchecked`:
    // its separation meets it again.
    std::optional<int> CheckPages(std::vector<realhost::Finding>& findings, std::vector<std::string>& unchecked)
    {
        hostcore::HostCore& core = host_->core();
        realhost::SpotAliases aliases;
        ASInt32 count = 0;
        try {
            count = host_->PageCount(core.Document(document_));
        } catch (const hostcore::UnhandledHostError& error) {
            return Fail(kExitFailure, platform::ToUtf8(core.ErrorMessage(error.code)));
        }
        // Every page on the host's threads at once, then each in order here.
        std::vector<ASInt32> pages;
        for (ASInt32 i = 0; i < count; ++i)
            if (!leftOut(i))
                pages.push_back(i);
        if (!pages.empty())
            progress_->Show(pages.front(), count, "checking");
        host_->CheckPagesAhead(core.Document(document_), pages);
        for (ASInt32 i = 0; i < count; ++i) {
            if (leftOut(i))
                continue;
            progress_->Show(i, count, "checking");
            try {
                for (realhost::Finding& finding : host_->CheckPage(core.Document(document_), i, aliases))
                    findings.push_back(std::move(finding));
            } catch (const hostcore::UnhandledHostError& error) {
                unchecked.push_back(platform::ToUtf8(core.ErrorMessage(error.code)));
            }
        }
        progress_->Clear();
        return std::nullopt;
    }

    // `tarnwick check`: the findings, and whether any is of a kind that fails.
    int CheckDocument()
    {
        std::vector<realhost::Finding> findings;
        std::vector<std::string> unchecked;
        if (const std::optional<int> status = CheckPages(findings, unchecked))
            return *status;
        if (line_.json) {
            out_ << CheckJson(ShownPath(line_.file), findings);
        } else {
            for (const realhost::Finding& finding : findings)
                out_ << FindingLine(finding) << "\n";
        }
        const std::vector<realhost::Finding> failing = FindingsOfKinds(findings, settings_.preflight.failOn);
        if (!failing.empty())
            errors_ << "tarnwick: " << failing.size() << (failing.size() == 1 ? " finding is" : " findings are")
                    << " of a kind of fail-on\n";
        for (const std::string& reason : unchecked)
            Fail(kExitFailure, "not checked: " + reason);
        return failing.empty() && unchecked.empty() ? kExitSuccess : kExitFailure;
    }

    // The preflight before the plug-in runs: every finding into the report,
    // each warning on standard error, and a job refused before anything is
    // written when a finding is of a kind of fail-on. Total ink above the
    // limit is said by the separation of its page, as a notice.
    std::optional<int> CheckBeforeSeparating()
    {
        std::vector<realhost::Finding> findings;
        std::vector<std::string> unchecked;
        if (const std::optional<int> status = CheckPages(findings, unchecked))
            return status;
        record_.AddFindings(findings);
        checked_ = true;
        const std::vector<realhost::Finding> refusing = FindingsOfKinds(findings, settings_.preflight.failOn);
        if (refusing.empty()) {
            for (const realhost::Finding& finding : findings)
                if (finding.severity == realhost::FindingSeverity::Warning &&
                    finding.kind != realhost::FindingKind::TotalInk)
                    errors_ << "tarnwick: " << FindingLine(finding) << "\n";
            return std::nullopt;
        }
        for (const realhost::Finding& finding : refusing)
            errors_ << "tarnwick: refused: " << FindingLine(finding) << "\n";
        return Fail(kExitFailure, "the job is refused before any plate is written: " + std::to_string(refusing.size()) +
                                      (refusing.size() == 1 ? " finding is" : " findings are") +
                                      " of a kind of fail-on");
    }

    // The proof sheet of every page, into the output folder; the plug-in
    // has no part in it.
    int WriteProofSheets()
    {
        // The sheets show the pages' findings; a page that cannot be
        // checked fails when its sheet is drawn.
        std::vector<realhost::Finding> findings;
        std::vector<std::string> unchecked;
        if (const std::optional<int> status = CheckPages(findings, unchecked))
            return *status;
        record_.AddFindings(findings);
        // A signal stops the run at the next band, never halfway through a sheet's file.
        host_->SetStopCheck([this] { return interruption_->signal() != 0; });
        interruption_->StepsBegin();
        std::vector<ASInt32> pages;
        try {
            for (ASInt32 i = 0, count = host_->PageCount(host_->core().Document(document_)); i < count; ++i)
                if (!leftOut(i))
                    pages.push_back(i);
        } catch (const hostcore::UnhandledHostError& error) {
            return Fail(kExitFailure, platform::ToUtf8(host_->core().ErrorMessage(error.code)));
        }
        return WriteProofSheetsOf(pages);
    }

    // "Flyer_0001_proof.png" for page 1 of Flyer.pdf.
    std::filesystem::path ProofSheetFile(ASInt32 pageIndex) const
    {
        char number[16];
        std::snprintf(number, sizeof number, "%04d", static_cast<int>(pageIndex) + 1);
        return *outputFolder_ / (std::filesystem::path(line_.file).stem().string() + "_" + number + "_proof.png");
    }

    int WriteProofSheetsOf(const std::vector<ASInt32>& pages)
    {
        hostcore::HostCore& core = host_->core();
        const std::string document = std::filesystem::path(line_.file).filename().string();
        std::size_t written = 0;
        const std::vector<realhost::Finding> findings = record_.Findings();
        try {
            const ASInt32 count = host_->PageCount(core.Document(document_));
            for (const ASInt32 page : pages) {
                const std::string caption =
                    document + ", page " + std::to_string(page + 1) + " of " + std::to_string(count);
                std::vector<realhost::Finding> ofPage;
                std::copy_if(findings.begin(), findings.end(), std::back_inserter(ofPage),
                             [page](const realhost::Finding& finding) { return finding.pageIndex == page; });
                host_->WriteProofSheet(
                    core.Document(document_), page, ProofSheetFile(page), caption,
                    [](const std::string& ink) { return ShownInkName(ink); }, ofPage);
                record_.AddProofSheet(ProofSheetFile(page));
                ++written;
            }
        } catch (const hostcore::UnhandledHostError& error) {
            if (interruption_->signal() != 0)
                interruption_->End();
            return Fail(kExitFailure, platform::ToUtf8(core.ErrorMessage(error.code)) + "; " + std::to_string(written) +
                                          " proof " + (written == 1 ? "sheet was" : "sheets were") + " written");
        }
        if (interruption_->signal() != 0)
            interruption_->End();
        if (!line_.quiet)
            summaryOut() << "Wrote " << written << (written == 1 ? " proof sheet" : " proof sheets") << " into "
                         << FolderShown(*outputFolder_, madeFolder_.has_value()) << ".\n";
        return kExitSuccess;
    }

    // The summary, or what was finished before a failure, and the report.
    // The plug-in fails without a word of why when a plate's path is longer
    // than it can build: find the path that is, and say so.
    void SayWhyAPlatePathDoesNotFit()
    {
        hostcore::HostCore& core = host_->core();
        std::error_code error;
        const std::filesystem::path document = std::filesystem::absolute(line_.file, error).lexically_normal();
        const std::filesystem::path images = host_->WorkFolder() / "images";
        try {
            for (ASInt32 i = 0, pages = host_->PageCount(core.Document(document_)); i < pages; ++i) {
                if (leftOut(i))
                    continue;
                for (const PDInkRec& ink : host_->PageInks(core.Document(document_), i)) {
                    const std::string name = core.AtomString(ink.inkName);
                    std::optional<std::string> reason =
                        WhyAPlatePathDoesNotFit(document, i + 1, name, images, u"eps", "the host's working folder");
                    if (!reason && outputFolder_)
                        reason =
                            WhyAPlatePathDoesNotFit(document, i + 1, name, *outputFolder_, u"pdf", "the output folder");
                    if (reason) {
                        errors_ << "tarnwick: " << *reason << "\n";
                        failure_ = RunFailure{i + 1, *reason};
                        return;
                    }
                }
            }
        } catch (const hostcore::UnhandledHostError&) {
            // The plug-in met the damage too, and said so.
        }
    }

    int Conclude()
    {
        const std::vector<OutputFile> files = record_.Files();
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const std::filesystem::path folder = OutputFolder(files);
        int status = succeeded_ ? kExitSuccess : kExitFailure;
        if (!alerted_)
            return Fail(status, "no plates were chosen; nothing was written");
        if (!succeeded_)
            SayWhyAPlatePathDoesNotFit();
        if (succeeded_ && !line_.quiet) {
            summaryOut() << RunSummary(files, folder, elapsed, madeFolder_.has_value());
        } else if (!succeeded_ && !files.empty()) {
            errors_ << "tarnwick: " << files.size() << (files.size() == 1 ? " file was" : " files were")
                    << " finished before the failure, in " << folder.string() << ":\n"
                    << FinishedFileList(files);
        }
        if (succeeded_ && line_.proof) {
            // Beside the plates: every page separated.
            std::vector<ASInt32> pages;
            for (const realhost::RealHost::PageTotalInk& page : record_.TotalInks())
                if (std::find(pages.begin(), pages.end(), page.pageIndex) == pages.end())
                    pages.push_back(page.pageIndex);
            {
                const std::lock_guard<std::mutex> lock(outputFolderLock_);
                outputFolder_ = folder;
            }
            status = WriteProofSheetsOf(pages);
        }
        return status;
    }

    const CommandLine& line_;
    const ProgramPaths& paths_;
    bool dialogShown_ = false;  // the plates were chosen in the plate dialog
    std::ostream& out_;
    std::ostream& errors_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    realhost::HostSettings settings_;
    std::vector<std::string> plates_;  // the document's bytes
    // Written under its lock: a signal's clean-up on the watcher thread reads it too.
    std::optional<std::filesystem::path> outputFolder_;
    mutable std::mutex outputFolderLock_;
    // The first of the output folder's folders that the run made; under the lock too.
    std::optional<std::filesystem::path> madeFolder_;
    std::optional<std::filesystem::path> reportFile_;
    std::atomic<bool> reportWritable_{false};  // its folder was checked; read by the signal watcher too
    std::optional<RunFailure> failure_;
    std::optional<Password> password_;  // until the document is open
    bool passwordGiven_ = false;
    const Password* batchPassword_ = nullptr;  // of the environment, taken once for every document
    BatchReport* batch_ = nullptr;             // of several documents
    bool asked_ = false;                       // on the terminal
    std::set<ASInt32> selectedPages_;          // with --page-range
    ConsoleChoice choice_;                     // what the console bridge is told, and tells back
    // The host outlives what watches it: members go in reverse order.
    std::unique_ptr<realhost::RealHost> host_;
    PDDoc document_ = nullptr;
    std::filesystem::path plugIn_;
    RunRecord record_;
    std::unique_ptr<ProgressLine> progress_;
    std::unique_ptr<Interruption> interruption_;
    bool alerted_ = false;
    bool succeeded_ = false;
    bool checked_ = false;  // the pages were checked: the report has their findings
};

}  // namespace

namespace {

// The pages among `files` that have plates.
std::size_t PagesOf(const std::vector<OutputFile>& files)
{
    std::set<int> pages;
    for (const OutputFile& file : files)
        if (file.plate)
            pages.insert(file.pageNumber);
    return pages.size();
}

// Each document of the command line by a run of its own, in order; the
// worst of their statuses.
int SeparateDocuments(const CommandLine& line, const ProgramPaths& paths, std::ostream& out, std::ostream& errors)
{
    const auto start = std::chrono::steady_clock::now();
    std::ostream& summaryOut = line.reportFile == std::string("-") ? errors : out;
    if (const std::optional<std::string> clash = WhyTheDocumentsClash(line)) {
        errors << "tarnwick: " << *clash << "\n";
        if (line.reportFile)
            WriteRefusalReport(*line.reportFile, *clash, out, errors);
        return kExitUsage;
    }
    // Taken out of the environment once, for every document.
    const std::optional<Password> password = Password::TakeFromEnvironment();
    std::optional<BatchReport> report;
    if (line.reportFile)
        report.emplace(line.reportFile == std::string("-") ? std::filesystem::path("-") : ShownPath(*line.reportFile),
                       out, errors);
    std::vector<DocumentTally> tallies;
    int worst = kExitSuccess;
    for (std::size_t i = 0; i < line.files.size(); ++i) {
        CommandLine one = line;
        one.file = line.files[i];
        one.files = {line.files[i]};
        one.outputFolder = OutputFolderOf(line, one.file);
        if (!line.quiet)
            summaryOut << "Document " << i + 1 << " of " << line.files.size() << ": " << ShownPath(one.file).string()
                       << "\n"
                       << std::flush;
        // Every line it prints names the document.
        DocumentLines lines(errors, one.file);
        std::ostream documentErrors(&lines);
        ProgramRun run(one, paths, out, documentErrors, report ? &*report : nullptr, password ? &*password : nullptr);
        const int status = run.Run();
        documentErrors.flush();
        const std::vector<OutputFile> files = run.Files();
        tallies.push_back({one.file, status, PagesOf(files), files.size()});
        if (report)
            report->DocumentEnded();
        worst = std::max(worst, status);
        if (status != kExitSuccess && line.stopOnError)
            break;
    }
    if (!line.quiet)
        summaryOut << BatchSummary(tallies, line.files, std::chrono::steady_clock::now() - start);
    if (report)
        report->Finish();
    return worst;
}

}  // namespace

int RunProgram(const CommandLine& line, const ProgramPaths& paths, std::ostream& out, std::ostream& errors)
{
    if (line.command == CommandLine::Command::Watch) {
        std::error_code error;
        return WatchFolder(line, std::filesystem::read_symlink("/proc/self/exe", error), errors);
    }
    if (line.command != CommandLine::Command::Separate || line.files.size() <= 1) {
        if (line.files.empty())
            return ProgramRun(line, paths, out, errors).Run();
        CommandLine one = line;
        one.outputFolder = OutputFolderOf(line, line.file);
        return ProgramRun(one, paths, out, errors).Run();
    }
    return SeparateDocuments(line, paths, out, errors);
}

}  // namespace hostapp
