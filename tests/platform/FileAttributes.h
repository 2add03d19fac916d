// File attributes that only some platforms have, set for a test's files.
#pragma once

#include <filesystem>

namespace platformtests {

// Marks the file hidden and system where the platform has those attributes
// (Windows); elsewhere a file is hidden by its leading dot alone.
void MarkHiddenAndSystem(const std::filesystem::path& file);

// Makes the file read-only: the Windows attribute, or no write permission.
void MarkReadOnly(const std::filesystem::path& file);

}  // namespace platformtests
