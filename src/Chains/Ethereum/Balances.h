#pragma once

#include "Utils/BigUInt.h"

#include <map>
#include <string>

namespace tarnwell {

// One network's EVM balances. A token without an entry has no known balance; a known
// zero balance has an entry 0.
struct Balances {
    BigUInt ethWei = 0;                        // the native coin, whatever it is called
    std::map<std::string, BigUInt> tokenUnits; // by token symbol, in the token's base units
};

} // namespace tarnwell
