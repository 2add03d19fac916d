// What a host error leaves with the host when it strikes the very call that
// gives an object back.
#pragma once

#include <string>

#include "hostcore/HostCore.h"

namespace testsupport {

// The object whose release `operation` failed stays held; a stream the host
// would not close also keeps the file under it open. Nothing for any other
// operation.
hostcore::LiveObjects LeftByAFailedRelease(const std::string& operation);

}  // namespace testsupport
