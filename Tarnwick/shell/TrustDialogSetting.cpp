#include "Tarnwick/shell/TrustDialogSetting.h"

#include "platform/Platform.h"

namespace shell {

ASUns32 ReadTrustDialogSetting()
{
    // Only data read changes the value: a value without data leaves it on.
    constexpr ASUns32 kOn = 1;
    return platform::QueryUserRegistryDword(kTrustDialogKey, kTrustDialogValue, kOn).value_or(kOn);
}

}  // namespace shell
