/*
 * Sets the core size limit to zero and marks the process non-dumpable, reporting true only if both
 * calls succeed.
 */
#include "Platform/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace tarnwell {

bool forbidCoreDumps()
{
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool hidden = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && hidden;
}

} // namespace tarnwell
