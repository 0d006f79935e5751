#include "Platform/HttpArrival.h"

#include "Utils/Text.h"

namespace tarnwell {

bool namesTimeOut(std::string_view text)
{
    const std::string lower = text::asciiLowercase(text);
    for (const std::string_view words : {"timed out", "timeout", "time out", "deadline exceeded"})
        if (lower.find(words) != std::string::npos) return true;
    return false;
}

} // namespace tarnwell
