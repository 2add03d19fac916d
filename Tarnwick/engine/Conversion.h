// The conversion of plate files to PDF: the separation job finds the host's
// PostScript converter among its to-PDF converters, converts each chosen
// plate's intermediate file with the converter's default settings, and saves
// the new document as the plate's PDF file. The members are declared with
// the job (SeparationJob.h); this names what they rely on.
#pragma once

#include "Tarnwick/host/HostTypes.h"

// The identifier of the host's PostScript-to-PDF converter, compared byte for
// byte.
inline constexpr const char* kPostScriptConverterId = "com.adobe.acrobat.ps";

// Save flags of a plate's PDF file: a full save, linearised.
inline constexpr ASUns32 kPlateSaveFlags = PDSaveFull | PDSaveLinearized;
