/*
 * Converts between clock times and the files' seconds since 2001, going through whole microseconds
 * both ways.
 */
#include "Utils/ReferenceDate.h"

#include <cmath>

namespace tarnwell::ReferenceDate {

using namespace std::chrono;

double secondsSince(system_clock::time_point time)
{
    // duration_cast truncates toward zero, so ticks finer than a microsecond are dropped before
    // dividing.
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()) - duration_cast<microseconds>(unixOffset);
    return static_cast<double>(micros.count()) / 1e6;
}

std::optional<system_clock::time_point> date(double seconds)
{
    // The bound keeps seconds times 1e6 far inside long long; llround then gives the nearest
    // microsecond.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) return std::nullopt; // about 3000 years
    const auto micros = static_cast<long long>(std::llround(seconds * 1e6));
    return system_clock::time_point(duration_cast<system_clock::duration>(microseconds(micros) + unixOffset));
}

system_clock::time_point toMicroseconds(system_clock::time_point time)
{
    // floor rather than a cast, so a time before the epoch goes down to the earlier microsecond.
    return system_clock::time_point(
        duration_cast<system_clock::duration>(floor<microseconds>(time.time_since_epoch())));
}

} // namespace tarnwell::ReferenceDate
