// Turns fuzzer bytes into the UTF-16 strings the plug-in handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::u16string WideFromFuzzBytes(const std::uint8_t* data, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return text;
}
