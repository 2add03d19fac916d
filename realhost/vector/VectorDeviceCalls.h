// What the vector plate devices share about running inside MuPDF: C++ work
// whose failure becomes MuPDF's error, and the one wrapper each callback is
// registered through.
#pragma once

extern "C" {
#include <mupdf/fitz.h>
}

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

namespace realhost {

// Why a device's drawing stopped short, beyond what the display list counts:
// Unwritable when the page holds what the plate's language cannot be given
// (kUnwritable), so the plate cannot be made.
enum class VectorDrawingFailure { None, NoMemory, PastDeadline, Unwritable };

// What one plate's drawing may take: until its deadline, its images at no
// more than twice its resolution (dots per inch), its content within
// contentLimit bytes.
struct VectorPlateBounds {
    std::chrono::steady_clock::time_point deadline;
    int resolution = 0;
    std::size_t contentLimit = SIZE_MAX;
};

// A value that PostScript has no number for: not finite, or beyond the
// range of its reals. The plate cannot be written.
struct UnwritableNumber : std::exception { };
constexpr const char* kUnwritable = "a number PostScript cannot hold";

// Runs `write`; a failure (memory run out, a number PostScript cannot hold)
// becomes MuPDF's. The C++ objects of `write` end before MuPDF's error
// leaves: callers hold none of their own across it.
template <typename Write>
void RaisingInMuPdf(fz_context* ctx, Write write)
{
    enum class Failure { None, NoMemory, Unwritable } failure = Failure::NoMemory;
    try {
        write();
        failure = Failure::None;
    } catch (const UnwritableNumber&) {
        failure = Failure::Unwritable;
    } catch (const std::exception&) {
    }
    // An abort ends the drawing; any other error the display list would skip.
    if (failure == Failure::Unwritable)
        fz_throw(ctx, FZ_ERROR_ABORT, "%s", kUnwritable);
    if (failure == Failure::NoMemory)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory while writing a vector plate");
}

// Each callback of a device whose struct `Device` has `failure` (a
// VectorDrawingFailure*) and `bounds`, with a ContentBytes(const Device&)
// beside it: past the deadline it ends the run (the display list stops at
// an abort), and memory that runs out, or content past its limit, is
// noted, since the display list takes every other failure as a command it
// skips.
template <typename Device, auto Callback>
struct GuardedCall;

// GCC takes the callback's arguments to be clobbered by fz_try's longjmp;
// they are only read after its setjmp, never written, so none is stale.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wclobbered"
#endif
template <typename Device, typename... Args, void (*Callback)(fz_context*, fz_device*, Args...)>
struct GuardedCall<Device, Callback> {
    static void Call(fz_context* ctx, fz_device* dev, Args... args)
    {
        Device* device = reinterpret_cast<Device*>(dev);
        if (std::chrono::steady_clock::now() > device->bounds.deadline) {
            *device->failure = VectorDrawingFailure::PastDeadline;
            fz_throw(ctx, FZ_ERROR_ABORT, "page time limit reached");
        }
        if (ContentBytes(*device) > device->bounds.contentLimit) {
            *device->failure = VectorDrawingFailure::NoMemory;
            fz_throw(ctx, FZ_ERROR_MEMORY, "the vector plate is larger than the memory limit allows");
        }
        fz_try(ctx) { Callback(ctx, dev, args...); }
        fz_catch(ctx)
        {
            if (fz_caught(ctx) == FZ_ERROR_MEMORY)
                *device->failure = VectorDrawingFailure::NoMemory;
            else if (fz_caught(ctx) == FZ_ERROR_ABORT && std::strcmp(fz_caught_message(ctx), kUnwritable) == 0)
                *device->failure = VectorDrawingFailure::Unwritable;
            fz_rethrow(ctx);
        }
    }
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace realhost
