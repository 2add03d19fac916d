// Reading a 32-bit value of the current user's registry; the values are
// written before the tests run (WriteTestRegistry.cmake).
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr char16_t kKey[] = u"Software\\Tarnwick\\PlatformTests";

TEST(QueryUserRegistryDword, ReadsUpToFourBytesOfAnyType)
{
    const struct {
        const char16_t* key;
        const char16_t* value;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {u"Software\\Tarnwick\\PlatformTestsAbsent", u"Zero", std::nullopt},
        {kKey, u"Absent", std::nullopt},
        {kKey, u"Zero", 0u},
        {kKey, u"One", 1u},
        {kKey, u"Large", 0x89ABCDEFu},
        {u"SOFTWARE\\TARNWICK\\platformtests", u"one", 1u},  // names ignore case
        // The type is not asked: two bytes fill the low half, and the string
        // "0" is its character and terminator, 0x30 0x00 0x00 0x00.
        {kKey, u"TwoBytes", 0x0201u},
        {kKey, u"TextZero", 0x30u},
        {kKey, u"FiveBytes", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << platform::ToUtf8(c.value));
        EXPECT_EQ(platform::QueryUserRegistryDword(c.key, c.value), c.expected);
    }
}

}  // namespace
