#pragma once

namespace tarnwell {

// What the platform's JSON reader says of a body that is not JSON, shown as it is wherever a
// server answers with something else.
inline constexpr const char* notJsonMessage = "The data couldn't be read because it isn't in the correct format.";

} // namespace tarnwell
