#pragma once

// The price API's answer as a local server gives it, and the value line a screen writes of it.

#include "Services/PriceService.h"
#include "Utils/BigUInt.h"
#include "Utils/Decimal.h"
#include "fakes/FakeHttpServer.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace tarnwell::testing {

// The path the price service asks under its base.
inline constexpr const char* pricePath = "/api/v3/simple/price";

// Every coin at `usd` dollars (and the same in the other currencies).
inline FakeHttpServer::Reply everyCoinAt(double usd)
{
    nlohmann::json body = nlohmann::json::object();
    for (const auto& id : PriceService::allCoinIDs()) body[id] = {{"usd", usd}, {"cad", usd}, {"eur", usd}};
    return {200, body.dump()};
}

// "≈ " and `units` of `decimals` at `usd` dollars a coin, as the screens write it.
inline QString usdLine(std::uint64_t units, int decimals, const char* usd)
{
    const Decimal value = PriceService::fiatValue(BigUInt(units), decimals, *Decimal::parse(usd));
    return QStringLiteral("≈ ") + QString::fromStdString(PriceService::formatFiat(value, "USD"));
}

} // namespace tarnwell::testing
