// The tool button's icon: bitmap resource 104 of the built Tarnwick.dll as
// the system's resource calls find it, and the bitmap the plug-in loads from
// its own module (LoadBitmapA) and hands to the host for its button.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "tests/windows/CommandFixture.h"

namespace windowstest {
namespace {

constexpr int kIconResource = 104;
constexpr WORD kJapanese = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
constexpr LONG kSide = 24;
constexpr DWORD kRowBytes = kSide * 3;  // 72: a multiple of four, no padding

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages)
{
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
{
    // Numbered resources only: a named one counts as -1.
    reinterpret_cast<std::vector<int>*>(names)->push_back(IS_INTRESOURCE(name) ? LOWORD(name) : -1);
    return TRUE;
}

// The resource's bitmap: its header and pixels, straight from the module.
const BITMAPINFOHEADER* IconResource(HMODULE module, DWORD* size)
{
    HRSRC found =
        ::FindResourceExW(module, MAKEINTRESOURCEW(2) /* RT_BITMAP */, MAKEINTRESOURCEW(kIconResource), kJapanese);
    if (found == nullptr)
        return nullptr;
    *size = ::SizeofResource(module, found);
    return static_cast<const BITMAPINFOHEADER*>(::LockResource(::LoadResource(module, found)));
}

class ButtonIconTest : public CommandFixture { };

TEST_F(ButtonIconTest, Bitmap104IsTwentyFourSquareAtTwentyFourBitsUncompressedInJapanese)
{
    const std::u16string path = testsupport::Wide(plugInPath());
    HMODULE module = ::LoadLibraryW(reinterpret_cast<const wchar_t*>(path.c_str()));
    ASSERT_NE(module, nullptr);

    std::vector<int> bitmaps;
    ::EnumResourceNamesW(module, MAKEINTRESOURCEW(2), &CollectName, reinterpret_cast<LONG_PTR>(&bitmaps));
    EXPECT_EQ(bitmaps, std::vector<int>{kIconResource});
    std::vector<WORD> languages;
    ::EnumResourceLanguagesW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(kIconResource), &CollectLanguage,
                             reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{0x0411});

    DWORD size = 0;
    const BITMAPINFOHEADER* header = IconResource(module, &size);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(header->biWidth, kSide);
    EXPECT_EQ(header->biHeight, kSide);  // bottom-up
    EXPECT_EQ(header->biPlanes, 1);
    EXPECT_EQ(header->biBitCount, 24);
    EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(header->biClrUsed, 0u);
    // The header, then the pixels; no colour table at 24 bits.
    EXPECT_EQ(size, sizeof(BITMAPINFOHEADER) + kRowBytes * kSide);
    ::FreeLibrary(module);
}

TEST_F(ButtonIconTest, TheToolButtonShowsBitmap104OfThePlugInsOwnModule)
{
    ASSERT_TRUE(StartPlugIn().running());
    const AVToolButtonObject* button = host.core().FindToolButton(host.core().AtomFromString(kCommandName));
    ASSERT_NE(button, nullptr);
    const auto icon = reinterpret_cast<HBITMAP>(const_cast<HostBitmapObject*>(button->icon));
    ASSERT_NE(icon, nullptr);

    BITMAP bitmap{};
    ASSERT_EQ(::GetObjectW(icon, sizeof bitmap, &bitmap), static_cast<int>(sizeof bitmap)) << "not a bitmap handle";
    EXPECT_EQ(bitmap.bmWidth, kSide);
    EXPECT_EQ(bitmap.bmHeight, kSide);

    // Its pixels, read back at 24 bits, are the resource's.
    DWORD size = 0;
    const BITMAPINFOHEADER* resource = IconResource(static_cast<HMODULE>(loader.plugIns().front().module), &size);
    ASSERT_NE(resource, nullptr);
    BITMAPINFO format{};
    format.bmiHeader = *resource;
    std::vector<std::uint8_t> pixels(kRowBytes * kSide);
    HDC screen = ::GetDC(nullptr);
    const int rows = ::GetDIBits(screen, icon, 0, kSide, pixels.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    ASSERT_EQ(rows, kSide);
    const auto* resourcePixels = reinterpret_cast<const std::uint8_t*>(resource) + resource->biSize;
    EXPECT_EQ(std::memcmp(pixels.data(), resourcePixels, pixels.size()), 0);
    ExpectNoFaultsOrLeaks();
}

}  // namespace
}  // namespace windowstest
