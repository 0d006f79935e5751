#pragma once

// What AppState keeps behind its pointer; only the state's own files read it.

#include "App/State/AppState.h"
#include "Chains/Ethereum/Balances.h"
#include "Utils/Decimal.h"

namespace tarnwell {

struct AppState::Amounts {
    Balances balances;
    FiatPrices fiatPrices;
};

} // namespace tarnwell
