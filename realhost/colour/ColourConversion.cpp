/*
 * Opens the ICC profiles through Little CMS and turns colours and pixel runs into working CMYK, or
 * back into sRGB for a screen. Create() builds one shared Profiles block, and copies of a
 * conversion point to that same block. AddProfile() and AddCalibrated() put a document's profiles
 * in it under numbers, which the Convert calls then pass to Find(). The transform for a profile,
 * intent and sample format is made on first need under one lock and read without it afterwards.
 * Where a transform cannot be made, the Convert and Show calls give no ink or white rather than an
 * error.
 */
#include "realhost/colour/ColourConversion.h"

#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace realhost {
namespace {

// `count` pixels of bytes through `transform`, `in` and `out` bytes a pixel.
void TransformPixels(cmsHTRANSFORM transform, const unsigned char* pixels, std::size_t in, unsigned char* result,
                     std::size_t out, std::size_t count)
{
    // Little CMS takes a 32-bit count of pixels.
    constexpr std::size_t kChunk = std::size_t{1} << 24;
    // For example, 20,000,000 pixels go as one call of 16,777,216 and one of 3,222,784. A count of
    // 0 makes no call. The offsets are worked out in size_t, so only the count is narrowed to 32
    // bits.
    for (std::size_t done = 0; done < count; done += kChunk) {
        const std::size_t now = std::min(kChunk, count - done);
        cmsDoTransform(transform, pixels + in * done, result + out * done, static_cast<cmsUInt32Number>(now));
    }
}

using Source = ColourConversion::Source;

// The layout must agree with ComponentsOf(): the callers step through their buffers by that count
// while Little CMS reads by this format. A new source needs a case in both.
cmsUInt32Number FormatOf(Source source, bool bytes)
{
    switch (source) {
    case Source::Lab:
        return bytes ? TYPE_Lab_8 : TYPE_Lab_FLT;
    case Source::Gray:
        return bytes ? TYPE_GRAY_8 : TYPE_GRAY_FLT;
    case Source::Cmyk:
        return bytes ? TYPE_CMYK_8 : TYPE_CMYK_FLT;
    case Source::Rgb:
        break;
    }
    return bytes ? TYPE_RGB_8 : TYPE_RGB_FLT;
}

// Device gray: gray with sRGB's tone curve under D50, as Ghostscript's
// default gray profile has it.
cmsHPROFILE NewDeviceGrayProfile()
{
    // Little CMS's parametric type 4 takes these as g, a, b, c, d: (a*x + b)^g from d upwards and
    // c*x below it. A gray of 0.5 gives (0.555 / 1.055)^2.4, about 0.214 of full light.
    const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    if (curve == nullptr)
        return nullptr;
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile holds its own copy of the curve, so the curve is freed whether or not the
    // profile was made.
    cmsFreeToneCurve(curve);
    return profile;
}

// Turns XYZ into the chromaticity and luminance Little CMS takes. The white point 0.9642, 1,
// 0.8249 sums to 2.7891 and gives x = 0.3457, y = 0.3585 and Y = 1. The sum must not be 0, which
// the callers check first.
cmsCIExyY ChromaticityOf(float x, float y, float z)
{
    const double sum = static_cast<double>(x) + y + z;
    return {x / sum, y / sum, y};
}

// The profile the parameters of a CalRGB or CalGray colour space define, or
// null when they define none.
cmsHPROFILE NewCalibratedProfile(const ColourConversion::Calibrated& space)
{
    const auto& white = space.whitePoint;
    // Written as a negated comparison so that a NaN from a document is refused along with zero and
    // negative values; the gamma test below does the same.
    if (!(white[0] > 0 && white[1] > 0 && white[2] > 0))
        return nullptr;
    const int components = space.gray ? 1 : 3;
    for (int i = 0; i < components; ++i)
        if (!(space.gamma[i] > 0 && space.gamma[i] < 100))
            return nullptr;
    const cmsCIExyY whitePoint = ChromaticityOf(white[0], white[1], white[2]);
    // Starts as nulls so that the clean-up at the end can pass over the curves a gray space never
    // makes, and those that failed.
    cmsToneCurve* curves[3] = {};
    for (int i = 0; i < components; ++i)
        curves[i] = cmsBuildGamma(nullptr, space.gamma[i]);
    cmsHPROFILE profile = nullptr;
    if (std::all_of(curves, curves + components, [](cmsToneCurve* curve) { return curve != nullptr; })) {
        if (space.gray) {
            profile = cmsCreateGrayProfile(&whitePoint, curves[0]);
        } else {
            cmsCIExyY primaries[3];
            bool usable = true;
            for (int i = 0; i < 3; ++i) {
                // The matrix holds the XYZ of one component after another, so component 1 has
                // elements 3 to 5. One unusable column leaves usable false for the columns after
                // it too, and no profile is made.
                const float* column = &space.matrix[3 * static_cast<std::size_t>(i)];
                usable = usable && column[0] >= 0 && column[1] >= 0 && column[2] >= 0 &&
                         column[0] + column[1] + column[2] > 0;
                if (usable)
                    primaries[i] = ChromaticityOf(column[0], column[1], column[2]);
            }
            const cmsCIExyYTRIPLE triple{primaries[0], primaries[1], primaries[2]};
            if (usable)
                profile = cmsCreateRGBProfile(&whitePoint, &triple, curves);
        }
    }
    // Reached on success and on failure alike, so no path above may return once the curves exist.
    for (cmsToneCurve* curve : curves)
        if (curve != nullptr)
            cmsFreeToneCurve(curve);
    return profile;
}

// A profile colours come from, with the transforms from it made so far.
struct SourceProfile {
    // Takes ownership of the profile handle: once the object exists, nobody else may close it.
    // When its allocation fails, the handle is still the caller's to close.
    SourceProfile(cmsHPROFILE profile, Source source) : profile(profile), source(source) { }
    SourceProfile(const SourceProfile&) = delete;
    SourceProfile& operator=(const SourceProfile&) = delete;
    ~SourceProfile()
    {
        for (auto& byFormat : transforms)
            for (const auto& transform : byFormat)
                if (transform.load() != nullptr)
                    cmsDeleteTransform(transform.load());
        cmsCloseProfile(profile);
    }

    cmsHPROFILE profile;
    Source source;
    // By intent and sample format (0 floats, 1 bytes). Made once, under the
    // conversion's lock, and then used by any thread: Little CMS transforms
    // keep no state of their own between calls.
    std::array<std::array<std::atomic<cmsHTRANSFORM>, 2>, 4> transforms{};
};

}  // namespace

struct ColourConversion::Profiles {
    // These three handles belong to this struct and are closed by its destructor, unlike the
    // source profiles, which close their own. The sRGB profile stays null until something is first
    // shown on a screen.
    cmsHPROFILE workingCmyk = nullptr;
    cmsHPROFILE deviceGray = nullptr;
    cmsHPROFILE srgb = nullptr;
    std::array<std::unique_ptr<SourceProfile>, 4> defaults;  // by source; none for CMYK, which is in inks
    std::array<cmsHTRANSFORM, 2> toScreen{};                 // by sample format (0 floats, 1 bytes)
    // The documents' profiles by number (from 1), and each one's number by
    // its bytes or parameters; added under the lock, read by any thread.
    std::array<std::atomic<SourceProfile*>, kMostProfiles + 1> added{};
    // Owns what the added table points to. Nothing is removed before the struct itself goes, so a
    // pointer read from the table without the lock stays valid.
    std::vector<std::unique_ptr<SourceProfile>> addedOwned;
    std::map<std::string, AddedProfile> addedByKey;
    std::mutex making;
    std::vector<unsigned char> defaultRgbBytes;  // for a conversion into another working CMYK
    std::atomic<bool> embeddedCmykConverted{false};

    Profiles() = default;
    Profiles(const Profiles&) = delete;
    Profiles& operator=(const Profiles&) = delete;
    ~Profiles()
    {
        for (cmsHTRANSFORM transform : toScreen)
            if (transform != nullptr)
                cmsDeleteTransform(transform);
        defaults = {};
        addedOwned.clear();
        for (cmsHPROFILE profile : {workingCmyk, deviceGray, srgb})
            if (profile != nullptr)
                cmsCloseProfile(profile);
    }

    // The profile numbered `number`, or the default of `source`.
    SourceProfile& Find(Source source, int number)
    {
        if (number > 0 && number <= kMostProfiles)
            if (SourceProfile* found = added[static_cast<std::size_t>(number)].load(std::memory_order_acquire))
                return *found;
        return *defaults[static_cast<std::size_t>(source == Source::Cmyk ? Source::Rgb : source)];
    }

    // Gets the transform from its slot, or makes it. The first look needs no lock; the acquire
    // load pairs with the release store, so a thread that sees the handle also sees the finished
    // transform.
    cmsHTRANSFORM Transform(SourceProfile& from, Intent intent, bool bytes)
    {
        std::atomic<cmsHTRANSFORM>& transform = from.transforms[static_cast<int>(intent)][bytes ? 1 : 0];
        if (cmsHTRANSFORM made = transform.load(std::memory_order_acquire))
            return made;
        const std::lock_guard<std::mutex> lock(making);
        // Looks again under the lock, since another thread may have filled the slot meanwhile; a
        // second transform would otherwise overwrite the first and leak it. A failure leaves the
        // slot null, so the next call tries again.
        if (transform.load() == nullptr)
            transform.store(NewTransform(from, intent, bytes), std::memory_order_release);
        return transform.load();
    }

    // Gray goes to device gray, every other source to the working CMYK.
    cmsHTRANSFORM NewTransform(const SourceProfile& from, Intent intent, bool bytes) const
    {
        // Takes no lock itself: Transform() and Add() call it with the mutex already held, and
        // that mutex cannot be locked twice by one thread.
        const bool gray = from.source == Source::Gray;
        const cmsUInt32Number output = gray ? FormatOf(Source::Gray, bytes) : bytes ? TYPE_CMYK_8 : TYPE_CMYK_FLT;
        // The intent is passed as its number, so the order of the Intent enum must stay that of
        // Little CMS's intents, 0 to 3.
        return cmsCreateTransform(from.profile, FormatOf(from.source, bytes), gray ? deviceGray : workingCmyk, output,
                                  static_cast<cmsUInt32Number>(intent), cmsFLAGS_BLACKPOINTCOMPENSATION);
    }

    // Takes `profile` (closed when it cannot be used) as the one known by
    // `key`; the number it had when the key is known already.
    // Never throws: a profile that cannot be kept for want of memory is
    // closed and refused.
    std::optional<AddedProfile> Add(const std::string& key, cmsHPROFILE profile, Source source)
    {
        const std::lock_guard<std::mutex> lock(making);
        // Looked up before the limit is checked, so that a profile already known still gets its
        // number when the table is full.
        if (const auto known = addedByKey.find(key); known != addedByKey.end()) {
            cmsCloseProfile(profile);
            return known->second;
        }
        if (addedOwned.size() >= static_cast<std::size_t>(kMostProfiles)) {
            cmsCloseProfile(profile);
            return std::nullopt;
        }
        std::unique_ptr<SourceProfile> made;
        try {
            made = std::make_unique<SourceProfile>(profile, source);
        } catch (const std::bad_alloc&) {
            cmsCloseProfile(profile);
            return std::nullopt;
        }
        // A profile that opens but cannot take part in a transform is no use.
        cmsHTRANSFORM transform = NewTransform(*made, Intent::RelativeColorimetric, false);
        // From here on the handle belongs to the new object, whose destructor closes it on return;
        // closing it here as well would close it twice.
        if (transform == nullptr)
            return std::nullopt;
        // The trial transform is kept as the floating-point, relative colorimetric one, so the
        // first such colour need not make it again.
        made->transforms[static_cast<int>(Intent::RelativeColorimetric)][0].store(transform);
        // Numbers start at 1, because 0 means the source's default: the first profile added gets 1
        // and the last that fits gets 1024.
        const AddedProfile result{source, static_cast<int>(addedOwned.size()) + 1};
        try {
            // The step that can run out of memory comes before the pointer is published, so a
            // failure leaves no trace in either table.
            addedByKey.emplace(key, result);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
        added[static_cast<std::size_t>(result.number)].store(made.get(), std::memory_order_release);
        // Cannot need memory: Create() reserved room for kMostProfiles entries and the check above
        // keeps the size below that. Were it to throw, the table would point to a destroyed
        // profile.
        addedOwned.push_back(std::move(made));
        return result;
    }

    // Takes the lock on each call, which is once per run of pixels or per colour, not per pixel.
    // Both sample formats share the one sRGB profile, and a failed attempt is repeated at the next
    // call.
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
    // Drops Little CMS's error messages for its default context, which the whole process shares.
    // Failures are recognised by the null handles it returns.
    cmsSetLogErrorHandler([](cmsContext, cmsUInt32Number, const char*) {});
    auto profiles = std::make_shared<Profiles>();
    // Add() relies on this room so that its last step cannot fail.
    profiles->addedOwned.reserve(kMostProfiles);
    profiles->defaultRgbBytes = defaultRgbProfile;
    profiles->workingCmyk =
        cmsOpenProfileFromMem(workingCmykProfile.data(), static_cast<cmsUInt32Number>(workingCmykProfile.size()));
    profiles->deviceGray = NewDeviceGrayProfile();
    cmsHPROFILE defaultRgb =
        cmsOpenProfileFromMem(defaultRgbProfile.data(), static_cast<cmsUInt32Number>(defaultRgbProfile.size()));
    cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
    // A second gray profile, apart from deviceGray: this one is closed by its SourceProfile and
    // the other by Profiles, so one shared handle would be closed twice.
    cmsHPROFILE gray = NewDeviceGrayProfile();
    const auto index = [](Source source) { return static_cast<std::size_t>(source); };
    const std::initializer_list<std::pair<Source, cmsHPROFILE>> defaults = {
        {Source::Rgb, defaultRgb}, {Source::Lab, lab}, {Source::Gray, gray}};
    // Handed to their owners before the checks below, so that an early return closes whatever did
    // open.
    for (auto [source, profile] : defaults)
        if (profile != nullptr)
            profiles->defaults[index(source)] = std::make_unique<SourceProfile>(profile, source);
    if (profiles->workingCmyk == nullptr || cmsGetColorSpace(profiles->workingCmyk) != cmsSigCmykData ||
        profiles->deviceGray == nullptr || defaultRgb == nullptr || cmsGetColorSpace(defaultRgb) != cmsSigRgbData ||
        lab == nullptr || gray == nullptr)
        return std::nullopt;
    // A profile that opens but cannot take part in a transform is no use either.
    if (profiles->Transform(*profiles->defaults[index(Source::Rgb)], Intent::RelativeColorimetric, false) == nullptr)
        return std::nullopt;
    return ColourConversion(std::move(profiles));
}

std::optional<ColourConversion>
ColourConversion::IntoWorkingCmyk(const std::vector<unsigned char>& workingCmykProfile) const
{
    // Documents' profiles do not come along. A number given by this conversion means nothing to
    // the new one, where Find() would take the source's default, so they have to be added again.
    std::optional<ColourConversion> made = Create(workingCmykProfile, profiles_->defaultRgbBytes);
    if (made) {
        // Copies the setting as it stands now; a later change to either conversion does not reach
        // the other.
        made->SetEmbeddedCmykConverted(embeddedCmykConverted());
        made->inkMapping_ = inkMapping_;
    }
    return made;
}

const InkMapping& ColourConversion::inkMapping() const
{
    // Returned by reference when no mapping was set, so it has to outlive the call. A mapping that
    // was set lives only as long as some conversion still shares it.
    static const InkMapping kEachInkItsOwn;
    return inkMapping_ ? *inkMapping_ : kEachInkItsOwn;
}

// Can be const because it writes into the shared block, which is also how copies see the change.
// It decides what AddProfile() accepts from then on; CMYK profiles added earlier keep converting.
void ColourConversion::SetEmbeddedCmykConverted(bool converted) const { profiles_->embeddedCmykConverted = converted; }

bool ColourConversion::embeddedCmykConverted() const { return profiles_->embeddedCmykConverted; }

std::optional<ColourConversion::AddedProfile> ColourConversion::AddProfile(const unsigned char* icc, std::size_t size,
                                                                           int components) const
{
    // Little CMS takes the size as a 32-bit number, so a larger one would be cut short by the
    // cast.
    if (icc == nullptr || size == 0 || size > UINT32_MAX)
        return std::nullopt;
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc, static_cast<cmsUInt32Number>(size));
    if (profile == nullptr)
        return std::nullopt;
    std::optional<Source> source;
    switch (cmsGetColorSpace(profile)) {
    case cmsSigRgbData:
        source = Source::Rgb;
        break;
    case cmsSigLabData:
        source = Source::Lab;
        break;
    case cmsSigGrayData:
        source = Source::Gray;
        break;
    case cmsSigCmykData:
        // Otherwise the source stays empty and the profile is refused below, which leaves the
        // document's CMYK numbers as they are.
        if (embeddedCmykConverted())
            source = Source::Cmyk;
        break;
    default:
        break;
    }
    // The caller's pixels are laid out by the component count the document states. An RGB profile
    // on a four-component space would be read at the wrong stride, so 3 against 4 is refused.
    if (!source || ComponentsOf(*source) != components) {
        cmsCloseProfile(profile);
        return std::nullopt;
    }
    std::string key;
    try {
        // The key is the whole profile, so only identical bytes share a number. The prefix keeps
        // it apart from the keys AddCalibrated() builds.
        key = "ICC ";
        key.append(reinterpret_cast<const char*>(icc), size);
    } catch (const std::bad_alloc&) {
        cmsCloseProfile(profile);
        return std::nullopt;
    }
    // Add() takes the handle over whatever the outcome, so it must not be closed after this.
    return profiles_->Add(key, profile, *source);
}

std::optional<ColourConversion::AddedProfile> ColourConversion::AddCalibrated(const Calibrated& space) const
{
    cmsHPROFILE profile = NewCalibratedProfile(space);
    if (profile == nullptr)
        return std::nullopt;
    // Little CMS dates the profiles it makes: the same parameters are the same profile.
    std::string key;
    try {
        key = space.gray ? "CalGray " : "CalRGB ";
        // The raw bytes of the floats, 12 for each of the two arrays, so parameters match only
        // when they are equal bit for bit. The matrix is added for CalRGB alone, as a gray profile
        // makes no use of it.
        for (const auto* values : {space.whitePoint.data(), space.gamma.data()})
            key.append(reinterpret_cast<const char*>(values), 3 * sizeof(float));
        if (!space.gray)
            key.append(reinterpret_cast<const char*>(space.matrix.data()), 9 * sizeof(float));
    } catch (const std::bad_alloc&) {
        cmsCloseProfile(profile);
        return std::nullopt;
    }
    return profiles_->Add(key, profile, space.gray ? Source::Gray : Source::Rgb);
}

void ColourConversion::ConvertColour(Source source, Intent intent, const float* components, float cmyk[4],
                                     int profile) const
{
    SourceProfile& from = profiles_->Find(source, profile);
    if (source == Source::Cmyk && from.source != Source::Cmyk) {
        // CMYK without a profile of its own is in inks already.
        for (int i = 0; i < 4; ++i)
            cmyk[i] = std::clamp(components[i], 0.0f, 1.0f);
        return;
    }
    cmsHTRANSFORM transform = profiles_->Transform(from, intent, false);
    // Goes by the profile's own source, not the argument. A gray the transform puts at 0.75
    // becomes 0.25 Black; without a transform, gray stays 1 and no ink is laid.
    if (from.source == Source::Gray) {
        // Device gray: the lighter, the less Black.
        float gray = 1;
        if (transform != nullptr)
            cmsDoTransform(transform, components, &gray, 1);
        cmyk[0] = cmyk[1] = cmyk[2] = 0;
        cmyk[3] = 1 - std::clamp(gray, 0.0f, 1.0f);
        return;
    }
    float percent[4] = {};
    // Little CMS takes floating-point ink in percent too.
    float inks[4];
    if (from.source == Source::Cmyk) {
        // Copied into a local array because the caller's components are const: 0.5 goes in as 50.
        for (int i = 0; i < 4; ++i)
            inks[i] = std::clamp(components[i], 0.0f, 1.0f) * 100.0f;
        components = inks;
    }
    if (transform != nullptr)
        cmsDoTransform(transform, components, percent, 1);
    // Little CMS gives floating-point ink in percent.
    for (int i = 0; i < 4; ++i) {
        // An ink of 42 percent comes out as 0.42. Floating-point transforms may overshoot
        // slightly, hence the limits. Without a transform the zeros stand, which is no ink.
        const float ink = percent[i] / 100.0f;
        cmyk[i] = ink < 0 ? 0 : ink > 1 ? 1 : ink;
    }
}

void ColourConversion::ConvertPixels(Source source, Intent intent, const unsigned char* pixels, unsigned char* cmyk,
                                     std::size_t count, int profile) const
{
    SourceProfile& from = profiles_->Find(source, profile);
    if (source == Source::Cmyk && from.source != Source::Cmyk) {
        std::copy(pixels, pixels + 4 * count, cmyk);
        return;
    }
    cmsHTRANSFORM transform = profiles_->Transform(from, intent, true);
    if (transform == nullptr) {
        // No ink at all, the same outcome ConvertColour() has without a transform.
        std::fill(cmyk, cmyk + 4 * count, 0);
        return;
    }
    if (from.source != Source::Gray) {
        TransformPixels(transform, pixels, static_cast<std::size_t>(ComponentsOf(from.source)), cmyk, 4, count);
        return;
    }
    // Device gray into the first quarter, then spread to Black alone from
    // the last pixel back, so that no gray is overwritten before it is read.
    TransformPixels(transform, pixels, 1, cmyk, 1, count);
    // With grays 10, 20, 255 in bytes 0 to 2, the last pixel fills bytes 8 to 11 with Black 0, the
    // next bytes 4 to 7 with 235, and the first bytes 0 to 3 with 245. The gray is read into a
    // local first, because pixel 0 overwrites its own byte. The test before the decrement ends the
    // unsigned loop at 0.
    for (std::size_t i = count; i-- > 0;) {
        const unsigned char gray = cmyk[i];
        cmyk[4 * i] = cmyk[4 * i + 1] = cmyk[4 * i + 2] = 0;
        cmyk[4 * i + 3] = static_cast<unsigned char>(255 - gray);
    }
}

void ColourConversion::ShowPixels(const unsigned char* cmyk, unsigned char* rgb, std::size_t count) const
{
    cmsHTRANSFORM transform = profiles_->ScreenTransform(true);
    if (transform == nullptr) {
        // White, as paper without ink; ShowColour() starts from full light for the same outcome.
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
    // Values outside 0 to 1 are limited before scaling, so 1.2 goes in as 100 percent.
    for (int i = 0; i < 4; ++i)
        percent[i] = std::clamp(cmyk[i], 0.0f, 1.0f) * 100.0f;
    float light[3] = {1, 1, 1};
    if (transform != nullptr)
        cmsDoTransform(transform, percent, light, 1);
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(light[i], 0.0f, 1.0f);
}

int ComponentsOf(ColourConversion::Source source)
{
    switch (source) {
    case ColourConversion::Source::Gray:
        return 1;
    case ColourConversion::Source::Cmyk:
        return 4;
    // RGB and Lab. ConvertPixels() uses this count as the bytes per source pixel.
    default:
        return 3;
    }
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
    // Number 1 comes here together with the unknown ones.
    default:
        return ColourConversion::Intent::RelativeColorimetric;
    }
}

}  // namespace realhost
