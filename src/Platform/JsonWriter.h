#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tarnwell::json {

// Pretty form: keys sorted by byte order, one member or element per line, two blanks of
// indentation per level, " : " between key and value, "/" escaped as "\/", no final newline.
// Empty containers are "{}" and "[]"; a double always carries a fraction or exponent ("1.0").
// Non-ASCII text is written as UTF-8; throws std::invalid_argument on text that is not UTF-8.
std::string pretty(const nlohmann::json& value);
// The same without any white space: {"a":1,"b":"x\/y"}.
std::string compact(const nlohmann::json& value);

} // namespace tarnwell::json
