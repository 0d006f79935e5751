#pragma once

#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Bitcoin/WalletTx.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnwell::btc {

// The highest address index the wallet hands out or scans: every revealed script is
// derived when a wallet loads, so the count must stay small enough to load quickly.
inline constexpr std::uint32_t maxAddressIndex = 99'999;

// Every address of a keychain by index, for a scan that runs until the stop gap.
struct FullScanRequest {
    struct Source {
        Keychain keychain;
        std::function<std::string(std::uint32_t)> addressAt;
    };
    std::vector<Source> keychains;
};

// Only these addresses (the revealed ones).
struct SyncRequest {
    std::vector<std::string> addresses;
};

// What one complete scan found. Applied to the wallet only as a whole.
struct ScanUpdate {
    std::map<std::string, WalletTx> txs;
    std::map<Keychain, std::uint32_t> lastActive; // full scans only
    std::optional<std::uint32_t> tipHeight;
    std::uint64_t scannedAt = 0; // Unix seconds
};

} // namespace tarnwell::btc
