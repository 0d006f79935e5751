#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tarnwell::json {

// Pretty form: sorted keys, two blanks of indentation, " : " between key and value,
// "/" escaped as "\/", no final newline.
std::string pretty(const nlohmann::json& value);
// Compact form with "/" escaped as "\/" (keys as nlohmann orders them: sorted).
std::string compact(const nlohmann::json& value);

} // namespace tarnwell::json
