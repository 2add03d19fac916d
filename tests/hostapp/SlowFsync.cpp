// Preloaded into the program by the tests: fsync takes as long as a slow
// disk's, so that a signal can arrive while a file is being made.
#include <dlfcn.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int fsync(int descriptor)
{
    using Fsync = int (*)(int);
    static const auto next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    usleep(700 * 1000);
    return next(descriptor);
}
