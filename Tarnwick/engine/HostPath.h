// A wide path as the host names it: a host text of the path, the host's file
// system for such a path, and a path name in that file system.
//
// The three are made in that order, each from the one before, and released
// with the host's matching operations, by whoever made them.
#pragma once

#include <string>

#include "Tarnwick/host/HostTypes.h"

struct HostPath {
    ASText text = nullptr;
    ASFileSys fileSys = nullptr;
    ASPathName pathName = nullptr;

    // Makes the three objects of `path` in order, stopping at the first the
    // host does not give. True when all three were made; what was made stays
    // here either way, for Release.
    bool Make(const std::u16string& path);

    // Destroys the text, then releases the path name; only what was made.
    void Release();

    // The two halves of Release, for callers whose order is the other way
    // round. Each sets its fields to null before the host call, so that
    // nothing is released twice.
    void DestroyText();
    void ReleasePathName();
};
