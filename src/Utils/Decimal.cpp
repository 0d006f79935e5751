#include "Utils/Decimal.h"

#include <charconv>
#include <cmath>

namespace tarnwell::decimal {

std::optional<Decimal> parse(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    std::size_t i = text[0] == '-' ? 1 : 0;
    bool digits = false;
    bool dot = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') digits = true;
        else if (c == '.' && !dot) dot = true;
        else return std::nullopt;
    }
    if (!digits) return std::nullopt;
    return Decimal(std::string(text));
}

Decimal fromDouble(double value)
{
    if (!std::isfinite(value)) return Decimal(0);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Decimal(std::string(buffer, result.ptr));
}

std::string toString(const Decimal& value)
{
    std::string text = value.str(0, std::ios_base::fixed);
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text == "-0" || text.empty()) text = "0";
    return text;
}

} // namespace tarnwell::decimal
