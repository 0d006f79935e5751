#pragma once

// The value line a screen writes of a price the local price API answers (`everyCoinAt`).

#include "Services/PriceService.h"
#include "Utils/BigUInt.h"
#include "Utils/Decimal.h"
#include "fakes/TestnetAnswers.h"

#include <QString>

#include <cstdint>
#include <string>

namespace tarnwell::testing {

// "≈ " and `units` of `decimals` at `usd` dollars a coin, as the screens write it.
inline QString usdLine(std::uint64_t units, int decimals, const char* usd)
{
    const Decimal value = PriceService::fiatValue(BigUInt(units), decimals, *Decimal::parse(usd));
    return QStringLiteral("≈ ") + QString::fromStdString(PriceService::formatFiat(value, "USD"));
}

} // namespace tarnwell::testing
