/*
 * Turns bytes into base-85 text and back, in pieces of any size: both classes keep their partial
 * group and line position between calls. The encoder gathers four bytes, turns them into digits
 * and lays those out in lines; Finish has to come last and leaves it ready for new data. The
 * decoder steps through the same layout and encodes each group again to compare spellings. Once it
 * has finished or failed, it reads no more.
 */
#include "realhost/platefile/Ascii85.h"

namespace realhost {
namespace {

constexpr int kLineLength = 72;
constexpr char kEnd[] = "~>\n";

// The digits of a group of `bytes` bytes, zero-padded as the encoding asks.
void GroupDigits(const unsigned char group[4], char digits[5])
{
    std::uint32_t value = (std::uint32_t{group[0]} << 24) | (std::uint32_t{group[1]} << 16) |
                          (std::uint32_t{group[2]} << 8) | std::uint32_t{group[3]};
    // The last digit is the lowest: bytes 0, 0, 0, 1 become four '!' and one '"'.
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<char>('!' + value % 85);
        value /= 85;
    }
}

}  // namespace

void Ascii85Encoder::Write(const unsigned char* data, std::size_t size, std::string& text)
{
    for (std::size_t i = 0; i < size; ++i) {
        group_[filled_++] = data[i];
        if (filled_ == 4) {
            EncodeGroup(4, text);
            filled_ = 0;
        }
    }
}

void Ascii85Encoder::Finish(std::string& text)
{
    if (filled_ > 0) {
        // A last byte of 0xFF is padded to 0xFF000000 and written as its first two digits, "rr".
        for (std::size_t i = filled_; i < 4; ++i)
            group_[i] = 0;
        EncodeGroup(filled_, text);
        filled_ = 0;
    }
    text += kEnd;
    column_ = 0;
}

void Ascii85Encoder::EncodeGroup(std::size_t bytes, std::string& text)
{
    // 'z' stands for four bytes, so a shorter last group of zeros is spelled out: one zero byte
    // gives "!!".
    if (bytes == 4 && group_[0] == 0 && group_[1] == 0 && group_[2] == 0 && group_[3] == 0) {
        Emit('z', text);
        return;
    }
    char digits[5];
    GroupDigits(group_, digits);
    for (std::size_t i = 0; i < bytes + 1; ++i)
        Emit(digits[i], text);
}

void Ascii85Encoder::Emit(char digit, std::string& text)
{
    // Written with a line's first digit and not after the line break, so that data ending on a
    // full line is followed by "~>" without a space.
    if (column_ == 0)
        text += ' ';
    text += digit;
    if (++column_ == kLineLength) {
        text += '\n';
        column_ = 0;
    }
}

std::size_t Ascii85Decoder::Read(const char* text, std::size_t size, std::string& bytes)
{
    std::size_t used = 0;
    while (used < size && state_ == State::Data) {
        const char character = text[used++];
        if (ending_ > 0) {
            if (character != kEnd[ending_])
                Fail();
            else if (++ending_ == 3)
                state_ = State::Finished;
        } else if (column_ == kLineLength) {
            // Comes before the test for '~', so a full line needs its line break even when the
            // data ends there.
            if (character != '\n')
                Fail();
            column_ = 0;
            spaced_ = false;
        } else if (character == '~') {
            // The last group holds one to three bytes as two to four digits.
            if ((spaced_ && column_ == 0) || filled_ == 1)
                Fail();
            else if (filled_ > 0)
                DecodeGroup(bytes);
            ending_ = 1;
        } else if (!spaced_) {
            if (character != ' ')
                Fail();
            spaced_ = true;
        } else {
            // A 'z' takes one place on the line, as a digit does.
            ++column_;
            if (character == 'z' && filled_ == 0) {
                bytes.append(4, '\0');
            } else if (character < '!' || character > 'u') {
                Fail();
            } else {
                digits_[filled_++] = character;
                if (filled_ == 5)
                    DecodeGroup(bytes);
            }
        }
    }
    return used;
}

void Ascii85Decoder::DecodeGroup(std::string& bytes)
{
    const std::size_t count = filled_ - 1;  // bytes the digits stand for
    std::uint64_t value = 0;
    // Missing digits count as 'u', the highest, so that the bytes kept come out whole: "rr" gives
    // 0xFF again.
    for (std::size_t i = 0; i < 5; ++i)
        value = value * 85 + static_cast<std::uint64_t>((i < filled_ ? digits_[i] : 'u') - '!');
    filled_ = 0;
    // Five digits can reach 4437053124, more than four bytes hold, hence the 64-bit value.
    if (value > 0xFFFFFFFFu)
        return Fail();
    unsigned char group[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    // Clears what the filled-in digits left behind, so that the group matches the encoder's
    // padding.
    for (std::size_t i = count; i < 4; ++i)
        group[i] = 0;
    // Only the encoder's own spelling: zeros as 'z', the last group's digits
    // as they come from its zero-padded bytes.
    char canonical[5];
    GroupDigits(group, canonical);
    if (count == 4 && value == 0)
        return Fail();
    for (std::size_t i = 0; i < count + 1; ++i)
        if (canonical[i] != digits_[i])
            return Fail();
    bytes.append(reinterpret_cast<const char*>(group), count);
}

}  // namespace realhost
