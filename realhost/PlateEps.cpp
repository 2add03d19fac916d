/*
 * Writes plates as EPS files, passing the image data down a chain: coverage becomes gray, is
 * deflated, encoded as ASCII base-85 and gathered into blocks for the sink. A PlateEpsWriter puts
 * out the header up to the image operator when it is constructed, the data in WriteRows and the
 * end of the file in Finish, which must be called once, after the last row. PlateEpsSet takes one
 * writer for each target through the same steps in Begin, Band and End.
 */
#include "realhost/PlateEps.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace realhost {
namespace {

// Batches the output so that the sink is called for large blocks.
class BufferedSink {
public:
    explicit BufferedSink(const EpsSink& sink) : sink_(sink) { buffer_.reserve(kBlock); }
    void Put(char character)
    {
        buffer_.push_back(character);
        if (buffer_.size() >= kBlock)
            Flush();
    }
    void Put(const std::string& text)
    {
        for (char character : text)
            Put(character);
    }
    void Flush()
    {
        // The buffer is empty when the last character put in has just filled a block; the sink is
        // then not called with nothing.
        if (!buffer_.empty())
            sink_(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024;
    // Only a reference is kept, so the sink must stay in place for as long as this object is used.
    const EpsSink& sink_;
    std::string buffer_;
};

// ASCII base-85 in lines that start with a space, so that no line of the
// data can be taken for a DSC comment.
class Ascii85Encoder {
public:
    explicit Ascii85Encoder(BufferedSink& out) : out_(out) {}

    void Write(const unsigned char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            group_[filled_++] = data[i];
            if (filled_ == 4) {
                EncodeGroup(4);
                filled_ = 0;
            }
        }
    }

    void Finish()
    {
        // One to three bytes may be left over. They are padded with zeros to a full group, and the
        // number of real bytes tells EncodeGroup how many digits to write.
        if (filled_ > 0) {
            for (std::size_t i = filled_; i < 4; ++i)
                group_[i] = 0;
            EncodeGroup(filled_);
        }
        out_.Put("~>\n");
    }

private:
    void EncodeGroup(std::size_t bytes)
    {
        std::uint32_t value = (std::uint32_t{group_[0]} << 24) | (std::uint32_t{group_[1]} << 16) |
                              (std::uint32_t{group_[2]} << 8) | std::uint32_t{group_[3]};
        // The short form stands for four zero bytes, so a padded last group of zeros must be
        // written out in digits instead.
        if (bytes == 4 && value == 0) {
            Emit('z');
            return;
        }
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        // A group of n bytes takes n + 1 digits, and a reader gets the length back from their
        // number. A last single byte 0xFF gives the value 0xFF000000, whose first two digits are
        // both 81, so "rr" is written.
        for (std::size_t i = 0; i < bytes + 1; ++i)
            Emit(digits[i]);
    }

    void Emit(char character)
    {
        // '%' is itself a base-85 digit, so without the space a line of data could begin with
        // "%%".
        if (column_ == 0)
            out_.Put(' ');
        out_.Put(character);
        if (++column_ == kLineLength) {
            out_.Put('\n');
            column_ = 0;
        }
    }

    static constexpr int kLineLength = 72;
    BufferedSink& out_;
    unsigned char group_[4] = {};
    std::size_t filled_ = 0;
    int column_ = 0;
};

class Deflater {
public:
    explicit Deflater(Ascii85Encoder& out) : out_(out)
    {
        stream_ = {};
        deflateInit(&stream_, Z_DEFAULT_COMPRESSION);
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Write(const unsigned char* data, std::size_t size) { Run(data, size, Z_NO_FLUSH); }
    void Finish() { Run(nullptr, 0, Z_FINISH); }

private:
    void Run(const unsigned char* data, std::size_t size, int flush)
    {
        stream_.next_in = const_cast<unsigned char*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        int result = Z_OK;
        do {
            stream_.next_out = output_;
            stream_.avail_out = sizeof output_;
            result = deflate(&stream_, flush);
            // The loop goes on while the output buffer comes back full, as zlib may then hold
            // more. Finishing also needs Z_STREAM_END, or the stream would lack its end.
            out_.Write(output_, sizeof output_ - stream_.avail_out);
        } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

    Ascii85Encoder& out_;
    z_stream stream_;
    unsigned char output_[32 * 1024];
};

// DSC text: the comment's value as it is, kept to one line of 7-bit
// printable characters. Any other byte becomes '?', and the line is cut at
// the 255 characters a DSC line may hold.
std::string DscText(const std::string& text, std::size_t room)
{
    std::string plain;
    for (unsigned char byte : text.substr(0, room))
        plain += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    return plain;
}

std::string DscComment(const std::string& key, const std::string& text)
{
    constexpr std::size_t kLongestLine = 255;
    // The room is what the key and the space leave of the line: "%%Title:" has 8 characters, so
    // 246 bytes of the title fit.
    return key + " " + DscText(text, kLongestLine - key.size() - 1) + "\n";
}

std::string Format(const char* pattern, double first, double second)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, first, second);
    return text;
}

}  // namespace

// The writer's stages, from the rows of coverage to the sink.
struct PlateEpsWriter::Stages {
    // Each stage keeps a reference to the one before it, so the members are declared in the order
    // in which they are built, from the sink's side up.
    explicit Stages(const EpsSink& sink) : out(sink), ascii85(out), deflater(ascii85) {}
    BufferedSink out;
    Ascii85Encoder ascii85;
    Deflater deflater;
};

// The stages are given sink_, not the parameter, which has been moved from by then. They refer to
// that member, so a writer must not change its address; PlateEpsSet holds its writers by pointer.
PlateEpsWriter::PlateEpsWriter(const PlateGeometry& geometry, const PlateDescription& description, EpsSink sink)
    : sink_(std::move(sink)), width_(geometry.width), stages_(std::make_unique<Stages>(sink_)),
      row_(static_cast<std::size_t>(geometry.width))
{
    const double width = geometry.widthInPoints;
    const double height = geometry.heightInPoints;
    const int pixelsWide = geometry.width;
    const int pixelsHigh = geometry.height;
    BufferedSink& out = stages_->out;
    out.Put("%!PS-Adobe-3.0 EPSF-3.0\n");
    // The integer box is rounded up so that it covers the page, with a small allowance for inexact
    // sizes: 595.276 gives 596, but 612.0004 gives 612 and not 613.
    out.Put(Format("%%%%BoundingBox: 0 0 %.0f %.0f\n", std::ceil(width - 1e-3), std::ceil(height - 1e-3)));
    out.Put(Format("%%%%HiResBoundingBox: 0 0 %.3f %.3f\n", width, height));
    out.Put(DscComment("%%Creator:", "Tarnwick host"));
    out.Put(DscComment("%%Title:", description.title));
    out.Put("%%LanguageLevel: 3\n");
    out.Put("%%DocumentData: Clean7Bit\n");
    out.Put("%%Pages: 1\n");
    out.Put("%%EndComments\n");
    out.Put("%%BeginProlog\n%%EndProlog\n");
    out.Put("%%Page: 1 1\n");
    out.Put(DscComment("%%PlateColor:", description.inkName));
    out.Put("save\n/DeviceGray setcolorspace\n");
    out.Put(Format("%.3f %.3f scale\n", width, height));
    out.Put("<< /ImageType 1 /Width " + std::to_string(pixelsWide) + " /Height " + std::to_string(pixelsHigh) +
            " /BitsPerComponent 8 /Decode [0 1]\n");
    // The image fills the unit square, which the scale above stretches to the page. The negative
    // height puts row 0 at the top: y = 1 maps to row 0, and y = 0 to the row count.
    out.Put("   /ImageMatrix [" + std::to_string(pixelsWide) + " 0 0 -" + std::to_string(pixelsHigh) + " 0 " +
            std::to_string(pixelsHigh) + "]\n");
    // The filters undo the chain in reverse, base-85 first and then deflate. The data is read from
    // the file itself, so it has to start right after the image operator's line.
    out.Put("   /DataSource currentfile /ASCII85Decode filter /FlateDecode filter >>\nimage\n");
}

PlateEpsWriter::~PlateEpsWriter() = default;

void PlateEpsWriter::WriteRows(const unsigned char* coverage, int rows)
{
    for (int y = 0; y < rows; ++y) {
        const unsigned char* row = coverage + static_cast<std::ptrdiff_t>(y) * width_;
        for (int x = 0; x < width_; ++x)
            row_[static_cast<std::size_t>(x)] = static_cast<unsigned char>(255 - row[x]);  // ink is dark
        stages_->deflater.Write(row_.data(), row_.size());
    }
}

void PlateEpsWriter::Finish()
{
    // The order matters: ending the deflate stream still sends bytes to the encoder, which may
    // then write its last group and the "~>" mark. Only after that mark does PostScript read
    // program text again.
    stages_->deflater.Finish();
    stages_->ascii85.Finish();
    stages_->out.Put("restore\nshowpage\n%%Trailer\n%%EOF\n");
    stages_->out.Flush();
}

PlateEpsSet::PlateEpsSet(std::vector<PlateTarget> targets) : targets_(std::move(targets)) {}

PlateEpsSet::~PlateEpsSet() = default;

void PlateEpsSet::Begin(const PlateGeometry& geometry)
{
    // Writers left from an earlier page are dropped, and each new one gets a copy of its target's
    // sink, so the targets can serve again.
    writers_.clear();
    for (const PlateTarget& target : targets_)
        writers_.push_back(std::make_unique<PlateEpsWriter>(geometry, target.description, target.sink));
}

void PlateEpsSet::Band(const PlateBand& band)
{
    // Plane i of a band belongs to target i, so the band must hold its planes in the order of the
    // targets, at least one for each.
    for (std::size_t i = 0; i < writers_.size(); ++i)
        writers_[i]->WriteRows(band.planes[i], band.rows);
}

void PlateEpsSet::End()
{
    for (auto& writer : writers_)
        writer->Finish();
}

}  // namespace realhost
