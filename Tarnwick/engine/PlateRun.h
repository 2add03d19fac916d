// The page separation run (SeparationJob::MakePlateFiles) and the host
// objects through which the host writes one plate's intermediate file.
#pragma once

#include <string>

#include "Tarnwick/engine/HostPath.h"
#include "Tarnwick/host/HostTypes.h"

// The host objects of one intermediate file: its host path, the file opened
// for writing, and a write stream on it. Each is null until made.
struct PlateStream {
    HostPath hostPath;
    ASFile file = nullptr;
    ASStm stream = nullptr;
};

// Makes the host path of `path`, opens the file for writing (created or
// emptied) and a write stream on it. False at the first step that fails;
// what was made stays in `plateStream` for ClosePlateStream.
bool OpenPlateStream(PlateStream& plateStream, const std::u16string& path);

// Closes the stream, then the file, releases the path name and destroys the
// text: whatever of them was made. Every field is null afterwards.
void ClosePlateStream(PlateStream& plateStream);
