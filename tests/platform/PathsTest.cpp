// Path splitting, joining and plate file names, with the platform's own calls.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::CombinePath;
using platform::FormatPlateFileName;
using platform::kMaxPathBufferSize;
using platform::kPathBufferSize;
using platform::MakePath;
using platform::PathParts;
using platform::SplitPath;

// A path written with '/', with the platform's separator.
std::u16string Separated(std::u16string_view slashed)
{
    std::u16string path(slashed);
    for (char16_t& c : path)
        if (c == u'/')
            c = platform::PathSeparator();
    return path;
}

// A rooted path written with '/', in the platform's form: "C:\a\b" on
// Windows, "/a/b" elsewhere.
std::u16string Native(std::u16string_view slashed)
{
    // The separator alone tells the platforms apart, so no macro is needed: "/Work" becomes
    // "C:\Work" where it is a backslash and stays "/Work" otherwise.
    return (platform::PathSeparator() == u'\\' ? u"C:" : u"") + Separated(slashed);
}

// The parentheses choose the constructor that takes a count and a character; braces would be read
// as a list of characters.
std::u16string Repeat(char16_t c, std::size_t count) { return std::u16string(count, c); }

struct SplitCase {
    const char* label;
    std::u16string path;
    // No value means that the split must fail. That differs from PathParts{}, which means success
    // with four empty parts, as for the empty path.
    std::optional<PathParts> expected;
};

TEST(SplitPath, FollowsTheRuntimeRules)
{
    // These paths are written out with their separators, not passed through Native, so the same
    // results are expected on every platform. The limits count separators and dots: a folder of
    // 253 letters has 255 characters with its two backslashes and fits, one of 254 has 256 and
    // fails. Likewise a dot and 255 letters make an extension of 256.
    const SplitCase cases[] = {
        {"drive, folder, name, extension", u"C:\\Jobs\\Flyer.pdf", PathParts{u"C:", u"\\Jobs\\", u"Flyer", u".pdf"}},
        {"several dots keep all but the last", u"C:\\Jobs\\Flyer.final.pdf",
         PathParts{u"C:", u"\\Jobs\\", u"Flyer.final", u".pdf"}},
        {"no dot", u"C:\\Jobs\\Flyer", PathParts{u"C:", u"\\Jobs\\", u"Flyer", u""}},
        {"a dot in a folder does not count", u"C:\\Jobs.2023\\Flyer",
         PathParts{u"C:", u"\\Jobs.2023\\", u"Flyer", u""}},
        {"forward slashes separate too", u"D:/Work/Flyer.eps", PathParts{u"D:", u"/Work/", u"Flyer", u".eps"}},
        {"drive without folder", u"C:Flyer.pdf", PathParts{u"C:", u"", u"Flyer", u".pdf"}},
        {"no drive", u"\\\\server\\share\\Flyer.pdf", PathParts{u"", u"\\\\server\\share\\", u"Flyer", u".pdf"}},
        {"name only", u"Flyer", PathParts{u"", u"", u"Flyer", u""}},
        {"leading dot is an extension", u"C:\\Jobs\\.pdf", PathParts{u"C:", u"\\Jobs\\", u"", u".pdf"}},
        {"empty", u"", PathParts{}},
        {"folder of 255 fits", u"C:\\" + Repeat(u'd', 253) + u"\\Flyer.pdf",
         PathParts{u"C:", u"\\" + Repeat(u'd', 253) + u"\\", u"Flyer", u".pdf"}},
        {"folder of 256 fails", u"C:\\" + Repeat(u'd', 254) + u"\\Flyer.pdf", std::nullopt},
        {"folder of 300 fails", u"C:\\" + Repeat(u'd', 298) + u"\\Flyer.pdf", std::nullopt},
        {"name of 255 fits", u"C:\\Jobs\\" + Repeat(u'n', 255) + u".pdf",
         PathParts{u"C:", u"\\Jobs\\", Repeat(u'n', 255), u".pdf"}},
        {"name of 256 fails", u"C:\\Jobs\\" + Repeat(u'n', 256) + u".pdf", std::nullopt},
        {"extension of 256 fails", u"C:\\Jobs\\Flyer." + Repeat(u'e', 255), std::nullopt},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<PathParts> parts = SplitPath(c.path);
        // Both must succeed or both must fail. After this check a missing result means that the
        // failure was expected, so the case is finished and the fields below are not read.
        ASSERT_EQ(parts.has_value(), c.expected.has_value());
        if (!parts)
            continue;
        EXPECT_EQ(parts->drive, c.expected->drive);
        EXPECT_EQ(parts->directory, c.expected->directory);
        EXPECT_EQ(parts->fileName, c.expected->fileName);
        EXPECT_EQ(parts->extension, c.expected->extension);
    }
}

TEST(MakePath, JoinsPartsWithSeparatorAndDot)
{
    const std::u16string separator(1, platform::PathSeparator());
    // The folder already ends in a separator, so none is added, while the extension comes without
    // its dot and gets one.
    EXPECT_EQ(MakePath(u"C:", u"\\Plug_ins\\", u"Tarnbridge", u"dll"), u"C:\\Plug_ins\\Tarnbridge.dll");
    // The separator that MakePath adds is the platform's own, whatever the folder uses, so the
    // expected text is put together from it.
    EXPECT_EQ(MakePath(u"C:", u"\\Plug_ins", u"Tarnbridge", u"dll"), u"C:\\Plug_ins" + separator + u"Tarnbridge.dll");
    // With no folder there is no separator in front of the name, and a dot already given is not
    // doubled. In the next check an empty extension adds no dot.
    EXPECT_EQ(MakePath(u"", u"", u"Tarnbridge", u".dll"), u"Tarnbridge.dll");
    EXPECT_EQ(MakePath(u"", u"/opt/", u"Tarnbridge", u""), u"/opt/Tarnbridge");

    // The split of a module path joins back to the same folder.
    const std::optional<PathParts> parts = SplitPath(u"C:\\Acrobat\\plug_ins\\Tarnwick.api");
    ASSERT_TRUE(parts);
    // SplitPath leaves the separators at both ends of the directory, so drive and directory go
    // back unchanged and only the name and extension are replaced.
    EXPECT_EQ(MakePath(parts->drive, parts->directory, u"Tarnbridge", u"dll"),
              u"C:\\Acrobat\\plug_ins\\Tarnbridge.dll");
}

TEST(MakePath, FailsPastItsBuffer)
{
    // "C:\" + folder + "\" + "T.dll": 259 characters fit a buffer of 260.
    const std::u16string folder = u"\\" + Repeat(u'f', kMaxPathBufferSize - 1 - 2 - 2 - 5) + u"\\";
    // The letters fill what is left after the terminator (1), the drive (2), the folder's two
    // separators (2) and "T.dll" (5). With a buffer of 260 that is 250 letters, and the path has 2
    // + 252 + 5 = 259 characters.
    const std::optional<std::u16string> longest = MakePath(u"C:", folder, u"T", u"dll");
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->size(), kMaxPathBufferSize - 1);
    // One more letter in the name takes the last place, which the terminator needs, so the call
    // fails and does not shorten the path.
    EXPECT_FALSE(MakePath(u"C:", folder, u"Tx", u"dll"));
    EXPECT_FALSE(MakePath(u"C:", u"\\" + Repeat(u'f', 400) + u"\\", u"T", u"dll"));
}

TEST(CombinePath, JoinsWithOneSeparatorAndResolvesDots)
{
    // Inputs and expected paths go through Native or Separated, so the table holds for both kinds
    // of separator. Dots are resolved over the joined path: "../Flyer.pdf" in /Work/Out gives
    // /Work/Flyer.pdf. The pattern "*.*" passes through as plain text.
    const struct {
        const char* label;
        std::u16string folder;
        std::u16string name;
        std::u16string expected;
    } cases[] = {
        {"plain", Native(u"/Work"), u"Flyer_0001_Cyan.eps", Native(u"/Work/Flyer_0001_Cyan.eps")},
        {"trailing separator", Native(u"/Work/"), u"Flyer_0001_Cyan.eps", Native(u"/Work/Flyer_0001_Cyan.eps")},
        {"'..' in the folder", Native(u"/Work/Sub/.."), u"Flyer.pdf", Native(u"/Work/Flyer.pdf")},
        {"'.' in the folder", Native(u"/Work/./Out"), u"Flyer.pdf", Native(u"/Work/Out/Flyer.pdf")},
        {"'..' in the name", Native(u"/Work/Out"), Separated(u"../Flyer.pdf"), Native(u"/Work/Flyer.pdf")},
        {"search pattern", Native(u"/Work"), u"*.*", Native(u"/Work/*.*")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CombinePath(c.folder, c.name, kPathBufferSize), c.expected);
    }
}

TEST(CombinePath, FailsWhenTheResultDoesNotFitItsBuffer)
{
    const std::u16string name = u"Flyer_0001_Cyan.eps";
    const std::u16string root = Native(u"/");
    // A folder that makes the joined path exactly `length` characters long.
    const auto folderFor = [&](std::size_t length) {
        // The 1 is the separator that CombinePath adds. With the root "/" and the name of 19
        // characters, a length of 100 gives 79 letters: 1 + 79 + 1 + 19. The length must not be
        // less than root, separator and name together, or the unsigned subtraction wraps around.
        return root + Repeat(u'w', length - root.size() - 1 - name.size());
    };

    EXPECT_EQ(CombinePath(folderFor(kPathBufferSize - 1), name, kPathBufferSize)->size(), kPathBufferSize - 1);
    EXPECT_FALSE(CombinePath(folderFor(kPathBufferSize), name, kPathBufferSize));
    // The path that was too long in the check before fits here, which shows that the limit is the
    // size passed in and not a fixed one.
    EXPECT_EQ(CombinePath(folderFor(kPathBufferSize), name, kMaxPathBufferSize)->size(), kPathBufferSize);
    EXPECT_FALSE(CombinePath(folderFor(kMaxPathBufferSize), name, kMaxPathBufferSize));
    EXPECT_FALSE(CombinePath(folderFor(600), name, kMaxPathBufferSize));
}

TEST(FormatPlateFileName, PadsThePageNumberAndNeverCutsIt)
{
    // Four digits are the least width, not the greatest: page 1 is padded to 0001, while page
    // 10000 keeps all five digits.
    EXPECT_EQ(FormatPlateFileName(u"Flyer", 1, u"Cyan", u"eps"), u"Flyer_0001_Cyan.eps");
    EXPECT_EQ(FormatPlateFileName(u"Flyer", 10000, u"Cyan", u"pdf"), u"Flyer_10000_Cyan.pdf");
    // The base name is taken as it is, so its dot does not start an extension, and the spaces in
    // the ink name stay.
    EXPECT_EQ(FormatPlateFileName(u"Flyer.final", 7, u"PANTONE 123 C", u"pdf"), u"Flyer.final_0007_PANTONE 123 C.pdf");
    EXPECT_EQ(FormatPlateFileName(u"\u30C1\u30E9\u30B7", 12, u"Gold", u"pdf"), u"\u30C1\u30E9\u30B7_0012_Gold.pdf");
}

TEST(FormatPlateFileName, FailsWhenTheNameDoesNotFit)
{
    // "_0001_" + "Cyan" + ".eps" is 14 characters.
    const std::u16string fits = Repeat(u'b', kPathBufferSize - 1 - 14);
    // The 14 are 6 for "_0001_", 4 for the ink and 4 for the extension with its dot; one more
    // place is left for the terminator.
    const std::optional<std::u16string> longest = FormatPlateFileName(fits, 1, u"Cyan", u"eps");
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->size(), kPathBufferSize - 1);
    EXPECT_FALSE(FormatPlateFileName(fits + u"b", 1, u"Cyan", u"eps"));
    // The base name is the one that just fitted, but page 10000 needs a fifth digit and pushes the
    // result over the limit.
    EXPECT_FALSE(FormatPlateFileName(fits, 10000, u"Cyan", u"eps"));
    EXPECT_FALSE(FormatPlateFileName(u"Flyer", 1, Repeat(u'p', 1000), u"eps"));
}

TEST(IsAbsolutePath, KnowsTheRootedForms)
{
    // Native adds the drive where the platform has one, so the path is rooted in the platform's
    // own form.
    EXPECT_TRUE(platform::IsAbsolutePath(Native(u"/Work")));
    EXPECT_FALSE(platform::IsAbsolutePath(u"Work"));
    EXPECT_FALSE(platform::IsAbsolutePath(u""));
}

}  // namespace
