/*
 * Calls the host through its function tables and gives the results back as standard strings,
 * vectors and files on disk. PageInks and ConverterDefaults copy what they need into their own
 * containers before they release the host object it came from, so the results outlive it.
 * MakeSeparations lends the host one record per plate, whose streams, files and path names must
 * stay valid until the separation call returns. ConvertAndSave and ConverterDefaults find the
 * converter through the same lookup and give back false or an empty list when it is missing or
 * offers no default settings.
 */
#include "tests/realhost/HostTableDriver.h"

#include <cstring>

#include "hostcore/HostCore.h"
#include "platform/Platform.h"

namespace realhosttest {
namespace {

using host::AcroSupport;
using host::AcroView;
using host::ASExtra;
using host::Core;
using host::PDModel;

// The enumeration passes `clientData` through untouched, so the caller must hand in the address of
// a vector of strings. Returning kASTrue lets the enumeration go on to the next ink.
ASBool CollectInkName(PDInkRec* ink, void* clientData)
{
    static_cast<std::vector<std::string>*>(clientData)->push_back(Core().ASAtomGetString(ink->inkName));
    return kASTrue;
}

ASBool CollectConverter(AVConversionToPDFHandler handler, void* clientData)
{
    static_cast<std::vector<AVConversionToPDFHandler>*>(clientData)->push_back(handler);
    return kASTrue;
}

// A text, file system and path name of one path, released on destruction.
struct HostPathName {
    explicit HostPathName(const std::filesystem::path& path)
    {
        // The path's narrow string is taken as UTF-8 and turned into UTF-16 in the machine's own
        // byte order, which is what kUTF16HostEndian tells the host to expect.
        const std::u16string wide = platform::FromUtf8(path.string());
        text = ASExtra().ASTextFromUnicode(wide.c_str(), kUTF16HostEndian);
        const ASAtom pathType = Core().ASAtomFromString("ASTextPath");
        // The path type atom tells the host that the path argument is an ASText. The lookup and
        // the path creation must use the same type and text.
        fileSys = AcroSupport().ASGetDefaultFileSysForPath(pathType, text);
        pathName = AcroSupport().ASFileSysCreatePathName(fileSys, pathType, text, nullptr);
    }
    ~HostPathName()
    {
        // The path name goes back to the file system that made it, so `fileSys` must still be set
        // here.
        AcroSupport().ASFileSysReleasePath(fileSys, pathName);
        ASExtra().ASTextDestroy(text);
    }
    // A copy would hold the same raw handles, and its destructor would release them a second time.
    HostPathName(const HostPathName&) = delete;
    HostPathName& operator=(const HostPathName&) = delete;

    ASText text = nullptr;
    ASFileSys fileSys = nullptr;
    ASPathName pathName = nullptr;
};

AVConversionToPDFHandler PostScriptConverter()
{
    // The handlers are gathered first and compared afterwards, so the callback needs no search
    // state. A null result means that no handler has the wanted identifier.
    std::vector<AVConversionToPDFHandler> converters;
    AcroView().AVConversionEnumToPDFConverters(CollectConverter, &converters);
    for (AVConversionToPDFHandler converter : converters)
        if (std::strcmp(converter->uniqueID, "com.adobe.acrobat.ps") == 0)
            return converter;
    return nullptr;
}

}  // namespace

std::vector<std::string> PageInks(PDDoc document, ASInt32 pageIndex)
{
    std::vector<std::string> names;
    PDPage page = PDModel().PDDocAcquirePage(document, pageIndex);
    PDModel().PDPageEnumInks(page, CollectInkName, &names, kASFalse);
    PDModel().PDPageRelease(page);
    return names;
}

void MakeSeparations(PDDoc document, ASInt32 pageIndex, const std::vector<Plate>& plates)
{
    // HostPathName can be neither copied nor moved, so the growing vector holds pointers to it.
    // The records below borrow the path names, which live until this function returns.
    std::vector<std::unique_ptr<HostPathName>> paths;
    std::vector<ASFile> files;
    std::vector<ASStm> streams;
    // The array and its records come from ASmalloc and must go back through ASfree, not through
    // delete.
    auto** records = static_cast<PDPlateRec**>(AcroSupport().ASmalloc(sizeof(PDPlateRec*) * plates.size()));
    for (std::size_t i = 0; i < plates.size(); ++i) {
        paths.push_back(std::make_unique<HostPathName>(plates[i].path));
        ASFile file = nullptr;
        if (AcroSupport().ASFileSysOpenFile(nullptr, paths.back()->pathName, ASFILE_WRITE | ASFILE_CREATE, &file) != 0)
            throw std::runtime_error("cannot open " + plates[i].path.string());
        files.push_back(file);
        streams.push_back(AcroSupport().ASFileStmWrOpen(file, 0));

        auto* record = static_cast<PDPlateRec*>(AcroSupport().ASmalloc(sizeof(PDPlateRec)));
        // Zeroing first leaves each field that is not set below at zero or null.
        std::memset(record, 0, sizeof *record);
        record->size = sizeof *record;
        record->inkName = Core().ASAtomFromString(plates[i].inkName.c_str());
        record->stream = streams.back();
        record->file = file;
        record->pathName = paths.back()->pathName;
        record->screenFrequency = -1.0f;
        record->screenAngle = -1.0f;
        records[i] = record;
    }

    PDSeparationParams params;
    std::memset(&params, 0, sizeof params);
    params.size = sizeof params;
    params.plateCount = static_cast<ASInt32>(plates.size());
    params.plates = records;

    PDPage page = PDModel().PDDocAcquirePage(document, pageIndex);
    PDModel().PDPageMakeSeparations(page, &params);
    PDModel().PDPageRelease(page);

    for (std::size_t i = 0; i < plates.size(); ++i) {
        // The stream writes into the file, so it is closed before the file. The path names are
        // released later still, when `paths` goes out of scope.
        AcroSupport().ASStmClose(streams[i]);
        AcroSupport().ASFileClose(files[i]);
        AcroSupport().ASfree(records[i]);
    }
    AcroSupport().ASfree(records);
}

bool ConvertAndSave(const std::filesystem::path& eps, const std::filesystem::path& pdf)
{
    AVConversionToPDFHandler converter = PostScriptConverter();
    if (converter == nullptr || converter->defaultSettings == nullptr)
        return false;
    ASCab defaults = converter->defaultSettings(converter->uniqueID, converter->clientData);
    ASCab settings = ASExtra().ASCabinetNew();
    // The conversion gets a cabinet of its own, filled from the defaults. Both cabinets belong to
    // this function and are destroyed below.
    ASExtra().ASCabinetCopy(defaults, settings);

    PDDoc converted = nullptr;
    AVConversionStatus status = kAVConversionFailed;
    {
        // The inner scope releases the source path as soon as the conversion returns, while
        // `status` and `converted` live on for the steps after it.
        HostPathName source(eps);
        status = AcroView().AVConversionConvertToPDFWithHandler(converter, settings, 0, source.pathName, source.fileSys,
                                                                &converted, nullptr);
    }
    ASExtra().ASCabinetDestroy(defaults);
    ASExtra().ASCabinetDestroy(settings);
    // Checked only after both cabinets are destroyed, so a failed conversion releases them too.
    if (status != kAVConversionSuccess)
        return false;

    try {
        HostPathName target(pdf);
        PDModel().PDDocSave(converted, PDSaveFull | PDSaveLinearized, target.pathName, target.fileSys, nullptr,
                            nullptr);
    } catch (...) {
        // By the time this handler runs, unwinding has already released the target path. The
        // document still has to be closed here before the error goes on to the caller.
        PDModel().PDDocClose(converted);
        throw;
    }
    PDModel().PDDocClose(converted);
    return true;
}

std::vector<std::pair<std::string, std::string>> ConverterDefaults()
{
    AVConversionToPDFHandler converter = PostScriptConverter();
    if (converter == nullptr || converter->defaultSettings == nullptr)
        return {};
    ASCab defaults = converter->defaultSettings(converter->uniqueID, converter->clientData);
    const auto& entries = hostcore::HostCore::Current().Cabinet(defaults).entries;
    // `entries` refers into the cabinet, so the pairs must be copied before the cabinet is
    // destroyed.
    std::vector<std::pair<std::string, std::string>> copied(entries.begin(), entries.end());
    ASExtra().ASCabinetDestroy(defaults);
    return copied;
}

}  // namespace realhosttest
