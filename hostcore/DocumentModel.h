// The seam between the host core and what a host does with documents: page
// counts and inks, separations, to-PDF conversion and saving. The simulated
// host fills it with scripted documents; the real host with PDF libraries.
//
// The core has checked every handle before it calls the model, and keeps the
// bookkeeping (pages acquired, documents open); a model raises host errors
// through HostCore::Raise.
#pragma once

#include <string>
#include <vector>

#include "hostcore/HostObjects.h"

namespace hostcore {

class DocumentModel {
public:
    virtual ~DocumentModel() = default;

    virtual ASInt32 PageCount(PDDocObject& document) = 0;
    // False when the host does not give that page.
    virtual bool PageAvailable(PDDocObject& document, ASInt32 pageIndex) = 0;
    // The page's inks in the host's order, one record per report: the same
    // ink may come more than once.
    virtual std::vector<PDInkRec> PageInks(PDDocObject& document, ASInt32 pageIndex) = 0;
    // Writes each plate record's separation to the record's stream.
    virtual ASBool MakeSeparations(PDDocObject& document, ASInt32 pageIndex, const PDSeparationParams& params) = 0;

    // The host's to-PDF converters, in the host's order.
    virtual std::vector<AVConversionToPDFHandler> Converters() = 0;
    // Converts the file at `path` with `handler`; on success *document holds
    // a new document adopted by the core.
    virtual AVConversionStatus Convert(AVConversionToPDFHandler handler, const ASCabObject& settings, ASUns32 flags,
                                       const std::u16string& path, PDDoc* document) = 0;
    virtual void Save(PDDocObject& document, ASUns32 flags, const std::u16string& path) = 0;
    // Called before the core forgets a closed document.
    virtual void Close(PDDocObject& document) = 0;
};

}  // namespace hostcore
