// Output naming with the plate-name escape: whatever the plate name, the
// file lands directly inside the chosen folder, and two names never share a
// file name.

#include <cstdlib>

#include "Tarnwick/engine/PlateNameEscape.h"
#include "fuzz/FuzzInput.h"
#include "platform/Platform.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The inverse of the escape; it exists only to prove that no two names meet.
std::u16string Unescape(const std::u16string& escaped)
{
    std::u16string name;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != u'%') {
            name += escaped[i];
            continue;
        }
        Check(i + 2 < escaped.size());
        const std::u16string hex = escaped.substr(i + 1, 2);
        name += static_cast<char16_t>(std::stoi(platform::ToUtf8(hex), nullptr, 16));
        i += 2;
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::u16string plateName = WideFromFuzzBytes(data, size);
    const std::u16string escaped = EscapePlateName(plateName);
    Check(escaped.find_first_of(u"\\/:*?\"<>|") == std::u16string::npos);
    for (char16_t c : escaped)
        Check(c >= 0x20 && c != 0x7F);
    Check(Unescape(escaped) == plateName);

    const std::u16string folder = std::u16string(u"/jobs/out");
    const auto fileName = platform::FormatPlateFileName(u"Flyer", 1, escaped, u"pdf");
    if (!fileName)
        return 0;
    const auto path = platform::CombinePath(folder, *fileName, platform::kPathBufferSize);
    if (!path)
        return 0;
    Check(path->size() > folder.size() + 1 && path->compare(0, folder.size() + 1, folder + u"/") == 0);
    Check(path->find(u'/', folder.size() + 1) == std::u16string::npos);
    return 0;
}
