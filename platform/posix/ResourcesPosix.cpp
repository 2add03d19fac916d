// Bitmap resources on POSIX systems, which have no resource section: each
// bitmap is compiled into its module as the bytes of a .bmp file and
// registers itself when the module is loaded (RegisterEmbeddedBitmap). A
// module's bitmaps are told apart from another module's by the address of
// their bytes.

#include <vector>

#include "platform/Platform.h"

namespace platform {
namespace {

struct EmbeddedBitmap {
    int resourceId;
    const unsigned char* bmpFile;
};

// Every module that links the platform layer has its own copy of this list.
std::vector<EmbeddedBitmap>& EmbeddedBitmaps()
{
    static std::vector<EmbeddedBitmap> bitmaps;
    return bitmaps;
}

constexpr std::size_t kBmpHeadersSize = 14 + 40;

}  // namespace

void RegisterEmbeddedBitmap(int resourceId, const unsigned char* bmpFile, std::size_t size)
{
    // Only a whole .bmp file serves: "BM" and both headers.
    if (bmpFile == nullptr || size < kBmpHeadersSize || bmpFile[0] != 'B' || bmpFile[1] != 'M')
        return;
    EmbeddedBitmaps().push_back({resourceId, bmpFile});
}

BitmapHandle LoadBitmapResource(ModuleHandle module, int resourceId)
{
    if (module == nullptr)
        return nullptr;
    for (const EmbeddedBitmap& bitmap : EmbeddedBitmaps())
        if (bitmap.resourceId == resourceId && ModuleContaining(bitmap.bmpFile) == module)
            return bitmap.bmpFile;
    return nullptr;
}

}  // namespace platform
