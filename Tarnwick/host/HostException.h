// The plug-in's side of the host's failure convention.
//
// A caller that must survive host failures runs its host calls inside an
// exception frame. The frame's restore procedure throws HostException from
// the plug-in's own code, so the failure unwinds to the handler below and
// nowhere else; without a pushed frame the host handles the failure itself.
#pragma once

#include <optional>

#include "Tarnwick/host/HostTables.h"

namespace host {

// Thrown by the frame's restore procedure; caught only by RunInExceptionFrame.
struct HostException {
    ASErrorCode code;
};

[[noreturn]] void ResumeAtExceptionFrame(ASExceptionFrame* frame);

// Runs `guarded` inside a host exception frame. Returns nothing when it
// completed, or the error code of the host failure that cut it short. The
// frame is popped after the last host call on the normal path, and first
// thing in the handler, before the code is read. Any other exception leaves
// with the frame popped.
template <typename Guarded>
std::optional<ASErrorCode> RunInExceptionFrame(Guarded&& guarded)
{
    ASExceptionFrame frame{};
    Core().ASPushExceptionFrame(&frame, &ResumeAtExceptionFrame);
    try {
        guarded();
        Core().ASPopExceptionFrame();
        return std::nullopt;
    } catch (const HostException&) {
        Core().ASPopExceptionFrame();
        return Core().ASGetExceptionErrorCode();
    } catch (...) {
        // Not a host failure: the frame goes, the failure travels on.
        Core().ASPopExceptionFrame();
        throw;
    }
}

}  // namespace host
