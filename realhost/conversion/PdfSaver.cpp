/*
 * Writes PDF files anew through qpdf, in two ways. SavePdf streams the writer's output through
 * DescriptorOutput into a temporary file and reports a SaveStatus; whether that output holds an
 * error tells a failed write from a damaged source. RewritePdf writes directly under the target's
 * name, replaces the document information and removes the target when anything throws.
 */
#include "realhost/conversion/PdfSaver.h"

#include <unistd.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace realhost {
namespace {

// qpdf's writer's output, straight into the file: a document of any size is
// saved in a bounded amount of memory. A failed write stops the writer and
// keeps the system's error.
class DescriptorOutput final : public Pipeline {
public:
    DescriptorOutput(int descriptor, std::optional<std::size_t> diskFullAfter)
        : Pipeline("saved file", nullptr), descriptor_(descriptor), diskFullAfter_(diskFullAfter)
    {
    }
    void write(unsigned char const* data, size_t size) override
    {
        // The first error stays: later calls throw it again without touching the file.
        if (error_ == 0)
            error_ = WriteAll(descriptor_, reinterpret_cast<const char*>(data), size, written_, diskFullAfter_);
        if (error_ != 0)
            throw std::runtime_error(std::strerror(error_));
    }
    // The descriptor belongs to the caller of the write function, so nothing is closed here.
    void finish() override { }
    int error() const { return error_; }

private:
    int descriptor_;
    std::optional<std::size_t> diskFullAfter_;
    std::size_t written_ = 0;
    int error_ = 0;
};

}  // namespace

SaveResult SavePdf(const SaveRequest& request)
{
    QPDF document;
    try {
        // qpdf repairs what it can and warns; the warnings decide below.
        document.setSuppressWarnings(true);
        document.processFile(request.source.string().c_str());
    } catch (const std::exception& failure) {
        return {SaveStatus::SourceDamaged, failure.what()};
    }
    // Asked after reading and again after writing, because qpdf resolves many objects only as it
    // writes them and may warn then. The first warning speaks for all of them.
    const auto incomplete = [&]() -> std::optional<SaveResult> {
        if (!request.sourceMustBeWhole || !document.anyWarnings())
            return std::nullopt;
        const std::vector<QPDFExc> warnings = document.getWarnings();
        return SaveResult{SaveStatus::SourceIncomplete, warnings.empty() ? std::string() : warnings.front().what()};
    };
    if (const std::optional<SaveResult> cutShort = incomplete())
        return *cutShort;
    // qpdf may find the document damaged only as it writes it.
    std::optional<std::string> damage;
    // The callback can return just an error number, so the real reason is kept out here and takes
    // precedence over the result below.
    std::optional<SaveResult> cutShort;
    SaveResult result = WriteThroughTemporaryFile(
        request.target,
        [&](int descriptor) {
            DescriptorOutput output(descriptor, request.diskFullAfter);
            try {
                QPDFWriter writer(document);
                writer.setOutputPipeline(&output);
                writer.setLinearization(request.linearize);
                writer.write();
                cutShort = incomplete();
                if (cutShort)
                    return EIO;  // nothing under the final name
            } catch (const std::exception& failure) {
                // A disk that fills up leaves its own error in the output, and that number is
                // returned. With no error there, the exception came from qpdf and counts as
                // damage.
                if (output.error() != 0)
                    return output.error();
                damage = failure.what();
                return EIO;
            }
            return 0;
        },
        request.stopRequested);
    if (cutShort)
        return *cutShort;
    if (damage)
        return {SaveStatus::SourceDamaged, *damage};
    return result;
}

// The two paths must name different files, as qpdf still reads objects from the source while it
// writes the target.
bool RewritePdf(const std::filesystem::path& source, const std::filesystem::path& target, const std::string& version,
                const std::vector<std::pair<std::string, std::string>>& information)
{
    bool written = false;
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        // The writer keeps the name it is given: both live to the end.
        const std::string sourceName = source.string();
        const std::string targetName = target.string();
        document.processFile(sourceName.c_str());
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        for (const auto& [key, value] : information)
            info.replaceKey("/" + key, QPDFObjectHandle::newString(value));
        // The whole dictionary is replaced, so entries of the source that are not in
        // `information`, such as its keywords, are gone.
        document.getTrailer().replaceKey("/Info", document.makeIndirectObject(info));
        QPDFWriter writer(document, targetName.c_str());
        writer.forcePDFVersion(version);
        writer.write();
        written = true;
    } catch (const std::exception&) {
    }
    // The writer and the document were destroyed with the try block, so the target is no longer
    // held open when it is removed.
    if (!written) {
        std::error_code ignored;
        std::filesystem::remove(target, ignored);
    }
    return written;
}

}  // namespace realhost
