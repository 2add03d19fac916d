#include "Tarnwick/host/HostException.h"

namespace host {

void ResumeAtExceptionFrame(ASExceptionFrame* frame) { throw HostException{frame->errorCode}; }

}  // namespace host
