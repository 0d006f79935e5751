/*
 * Shared fixture for the XRPL service tests, with constants for issuers and a recipient. The
 * service's mainnet endpoints are the URLs of main1 and main2, and its testnet endpoint is test's
 * URL. Its preferences live in memory. configureOn writes the network choice into the store before
 * calling configure, so the service reads it there. requestCount adds up the requests received by
 * all three fakes, so a test can prove an operation made no network call.
 */
#pragma once

#include "Chains/XRPL/XrplTestSupport.h"
#include "Models/WalletError.h"
#include "Platform/Preferences.h"
#include "Services/XRPLService.h"
#include "fakes/FakeRippled.h"
#include "support/TestPhrase.h"
#include "support/Thrown.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarnwell::testing::xrpl {

using tarnwell::testing::FakeRippled;
using tarnwell::testing::testPhrase;

inline constexpr const char* testnetIssuer = "rQhWct2fv4Vc4KRjRgMrxa8xPN9Zx9iLKV";
inline constexpr const char* mainnetIssuer = "rMxCKbEDwqr76QuheSUMdEGf4B9xJ8m5De";
inline constexpr const char* rlusdHex = "524C555344000000000000000000000000000000";
// Some other valid account, used as a recipient.
inline constexpr const char* otherAccount = "rrrrrrrrrrrrrrrrrrrrBZbvji";

inline std::string ownAddress() { return testPhraseAccount()["address"].get<std::string>(); }

using tarnwell::testing::expectWalletError;

class XRPLServiceTest : public ::testing::Test {
protected:
    XRPLService::Endpoints servers() const { return {{main1.url(), main2.url()}, {test.url()}}; }

    void configureOn(tarnwell::xrpl::Network network)
    {
        preferences->set(std::string(XRPLService::networkKey), std::string(network.rawValue()));
        service.configure(testPhrase);
    }

    std::size_t requestCount() const
    {
        return main1.server().receivedCount() + main2.server().receivedCount() + test.server().receivedCount();
    }

    FakeRippled main1;
    FakeRippled main2;
    FakeRippled test;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    // Members are initialised in declaration order, so the fakes and preferences already exist
    // when servers() reads their URLs; moving this field above them would break that.
    XRPLService service{preferences, defaultHttpClient(), servers()};
};

} // namespace tarnwell::testing::xrpl
