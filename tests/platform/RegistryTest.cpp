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
        std::uint32_t initial;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {u"Software\\Tarnwick\\PlatformTestsAbsent", u"Zero", 1u, std::nullopt},
        {kKey, u"Absent", 1u, std::nullopt},
        {kKey, u"Zero", 1u, 0u},
        {kKey, u"One", 0u, 1u},
        {kKey, u"Large", 1u, 0x89ABCDEFu},
        {u"SOFTWARE\\TARNWICK\\platformtests", u"one", 0u, 1u},  // names ignore case
        // The type is not asked: two bytes fill the low half, and the string
        // "0" is its character and terminator, 0x30 0x00 0x00 0x00.
        {kKey, u"TwoBytes", 1u, 0x0201u},
        {kKey, u"TextZero", 1u, 0x30u},
        {kKey, u"FiveBytes", 1u, std::nullopt},
        // Data shorter than the buffer replaces only its first bytes; none
        // leaves the initial value whole.
        {kKey, u"OneByte", 0xAABBCCDDu, 0xAABBCC00u},
        {kKey, u"NoData", 1u, 1u},
        {kKey, u"NoData", 0xAABBCCDDu, 0xAABBCCDDu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << platform::ToUtf8(c.value) << " over " << std::hex << c.initial);
        EXPECT_EQ(platform::QueryUserRegistryDword(c.key, c.value, c.initial), c.expected);
    }
}

}  // namespace
