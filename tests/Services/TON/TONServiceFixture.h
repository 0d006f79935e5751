/*
 * Gives each TON service test a fresh fake HTTP server, fake clock and in-memory preferences,
 * wired into a TONService whose mainnet and testnet endpoints are two path prefixes on that one
 * server. A test calls configure() to load the shared test phrase, after storing the mainnet
 * choice if asked. It then queues replies built by the static helpers on the paths those helpers
 * name, and checks both what the service returned and what the server received.
 */
#pragma once

#include "Models/WalletError.h"
#include "Platform/SecureBytes.h"
#include "Services/TONService.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"
#include "fakes/FakeToncenter.h"
#include "support/TestPhrase.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace tarnwell::testing {

// A TON service whose two networks live under "/mainnet" and "/testnet" of one fake server.
class TONServiceFixture : public ::testing::Test {
protected:
    // The phrase's wallet, non-bounceable, URL-safe (tests/Chains/TON/fixtures/wallet.json).
    static constexpr const char* ownAddress = "UQAzWZa6nM5mJev91wGc7VCSfBoIsYRqKJpV78N8Add9-RKY";
    static constexpr const char* ownRaw = "0:335996ba9cce6625ebfdd7019ced50927c1a08b1846a289a55efc37c01d77df9";
    static constexpr const char* recipient = "UQA6ZTB4qESQBbgVjEyGANi1zQ1Vpg6plsP-yBa8RkreWSOn";
    static constexpr const char* recipientRaw = "0:3a653078a8449005b8158c4c8600d8b5cd0d55a60ea996c3fec816bc464ade59";
    // The account's USDT jetton wallet (tests/Chains/TON/fixtures/jettons.json).
    static constexpr const char* jettonWalletRaw = "0:b2f18d7c8a26faaa0f064b3a2e2873b1368a7a7ded502d279e37eabe9ca30ecf";
    static constexpr const char* jettonWalletFriendly = "EQCy8Y18iib6qg8GSzouKHOxNop6fe1QLSeeN-q-nKMOzwGp";
    // Some other contract a server might name instead.
    static constexpr const char* foreignContractRaw =
        "0:311bff7d23e29bc76f43b01aee7d814003e43a0d4482ddfd741083016a9af15d";

    FakeHttpServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    // Built from server, clock and preferences, which must stay declared above it: members are
    // initialized in declaration order, so moving this line up would call baseUrl() on a server
    // not yet constructed.
    TONService service{std::make_shared<CurlHttpClient>(), preferences, clock,
                       TONService::Endpoints{server.baseUrl() + "/mainnet", server.baseUrl() + "/testnet"}};

    // The network name becomes the path prefix, matching the prefixes passed in Endpoints above.
    static std::string statePath(const std::string& net) { return "/" + net + "/api/v2/getWalletInformation"; }
    // Only a mainnet path exists here, because the service asks for jetton wallets on mainnet
    // only.
    static std::string jettonPath() { return "/mainnet/api/v3/jetton/wallets"; }
    static std::string sendPath(const std::string& net) { return "/" + net + "/api/v2/sendBoc"; }

    // The choice is stored before service.configure runs because configure reads the network key.
    // With mainnet false the key is left as it is, so a test that stored nothing gets testnet.
    void configure(bool mainnet = false)
    {
        if (mainnet) {
            preferences->set(TONService::networkKey, std::string("mainnet"));
        }
        service.configure(SecureString(testPhrase));
    }

    static FakeHttpServer::Reply json(const nlohmann::json& body, int status = 200)
    {
        return FakeToncenter::json(body, status);
    }
    static FakeHttpServer::Reply text(const std::string& body, int status = 200)
    {
        return FakeToncenter::text(body, status);
    }
    static nlohmann::json walletInfo(const std::string& balance, const std::string& state,
                                     std::optional<int> seqno = std::nullopt)
    {
        return FakeToncenter::walletInfo(balance, state, seqno);
    }
    // The own account's jetton wallets.
    static nlohmann::json jettonWallets(const std::string& balance, const std::string& address = jettonWalletRaw)
    {
        return FakeToncenter::jettonWallets(balance, address, ownRaw);
    }
};

} // namespace tarnwell::testing
