/*
 * Makes the PDF files of plates. WritePlatePdf reads the header of an EPS plate, then
 * WriteDocument writes a one-page document of seven objects in number order and passes the image
 * data on piece by piece. PdfOut counts the bytes on the way, because the cross-reference at the
 * end needs the offset of each object. WriteVectorPlatePdf has an existing PDF rewritten instead.
 */
#include "realhost/conversion/PlatePdf.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include "realhost/conversion/PdfSaver.h"
#include "realhost/platefile/PlateEpsReader.h"

namespace realhost {
namespace {

// The file's bytes with the offsets of its objects, for the cross-reference.
class PdfOut {
public:
    explicit PdfOut(const std::filesystem::path& path) : file_(path, std::ios::binary | std::ios::trunc) { }

    void Put(const std::string& text) { Put(text.data(), text.size()); }
    void Put(const char* data, std::size_t size)
    {
        file_.write(data, static_cast<std::streamsize>(size));
        // Counted even when the stream has failed; good() tells whether the bytes and offsets mean
        // anything.
        written_ += size;
    }
    // Numbers start at 1. The offset is taken before the object's heading is put, as it must point
    // at the number itself. By Finish every number up to the highest must have been started, or
    // its entry would hold offset 0.
    void StartObject(int number)
    {
        if (offsets_.size() < static_cast<std::size_t>(number))
            offsets_.resize(static_cast<std::size_t>(number));
        offsets_[static_cast<std::size_t>(number) - 1] = written_;
        Put(std::to_string(number) + " 0 obj\n");
    }
    void Finish(const std::string& trailer)
    {
        const std::size_t crossReference = written_;
        // Entry 0 heads the list of free objects, so the count is one more than the objects: 8 for
        // seven.
        Put("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n");
        for (std::size_t offset : offsets_) {
            char entry[32];
            // A cross-reference entry must be exactly 20 bytes, which is why a space stands before
            // the newline. Object 1 follows a 9-byte version line and a 6-byte comment, so its
            // offset is written 0000000015.
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
            Put(entry);
        }
        Put("trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " " + trailer + " >>\nstartxref\n" +
            std::to_string(crossReference) + "\n%%EOF\n");
        // Closing flushes the last bytes, so good() is meaningful only after this.
        file_.close();
    }
    bool good() const { return static_cast<bool>(file_); }
    std::size_t written() const { return written_; }

private:
    std::ofstream file_;
    std::size_t written_ = 0;
    std::vector<std::size_t> offsets_;
};

// A PDF literal string of DSC text (7-bit printable).
std::string PdfString(const std::string& text)
{
    // Parentheses and backslashes are escaped: Plate (1) becomes (Plate \(1\)).
    std::string literal = "(";
    for (char character : text) {
        if (character == '(' || character == ')' || character == '\\')
            literal += '\\';
        literal += character;
    }
    return literal + ")";
}

std::string PdfDateNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[32];
    std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &utc);
    return date;
}

std::string Points(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

bool WriteDocument(PlateEpsReader& reader, const PlateEpsLayout& layout, PdfOut& out, const std::string& version)
{
    // The four bytes above 127 mark the file as binary for programs that would otherwise treat it
    // as text.
    out.Put("%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n");
    out.StartObject(1);
    out.Put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    out.StartObject(2);
    out.Put("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    out.StartObject(3);
    out.Put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + PageSizeNumber(layout.widthInPoints) + " " +
            PageSizeNumber(layout.heightInPoints) + "] " +
            PlateBoxEntries(layout.boxes, layout.widthInPoints, layout.heightInPoints) +
            " /Resources << /XObject << /Plate 5 0 R >> >> /Contents 4 0 R >>\nendobj\n");
    // An image fills the unit square, so the matrix scales it to the page's width and height.
    const std::string content =
        "q\n" + Points(layout.widthInPoints) + " 0 0 " + Points(layout.heightInPoints) + " 0 0 cm\n/Plate Do\nQ\n";
    out.StartObject(4);
    out.Put("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n");
    out.StartObject(5);
    // The Decode array turns the samples round: 0 prints as white and the highest value as black.
    // The compressed length is not known yet, so it is left to object 6.
    out.Put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(layout.width) + " /Height " +
            std::to_string(layout.height) + " /ColorSpace /DeviceGray /BitsPerComponent " +
            std::to_string(layout.bitsPerSample) + " /Decode [1 0] /Filter /FlateDecode /Length 6 0 R >>\nstream\n");
    const std::size_t start = out.written();
    if (!reader.ReadImageData(layout, [&](const unsigned char* data, std::size_t size) {
            out.Put(reinterpret_cast<const char*>(data), size);
        }))
        return false;
    // Taken before the newline ahead of endstream, which is not part of the data.
    const std::size_t length = out.written() - start;
    out.Put("\nendstream\nendobj\n");
    out.StartObject(6);
    out.Put(std::to_string(length) + "\nendobj\n");
    const std::string date = PdfDateNow();
    out.StartObject(7);
    out.Put("<< /Title " + PdfString(layout.title) + " /Creator " + PdfString("Tarnwick host") +
            " /Producer (Tarnwick host) /CreationDate (" + date + ") /ModDate (" + date + ") >>\nendobj\n");
    out.Finish("/Root 1 0 R /Info 7 0 R");
    return out.good();
}

}  // namespace

std::string PageSizeNumber(double points)
{
    // Ghostscript reads the bounding box in single precision and rounds to
    // hundredths, halves away from zero.
    const double hundredths = std::round(static_cast<double>(static_cast<float>(points)) * 100);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", hundredths / 100);
    // The text always has a point, where the first loop stops at the latest, so zeros of the whole
    // number stay: 595.276 gives 595.28, 841.5 gives 841.5 and 600 gives 600.
    std::string number = text;
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    return number;
}

bool WriteVectorPlatePdf(const std::filesystem::path& made, const std::string& title,
                         const std::filesystem::path& output, const std::string& pdfVersion)
{
    // Taken once, so that both dates are the same.
    const std::string date = PdfDateNow();
    return RewritePdf(made, output, pdfVersion,
                      {{"Title", title},
                       {"Creator", "Tarnwick host"},
                       {"Producer", "Tarnwick host"},
                       {"CreationDate", date},
                       {"ModDate", date}});
}

bool WritePlatePdf(std::istream& eps, const std::filesystem::path& output, const std::string& pdfVersion)
{
    PlateEpsReader reader(eps);
    // A header that cannot be read ends the work before the output file is opened, so a file
    // already there is left alone.
    const std::optional<PlateEpsLayout> layout = reader.ReadHeader();
    if (!layout)
        return false;
    bool written = false;
    {
        // The inner block closes the file before an unfinished one is removed.
        PdfOut out(output);
        written = out.good() && WriteDocument(reader, *layout, out, pdfVersion);
    }
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(output, ignored);
    }
    return written;
}

}  // namespace realhost
