// The little JSON the program writes for scripts: strings and numbers.
#pragma once

#include <string>

namespace hostapp {

// `text` (UTF-8) as a JSON string, quotes included.
std::string JsonString(const std::string& text);

// A number with at most `decimals` decimals, as JSON writes it.
std::string JsonNumber(double value, int decimals);

}  // namespace hostapp
