// The real host's settings file, the converter options it may set, and the
// message tables.

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "realhost/HostMessages.h"
#include "realhost/HostSettings.h"
#include "realhost/conversion/ConverterSettings.h"
#include "tests/support/TempFolder.h"

namespace {

using realhost::HostFailure;
using realhost::HostMessages;
using realhost::HostSettings;
using realhost::MessageLanguage;

TEST(HostSettings, AppliesEveryKnownKey)
{
    HostSettings settings;
    // The text also covers the form of a line: a whole line of comment, spaces before the key and
    // around the value, and a comment after a value, which must not become part of the profile's
    // path.
    const auto problems = realhost::ApplySettingsText("# separations for the press\n"
                                                      "resolution = 600\n"
                                                      "  working-cmyk-profile =  /profiles/press.icc  # our printer's\n"
                                                      "language = ja\n"
                                                      "render = vector\n"
                                                      "memory-limit = 512\n"
                                                      "plate-box = bleed\n"
                                                      "total-ink-limit = 320\n"
                                                      "read-ahead-memory = 200\n"
                                                      "embedded-cmyk-profiles = convert\n"
                                                      "marks = crop, label\n"
                                                      "slug = 24.5\n"
                                                      "mirror = vertical\n"
                                                      "ps2pdf.CompatibilityLevel = 1.4\n",
                                                      settings);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(settings.resolution, 600);
    EXPECT_EQ(settings.workingProfile, "/profiles/press.icc");
    // The path alone could not tell a profile the user chose from the default one, so naming it
    // sets a flag of its own.
    EXPECT_TRUE(settings.workingProfileNamed) << "over a document's output intent";
    EXPECT_TRUE(settings.embeddedCmykConverted);
    EXPECT_EQ(settings.language, MessageLanguage::Japanese);
    EXPECT_EQ(settings.render, realhost::RenderMode::Vector);
    // The file gives megabytes and the setting holds bytes: 512 shifted by 20 bits is 536870912.
    // The read-ahead memory below stays in megabytes, so the two fields must not be compared
    // directly.
    EXPECT_EQ(settings.memoryLimit, std::size_t{512} << 20);
    EXPECT_EQ(settings.plateBox, realhost::PageBox::Bleed);
    EXPECT_EQ(settings.totalInkLimit, 320);
    EXPECT_EQ(settings.readAheadMegabytes, 200);
    // The prefix "ps2pdf." marks the key as a converter option and is cut off before the name goes
    // into the map. A missing entry makes at() throw, which fails the test.
    EXPECT_EQ(settings.converterOverrides.at("CompatibilityLevel"), "1.4");
    // The marks are compared as text made from the parsed value, so the space after the comma in
    // the file is gone.
    EXPECT_EQ(realhost::MarksText(settings.finishing.marks), "crop,label");
    EXPECT_EQ(settings.finishing.slug, 24.5);
    EXPECT_EQ(settings.finishing.mirror, realhost::PlateMirror::Vertical);
}

TEST(HostSettings, LinesThatCannotBeUsedAreReportedAndChangeNothing)
{
    // Each pair is a settings line and the start of the problem it must give. A number is taken
    // whole or not at all, so "300dpi" does not count as 300, and 5081 lies one past the upper
    // limit. A list is refused as a whole for one bad entry: "crop,bleed" does not leave crop
    // behind.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"resolution = 0", "line 1: resolution"},
        {"resolution = 300dpi", "line 1: resolution"},
        {"resolution = 99999", "line 1: resolution"},
        {"resolution = 5081", "line 1: resolution takes whole dots per inch from 36 to 5080"},
        {"plate-box = art", "line 1: plate-box takes media, crop, bleed or trim"},
        {"language = fr", "line 1: language"},
        {"render = pdf", "line 1: render takes raster, vector or auto"},
        {"memory-limit = 4GB", "line 1: memory-limit takes whole megabytes"},
        {"memory-limit = 1", "line 1: memory-limit takes whole megabytes"},
        {"colour = cyan", "line 1: unknown key 'colour'"},
        {"total-ink-limit = 300%", "line 1: total-ink-limit takes whole percent"},
        {"total-ink-limit = -1", "line 1: total-ink-limit takes whole percent"},
        {"read-ahead-memory = 8", "line 1: read-ahead-memory takes whole megabytes from 16"},
        {"read-ahead-memory = 1G", "line 1: read-ahead-memory takes whole megabytes from 16"},
        {"just words", "line 1: expected 'key = value'"},
        {"working-cmyk-profile =", "line 1: working-cmyk-profile"},
        {"embedded-cmyk-profiles = yes", "line 1: embedded-cmyk-profiles takes keep or convert"},
        {"marks = crop,bleed", "line 1: marks: unknown mark 'bleed' in 'crop,bleed'"},
        {"marks = crop,,label", "line 1: marks: an empty mark name"},
        {"slug = -3", "line 1: slug takes points from 0 to 720"},
        {"slug = 1e9", "line 1: slug takes points from 0 to 720"},
        {"slug = 721", "line 1: slug takes points from 0 to 720"},
        {"mirror = yes", "line 1: mirror takes none, horizontal or vertical"},
        // Only listed options with values of their kind reach Ghostscript.
        {"ps2pdf.OutputFile = /etc/passwd", "line 1: unknown converter option 'OutputFile'"},
        {"ps2pdf.NOSAFER = true", "line 1: unknown converter option 'NOSAFER'"},
        {"ps2pdf.PDFSETTINGS = /prepress -dNOSAFER", "line 1: converter option 'PDFSETTINGS'"},
        {"ps2pdf.DownsampleGrayImages = yes", "line 1: converter option 'DownsampleGrayImages'"},
    };
    for (const auto& [line, problem] : cases) {
        SCOPED_TRACE(line);
        // New settings for each line, so that the checks for defaults below see the effect of this
        // line alone.
        HostSettings settings;
        const auto problems = realhost::ApplySettingsText(line, settings);
        ASSERT_EQ(problems.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the problem begins with the expected text. A case may therefore give just the line
        // number and the key.
        EXPECT_EQ(problems[0].rfind(problem, 0), 0u) << problems[0];
        // The fields are checked after every line, not just the one the line names, so a refused
        // line that changed another of these settings would show too.
        EXPECT_EQ(settings.resolution, HostSettings::kDefaultResolution);
        EXPECT_EQ(settings.memoryLimit, HostSettings::DefaultMemoryLimit());
        EXPECT_EQ(settings.workingProfile, HostSettings::DefaultWorkingProfile());
        EXPECT_EQ(settings.totalInkLimit, HostSettings::kDefaultTotalInkLimit);
        // An option outside the list, or a listed one with more text after its value, must not get
        // into the map, as its entries are meant for the Ghostscript command line.
        EXPECT_TRUE(settings.converterOverrides.empty());
        EXPECT_TRUE(settings.finishing.marks.empty());
        EXPECT_EQ(settings.finishing.slug, realhost::PlateFinishing::kDefaultSlug);
    }
}

TEST(HostSettings, AKeyThatTakesEffectAgainIsNotedOnceAndTheLastCounts)
{
    HostSettings settings;
    std::vector<std::string> notes;
    const auto problems = realhost::ApplySettingsText("resolution = 72\nrender = raster\nresolution = fine\n"
                                                      "resolution = 96\nresolution = 144\nrender = vector\n",
                                                      settings, &notes);
    ASSERT_EQ(problems.size(), 1u);  // "fine" takes no effect
    EXPECT_EQ(notes, (std::vector<std::string>{"line 4: resolution is given again (line 1); the last one counts",
                                               "line 6: render is given again (line 2); the last one counts"}));
    EXPECT_EQ(settings.resolution, 144);
    EXPECT_EQ(settings.render, realhost::RenderMode::Vector);
}

TEST(HostSettings, TheInkManagerTakesAliasesOnSeveralLinesAndSpotsToProcess)
{
    HostSettings settings;
    std::vector<std::string> notes;
    // Unlike resolution, ink-alias may stand on several lines without a note, because each line
    // adds an alias. Spaces around a name are cut, those inside it stay, and upper and lower case
    // make different inks.
    const auto problems = realhost::ApplySettingsText("ink-alias = TARN RED -> Tarn Red\n"
                                                      "ink-alias =  Tarn Red->  Tarn Orange \n"
                                                      "ink-alias = Key Black -> Black\n"
                                                      "spot-to-process = Gold, Silver Foil\n",
                                                      settings, &notes);
    // The text after << is evaluated only when the check fails, and then the list has a first
    // entry to show.
    EXPECT_TRUE(problems.empty()) << problems[0];
    EXPECT_TRUE(notes.empty()) << notes[0];
    const realhost::InkMapping& mapping = settings.inkMapping;
    // The alias of TARN RED names Tarn Red, which a later line sends on to Tarn Orange. PlateOf
    // follows the chain to its end, whatever the order of the lines.
    EXPECT_EQ(mapping.PlateOf("TARN RED"), "Tarn Orange");  // followed to the last alias
    EXPECT_EQ(mapping.PlateOf("Tarn Red"), "Tarn Orange");
    EXPECT_EQ(mapping.PlateOf("Key Black"), "Black");
    // An ink without an alias is its own plate. Gold is to be separated into process inks, but
    // that does not change the answer here.
    EXPECT_EQ(mapping.PlateOf("Gold"), "Gold");
    EXPECT_TRUE(mapping.InProcess("Silver Foil"));
    // Just the spots on the list go into process. Tarn Red is a spot that is not listed, and Cyan
    // is a process ink already.
    EXPECT_FALSE(mapping.InProcess("Tarn Red"));
    EXPECT_FALSE(mapping.InProcess("Cyan"));

    HostSettings all;
    // With "all" no names are listed, so any spot counts, even one the settings do not mention
    // such as Tarn Red. The exceptions are checked below.
    EXPECT_TRUE(realhost::ApplySettingsText("spot-to-process = all\nink-alias = A -> Cyan\n", all).empty());
    EXPECT_TRUE(all.inkMapping.InProcess("Tarn Red"));
    EXPECT_FALSE(all.inkMapping.InProcess("A"));  // its plate is a process ink's
    EXPECT_FALSE(all.inkMapping.InProcess("All"));
}

TEST(HostSettings, AnInkMappingThatCannotBeTakenIsOneLineAndChangesNothing)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ink-alias = A ->", "line 1: ink-alias takes NAME -> NAME, such as TARN RED -> Tarn Red"},
        {"ink-alias = -> B", "line 1: ink-alias takes NAME -> NAME"},
        {"ink-alias = A B", "line 1: ink-alias takes NAME -> NAME"},
        {"ink-alias = A -> B -> C", "line 1: ink-alias takes NAME -> NAME"},
        {"ink-alias = Gold -> Gold", "line 1: ink-alias: Gold -> Gold names one ink twice"},
        {"ink-alias = Cyan -> Gold", "line 1: ink-alias: Cyan keeps its own plate; only spots take an alias"},
        {"ink-alias = Gold -> None", "line 1: ink-alias: None is no plate to put Gold on"},
        {"ink-alias = A -> B\nink-alias = A -> C", "line 2: ink-alias: A already goes on the plate of B"},
        {"ink-alias = A -> B\nink-alias = B -> A", "line 2: ink-alias: B -> A makes a cycle: B -> A -> B"},
        {"ink-alias = A -> B\nink-alias = B -> C\nink-alias = C -> A",
         "line 3: ink-alias: C -> A makes a cycle: C -> A -> B -> C"},
        {"spot-to-process =", "line 1: spot-to-process takes all, or spot names separated by commas"},
        {"spot-to-process = Gold,,Silver", "line 1: spot-to-process takes all"},
        {"spot-to-process = Gold, Black", "line 1: spot-to-process: Black is no spot"},
    };
    for (const auto& [text, problem] : cases) {
        SCOPED_TRACE(text);
        HostSettings settings;
        const auto problems = realhost::ApplySettingsText(text, settings);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].rfind(problem, 0), 0u) << problems[0];
        // The longest case has three aliases of which the last is refused, so two may remain. A
        // third would mean that the refused one was stored.
        EXPECT_LE(settings.inkMapping.aliases().size(), 2u);
        // A list with one bad name is dropped whole: neither "Gold,,Silver" nor "Gold, Black" may
        // leave Gold in process.
        EXPECT_TRUE(settings.inkMapping.spotsInProcess().empty());
        EXPECT_FALSE(settings.inkMapping.allSpotsInProcess());
        // What was taken before the refused line stays, and makes no cycle.
        for (const auto& alias : settings.inkMapping.aliases())
            EXPECT_NE(settings.inkMapping.PlateOf(alias.ink), alias.ink);
    }
}

TEST(HostSettings, ProblemsPastTheFirstTenAreCounted)
{
    std::string text;
    // Half a million lines without an equals sign, each of them a problem, to show that the list
    // of problems does not grow with the file.
    for (int i = 0; i < 500000; ++i)
        text += "x\n";
    HostSettings settings;
    const auto problems = realhost::ApplySettingsText(text + "resolution = 96\n", settings);
    // Ten problems in full and one line with the count of the rest: 500000 - 10 = 499990.
    ASSERT_EQ(problems.size(), 11u);
    EXPECT_EQ(problems[9], "line 10: expected 'key = value'");
    EXPECT_EQ(problems[10], "and 499990 more lines that cannot be used");
    // The valid line comes after all the bad ones and still takes effect, so reading goes on when
    // problems are no longer listed one by one.
    EXPECT_EQ(settings.resolution, 96);
}

TEST(HostSettings, MissingFileLeavesTheDefaults)
{
    testsupport::TempFolder folder;
    std::vector<std::string> problems;
    // Nothing was written to the folder, so the file does not exist. Without the last argument
    // used further down, this is the normal case of a user with no settings, and no problem is
    // reported.
    const HostSettings settings = realhost::LoadHostSettings(folder.path() / "host.conf", problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(settings.resolution, 300);
    EXPECT_TRUE(std::filesystem::exists(settings.workingProfile)) << "the default profile is not installed";
    // Unless the user named it.
    realhost::LoadHostSettings(folder.path() / "host.conf", problems, nullptr, true);
    // The list was still empty before the second call, so this is the one problem it added. It has
    // no line number, since the file as a whole is missing.
    EXPECT_EQ(problems, std::vector<std::string>{"the settings file " + (folder.path() / "host.conf").string() +
                                                 " does not exist"});
}

TEST(HostSettings, ProblemsNameTheFile)
{
    testsupport::TempFolder folder;
    const auto file = folder.Write("host.conf", "resolution = 300\nresolution = fine\n");
    std::vector<std::string> problems;
    realhost::LoadHostSettings(file, problems);
    // The first line is valid and gives no problem; the second is reported under its own number in
    // the file.
    ASSERT_EQ(problems.size(), 1u);
    // Loading puts the file's path in front of the problem, whose text otherwise has the form that
    // ApplySettingsText gives.
    EXPECT_EQ(problems[0], file.string() + ": line 2: resolution takes whole dots per inch from 36 to 5080");
}

TEST(ConverterSettings, ArgumentsLeaveOutWhatIsNotAllowed)
{
    // The options are built here directly and have not passed through the settings file, so
    // ConverterArguments has to do the refusing. The first is valid, the second is a known option
    // whose value carries more text, the third is not a known option.
    const realhost::ConverterOptions options = {
        {"PDFSETTINGS", "/printer"},
        {"CompatibilityLevel", "1.4 -dNOSAFER"},
        {"OutputFile", "/tmp/elsewhere.pdf"},
    };
    // An option that is not allowed is left out without stopping the others, and a valid one
    // becomes a single argument of the form -dNAME=VALUE.
    EXPECT_EQ(realhost::ConverterArguments(options), std::vector<std::string>{"-dPDFSETTINGS=/printer"});
    // The check returns something that counts as true when it refuses, so false means accepted. A
    // new default has to pass the same check as an option from the settings file.
    for (const auto& [option, value] : realhost::DefaultConverterOptions())
        EXPECT_FALSE(realhost::CheckConverterOption(option, value)) << option;
}

TEST(HostMessages, EveryFailureHasAMessageInBothLanguages)
{
    for (MessageLanguage language : {MessageLanguage::Japanese, MessageLanguage::English}) {
        // A new core for each language, so a message that one language lacks cannot be covered by
        // the one installed before it.
        hostcore::HostCore core;
        HostMessages(language).Install(core);
        for (ASErrorCode code :
             {hostcore::kErrorGeneral, hostcore::kErrorNoMemory, hostcore::kErrorBadParameter, hostcore::kErrorFileOpen,
              hostcore::kErrorFileRead, hostcore::kErrorFileWrite, hostcore::kErrorDiskFull,
              hostcore::kErrorFolderNotWritable, hostcore::kErrorBadDocument, hostcore::kErrorEncryptedDocument,
              hostcore::kErrorConversion}) {
            const std::string message = platform::ToUtf8(core.ErrorMessage(code));
            EXPECT_EQ(message.find("Host error"), std::string::npos) << message;
            char number[16];
            // The number takes ten characters, "0x" and eight digits, and a terminator, so 16
            // bytes are enough. The cast is there because %X expects an unsigned value.
            std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(code));
            EXPECT_NE(message.find(number), std::string::npos) << message;
        }
    }
}

TEST(HostMessages, NamedSubjectAppearsInTheMessage)
{
    // Compose returns the text without a core. The subject stands in quotation marks, in the
    // Japanese text in corner brackets, and the error number ends the message in both.
    EXPECT_EQ(platform::ToUtf8(HostMessages(MessageLanguage::English).Compose(HostFailure::DiskFull, "/out/a.pdf")),
              "The disk is full: \"/out/a.pdf\" cannot be written. (error 0x40010004)");
    EXPECT_EQ(platform::ToUtf8(
                  HostMessages(MessageLanguage::Japanese).Compose(HostFailure::DamagedDocument, "/in/チラシ.pdf")),
              "ファイル「/in/チラシ.pdf」は壊れているため、PDF 文書として読み込めません。（エラー 0x40020001）");
    // The default RGB profile is no working CMYK profile, in either language.
    const std::string rgb = "/etc/rgb.icc";
    // This failure has the number 0x40010002, the same as a file that cannot be read. The text
    // therefore has to be chosen by the failure, as the code cannot tell the two apart.
    EXPECT_EQ(platform::ToUtf8(HostMessages(MessageLanguage::English).Compose(HostFailure::RgbProfileNotUsable, rgb)),
              "The default RGB profile \"/etc/rgb.icc\" cannot be used: it is not a readable RGB ICC profile. (error "
              "0x40010002)");
    EXPECT_EQ(
        platform::ToUtf8(HostMessages(MessageLanguage::Japanese).Compose(HostFailure::RgbProfileNotUsable, rgb)),
        "既定の RGB プロファイル「/etc/rgb.icc」を使用できません。RGB の ICC プロファイルではないか、読み取れません。"
        "（エラー 0x40010002）");
}

TEST(HostMessages, InstallPutsTheGeneralMessageBack)
{
    hostcore::HostCore core;
    const HostMessages messages(MessageLanguage::English);
    // The order matters: the message with the subject is set first, so that the general text found
    // afterwards can only come from Install replacing it. Without that, a later failure would
    // still name /out/a.pdf.
    messages.NameSubject(core, HostFailure::DiskFull, "/out/a.pdf");
    messages.Install(core);
    EXPECT_EQ(platform::ToUtf8(core.ErrorMessage(hostcore::kErrorDiskFull)),
              "The disk is full: a file cannot be written. (error 0x40010004)");
    // Of two failures with one code, the first gives the general message.
    EXPECT_EQ(platform::ToUtf8(core.ErrorMessage(hostcore::kErrorFileRead)),
              "A file cannot be read. (error 0x40010002)");
}

}  // namespace
