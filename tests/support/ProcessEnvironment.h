// Environment variables of the test process, which the libraries it loads
// read too (on Windows through the one C runtime every module shares).
#pragma once

#include <string>

namespace testsupport {

void SetVariable(const std::string& name, const std::string& value);
void UnsetVariable(const std::string& name);

}  // namespace testsupport
