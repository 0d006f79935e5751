/*
 * Checks how TronGridClient reads numbers and text from node replies. Each test queues canned
 * replies on a FakeHttpServer by method and path. The client under test points at that server, so
 * each call consumes the next reply. The tests pin which JSON number forms count as balances,
 * energy or block fields, and when a refusal message is shown or replaced by its code.
 */
#include "Chains/Tron/TronGridClient.h"
#include "Models/WalletError.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeHttpServer.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace tarnwell::testing {
namespace {

using Reply = FakeHttpServer::Reply;

constexpr const char* owner = "TUEZSdKsoDHQMeZwihtdoBiN46zxhGWYdH";
constexpr const char* contract = "TXYZopYRdj2D9XRtbG411XZZ3kM5VkAeBf";

Reply jsonReply(const nlohmann::json& body) { return Reply{200, body.dump()}; }
Reply rawReply(std::string body) { return Reply{200, std::move(body)}; }

class TronGridClientTest : public ::testing::Test {
protected:
    FakeHttpServer server;
    // The client talks to the fake server's base URL, and the fake clock keeps it from depending
    // on wall time.
    tron::TronGridClient client{defaultHttpClient(), std::make_shared<FakeClock>(), server.baseUrl()};
};

// Figures the node sends as JSON numbers of any form: only whole values in range count.
TEST_F(TronGridClientTest, BalanceFiguresMustBeWholeAndInRange)
{
    const std::string path = std::string("/v1/accounts/") + owner;
    // Whole values in any JSON form are accepted, for example 5.0 and 1e3. Fractions, negatives,
    // null, booleans and anything past 2^64 − 1 read as 0. That includes 1.8446744073709552e19,
    // which is 2^64 as a double.
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"5.0", 5},
        {"1e3", 1000},
        {"0.0", 0},
        {"2.5", 0},
        {"-0.5", 0},
        {"-1e3", 0},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", 0},
        {"1.8446744073709552e19", 0},
        {"null", 0},
        {"true", 0},
    };
    for (const auto& [figure, sun] : cases) {
        // Each reply wraps the raw figure in a one-account data array, so the number's exact
        // spelling reaches the client's parser.
        server.enqueue("GET", path, rawReply(std::string(R"({"data":[{"balance":)") + figure + "}]}"));
        EXPECT_EQ(client.accountBalances(owner, contract).sun, sun) << figure;
    }
}

TEST_F(TronGridClientTest, EnergyFiguresReadAsTheyWereMeant)
{
    // Unlike balances, fractional, negative, quoted or null energy reads as nullopt, while any
    // value too large to hold saturates to the maximum.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"64285", 64285},
        {"64285.0", 64285},
        {"0", 0},
        {"64285.5", std::nullopt},
        {"-1", std::nullopt},
        {"-1.0", std::nullopt},
        {R"("64285")", std::nullopt},
        {"null", std::nullopt},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        // Too large to hold, not missing: the caller must not price it as a default.
        {"18446744073709551616", std::numeric_limits<std::uint64_t>::max()},
        {"1e26", std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& [figure, energy] : cases) {
        server.enqueue("POST", "/wallet/triggerconstantcontract",
                       rawReply(std::string(R"({"energy_used":)") + figure + "}"));
        EXPECT_EQ(client.triggerConstantContract(owner, contract, "transfer(address,uint256)", ""), energy) << figure;
    }
    server.enqueue("POST", "/wallet/triggerconstantcontract", jsonReply({{"result", {{"result", true}}}}));
    // A reply with no energy_used field gives nullopt.
    EXPECT_EQ(client.triggerConstantContract(owner, contract, "f()", ""), std::nullopt);
}

TEST_F(TronGridClientTest, BlockFieldsMustFitTheirTypes)
{
    auto block = [](const nlohmann::json& version, const nlohmann::json& number) {
        return nlohmann::json{{"blockID", "00"},
                              {"block_header",
                               {{"raw_data",
                                 {{"number", number},
                                  {"version", version},
                                  {"timestamp", 1},
                                  {"txTrieRoot", ""},
                                  {"parentHash", ""},
                                  {"witness_address", ""}}}}}};
    };
    struct Case {
        nlohmann::json version;
        nlohmann::json number;
        bool readable;
    };
    // Version must fit a signed 32-bit and number a signed 64-bit integer. Whole doubles such as
    // 34.0 are accepted, while 2^31, −2^31 − 1, 2^63 and 9.3e18 make the whole header unreadable.
    const Case cases[] = {
        {2147483647, 9223372036854775807, true},
        {-2147483648, -9223372036854775807 - 1, true},
        {34.0, 1.0, true},
        {2147483648, 1, false},
        {-2147483649, 1, false},
        {34, 9223372036854775808u, false},
        {34, 9.3e18, false},
    };
    for (const auto& c : cases) {
        server.enqueue("POST", "/wallet/getnowblock", jsonReply(block(c.version, c.number)));
        const auto header = client.nowBlock();
        EXPECT_EQ(header.has_value(), c.readable) << c.version << " " << c.number;
        if (header) {
            // Comparing through get<double> lets one check cover both the integer and the double
            // cases.
            EXPECT_EQ(header->version, c.version.get<double>());
            EXPECT_EQ(header->number, c.number.get<double>());
        }
    }
}

// The node's words are shown only when they decode to well-formed UTF-8; otherwise its code.
TEST_F(TronGridClientTest, RefusalWordsMustBeWellFormedText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"e282ac20313030", "\xe2\x82\xac 100"}, // "€ 100"
        {"f09f9880", "\xf0\x9f\x98\x80"},       // a four-byte sequence
        {"c0af", "CODE"},                       // an over-long "/"
        {"e080af", "CODE"},                     // the same in three bytes
        {"eda080", "CODE"},                     // a UTF-16 surrogate
        {"f4908080", "CODE"},                   // beyond U+10FFFF
        {"e282", "CODE"},                       // cut short
        {"41e2", "CODE"},                       // cut short after text
        {"80", "CODE"},                         // a lone continuation byte
        {"c328", "CODE"},                       // a lead byte without its continuation
        {"f8888080", "CODE"},                   // no such lead byte
    };
    tron::Transaction transaction;
    // Any transaction body serves here, since the reply is canned. Only how the refusal text is
    // handled is under test.
    transaction.contract = tron::TransferContract{Bytes(21, 0x41), Bytes(21, 0x41), 1};
    for (const auto& [message, shown] : cases) {
        // The message is sent hex-encoded, and the client decodes it before checking UTF-8, so
        // each case is hex for the bytes in the comment beside it.
        server.enqueue("POST", "/wallet/broadcasttransaction", jsonReply({{"code", "CODE"}, {"message", message}}));
        const submission::Answer answer = client.submitTransaction(transaction, Bytes(65, 1));
        EXPECT_EQ(answer.verdict, submission::Verdict::refused) << message;
        try {
            // The answer carries its error as an exception pointer, so it is rethrown to reach the
            // WalletError's text.
            std::rethrow_exception(answer.failure);
        } catch (const WalletError& error) {
            EXPECT_EQ(error.text(), shown) << message;
        }
    }
}

} // namespace
} // namespace tarnwell::testing
