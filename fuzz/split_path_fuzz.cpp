// Path splitting: whatever the path, the parts put back together give the
// path, fit their buffers, and each holds only what it should.

#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "platform/Platform.h"

namespace {

bool HasSeparator(const std::u16string& text) { return text.find_first_of(u"\\/") != std::u16string::npos; }

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::u16string path = WideFromFuzzBytes(data, size);
    const auto parts = platform::SplitPath(path);
    if (!parts)
        return 0;
    Check(parts->drive + parts->directory + parts->fileName + parts->extension == path);
    Check(parts->drive.size() < platform::kDriveBufferSize);
    Check(parts->directory.size() < platform::kPathBufferSize);
    Check(parts->fileName.size() < platform::kPathBufferSize);
    Check(parts->extension.size() < platform::kPathBufferSize);
    Check(parts->directory.empty() || parts->directory.back() == u'\\' || parts->directory.back() == u'/');
    Check(!HasSeparator(parts->fileName) && !HasSeparator(parts->extension));
    Check(parts->extension.empty() || parts->extension.front() == u'.');
    Check(parts->fileName.find(u'.') == std::u16string::npos || !parts->extension.empty());
    platform::MakePath(parts->drive, parts->directory, parts->fileName, parts->extension);
    return 0;
}
