#pragma once

#include <chrono>
#include <optional>

namespace tarnwell::ReferenceDate {

// The wallet's JSON files count dates in seconds since 2001-01-01 00:00:00 UTC, with
// fractions. Times are kept to the microsecond, so a date survives a write and a read.
inline constexpr std::chrono::seconds unixOffset{978'307'200};

double secondsSince(std::chrono::system_clock::time_point time);
// Nothing for a value that is not finite or lies outside the clock's range.
std::optional<std::chrono::system_clock::time_point> date(double seconds);
// Cuts a time to whole microseconds, the precision the files keep.
std::chrono::system_clock::time_point toMicroseconds(std::chrono::system_clock::time_point time);

} // namespace tarnwell::ReferenceDate
