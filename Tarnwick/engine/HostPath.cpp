/*
 * Turns a UTF-16 path into the host's path objects and gives them back. Make stores each result
 * before checking it, so a failure leaves the earlier objects for Release. It overwrites the
 * fields without releasing them, so call Release before using Make again on the same object.
 */
#include "Tarnwick/engine/HostPath.h"

#include "Tarnwick/host/HostTables.h"

namespace {

// The host is asked for the path type's atom each time, not once for all.
ASAtom TextPathType() { return host::Core().ASAtomFromString("ASTextPath"); }

}  // namespace

bool HostPath::Make(const std::u16string& path)
{
    text = host::ASExtra().ASTextFromUnicode(path.c_str(), kUTF16HostEndian);
    if (text == nullptr)
        return false;
    fileSys = host::AcroSupport().ASGetDefaultFileSysForPath(TextPathType(), text);
    if (fileSys == nullptr)
        return false;
    pathName = host::AcroSupport().ASFileSysCreatePathName(fileSys, TextPathType(), text, nullptr);
    return pathName != nullptr;
}

void HostPath::Release()
{
    DestroyText();
    ReleasePathName();
}

void HostPath::DestroyText()
{
    if (text == nullptr)
        return;
    ASText destroyed = text;
    text = nullptr;
    host::ASExtra().ASTextDestroy(destroyed);
}

void HostPath::ReleasePathName()
{
    // Both fields are read before either is cleared, because releasing the path name needs its
    // file system.
    ASFileSys owner = fileSys;
    ASPathName released = pathName;
    fileSys = nullptr;
    pathName = nullptr;
    if (owner != nullptr && released != nullptr)
        host::AcroSupport().ASFileSysReleasePath(owner, released);
}
