// Bitmap resources on Windows: the module's own resource section.

#include <windows.h>

#include "platform/Platform.h"

namespace platform {

BitmapHandle LoadBitmapResource(ModuleHandle module, int resourceId)
{
    return ::LoadBitmapA(static_cast<HINSTANCE>(module), MAKEINTRESOURCEA(resourceId));
}

// Windows modules carry their bitmaps in their resource section.
void RegisterEmbeddedBitmap(int, const unsigned char*, std::size_t) { }

}  // namespace platform
