#include "Tarnwick/shell/WorkingProfile.h"

#include "Tarnwick/host/HostTables.h"

namespace shell {
namespace {

constexpr ASUns32 kColorSuccess = 0;
constexpr std::size_t kNameBufferSize = 256;

}  // namespace

bool GetWorkingProfileName(ASInt32 kind, std::string& name)
{
    const AcroColorHFT& color = host::AcroColor();
    ACProfile profile = nullptr;
    if (color.ACGetWorkingProfile(kind, &profile) != kColorSuccess)
        return false;

    ACString description = nullptr;
    if (color.ACMakeColorString(&description, "", 0) != kColorSuccess) {
        color.ACReleaseProfile(profile);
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

    color.ACReleaseColorString(description);
    color.ACReleaseProfile(profile);
    return stored;
}

}  // namespace shell
