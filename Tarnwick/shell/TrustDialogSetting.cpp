#include "Tarnwick/shell/TrustDialogSetting.h"

#include "platform/Platform.h"

namespace shell {

ASUns32 ReadTrustDialogSetting()
{
    constexpr ASUns32 kOn = 1;
    return platform::QueryUserRegistryDword(kTrustDialogKey, kTrustDialogValue).value_or(kOn);
}

}  // namespace shell
