/*
 * Looks up the required host tables by name and minimum version, and keeps typed pointers to those
 * the plug-in calls. AcquireHostTables gathers everything in a local array first and writes to the
 * shared record from Tables() only once no lookup has failed.
 */
#include "Tarnwick/host/HostTables.h"

#include <array>

namespace host {
namespace {

struct RequiredTable {
    const char* name;
    ASVersion minimumVersion;
};

// Every table the plug-in needs, at the version it was written against. The
// last eight are required by the host's contract though none of their
// operations is called.
constexpr std::array kRequiredTables{
    RequiredTable{"AcroSupport", MakeHostVersion(8, 0)},
    RequiredTable{"PDModel", MakeHostVersion(6, 0)},
    RequiredTable{"AcroView", MakeHostVersion(6, 0)},
    RequiredTable{"ASExtra", MakeHostVersion(6, 0)},
    RequiredTable{"AcroColorHFT", MakeHostVersion(6, 0)},
    RequiredTable{"Cos", MakeHostVersion(6, 0)},
    RequiredTable{"PDFEditWrite", MakeHostVersion(6, 0)},
    RequiredTable{"PDFEditRead", MakeHostVersion(6, 0)},
    RequiredTable{"PagePDEContent", MakeHostVersion(6, 0)},
    RequiredTable{"PDSWrite", MakeHostVersion(6, 0)},
    RequiredTable{"PDSRead", MakeHostVersion(6, 0)},
    RequiredTable{"PDSysFont", MakeHostVersion(4, 0)},
    RequiredTable{"Win", MakeHostVersion(5, 0)},
};

// The major version sits in the high half, so a plain comparison orders versions: 4.9 is
// 0x00040009, below 5.0 at 0x00050000.
constexpr ASVersion kCoreMinimumVersion = MakeHostVersion(5, 0);

}  // namespace

HostTables& Tables()
{
    // Starts with null pointers; the inline accessors dereference them unchecked, so
    // AcquireHostTables must succeed first.
    static HostTables tables;
    return tables;
}

bool AcquireHostTables(const CoreHFT* core)
{
    if (core == nullptr || core->version < kCoreMinimumVersion)
        return false;

    std::array<const void*, kRequiredTables.size()> found{};
    for (std::size_t i = 0; i < kRequiredTables.size(); ++i) {
        const RequiredTable& table = kRequiredTables[i];
        found[i] = core->ASGetHostTable(core->ASAtomFromString(table.name), table.minimumVersion);
        if (found[i] == nullptr)
            return false;
    }

    HostTables& tables = Tables();
    tables.core = core;
    // These indices follow the order of kRequiredTables, and the casts hide a mismatch: reordering
    // its first five entries means changing them here too.
    tables.acroSupport = static_cast<const AcroSupportHFT*>(found[0]);
    tables.pdModel = static_cast<const PDModelHFT*>(found[1]);
    tables.acroView = static_cast<const AcroViewHFT*>(found[2]);
    tables.asExtra = static_cast<const ASExtraHFT*>(found[3]);
    tables.acroColor = static_cast<const AcroColorHFT*>(found[4]);
    return true;
}

}  // namespace host
