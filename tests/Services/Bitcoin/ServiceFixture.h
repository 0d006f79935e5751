#pragma once

#include "Models/WalletError.h"
#include "Platform/Preferences.h"
#include "Services/BitcoinService.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeEsplora.h"
#include "fakes/TempFolder.h"
#include "support/TestPhrase.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace tarnwell::testing {

// A service on a temporary data folder, in-memory preferences and a fake clock, talking to
// a primary fake Esplora and (mainnet only) a fallback one.
struct ServiceFixture : ::testing::Test {
    TempFolder folder;
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FakeEsplora primary{btc::Network::signet};
    FakeEsplora fallback{btc::Network::mainnet};

    std::unique_ptr<BitcoinService> makeService(std::shared_ptr<HttpClient> http = defaultHttpClient())
    {
        return std::make_unique<BitcoinService>(folder.path(), std::move(http), prefs, clock, primary.origin(),
                                                fallback.origin());
    }

    using Net = btc::Network;

    // Addresses of the test phrase, derived independently of the service.
    static std::string address(Net network, btc::Keychain keychain, std::uint32_t index);

    std::multiset<std::string> addressQueries(FakeEsplora& esplora)
    {
        std::multiset<std::string> out;
        for (const auto& a : esplora.queriedAddresses()) out.insert(a);
        return out;
    }
};

} // namespace tarnwell::testing
