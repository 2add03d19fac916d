#include "Tarnwick/engine/Conversion.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Tarnwick/engine/HostPath.h"
#include "Tarnwick/engine/SeparationJob.h"
#include "Tarnwick/host/HostTables.h"
#include "Tarnwick/host/ReleaseOnHostError.h"
#include "platform/Platform.h"

extern "C" ASBool AddConverter(AVConversionToPDFHandler handler, void* clientData)
{
    auto* job = static_cast<SeparationJob*>(clientData);
    if (handler != nullptr && job != nullptr)
        job->converters.push_back(handler);
    return kASTrue;
}

// SeparatePage calls this for each page it converts, so a handler can be listed several times.
// ConvertToPdf takes the first match, so repeats do not change its choice.
void SeparationJob::CollectConverters() { host::AcroView().AVConversionEnumToPDFConverters(AddConverter, this); }

bool SeparationJob::ConvertSelected(const std::vector<PlateFile>& plates) const
{
    // Unselected plates are passed over, so a list with none selected, or an empty one, counts as
    // converted.
    for (const PlateFile& plate : plates)
        if (plate.selected && !ConvertPlateFile(plate))
            return false;
    return true;
}

bool SeparationJob::ConvertPlateFile(const PlateFile& plate) const
{
    // A plate the host did not write is not the converter's to find out.
    if (!platform::PathExists(plate.epsPath))
        return false;
    PDDoc converted = nullptr;
    // The guard holds the variable by reference and so sees a document that ConvertToPdf sets
    // later. Exchanging it for null before the close keeps an error raised by the close itself
    // from closing it twice.
    host::ReleaseOnHostError closeOnError([&] {
        if (PDDoc closing = std::exchange(converted, nullptr); closing != nullptr)
            host::PDModel().PDDocClose(closing);
    });
    if (!ConvertToPdf(plate.epsPath, converted))
        return false;

    const bool saved = SaveAsPdf(converted, plate.pdfPath);
    host::PDModel().PDDocClose(std::exchange(converted, nullptr));
    return saved;
}

bool SeparationJob::ConvertToPdf(const std::u16string& path, PDDoc& document) const
{
    const auto converter = std::find_if(converters.begin(), converters.end(), [](AVConversionToPDFHandler handler) {
        return handler->uniqueID != nullptr && std::strcmp(handler->uniqueID, kPostScriptConverterId) == 0;
    });
    if (converter == converters.end() || (*converter)->defaultSettings == nullptr)
        return false;
    ASCab defaults = (*converter)->defaultSettings((*converter)->uniqueID, (*converter)->clientData);
    if (defaults == nullptr)
        return false;

    ASCab settings = nullptr;
    HostPath hostPath;
    // Shared by the normal path and the error guard. Each cabinet variable is nulled before its
    // destroy call, so a second run finds nothing left to destroy.
    const auto release = [&] {
        hostPath.Release();
        for (ASCab* cabinet : {&defaults, &settings}) {
            ASCab destroyed = *cabinet;
            *cabinet = nullptr;
            if (destroyed != nullptr)
                host::ASExtra().ASCabinetDestroy(destroyed);
        }
    };
    host::ReleaseOnHostError releaseOnError(release);

    bool converted = false;
    settings = host::ASExtra().ASCabinetNew();
    if (settings != nullptr) {
        host::ASExtra().ASCabinetCopy(defaults, settings);
        if (hostPath.Make(path)) {
            PDDoc made = nullptr;
            const AVConversionStatus status = host::AcroView().AVConversionConvertToPDFWithHandler(
                *converter, settings, 0, hostPath.pathName, hostPath.fileSys, &made, nullptr);
            // Only success hands over a document; whatever else came back is not looked at.
            converted = status == kAVConversionSuccess;
            if (converted)
                document = made;
        }
    }
    release();
    return converted;
}

bool SeparationJob::SaveAsPdf(PDDoc document, const std::u16string& path)
{
    HostPath hostPath;
    host::ReleaseOnHostError releaseOnError([&] { hostPath.Release(); });
    bool saved = false;
    if (hostPath.Make(path)) {
        // The save returns no status: a failure arrives as a host error that leaves this function,
        // so the next line is reached only when the call returned.
        host::PDModel().PDDocSave(document, kPlateSaveFlags, hostPath.pathName, hostPath.fileSys, nullptr, nullptr);
        saved = true;
    }
    hostPath.Release();
    return saved;
}
