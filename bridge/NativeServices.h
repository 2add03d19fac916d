// The native services the bridge's managed half calls (Mono internal calls
// of the class Tarnbridge.NativeServices): the platform's module lookup,
// path splitting and ANSI code page, and access to the caller's containers,
// whose addresses the exports hand to the managed side.
#pragma once

// Registers every internal call with the runtime; once, before the managed
// half is loaded.
void RegisterNativeServices();
