// ASCII base-85 as the host's plate EPS carries its image data: groups of
// four bytes as five digits ('z' for a group of zeros), in lines of 72
// digits that start with a space, so that no line of the data can be taken
// for a DSC comment, and "~>" at the end.
//
// The decoder takes exactly what the encoder writes and nothing else: any
// other spelling of the same bytes (other line breaks, "!!!!!" for zeros,
// white space) is a mismatch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace realhost {

class Ascii85Encoder {
public:
    // Appends the text of `data` to `text`.
    void Write(const unsigned char* data, std::size_t size, std::string& text);
    // Appends the last group and "~>\n".
    void Finish(std::string& text);

private:
    void EncodeGroup(std::size_t bytes, std::string& text);
    void Emit(char digit, std::string& text);

    unsigned char group_[4] = {};
    std::size_t filled_ = 0;
    int column_ = 0;
};

class Ascii85Decoder {
public:
    enum class State { Data, Finished, Mismatch };

    // Decodes `text` into `bytes` (appended). Ends at the end of "~>\n"
    // (Finished) or at the first character the encoder would not have
    // written (Mismatch); returns how much of `text` it used.
    std::size_t Read(const char* text, std::size_t size, std::string& bytes);
    State state() const { return state_; }

private:
    void DecodeGroup(std::string& bytes);
    void Fail() { state_ = State::Mismatch; }

    State state_ = State::Data;
    char digits_[5] = {};
    std::size_t filled_ = 0;
    int column_ = 0;       // digits on the current line
    bool spaced_ = false;  // the current line's leading space was read
    int ending_ = 0;       // characters of "~>\n" read
};

}  // namespace realhost
