/*
 * Runs xrpl::RpcClient against a FakeRippled. Before each call, ledger.result sets the canned
 * result for one method. The cases check that each field is read only in its exact JSON form and
 * otherwise comes back as nullopt, without dropping the fields around it. A client given no
 * servers fails with an rpc WalletError that names the network.
 */
#include "Chains/XRPL/RpcClient.h"
#include "Models/WalletError.h"
#include "fakes/FakeRippled.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tarnwell;
using nlohmann::json;
using tarnwell::testing::FakeRippled;

namespace {

const std::string account = "rHsMGQEkVNJmpGWs8XUBoTBiAAbwxZN5v3";

class XrplRpcClient : public ::testing::Test {
protected:
    FakeRippled ledger;
    // Members initialise in declaration order, so ledger exists before ledger.url() is read here.
    // The fake's URL is the only server, and "XRPL Testnet" is the network name used in error
    // text.
    xrpl::RpcClient client{defaultHttpClient(), {ledger.url()}, "XRPL Testnet"};
};

} // namespace

// The account's fields are read only in their own form; anything else reads as missing.
TEST_F(XrplRpcClient, AccountInfoFieldsInTheirOwnFormOnly)
{
    // An empty optional in a case means the client must report that field as missing.
    struct Case {
        const char* name;
        json result;
        bool hasData;
        std::optional<std::uint64_t> balance, ownerCount;
        std::optional<std::uint32_t> sequence;
        std::optional<std::uint64_t> ledgerIndex;
    };
    // Only "all there" yields values, e.g. Balance "1500000" becomes 1'500'000 drops. "+1500000",
    // " 1500000", the bare number 1500000, OwnerCount -1 and 1.5 all read as missing. An array
    // account_data gives hasData false, yet the top-level ledger_index 5 is still read. A
    // ledger_index inside account_data is not read.
    const Case cases[] = {
        {"all there",
         {{"account_data", {{"Balance", "1500000"}, {"OwnerCount", 2}, {"Sequence", 7}}}, {"ledger_index", 1000}},
         true,
         1'500'000,
         2,
         7,
         1000},
        {"balance with a plus sign", {{"account_data", {{"Balance", "+1500000"}}}}, true, {}, {}, {}, {}},
        {"balance with a blank", {{"account_data", {{"Balance", " 1500000"}}}}, true, {}, {}, {}, {}},
        {"balance as a number", {{"account_data", {{"Balance", 1500000}}}}, true, {}, {}, {}, {}},
        {"owner count negative", {{"account_data", {{"OwnerCount", -1}}}}, true, {}, {}, {}, {}},
        {"owner count fractional", {{"account_data", {{"OwnerCount", 1.5}}}}, true, {}, {}, {}, {}},
        {"account_data an array",
         {{"account_data", json::array({{{"Sequence", 7}}})}, {"ledger_index", 5}},
         false,
         {},
         {},
         {},
         5},
        {"ledger_index outside account_data", {{"account_data", {{"ledger_index", 5}}}}, true, {}, {}, {}, {}},
    };
    // One client serves every case; each iteration replaces the canned account_info result before
    // querying.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ledger.result("account_info", c.result);
        const auto info = client.accountInfo(account);
        EXPECT_FALSE(info.notFound);
        EXPECT_EQ(info.hasData, c.hasData);
        EXPECT_EQ(info.balanceDrops, c.balance);
        EXPECT_EQ(info.ownerCount, c.ownerCount);
        EXPECT_EQ(info.sequence, c.sequence);
        EXPECT_EQ(info.ledgerIndex, c.ledgerIndex);
    }
}

TEST_F(XrplRpcClient, FeeAndLinesRefuseOtherForms)
{
    struct FeeCase {
        json result;
        std::optional<std::uint64_t> fee;
    };
    // "12" reads as 12. "+12" is refused. "18446744073709551616" is 2^64, one past the largest
    // std::uint64_t, so it is refused. A drops field that is an array gives nullopt.
    const FeeCase fees[] = {
        {{{"drops", {{"open_ledger_fee", "12"}}}}, 12},
        {{{"drops", {{"open_ledger_fee", "+12"}}}}, std::nullopt},
        {{{"drops", {{"open_ledger_fee", "18446744073709551616"}}}}, std::nullopt},
        {{{"drops", json::array({"12"})}}, std::nullopt},
    };
    for (const auto& c : fees) {
        ledger.result("fee", c.result);
        EXPECT_EQ(client.openLedgerFee(), c.fee) << c.result;
    }

    // A numeric account and an array balance read as nullopt, while currency "USD" on the same
    // line is still read, so one bad field does not drop the line.
    ledger.result("account_lines",
                  {{"lines", json::array({{{"account", 5}, {"currency", "USD"}, {"balance", json::array()}}})}});
    const auto lines = client.accountLines(account);
    ASSERT_TRUE(lines.lines);
    ASSERT_EQ(lines.lines->size(), 1u);
    EXPECT_EQ((*lines.lines)[0].account, std::nullopt);
    EXPECT_EQ((*lines.lines)[0].currency, "USD");
    EXPECT_EQ((*lines.lines)[0].balance, std::nullopt);
    // An empty lines array gives an engaged but empty list, which differs from a missing one.
    ledger.result("account_lines", {{"lines", json::array()}});
    const auto none = client.accountLines(account);
    ASSERT_TRUE(none.lines);
    EXPECT_TRUE(none.lines->empty());
}

TEST(XrplRpcClientServers, AnEmptyListNamesTheNetwork)
{
    // With an empty server list, the first request must throw. ADD_FAILURE records the case where
    // it returns instead.
    xrpl::RpcClient client(defaultHttpClient(), {}, "XRPL Testnet");
    try {
        client.openLedgerFee();
        ADD_FAILURE() << "no error";
    } catch (const WalletError& error) {
        EXPECT_EQ(error.kind(), WalletError::Kind::rpc);
        EXPECT_EQ(std::string(error.what()), "Network error: No XRPL server is set for XRPL Testnet.");
    }
}
