// The simulated host: a real implementation of the host tables over the real
// file system, with scripted documents instead of PDF files. Tests build
// documents page by page (inks, repeated inks, pages the host refuses to
// give), run plug-in code against them, and read back what the host saw.
//
// Separations are real files: PDPageMakeSeparations reads its parameters
// and every plate record by their bytes, as a host compiled apart from the
// plug-in would, and writes a small intermediate file naming page and ink
// through each record's stream. The PostScript converter turns such a file
// into a document, which PDDocSave writes as a minimal PDF file naming the
// same page and ink. What the host read is kept for the tests.
//
// Constructing a SimulatedHost makes it the current host and binds the
// plug-in's tables to it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostcore/DocumentModel.h"
#include "hostcore/HostCore.h"

namespace simhost {

struct SimulatedPage {
    std::vector<std::string> inks;  // reported in this order, repeats included
    bool available = true;          // false: PDDocAcquirePage gives null
};

struct SimulatedDocumentSpec {
    std::u16string path;  // the display path of its file; empty: no file
    std::vector<SimulatedPage> pages;
};

// What PDPageMakeSeparations read, byte for byte.
struct SeparationCall {
    ASInt32 pageIndex = -1;
    std::vector<std::uint8_t> params;  // the whole parameter record
    const void* plateArray = nullptr;
    std::size_t plateArrayBlockSize = 0;            // as ASmalloc gave it
    std::vector<std::vector<std::uint8_t>> plates;  // each plate record, in array order
    std::vector<const void*> plateAddresses;
    std::vector<std::size_t> plateBlockSizes;
    std::vector<std::string> inks;  // each record's ink name
};

// A to-PDF converter the host offers.
struct SimulatedConverter {
    enum class Defaults {
        Cabinet,      // defaultSettings gives a cabinet holding `defaultEntries`
        NoProcedure,  // the converter has no defaultSettings
        NoCabinet,    // defaultSettings gives null
    };
    std::string uniqueID;
    Defaults defaults = Defaults::Cabinet;
    AVConversionStatus status = kAVConversionSuccess;  // what every conversion answers
    std::map<std::string, std::string> defaultEntries{{"Resolution", "2400"}, {"Profile", "Press"}};
};

// One conversion as the converter was asked for it.
struct ConversionCall {
    std::size_t converterIndex = 0;  // in the host's converter list
    std::map<std::string, std::string> settings;
    ASUns32 flags = 0;
    std::u16string path;
    AVConversionStatus status = kAVConversionFailed;
};

struct SaveCall {
    ASUns32 flags = 0;
    std::u16string path;
};

// The converters a host of ours offers unless told otherwise: another
// converter first, then the PostScript converter.
std::vector<SimulatedConverter> DefaultConverters();

class SimulatedHost final : public hostcore::DocumentModel {
public:
    SimulatedHost();
    ~SimulatedHost() override;

    hostcore::HostCore& core() { return core_; }

    // A document as the user would have it open; owned by the host.
    PDDoc AddDocument(const SimulatedDocumentSpec& request);
    // Whether the host gives that page from now on.
    void SetPageAvailable(PDDoc document, ASInt32 pageIndex, bool available);
    // The ink record the host reports for `inkName` as the `ordinal`-th ink
    // of a page: the name's atom and host fields that identify the report.
    PDInkRec MakeInkRecord(const std::string& inkName, std::size_t ordinal);

    // The host's converters from now on, in this order.
    void SetConverters(std::vector<SimulatedConverter> converters);
    // The `occurrence`-th conversion from now (1-based) answers `status`.
    void FailConversion(std::size_t occurrence, AVConversionStatus status = kAVConversionFailed);

    const std::vector<SeparationCall>& separations() const { return separations_; }
    const std::vector<ConversionCall>& conversions() const { return conversions_; }
    const std::vector<SaveCall>& saves() const { return saves_; }
    std::size_t convertedDocumentsClosed() const { return convertedClosed_; }

    // The intermediate file the host writes for one plate, and the PDF file
    // it saves from it.
    static std::string IntermediateContent(ASInt32 pageIndex, const std::string& ink);
    static std::string PdfContent(ASInt32 pageIndex, const std::string& ink);

    // DocumentModel
    ASInt32 PageCount(PDDocObject& document) override;
    bool PageAvailable(PDDocObject& document, ASInt32 pageIndex) override;
    std::vector<PDInkRec> PageInks(PDDocObject& document, ASInt32 pageIndex) override;
    ASBool MakeSeparations(PDDocObject& document, ASInt32 pageIndex, const PDSeparationParams& params) override;
    std::vector<AVConversionToPDFHandler> Converters() override;
    AVConversionStatus Convert(AVConversionToPDFHandler handler, const ASCabObject& settings, ASUns32 flags,
                               const std::u16string& path, PDDoc* document) override;
    void Save(PDDocObject& document, ASUns32 flags, const std::u16string& path) override;
    void Close(PDDocObject& document) override;

private:
    struct SimulatedDocument;
    struct ConverterSlot;
    SimulatedDocument& Simulated(PDDocObject& document);
    static ASCab DefaultSettings(const char* uniqueID, void* clientData);
    void WritePlate(ASInt32 pageIndex, const std::uint8_t* record, SeparationCall& call);

    hostcore::HostCore core_;
    std::vector<std::unique_ptr<ConverterSlot>> converters_;
    std::map<std::size_t, AVConversionStatus> conversionFailures_;
    std::vector<SeparationCall> separations_;
    std::vector<ConversionCall> conversions_;
    std::vector<SaveCall> saves_;
    std::size_t convertedClosed_ = 0;
};

}  // namespace simhost
