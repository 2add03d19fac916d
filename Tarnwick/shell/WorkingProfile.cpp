#include "Tarnwick/shell/WorkingProfile.h"

#include <utility>

#include "Tarnwick/host/HostTables.h"
#include "Tarnwick/host/ReleaseOnHostError.h"

namespace shell {
namespace {

constexpr ASUns32 kColorSuccess = 0;
constexpr std::size_t kNameBufferSize = 256;

}  // namespace

bool GetWorkingProfileName(ASInt32 kind, std::string& name)
{
    const AcroColorHFT& color = host::AcroColor();
    ACProfile profile = nullptr;
    ACString description = nullptr;
    // The string, then the profile; each leaves before the call that gives
    // it back, so that a host error in between releases only the rest.
    const auto release = [&] {
        if (ACString released = std::exchange(description, nullptr); released != nullptr)
            color.ACReleaseColorString(released);
        if (ACProfile released = std::exchange(profile, nullptr); released != nullptr)
            color.ACReleaseProfile(released);
    };
    host::ReleaseOnHostError releaseOnError(release);

    if (color.ACGetWorkingProfile(kind, &profile) != kColorSuccess) {
        profile = nullptr;  // a failed call hands out nothing
        return false;
    }
    if (color.ACMakeColorString(&description, "", 0) != kColorSuccess) {
        description = nullptr;
        release();
        return false;
    }

    bool stored = false;
    if (color.ACGetProfileDescription(profile, &description) == kColorSuccess) {
        char buffer[kNameBufferSize] = {};
        ASUns32 count = 0;
        if (color.ACColorStringAsASCII(description, buffer, &count, kNameBufferSize - 1) == kColorSuccess) {
            name.assign(buffer);  // up to the first zero byte
            stored = true;
        }
    }
    release();
    return stored;
}

}  // namespace shell
