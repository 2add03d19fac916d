// Loading a library by its full path, finding it again, binding by name.
#include "platform/Platform.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The test library beside the tests (the tests run in their own folder).
std::u16string TestModulePath()
{
    const platform::LibraryFileName name = platform::PlatformLibraryName(u"tarnwick_test_module", u"dll");
    return testsupport::Wide(std::filesystem::current_path()) + platform::PathSeparator() + name.fileName + u"." +
           name.extension;
}

TEST(Modules, LoadsByFullPathAndBindsByName)
{
    const std::u16string path = TestModulePath();
    ASSERT_TRUE(platform::PathExists(path));
    const platform::ModuleHandle module = platform::LoadLibrary(path);
    ASSERT_NE(module, nullptr);

    using Answer = int (*)();
    const auto answer = reinterpret_cast<Answer>(platform::FindExport(module, "TarnwickTestModule_Answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(platform::FindExport(module, "TarnwickTestModule_Missing"), nullptr);

    // The library finds itself, as the plug-in finds its own folder.
    EXPECT_EQ(platform::ModuleContaining(reinterpret_cast<const void*>(answer)), module);
    const std::u16string ownPath = platform::ModuleFileName(module);
    EXPECT_TRUE(platform::IsAbsolutePath(ownPath));
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(ownPath), std::filesystem::path(path)));

    // Loaded once, it is found by its file name alone.
    const platform::LibraryFileName name = platform::PlatformLibraryName(u"tarnwick_test_module", u"dll");
    EXPECT_EQ(platform::FindLoadedModule(name.fileName + u"." + name.extension), module);
    EXPECT_EQ(platform::LoadLibrary(name.fileName + u"." + name.extension), module);
}

TEST(Modules, MissingLibrariesGiveNothing)
{
    const testsupport::TempFolder folder;
    const platform::LibraryFileName name = platform::PlatformLibraryName(u"Tarnbridge", u"dll");
    const std::u16string fileName = name.fileName + u"." + name.extension;
    EXPECT_EQ(platform::LoadLibrary(folder.wide() + platform::PathSeparator() + fileName), nullptr);
    EXPECT_EQ(platform::FindLoadedModule(fileName), nullptr);
    EXPECT_EQ(platform::FindExport(nullptr, "Tarnbridge_LoadLibrary"), nullptr);
    EXPECT_TRUE(platform::ModuleFileName(nullptr).empty());
}

}  // namespace
