/*
 * Changes the environment through the platform's C runtime, so later getenv calls in this process
 * see it until the variable is changed again.
 */
#include "tests/support/ProcessEnvironment.h"

#include <cstdlib>

namespace testsupport {

// An existing value is overwritten.
void SetVariable(const std::string& name, const std::string& value)
{
#if defined(_WIN32)
    ::_putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void UnsetVariable(const std::string& name)
{
#if defined(_WIN32)
    // An empty value removes the variable.
    ::_putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace testsupport
