/*
 * Plays a display list into a scanning device and reduces the outcome to one yes or no.
 */
#include "realhost/raster/DisplayListLook.h"

#include <atomic>

namespace realhost {

bool LookFinds(fz_context* ctx, fz_display_list* list, fz_device* look, const bool& found, fz_cookie* cookie)
{
    bool finds = false;
    fz_var(finds);
    fz_try(ctx)
    {
        fz_run_display_list(ctx, list, look, fz_identity, fz_infinite_rect, cookie);
        fz_close_device(ctx, look);
        // The deadline's watcher sets the flag as the look runs.
        finds = found || (cookie != nullptr && std::atomic_ref<int>(cookie->abort).load(std::memory_order_relaxed));
    }
    // `found` lies inside the device, so it is read above, before this drop can free it.
    fz_always(ctx) { fz_drop_device(ctx, look); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return finds;
}

}  // namespace realhost
