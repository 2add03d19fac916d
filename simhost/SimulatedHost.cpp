/*
 * Plays a host for plug-in code: it offers scripted documents, writes separations as small text
 * files and turns those files into documents that save as one-page PDF files. A plate goes from
 * MakeSeparations through WritePlate into an intermediate file, through Convert into a new
 * document holding page index and ink, and through Save to disk; Close counts it. Convert learns
 * page and ink only from the file's text, so it must agree with IntermediateContent on the
 * markers. Calls are recorded before all their checks are done, so many a refused one can still be
 * seen.
 */
#include "simhost/SimulatedHost.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Tarnwick/host/HostTables.h"
#include "platform/Platform.h"

namespace simhost {
namespace {

// IntermediateContent joins these four and Convert searches for them again. The trailer starts
// with a newline because it also ends the ink line. The doubled percent signs are literal text, as
// none of these strings is a printf format.
constexpr const char* kIntermediateHeader = "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: simulated host\n";
constexpr const char* kPageLine = "%%SimulatedPage: ";
constexpr const char* kInkLine = "%%SimulatedInk: ";
constexpr const char* kIntermediateTrailer = "\n%%EOF\n";

// A field of a record read from its bytes, as a host built apart from the
// plug-in reads it: nothing but the agreed offset and width.
template <typename Field>
Field ReadAt(const std::uint8_t* bytes, std::size_t offset)
{
    // memcpy needs no alignment and breaks no aliasing rule. The caller must know that the field
    // lies within the record.
    Field field;
    // A field may be a pointer: its own bytes are what is read.
    std::memcpy(&field, bytes + offset, sizeof field);  // NOLINT(bugprone-sizeof-expression)
    return field;
}

// Copies the bytes, padding included, so that a record can still be examined after the plug-in has
// freed it.
std::vector<std::uint8_t> BytesOf(const void* address, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(address);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

// A PDF literal string: parentheses, backslashes and bytes outside printable
// ASCII escaped.
std::string PdfString(const std::string& text)
{
    std::string escaped = "(";
    for (char c : text) {
        // A plain char may be signed, and a negative value would print as more than three octal
        // digits. As unsigned, 0xFC is 252 and becomes \374.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '(' || c == ')' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // A backslash, three digits and the terminating zero fill the five bytes; the largest
            // byte, 255, is octal 377.
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            escaped += octal;
        } else {
            escaped += c;
        }
    }
    return escaped + ")";
}

std::optional<std::string> ReadWholeFile(const std::u16string& path)
{
    // By the wide name: a narrow one is read in Windows' ANSI code page.
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A document from AddDocument uses pages and keeps plateOfPage at -1. One from Convert has no
// pages, so its page count is 0, and Save reads its two plate fields.
struct SimulatedHost::SimulatedDocument final : PDDocObject {
    std::vector<SimulatedPage> pages;
    // A converted document: the plate it was made from.
    ASInt32 plateOfPage = -1;
    std::string plateInk;
};

// The record points into its own slot: uniqueID at the converter's string, clientData at the slot
// itself. A slot must therefore stay at one address, which holding it by unique_ptr ensures.
struct SimulatedHost::ConverterSlot {
    SimulatedHost* host = nullptr;
    std::size_t index = 0;
    SimulatedConverter converter;
    AVConversionToPDFHandlerRec record{};
};

std::vector<SimulatedConverter> DefaultConverters()
{
    SimulatedConverter image;
    image.uniqueID = "com.adobe.acrobat.jpeg";
    SimulatedConverter postScript;
    postScript.uniqueID = "com.adobe.acrobat.ps";
    return {image, postScript};
}

SimulatedHost::SimulatedHost()
{
    core_.SetDocumentModel(this);
    host::AcquireHostTables(core_.coreTable());
    SetConverters(DefaultConverters());
    // Last, so that a test's call log starts without anything the steps above may have entered.
    core_.ClearCallLog();
}

// Clearing the tables keeps plug-in code from calling into a destroyed host. They are cleared even
// if another host has bound them since, so the lifetimes of two hosts must not overlap.
SimulatedHost::~SimulatedHost() { host::Tables() = {}; }

PDDoc SimulatedHost::AddDocument(const SimulatedDocumentSpec& request)
{
    auto document = std::make_unique<SimulatedDocument>();
    document->path = request.path;
    document->pages = request.pages;
    if (!request.path.empty())
        document->file = core_.AttachDocumentFile(request.path);
    return core_.AdoptDocument(std::move(document));
}

void SimulatedHost::SetPageAvailable(PDDoc document, ASInt32 pageIndex, bool available)
{
    // A negative index becomes a huge size_t, so at() throws std::out_of_range for it just as for
    // an index past the end.
    Simulated(core_.Document(document)).pages.at(static_cast<std::size_t>(pageIndex)).available = available;
}

// Byte i of hostFields is ordinal * 31 + i cut to eight bits: ordinal 1 starts at 31, ordinal 9 at
// 279 - 256 = 23. Two reports of the same ink on a page thus share the name but differ in these
// bytes.
PDInkRec SimulatedHost::MakeInkRecord(const std::string& inkName, std::size_t ordinal)
{
    PDInkRec ink;
    std::memset(&ink, 0, sizeof ink);
    ink.size = sizeof ink;
    ink.inkName = core_.AtomFromString(inkName.c_str());
    // Host fields that differ from report to report show which record was kept.
    for (std::size_t i = 0; i < sizeof ink.hostFields; ++i)
        ink.hostFields[i] = static_cast<std::uint8_t>(ordinal * 31 + i);
    return ink;
}

void SimulatedHost::SetConverters(std::vector<SimulatedConverter> converters)
{
    // Handlers given out earlier by Converters point into the slots freed here and must not be
    // used again.
    converters_.clear();
    for (SimulatedConverter& converter : converters) {
        auto slot = std::make_unique<ConverterSlot>();
        slot->host = this;
        slot->index = converters_.size();
        // Moved in before uniqueID is taken, since c_str() must point into the slot's own string
        // and not into the argument's, which does not outlive this call.
        slot->converter = std::move(converter);
        slot->record.uniqueID = slot->converter.uniqueID.c_str();
        slot->record.defaultSettings =
            slot->converter.defaults == SimulatedConverter::Defaults::NoProcedure ? nullptr : &DefaultSettings;
        slot->record.clientData = slot.get();
        converters_.push_back(std::move(slot));
    }
}

void SimulatedHost::FailConversion(std::size_t occurrence, AVConversionStatus status)
{
    // The key is the conversion's absolute number, counted from 1. After two conversions,
    // occurrence 1 gives key 3, which the next Convert matches once it has added its own entry.
    conversionFailures_[conversions_.size() + occurrence] = status;
}

std::string SimulatedHost::IntermediateContent(ASInt32 pageIndex, const std::string& ink)
{
    return std::string(kIntermediateHeader) + kPageLine + std::to_string(pageIndex) + "\n" + kInkLine + ink +
           kIntermediateTrailer;
}

std::string SimulatedHost::PdfContent(ASInt32 pageIndex, const std::string& ink)
{
    // The label counts pages from 1: index 0 with Cyan reads "page 1 ink Cyan", while the
    // intermediate file holds 0.
    const std::string label = PdfString("page " + std::to_string(pageIndex + 1) + " ink " + ink);
    const std::string stream = "BT /F1 24 Tf 72 720 Td " + label + " Tj ET\n";
    // An object's number is its position in this list plus 1. The references between objects, and
    // /Root and /Info in the trailer, depend on this order. /Length includes the stream's final
    // newline.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        // One object, its text written over two lines.
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
        "/Contents 4 0 R >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Title " + label + " /Producer (simulated host) >>",
    };
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte where its number begins. The two
        // header lines take 9 + 6 = 15 bytes, so object 1 gets offset 15.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // One more than the objects, because entry 0 heads the list of free objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        // A cross-reference entry must be exactly 20 bytes, as readers compute where each one
        // lies; the space before the newline makes up the length. The 21st byte holds the
        // terminating zero.
        char entry[21];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

SimulatedHost::SimulatedDocument& SimulatedHost::Simulated(PDDocObject& document)
{
    // The core passes documents by their base type, so the cast finds out whether this one was
    // made here. Raise must not return, as the pointer is dereferenced next.
    auto* simulated = dynamic_cast<SimulatedDocument*>(&document);
    if (simulated == nullptr)
        core_.Raise(hostcore::kErrorBadDocument);
    return *simulated;
}

ASInt32 SimulatedHost::PageCount(PDDocObject& document)
{
    return static_cast<ASInt32>(Simulated(document).pages.size());
}

bool SimulatedHost::PageAvailable(PDDocObject& document, ASInt32 pageIndex)
{
    return Simulated(document).pages.at(static_cast<std::size_t>(pageIndex)).available;
}

std::vector<PDInkRec> SimulatedHost::PageInks(PDDocObject& document, ASInt32 pageIndex)
{
    std::vector<PDInkRec> inks;
    const SimulatedPage& page = Simulated(document).pages.at(static_cast<std::size_t>(pageIndex));
    for (std::size_t i = 0; i < page.inks.size(); ++i)
        inks.push_back(MakeInkRecord(page.inks[i], i));
    return inks;
}

ASBool SimulatedHost::MakeSeparations(PDDocObject& document, ASInt32 pageIndex, const PDSeparationParams& params)
{
    // Called for its check alone: a document of another kind raises before a call is recorded.
    Simulated(document);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&params);
    // Added before the checks and filled in step by step, so a refused call shows how far the
    // reading got. The reference stays valid because nothing else is added to separations_
    // meanwhile.
    SeparationCall& call = separations_.emplace_back();
    call.pageIndex = pageIndex;
    call.params = BytesOf(bytes, sizeof(PDSeparationParams));

    if (ReadAt<ASInt32>(bytes, offsetof(PDSeparationParams, size)) != static_cast<ASInt32>(sizeof(PDSeparationParams)))
        core_.Raise(hostcore::kErrorBadParameter);
    const auto plateCount = ReadAt<ASInt32>(bytes, offsetof(PDSeparationParams, plateCount));
    call.plateArray = ReadAt<const void*>(bytes, offsetof(PDSeparationParams, plates));
    call.plateArrayBlockSize = core_.blockSize(call.plateArray);
    if (plateCount < 0)
        core_.Raise(hostcore::kErrorBadParameter);
    // The host reads the plates only from memory it handed out itself.
    const std::size_t arraySize = static_cast<std::size_t>(plateCount) * sizeof(void*);
    // With 8-byte pointers, three plates need a block of at least 24 bytes. A count of 0 passes
    // whatever the block, as the loop then reads nothing.
    if (plateCount > 0 && call.plateArrayBlockSize < arraySize)
        core_.Raise(hostcore::kErrorBadParameter);

    const auto* array = static_cast<const std::uint8_t*>(call.plateArray);
    for (ASInt32 j = 0; j < plateCount; ++j) {
        const auto* record = ReadAt<const std::uint8_t*>(array, static_cast<std::size_t>(j) * sizeof(void*));
        call.plateAddresses.push_back(record);
        call.plateBlockSizes.push_back(core_.blockSize(record));
        // Must come before WritePlate, which copies sizeof(PDPlateRec) bytes without asking for
        // the block's size again.
        if (call.plateBlockSizes.back() < sizeof(PDPlateRec))
            core_.Raise(hostcore::kErrorBadParameter);
        WritePlate(pageIndex, record, call);
    }
    return kASTrue;
}

void SimulatedHost::WritePlate(ASInt32 pageIndex, const std::uint8_t* record, SeparationCall& call)
{
    // Kept before the size check, so a record refused there is in plates while its name is missing
    // from inks.
    call.plates.push_back(BytesOf(record, sizeof(PDPlateRec)));
    if (ReadAt<ASInt32>(record, offsetof(PDPlateRec, size)) != static_cast<ASInt32>(sizeof(PDPlateRec)))
        core_.Raise(hostcore::kErrorBadParameter);
    const std::string ink = core_.AtomString(ReadAt<ASAtom>(record, offsetof(PDPlateRec, inkName)));
    call.inks.push_back(ink);

    const auto stream = ReadAt<ASStm>(record, offsetof(PDPlateRec, stream));
    const auto file = ReadAt<ASFile>(record, offsetof(PDPlateRec, file));
    const auto pathName = ReadAt<ASPathName>(record, offsetof(PDPlateRec, pathName));
    // The record's file and path must be those of its stream.
    const std::u16string& filePath = core_.File(file).path;
    if (core_.PathName(pathName).path != filePath)
        core_.Raise(hostcore::kErrorBadParameter);
    const std::string content = IntermediateContent(pageIndex, ink);
    core_.WriteToStream(stream, content.data(), content.size());
    if (stream->file != file)
        core_.Raise(hostcore::kErrorBadParameter);
}

std::vector<AVConversionToPDFHandler> SimulatedHost::Converters()
{
    std::vector<AVConversionToPDFHandler> handlers;
    for (const auto& slot : converters_)
        handlers.push_back(&slot->record);
    return handlers;
}

ASCab SimulatedHost::DefaultSettings(const char* uniqueID, void* clientData)
{
    // A static procedure has no this; the slot that SetConverters stored as clientData leads back
    // to converter and host.
    auto* slot = static_cast<ConverterSlot*>(clientData);
    hostcore::HostCore& core = slot->host->core_;
    core.Enter("defaultSettings");
    if (uniqueID == nullptr || slot->converter.uniqueID != uniqueID)
        core.Raise(hostcore::kErrorBadParameter);
    if (slot->converter.defaults == SimulatedConverter::Defaults::NoCabinet)
        return nullptr;
    ASCab defaults = core.NewCabinet();
    if (defaults != nullptr) {
        core.Cabinet(defaults).entries = slot->converter.defaultEntries;
        core.NoteMade(defaults);
    }
    return defaults;
}

AVConversionStatus SimulatedHost::Convert(AVConversionToPDFHandler handler, const ASCabObject& settings, ASUns32 flags,
                                          const std::u16string& path, PDDoc* document)
{
    // Matched by address, so a copy of a record is refused even if its contents are equal.
    const ConverterSlot* slot = nullptr;
    for (const auto& offered : converters_)
        if (&offered->record == handler)
            slot = offered.get();
    if (slot == nullptr)
        core_.Raise(hostcore::kErrorBadParameter);

    ConversionCall& call = conversions_.emplace_back();
    call.converterIndex = slot->index;
    call.settings = settings.entries;
    call.flags = flags;
    call.path = path;
    call.status = slot->converter.status;
    // This call is already in conversions_, so the size is its number counted from 1, as
    // FailConversion reckoned it. The entry is used once and overrides the converter's own status.
    if (auto failure = conversionFailures_.find(conversions_.size()); failure != conversionFailures_.end()) {
        call.status = failure->second;
        conversionFailures_.erase(failure);
    }
    if (call.status != kAVConversionSuccess)
        return call.status;

    // Only an intermediate file of ours converts: the page and ink it names.
    const std::optional<std::string> content = ReadWholeFile(path);
    const std::size_t pageLine = content ? content->find(kPageLine) : std::string::npos;
    const std::size_t inkLine = content ? content->find(kInkLine) : std::string::npos;
    // Searched from the end, so an ink name that contains the trailer's text is still read whole.
    const std::size_t trailer = content ? content->rfind(kIntermediateTrailer) : std::string::npos;
    // rfind at position 0 tests the prefix only. The last comparison keeps the ink's length below
    // from wrapping round; an empty ink passes with length 0.
    if (!content || content->rfind(kIntermediateHeader, 0) != 0 || pageLine == std::string::npos ||
        inkLine == std::string::npos || trailer == std::string::npos || trailer < inkLine) {
        call.status = kAVConversionFailed;
        return call.status;
    }
    auto converted = std::make_unique<SimulatedDocument>();
    converted->fromConversion = true;
    converted->plateOfPage = std::stoi(content->substr(pageLine + std::strlen(kPageLine)));
    const std::size_t inkStart = inkLine + std::strlen(kInkLine);
    converted->plateInk = content->substr(inkStart, trailer - inkStart);
    *document = core_.AdoptDocument(std::move(converted));
    return call.status;
}

void SimulatedHost::Save(PDDocObject& document, ASUns32 flags, const std::u16string& path)
{
    SimulatedDocument& simulated = Simulated(document);
    // Noted before the check below, so a test also sees the attempt to save a document that
    // Convert did not make.
    saves_.push_back({flags, path});
    if (!simulated.fromConversion)
        core_.Raise(hostcore::kErrorBadDocument);

    // Written under a temporary name and renamed, so that a failed save
    // leaves no half-written file under the real name.
    const std::string pdf = PdfContent(simulated.plateOfPage, simulated.plateInk);
    const std::u16string temporary = path + u".saving";
    std::FILE* out = platform::OpenFile(temporary, "wb");
    if (out == nullptr)
        core_.Raise(hostcore::kErrorFileOpen);
    const bool written = std::fwrite(pdf.data(), 1, pdf.size(), out) == pdf.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It runs after a
    // short write too, as the file has to be closed before it is removed.
    const bool closed = std::fclose(out) == 0;
    std::error_code renameFailure;
    if (written && closed)
        std::filesystem::rename(std::filesystem::path(temporary), std::filesystem::path(path), renameFailure);
    if (!written || !closed || renameFailure) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(temporary), ignored);
        core_.Raise(hostcore::kErrorFileWrite);
    }
    // Set only after the rename, so a failed save leaves the document's path as it was.
    simulated.path = path;
}

void SimulatedHost::Close(PDDocObject& document)
{
    if (Simulated(document).fromConversion)
        ++convertedClosed_;
}

}  // namespace simhost
