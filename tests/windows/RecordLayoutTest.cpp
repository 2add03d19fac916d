// The records the 32-bit plug-in fills for the host, read as the host reads
// them: at the byte offsets of the host's 32-bit interface, written out here
// as numbers, not taken from the plug-in's declarations. The plug-in runs
// its command through the real DLL; the host keeps every record's bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/windows/CommandFixture.h"

namespace windowstest {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& bytes, std::size_t offset, std::uint16_t value)
{
    bytes.at(offset) = value & 0xFF;
    bytes.at(offset + 1) = value >> 8;
}

void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    Put16(bytes, offset, value & 0xFFFF);
    Put16(bytes, offset + 2, value >> 16);
}

std::uint32_t Read32(const Bytes& bytes, std::size_t offset)
{
    return bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16 |
           static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
}

std::uint32_t AddressOf(const void* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

class RecordLayoutTest : public CommandFixture {
protected:
    void SetUp() override
    {
        host.core().SetWorkingProfileDescription(u"Japan Color 2001 Coated");
        ASSERT_TRUE(StartPlugIn().running());
        OpenDocument({{"Cyan", "PANTONE 185 C"}});
        ConfirmDialog({"Cyan"});
        RunCommand();
    }
};

TEST_F(RecordLayoutTest, SeparationParametersAre332BytesAtTheHostsOffsets)
{
    ASSERT_EQ(host.separations().size(), 1u);
    const simhost::SeparationCall& call = host.separations().front();

    Bytes expected(332, 0);
    Put32(expected, 0, 332);
    Put32(expected, 4, 3);
    for (std::size_t offset : {8, 12, 14, 18, 22})
        Put16(expected, offset, 1);
    Put16(expected, 20, 2);
    Put32(expected, 28, 75);
    const char profile[] = "Japan Color 2001 Coated";
    std::memcpy(expected.data() + 34, profile, sizeof profile - 1);
    Put32(expected, 292, 2);
    Put32(expected, 296, AddressOf(call.plateArray));
    EXPECT_EQ(call.params, expected);
    // The array of plate record addresses: four bytes each.
    EXPECT_EQ(call.plateArrayBlockSize, 2u * 4);
}

TEST_F(RecordLayoutTest, PlateRecordsAre48BytesAtTheHostsOffsets)
{
    ASSERT_EQ(host.separations().size(), 1u);
    const simhost::SeparationCall& call = host.separations().front();
    const char* inks[] = {"Cyan", "PANTONE 185 C"};
    ASSERT_EQ(call.plates.size(), 2u);
    for (std::size_t j = 0; j < 2; ++j) {
        SCOPED_TRACE(inks[j]);
        const Bytes& actual = call.plates[j];
        EXPECT_EQ(call.plateBlockSizes[j], 48u);
        Bytes expected(48, 0);
        Put32(expected, 0, 48);
        Put16(expected, 4, host.core().AtomFromString(inks[j]));
        // Stream, file and path name: the host's own handles, which it
        // checked when it wrote the plate through them.
        for (std::size_t offset : {12, 16, 20}) {
            EXPECT_NE(Read32(actual, offset), 0u) << offset;
            Put32(expected, offset, Read32(actual, offset));
        }
        Put32(expected, 24, 0xBF800000u);  // -1.0f
        Put32(expected, 28, 0xBF800000u);
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(RecordLayoutTest, AlertRecordIs68BytesAtTheHostsOffsets)
{
    ASSERT_EQ(host.core().alerts().size(), 1u);
    const hostcore::AlertRecord& alert = host.core().alerts().front();
    EXPECT_EQ(alert.message, kSuccess);
    const Bytes& actual = alert.bytes;
    ASSERT_EQ(actual.size(), 68u);

    Bytes expected(68, 0);
    Put32(expected, 0, 68);
    Put32(expected, 12, 3);  // the note icon of success
    Put16(expected, 20, 1);  // beep
    Put16(expected, 24, 1);  // the first button shown
    // Title, message and the first button's title: host texts the host
    // read back as "Tarnlet", the message and "OK".
    for (std::size_t offset : {8, 16, 28}) {
        EXPECT_NE(Read32(actual, offset), 0u) << offset;
        Put32(expected, offset, Read32(actual, offset));
    }
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(alert.title, u"Tarnlet");
    EXPECT_EQ(alert.buttonTitle, u"OK");
}

}  // namespace
}  // namespace windowstest
