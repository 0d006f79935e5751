#pragma once

#include "Chains/Bitcoin/Psbt.h"
#include "Chains/Bitcoin/Transaction.h"

#include <string>
#include <vector>

namespace tarnwell::testing {

// Runs tests/interop/bitcoin/verify.js (bitcoinjs-lib, tiny-secp256k1) on a signed
// transaction: every input's signature against its prevout, the outputs, the fee and the
// vsize as prepared.
struct OracleVerdict {
    bool ran = false; // node and its modules were found and answered
    bool ok = false;
    std::string output; // the script's JSON line, or why it did not run
};

OracleVerdict verifyWithBitcoinJs(const btc::Transaction& signedTx, const btc::Psbt& prepared);
// True when node_modules is installed; tests fail clearly otherwise.
bool bitcoinOracleInstalled();

} // namespace tarnwell::testing
