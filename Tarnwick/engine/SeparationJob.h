// The separation job: the engine object of one command. It remembers the
// document, takes the inventory of the inks every page uses, derives the
// plate names the dialog offers, and names and cleans up the run's files.
//
// The host owns the document and the converter handles; the job never
// releases them. A job is never copied.
#pragma once

#include <string>
#include <vector>

#include "Tarnwick/engine/PageInks.h"
#include "Tarnwick/engine/PlateFile.h"
#include "Tarnwick/host/HostTypes.h"

// The converter enumeration callback: appends `handler` to the job at
// `clientData` (a SeparationJob) when both are given. Always asks the host to
// go on.
extern "C" ASBool AddConverter(AVConversionToPDFHandler handler, void* clientData);

class SeparationJob {
public:
    SeparationJob() = default;
    SeparationJob(const SeparationJob&) = delete;
    SeparationJob& operator=(const SeparationJob&) = delete;

    // Takes the inventory of `document`: one PageInks per page the host
    // gives, in page order. A null document leaves the job as it was.
    void SetDocument(PDDoc document);

    // Replaces `names` with every distinct plate name, in order of first
    // appearance across the pages.
    void GetPlateNames(std::vector<std::string>& names) const;

    // The document's file name without folder and extension, from the host's
    // display form of its path. False, with `baseName` empty, when the host
    // gives no path or the path cannot be split. Releases what it obtains.
    static bool GetDocumentBaseName(PDDoc document, std::u16string& baseName);

    // The path "<folder>/<base>_<page>_<plate>.<extension>", the page number
    // one-based and at least four digits, the plate name escaped so that the
    // path stays inside `folder`. False, with `path` unchanged, when there is
    // no document or base name, or the name or path exceeds 255 characters.
    bool BuildOutputPath(const char16_t* folder, ASInt32 pageIndex, const std::u16string& plateName,
                         const char16_t* extension, std::u16string& path) const;

    // Deletes the files directly inside `folder`; subfolders stay, files that
    // cannot be deleted stay, nothing is reported. An empty or relative folder
    // is left alone: only a folder named in full is ever emptied.
    static void ClearFolder(const char16_t* folder);

    // Runs the page separation: the image folder (from the dialog bridge) is
    // emptied, then for every page every ink's separation is written there,
    // the chosen plates are converted to PDF files in `outputFolder`, and the
    // page's intermediate files are deleted. True when every page was
    // processed; the run stops at the first page that fails, whose
    // intermediate files then stay. An image or output folder that is not
    // named in full, or the two being one folder, fails the run before
    // anything is deleted. Host errors are not caught: they end the run, and
    // what it held is released as they pass.
    ASBool MakePlateFiles(const std::vector<std::string>& chosenNames, const std::u16string& outputFolder,
                          const char* profileName);

    // Appends every to-PDF converter the host reports to the converter list,
    // which only grows.
    void CollectConverters();

    // Converts every selected plate of `plates`, first to last, stopping at
    // the first that fails. True when all of them were converted.
    bool ConvertSelected(const std::vector<PlateFile>& plates) const;
    // Converts the plate's intermediate file and saves it as its PDF file.
    // False, with no host call, when the intermediate file is missing. The
    // converted document is closed whether or not the save succeeded.
    bool ConvertPlateFile(const PlateFile& plate) const;
    // Converts the file at `path` with the first converter whose identifier
    // is exactly the PostScript converter's, using a copy of its default
    // settings. True only on the converter's success status; the caller then
    // owns `document`, which is left alone otherwise.
    bool ConvertToPdf(const std::u16string& path, PDDoc& document) const;
    // Saves `document`, full and linearised, to `path`. False when the host
    // gives no path name for it.
    static bool SaveAsPdf(PDDoc document, const std::u16string& path);

    PDDoc GetDocument() const { return document; }
    const std::vector<PageInks>& GetPages() const { return pages; }
    const std::vector<AVConversionToPDFHandler>& GetConverters() const { return converters; }

private:
    friend ASBool AddConverter(AVConversionToPDFHandler handler, void* clientData);

    PDDoc document = nullptr;
    std::vector<PageInks> pages;
    std::vector<AVConversionToPDFHandler> converters;
};
