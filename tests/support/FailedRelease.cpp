/*
 * Turns the name of a failed release call into the object counts a test should find still held, by
 * comparing it with a fixed chain of names.
 */
#include "tests/support/FailedRelease.h"

namespace testsupport {

hostcore::LiveObjects LeftByAFailedRelease(const std::string& operation)
{
    // Names must match exactly; an unlisted or misspelt one falls through the chain and returns
    // the counts as they start here, so a test would then expect nothing left.
    hostcore::LiveObjects left;
    if (operation == "ASTextDestroy")
        left.texts = 1;
    else if (operation == "ASFileSysReleasePath")
        left.pathNames = 1;
    else if (operation == "ASCabinetDestroy")
        left.cabinets = 1;
    else if (operation == "PDDocClose")
        left.convertedDocuments = 1;
    else if (operation == "PDPageRelease")
        left.pages = 1;
    else if (operation == "ASfree")
        left.blocks = 1;
    else if (operation == "ASFileClose")
        left.files = 1;
    else if (operation == "ASStmClose")
        left.streams = left.files = 1;
    else if (operation == "ACReleaseColorString")
        left.colorStrings = 1;
    else if (operation == "ACReleaseProfile")
        left.profiles = 1;
    return left;
}

}  // namespace testsupport
