/*
 * Turns the bytes of a profile file into a WorkingProfile, or into nothing when they cannot serve
 * as one. The bytes are moved into the result first and Little CMS opens them there. The result is
 * returned only when the colour space is CMYK and a trial transform from Lab can be built. The
 * description is read last, while the profile is still open.
 */
#include "realhost/colour/WorkingProfile.h"

#include <lcms2.h>

#include <iterator>
#include <memory>

#include "platform/Platform.h"

namespace realhost {
namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

std::u16string DescriptionOf(cmsHPROFILE profile)
{
    // The first call gives the size in bytes, closing null included; the second fills a buffer of
    // that many bytes.
    const cmsUInt32Number size = cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (size == 0)
        return {};
    std::wstring wide(size / sizeof(wchar_t), L'\0');
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", wide.data(), size);
    std::u16string description;
    for (wchar_t character : wide) {
        if (character == L'\0')
            break;
        const auto code = static_cast<char32_t>(character);
        // Where wchar_t holds 32 bits, such a character becomes a surrogate pair: 0x1F600 less
        // 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
        if (code >= 0x10000) {
            description += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            description += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            description += static_cast<char16_t>(code);
        }
    }
    return description;
}

}  // namespace

std::optional<WorkingProfile> WorkingProfile::Of(const std::filesystem::path& path, std::vector<unsigned char> bytes)
{
    WorkingProfile loaded;
    loaded.path = path;
    loaded.bytes = std::move(bytes);
    if (loaded.bytes.empty())
        return std::nullopt;

    // Little CMS reports a damaged profile through its log as well as its
    // result; the result is what counts here.
    cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
    std::unique_ptr<void, ProfileCloser> profile(
        cmsOpenProfileFromMem(loaded.bytes.data(), static_cast<cmsUInt32Number>(loaded.bytes.size())));
    if (!profile || cmsGetColorSpace(profile.get()) != cmsSigCmykData)
        return std::nullopt;
    // Colours are separated into it: it must be able to take them.
    cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
    // No colour is put through; whether the transform can be built is the whole test.
    cmsHTRANSFORM into =
        cmsCreateTransform(lab, TYPE_Lab_FLT, profile.get(), TYPE_CMYK_FLT, INTENT_RELATIVE_COLORIMETRIC, 0);
    const bool takesColours = into != nullptr;
    if (into != nullptr)
        cmsDeleteTransform(into);
    cmsCloseProfile(lab);
    if (!takesColours)
        return std::nullopt;

    loaded.description = DescriptionOf(profile.get());
    if (loaded.description.empty())
        loaded.description = platform::FromUtf8(path.filename().string());
    return loaded;
}

}  // namespace realhost
