// The PDF of a plate EPS of the host's own, made directly: one page of the
// plate's size showing its image, whose deflated data from the EPS becomes
// the PDF's image stream as it is, never decoded. The page is what
// Ghostscript makes of the same file: the same size, the same boxes and the
// same pixels.
#pragma once

#include <filesystem>
#include <istream>
#include <string>

namespace realhost {

// Writes the PDF (of `pdfVersion`, "1.6") of the plate EPS read from `eps`
// to `output`. False, with no file left at `output`, when `eps` is not
// exactly the host's own plate EPS (PlateEpsReader.h) or the PDF cannot be
// written.
bool WritePlatePdf(std::istream& eps, const std::filesystem::path& output, const std::string& pdfVersion);

// Writes the PDF the host made of a vector plate, `made`, to `output` as
// a converted plate: of `pdfVersion`, with the plate's `title` (DSC text)
// and the host as its creator. False, with no file left at `output`, when
// `made` cannot be read or the PDF cannot be written.
bool WriteVectorPlatePdf(const std::filesystem::path& made, const std::string& title,
                         const std::filesystem::path& output, const std::string& pdfVersion);

// The page size as Ghostscript writes it for the EPS's bounding box: at
// most two decimals.
std::string PageSizeNumber(double points);

}  // namespace realhost
