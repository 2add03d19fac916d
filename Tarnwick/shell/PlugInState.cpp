/*
 * Hands out one process-wide state object, built on first use.
 */
#include "Tarnwick/shell/PlugInState.h"

namespace shell {

PlugInState& State()
{
    static PlugInState state;
    return state;
}

}  // namespace shell
