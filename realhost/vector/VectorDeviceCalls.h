// What the vector plate devices share about running inside MuPDF: C++ work
// whose failure becomes MuPDF's error, and the one wrapper each callback is
// registered through.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <chrono>
#include <exception>

namespace realhost {

// Why a device's drawing stopped short, beyond what the display list counts.
enum class VectorDrawingFailure { None, NoMemory, PastDeadline };

// Runs `write`; a failure (memory run out) becomes MuPDF's. The C++ objects
// of `write` end before MuPDF's error leaves: callers hold none of their own
// across it.
template <typename Write>
void Append(fz_context* ctx, Write write)
{
    bool written = false;
    try {
        write();
        written = true;
    } catch (const std::exception&) {
    }
    if (!written)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while writing a vector plate");
}

// Each callback of a device whose struct `Device` has `failure` (a
// VectorDrawingFailure*) and `deadline`: past the deadline it ends the run
// (the display list stops at an abort), and memory that runs out is noted,
// since the display list takes every other failure as a command it skips.
template <typename Device, auto Callback>
struct GuardedCall;

template <typename Device, typename... Args, void (*Callback)(fz_context*, fz_device*, Args...)>
struct GuardedCall<Device, Callback> {
    static void Call(fz_context* ctx, fz_device* dev, Args... args)
    {
        Device* device = reinterpret_cast<Device*>(dev);
        if (std::chrono::steady_clock::now() > device->deadline) {
            *device->failure = VectorDrawingFailure::PastDeadline;
            fz_throw(ctx, FZ_ERROR_ABORT, "page time limit reached");
        }
        fz_try(ctx) { Callback(ctx, dev, args...); }
        fz_catch(ctx)
        {
            if (fz_caught(ctx) == FZ_ERROR_MEMORY)
                *device->failure = VectorDrawingFailure::NoMemory;
            fz_rethrow(ctx);
        }
    }
};

}  // namespace realhost
