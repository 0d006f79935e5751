/*
 * Checks every property of the two networks in one table: raw names, display names, the testnet
 * flag and the URLs built from a given host, where mainnet adds /api and signet adds /signet/api.
 * Only mainnet has a fallback Esplora URL. fromRawValue rejects both a differently cased name and
 * an unknown one. The name in params differs from the raw value for mainnet.
 */
#include "Chains/Bitcoin/Network.h"

#include <gtest/gtest.h>

using namespace tarnwell::btc;

TEST(BitcoinNetwork, TableOfBothNetworks)
{
    Network main = Network::mainnet, sig = Network::signet;
    EXPECT_EQ(main.rawValue(), "mainnet");
    EXPECT_EQ(sig.rawValue(), "signet");
    EXPECT_EQ(main.displayName(), "Bitcoin");
    EXPECT_EQ(sig.displayName(), "Bitcoin Signet");
    EXPECT_FALSE(main.isTestnet());
    EXPECT_TRUE(sig.isTestnet());
    EXPECT_EQ(main.esploraURL("https://p.example"), "https://p.example/api");
    EXPECT_EQ(sig.esploraURL("https://p.example"), "https://p.example/signet/api");
    EXPECT_EQ(main.fallbackEsploraURL("https://f.example"), "https://f.example/api");
    EXPECT_FALSE(sig.fallbackEsploraURL("https://f.example"));
    EXPECT_EQ(main.feeAPI("https://p.example"), "https://p.example/api/v1/fees/recommended");
    EXPECT_EQ(sig.feeAPI("https://p.example"), "https://p.example/signet/api/v1/fees/recommended");
    // Explorer links drop the /api part but keep the /signet prefix.
    EXPECT_EQ(main.explorerTxURL("ab12", "https://p.example"), "https://p.example/tx/ab12");
    EXPECT_EQ(sig.explorerTxURL("ab12", "https://p.example"), "https://p.example/signet/tx/ab12");
    EXPECT_EQ(sig.explorerAddressURL("tb1q", "https://p.example"), "https://p.example/signet/address/tb1q");
    EXPECT_EQ(Network::fromRawValue("mainnet"), Network(Network::mainnet));
    EXPECT_EQ(Network::fromRawValue("signet"), Network(Network::signet));
    EXPECT_FALSE(Network::fromRawValue("Mainnet"));
    EXPECT_FALSE(Network::fromRawValue("testnet"));
    EXPECT_EQ(Network::allCases()[0], Network::mainnet);
    // The name stored with a wallet is not the raw value.
    EXPECT_EQ(params(Network::mainnet).name, "bitcoin");
    EXPECT_EQ(params(Network::signet).name, "signet");
}
