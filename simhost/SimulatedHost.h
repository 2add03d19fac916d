// The simulated host: a real implementation of the host tables over the real
// file system, with scripted documents instead of PDF files. Tests build
// documents page by page (inks, repeated inks, pages the host refuses to
// give), run plug-in code against them, and read back what the host saw.
//
// Constructing a SimulatedHost makes it the current host and binds the
// plug-in's tables to it.
#pragma once

#include <memory>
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
    std::u16string path;            // the display path of its file; empty: no file
    std::vector<SimulatedPage> pages;
};

class SimulatedHost final : public hostcore::DocumentModel {
public:
    SimulatedHost();
    ~SimulatedHost() override;

    hostcore::HostCore& core() { return core_; }

    // A document as the user would have it open; owned by the host.
    PDDoc AddDocument(const SimulatedDocumentSpec& spec);
    // The ink record the host reports for `inkName` as the `ordinal`-th ink
    // of a page: the name's atom and host fields that identify the report.
    PDInkRec MakeInkRecord(const std::string& inkName, std::size_t ordinal);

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
    SimulatedDocument& Simulated(PDDocObject& document);

    hostcore::HostCore core_;
};

}  // namespace simhost
