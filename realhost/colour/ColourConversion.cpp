#include "realhost/colour/ColourConversion.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace realhost {
namespace {

// `count` pixels of bytes through `transform`, `in` and `out` bytes a pixel.
void TransformPixels(cmsHTRANSFORM transform, const unsigned char* pixels, std::size_t in, unsigned char* result,
                     std::size_t out, std::size_t count)
{
    // Little CMS takes a 32-bit count of pixels.
    constexpr std::size_t kChunk = std::size_t{1} << 24;
    for (std::size_t done = 0; done < count; done += kChunk) {
        const std::size_t now = std::min(kChunk, count - done);
        cmsDoTransform(transform, pixels + in * done, result + out * done, static_cast<cmsUInt32Number>(now));
    }
}

}  // namespace

struct ColourConversion::Profiles {
    cmsHPROFILE workingCmyk = nullptr;
    cmsHPROFILE defaultRgb = nullptr;
    cmsHPROFILE lab = nullptr;
    cmsHPROFILE srgb = nullptr;
    std::array<cmsHTRANSFORM, 2> toScreen{};  // by sample format (0 floats, 1 bytes)
    // By source, intent and sample format (0 floats, 1 bytes). Made once,
    // under the lock, and then used by any thread: Little CMS transforms
    // keep no state of their own between calls.
    std::array<std::array<std::array<std::atomic<cmsHTRANSFORM>, 2>, 4>, 2> transforms{};
    std::mutex making;

    Profiles() = default;
    Profiles(const Profiles&) = delete;
    Profiles& operator=(const Profiles&) = delete;
    ~Profiles()
    {
        for (auto& byIntent : transforms)
            for (auto& byFormat : byIntent)
                for (const auto& transform : byFormat)
                    if (transform.load() != nullptr)
                        cmsDeleteTransform(transform.load());
        for (cmsHTRANSFORM transform : toScreen)
            if (transform != nullptr)
                cmsDeleteTransform(transform);
        for (cmsHPROFILE profile : {workingCmyk, defaultRgb, lab, srgb})
            if (profile != nullptr)
                cmsCloseProfile(profile);
    }

    cmsHTRANSFORM Transform(Source source, Intent intent, bool bytes)
    {
        std::atomic<cmsHTRANSFORM>& transform =
            transforms[static_cast<int>(source)][static_cast<int>(intent)][bytes ? 1 : 0];
        if (cmsHTRANSFORM made = transform.load(std::memory_order_acquire))
            return made;
        const std::lock_guard<std::mutex> lock(making);
        if (transform.load() == nullptr) {
            const bool rgb = source == Source::Rgb;
            const cmsUInt32Number input = bytes ? (rgb ? TYPE_RGB_8 : TYPE_Lab_8) : (rgb ? TYPE_RGB_FLT : TYPE_Lab_FLT);
            const cmsUInt32Number output = bytes ? TYPE_CMYK_8 : TYPE_CMYK_FLT;
            transform.store(cmsCreateTransform(rgb ? defaultRgb : lab, input, workingCmyk, output,
                                               static_cast<cmsUInt32Number>(intent), cmsFLAGS_BLACKPOINTCOMPENSATION),
                            std::memory_order_release);
        }
        return transform.load();
    }

    cmsHTRANSFORM ScreenTransform(bool bytes)
    {
        const std::lock_guard<std::mutex> lock(making);
        cmsHTRANSFORM& transform = toScreen[bytes ? 1 : 0];
        if (transform == nullptr) {
            if (srgb == nullptr)
                srgb = cmsCreate_sRGBProfile();
            if (srgb == nullptr)
                return nullptr;
            transform = cmsCreateTransform(workingCmyk, bytes ? TYPE_CMYK_8 : TYPE_CMYK_FLT, srgb,
                                           bytes ? TYPE_RGB_8 : TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                           cmsFLAGS_BLACKPOINTCOMPENSATION);
        }
        return transform;
    }
};

std::optional<ColourConversion> ColourConversion::Create(const std::vector<unsigned char>& workingCmykProfile,
                                                         const std::vector<unsigned char>& defaultRgbProfile)
{
    cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
    auto profiles = std::make_shared<Profiles>();
    profiles->workingCmyk =
        cmsOpenProfileFromMem(workingCmykProfile.data(), static_cast<cmsUInt32Number>(workingCmykProfile.size()));
    profiles->defaultRgb =
        cmsOpenProfileFromMem(defaultRgbProfile.data(), static_cast<cmsUInt32Number>(defaultRgbProfile.size()));
    profiles->lab = cmsCreateLab4Profile(cmsD50_xyY());
    if (profiles->workingCmyk == nullptr || cmsGetColorSpace(profiles->workingCmyk) != cmsSigCmykData ||
        profiles->defaultRgb == nullptr || cmsGetColorSpace(profiles->defaultRgb) != cmsSigRgbData ||
        profiles->lab == nullptr)
        return std::nullopt;
    // A profile that opens but cannot take part in a transform is no use either.
    if (profiles->Transform(Source::Rgb, Intent::RelativeColorimetric, false) == nullptr)
        return std::nullopt;
    return ColourConversion(std::move(profiles));
}

void ColourConversion::ConvertColour(Source source, Intent intent, const float* components, float cmyk[4]) const
{
    cmsHTRANSFORM transform = profiles_->Transform(source, intent, false);
    float percent[4] = {};
    if (transform != nullptr)
        cmsDoTransform(transform, components, percent, 1);
    // Little CMS gives floating-point ink in percent.
    for (int i = 0; i < 4; ++i) {
        const float ink = percent[i] / 100.0f;
        cmyk[i] = ink < 0 ? 0 : ink > 1 ? 1 : ink;
    }
}

void ColourConversion::ConvertPixels(Source source, Intent intent, const unsigned char* pixels, unsigned char* cmyk,
                                     std::size_t count) const
{
    cmsHTRANSFORM transform = profiles_->Transform(source, intent, true);
    if (transform == nullptr) {
        std::fill(cmyk, cmyk + 4 * count, 0);
        return;
    }
    TransformPixels(transform, pixels, 3, cmyk, 4, count);
}

void ColourConversion::ShowPixels(const unsigned char* cmyk, unsigned char* rgb, std::size_t count) const
{
    cmsHTRANSFORM transform = profiles_->ScreenTransform(true);
    if (transform == nullptr) {
        std::fill(rgb, rgb + 3 * count, 255);
        return;
    }
    TransformPixels(transform, cmyk, 4, rgb, 3, count);
}

void ColourConversion::ShowColour(const float cmyk[4], float rgb[3]) const
{
    cmsHTRANSFORM transform = profiles_->ScreenTransform(false);
    // Little CMS takes floating-point ink in percent.
    float percent[4];
    for (int i = 0; i < 4; ++i)
        percent[i] = std::clamp(cmyk[i], 0.0f, 1.0f) * 100.0f;
    float light[3] = {1, 1, 1};
    if (transform != nullptr)
        cmsDoTransform(transform, percent, light, 1);
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(light[i], 0.0f, 1.0f);
}

ColourConversion::Intent IntentOfNumber(int number)
{
    switch (number) {
    case 0:
        return ColourConversion::Intent::Perceptual;
    case 2:
        return ColourConversion::Intent::Saturation;
    case 3:
        return ColourConversion::Intent::AbsoluteColorimetric;
    default:
        return ColourConversion::Intent::RelativeColorimetric;
    }
}

}  // namespace realhost
