/*
 * Checks the TON wallet support against fixtures and against oracle runs of an independent library
 * and an emulator. testKey turns the shared test phrase into a WalletKey. From that key each test
 * builds the wallet, its address forms or signed transfers. It then compares the hashes, the
 * decoded fields and the execution results with what the fixtures or the oracle report. The
 * transfer tests cover sequence number 0, which carries the state init, and a later number, which
 * does not. That difference decides the init field and whether the normalized hash equals the
 * message hash.
 */
#include "Chains/TON/BagOfCells.h"
#include "Chains/TON/CellBuilder.h"
#include "Chains/TON/CellSlice.h"
#include "Chains/TON/Messages.h"
#include "Chains/TON/TONError.h"
#include "Chains/TON/TonOracle.h"
#include "Chains/TON/TransferSigner.h"
#include "Chains/TON/WalletKey.h"
#include "Platform/Base64.h"
#include "Utils/Hex.h"
#include "support/TestPhrase.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::ton;
using tarnwell::testing::testPhrase;
using tarnwell::testing::ton::loadFixture;
using tarnwell::testing::ton::runOracle;

namespace {

WalletKey testKey()
{
    // fromMnemonic returns an optional, so a refused phrase is thrown as an error rather than
    // dereferenced empty, which makes every test using the key fail clearly.
    auto key = WalletKey::fromMnemonic(testPhrase);
    if (!key) {
        throw std::runtime_error("test phrase refused");
    }
    return std::move(*key);
}

} // namespace

TEST(TonWallet, CodeIsTheStandardV4R2Contract)
{
    const auto fixture = loadFixture("wallet.json");
    // The code hash is checked both against a literal and against the fixture, so a stale fixture
    // and a changed contract cell are told apart.
    EXPECT_EQ(Hex::bare(WalletV4::code()->hash()), "feb5ff6820e2ff0d9483e7e0d62c817d846789fb4ae580c878866d959dabd5c0");
    EXPECT_EQ(Hex::bare(WalletV4::code()->hash()), fixture["codeHash"]);
}

TEST(TonWallet, TestPhraseGivesTheIndependentlyDerivedAccountInEveryForm)
{
    const auto fixture = loadFixture("wallet.json");
    // The fixture was derived on a stated path, so comparing it first keeps a path change from
    // showing up later as a puzzling key mismatch.
    ASSERT_EQ(fixture["path"], std::string(WalletKey::derivationPath));
    const WalletKey key = testKey();
    EXPECT_EQ(Hex::bare(key.publicKey()), fixture["publicKey"]);
    const WalletV4 wallet = key.wallet();
    EXPECT_EQ(Hex::bare(wallet.data()->hash()), fixture["dataHash"]);
    EXPECT_EQ(Hex::bare(wallet.stateInit()->hash()), fixture["stateInitHash"]);
    const Address address = wallet.address();
    EXPECT_EQ(address.toRaw(), fixture["address"]["raw"]);
    const auto& friendly = fixture["address"]["friendly"];
    // Eight combinations are checked, each named as the fixture names them, for example
    // "url_b_main" or "std_nb_test", and the name is streamed so a failure says which form broke.
    for (bool urlSafe : {true, false}) {
        for (bool bounceable : {true, false}) {
            for (bool testOnly : {false, true}) {
                const std::string name =
                    std::string(urlSafe ? "url" : "std") + (bounceable ? "_b" : "_nb") + (testOnly ? "_test" : "_main");
                EXPECT_EQ(address.toUserFriendly(bounceable, testOnly, urlSafe), friendly[name]) << name;
            }
        }
    }
}

TEST(TonWallet, InvalidPhrasesAreRefused)
{
    // The cases are: empty, one word, twelve repeated words, and twelve words where a double space
    // comes before the last one, so spacing is not folded away before checking.
    for (const char* phrase :
         {"", "abandon",
          "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon",
          "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon  about"}) {
        EXPECT_FALSE(WalletKey::fromMnemonic(phrase).has_value()) << phrase;
    }
}

TEST(TonWallet, SignedTransferDecodesWithTheIndependentLibrary)
{
    const WalletKey key = testKey();
    const auto fixture = loadFixture("wallet.json");
    const auto recipients = loadFixture("addresses.json");
    const std::string recipient = recipients[0]["friendly"]["url_nb_main"];
    TransferOrder order;
    order.destination = recipient;
    order.amount = 123'456'789;
    order.mode = 3;
    order.bounceable = false;
    // Sequence 0 is the deploying message, which must carry code and data, and 7 is an ordinary
    // later one without init.
    for (std::uint32_t seqno : {0u, 7u}) {
        const std::string boc = signTransfer(key, order, seqno, 1'800'000'300);
        const auto answer = runOracle("decode", {{"boc", boc}, {"publicKey", Hex::bare(key.publicKey())}});
        ASSERT_TRUE(answer.is_object());
        EXPECT_EQ(answer["type"], "external-in");
        EXPECT_EQ(answer["dest"], fixture["address"]["raw"]);
        // Both remainingBits checks ask the oracle to confirm the body was read to its end, so no
        // stray trailing bits were signed.
        EXPECT_EQ(answer["importFee"], "0");
        EXPECT_EQ(answer["signatureValid"], true);
        EXPECT_EQ(answer["walletId"], standardWalletId);
        EXPECT_EQ(answer["validUntil"], 1'800'000'300u);
        EXPECT_EQ(answer["seqno"], seqno);
        EXPECT_EQ(answer["op"], 0);
        EXPECT_EQ(answer["remainingBits"], 0);
        if (seqno == 0) {
            ASSERT_TRUE(answer["init"].is_object());
            EXPECT_EQ(answer["init"]["codeHash"], fixture["codeHash"]);
            EXPECT_EQ(answer["init"]["dataHash"], fixture["dataHash"]);
        } else {
            EXPECT_TRUE(answer["init"].is_null());
        }
        ASSERT_EQ(answer["messages"].size(), 1u);
        const auto& m = answer["messages"][0];
        EXPECT_EQ(m["mode"], 3);
        EXPECT_EQ(m["type"], "internal");
        EXPECT_EQ(m["ihrDisabled"], true);
        EXPECT_EQ(m["bounce"], false);
        EXPECT_EQ(m["bounced"], false);
        EXPECT_TRUE(m["src"].is_null());
        EXPECT_EQ(m["dest"], recipients[0]["raw"]);
        // The oracle reports amounts as decimal strings, so 123'456'789 is compared as
        // "123456789".
        EXPECT_EQ(m["value"], "123456789");
        EXPECT_EQ(m["bodyBits"], 0);
        EXPECT_EQ(m["bodyRefs"], 0);
    }
}

// Explorers find an external message by its normalized hash; the wallet's first message carries
// the state init, so its cell's hash is not that one. Checked on our messages and on the other
// forms a message may take (inline init and body, an external source, an import fee).
TEST(TonWallet, NormalizedMessageHashIsTheIndependentLibrarysOnEveryForm)
{
    const WalletKey key = testKey();
    TransferOrder order;
    order.destination = loadFixture("addresses.json")[0]["friendly"]["url_nb_main"];
    order.amount = 5;
    for (std::uint32_t seqno : {0u, 7u}) {
        SCOPED_TRACE(seqno);
        const SignedTransfer signed_ = signTransferMessage(key, order, seqno, 1'800'000'300);
        // The oracle re-encodes our message in other valid layouts, and the loop below requires
        // our normalizer to give each one the same hash the oracle gives.
        const auto forms = runOracle("variants", {{"boc", signed_.boc}});
        ASSERT_TRUE(forms.is_object());
        std::vector<std::string> bocs = {signed_.boc};
        for (const auto& boc : forms["bocs"]) bocs.push_back(boc);
        const auto expected = runOracle("normalized", {{"bocs", bocs}});
        ASSERT_TRUE(expected.is_object());
        ASSERT_EQ(expected["hashes"].size(), bocs.size());
        EXPECT_EQ(Hex::bare(signed_.normalizedHash), expected["hashes"][0]);
        for (std::size_t i = 0; i < bocs.size(); ++i) {
            // Each base64 string is decoded and parsed back into a cell so
            // normalizedExternalMessageHash sees the exact layout the oracle produced.
            const CellRef message = parseBagOfCells(*base64::decode(bocs[i]));
            EXPECT_EQ(Hex::bare(normalizedExternalMessageHash(message)), expected["hashes"][i]) << i;
        }
        // Only the first message, with its state init, differs from its cell.
        EXPECT_EQ(signed_.normalizedHash == signed_.messageHash, seqno != 0);
        // The signed body is the last reference of the message cell, and orderSequenceNumber must
        // read back the seqno it was signed with.
        const CellRef body = parseBagOfCells(*base64::decode(signed_.boc))->refs().back();
        EXPECT_EQ(body->hash(), signed_.bodyHash);
        EXPECT_EQ(WalletV4::orderSequenceNumber(body), seqno);
    }
    // A cell holding a single 32-bit field is too short to hold a sequence number, so
    // orderSequenceNumber gives nullopt instead of throwing.
    EXPECT_EQ(WalletV4::orderSequenceNumber(CellBuilder().storeUint(1, 32).build()), std::nullopt);
    // A 2-bit cell cannot be an external message, so the normalizer throws TONError rather than
    // hashing it.
    EXPECT_THROW(normalizedExternalMessageHash(CellBuilder().storeUint(0, 2).build()), TONError);
}

TEST(TonWallet, JettonTransferBodyDecodesWithTheIndependentLibrary)
{
    const WalletKey key = testKey();
    const auto recipients = loadFixture("addresses.json");
    const std::string jettonWallet = recipients[1]["friendly"]["url_b_main"];
    const std::string owner = recipients[2]["friendly"]["std_nb_test"];
    const std::string own = key.wallet().address().toUserFriendly(false, false);
    TransferOrder order;
    order.destination = jettonWallet;
    order.amount = 70'000'000;
    order.bounceable = true;
    // The fields map, in order, to queryId 0, jetton amount 2,500,000, new owner, response address
    // and forward amount 1, as the assertions below read them back.
    order.jettonTransfer = JettonTransferOrder{0, BigUInt(2'500'000), owner, own, BigUInt(1)};
    const std::string boc = signTransfer(key, order, 3, 1'800'000'300);
    const auto answer = runOracle("decode", {{"boc", boc}, {"publicKey", Hex::bare(key.publicKey())}});
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["signatureValid"], true);
    const auto& m = answer["messages"][0];
    EXPECT_EQ(m["dest"], recipients[1]["raw"]);
    EXPECT_EQ(m["bounce"], true);
    EXPECT_EQ(m["value"], "70000000");
    EXPECT_EQ(m["mode"], 3);
    const auto& j = m["jetton"];
    EXPECT_EQ(j["op"], 0x0f8a7ea5);
    EXPECT_EQ(j["queryId"], "0");
    EXPECT_EQ(j["amount"], "2500000");
    EXPECT_EQ(j["destination"], recipients[2]["raw"]);
    EXPECT_EQ(j["responseDestination"], key.wallet().address().toRaw());
    EXPECT_TRUE(j["customPayload"].is_null());
    EXPECT_EQ(j["forwardTonAmount"], "1");
    EXPECT_EQ(j["forwardPayload"]["inRef"], false);
    EXPECT_EQ(j["forwardPayload"]["bits"], 0);
    EXPECT_EQ(j["remainingBits"], 0);
}

TEST(TonWallet, BadOrdersAreRefusedWithAnError)
{
    const WalletKey key = testKey();
    TransferOrder order;
    order.destination = "not an address";
    EXPECT_THROW(signTransfer(key, order, 0, 1), TONError);
    order.destination = key.wallet().address().toRaw();
    // 2^120 is refused when the order is signed, not silently cut to the width of the amount
    // field.
    order.amount = BigUInt(1) << 120;
    EXPECT_THROW(signTransfer(key, order, 0, 1), TONError);
    const CellRef message = buildInternalMessage({});
    // Five out messages are one list the signing payload refuses; the message inside is built from
    // an empty order only to fill the list.
    const std::vector<WalletOutMessage> five(5, WalletOutMessage{message, 3});
    EXPECT_THROW(key.wallet().signingPayload(0, 1, five), TONError);
    // A 31-byte public key is refused at construction.
    EXPECT_THROW(WalletV4(Bytes(31, 1)), TONError);
}

TEST(TonWallet, SignedMessagesExecuteOnTheEmulator)
{
    const WalletKey key = testKey();
    const auto recipients = loadFixture("addresses.json");
    TransferOrder order;
    order.destination = recipients[0]["friendly"]["url_nb_main"];
    order.amount = 1'000'000'000;
    const std::uint32_t now = 1'800'000'000;
    // Both transfers expire 300 seconds after the emulator's now, so expiry plays no part in which
    // steps succeed.
    const std::string first = signTransfer(key, order, 0, now + 300);
    order.amount = 250'000'000;
    const std::string second = signTransfer(key, order, 1, now + 300);
    // The wallet is funded with 5,000,000,000 before the steps, enough for the 1,000,000,000 and
    // 250,000,000 sends plus fees.
    const nlohmann::json input = {
        {"now", now},
        {"fund", "5000000000"},
        {"steps", {{{"boc", first}}, {{"boc", second}}, {{"boc", second}}, {{"boc", first}}}}};
    const auto answer = runOracle("sandbox", input);
    ASSERT_TRUE(answer.is_object());
    const auto& r = answer["results"];
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0]["accepted"], true);
    EXPECT_EQ(r[0]["walletState"], "active");
    EXPECT_EQ(r[0]["seqnoAfter"], 1);
    ASSERT_EQ(r[0]["walletTx"]["outMessages"].size(), 1u);
    EXPECT_EQ(r[0]["walletTx"]["outMessages"][0]["value"], "1000000000");
    EXPECT_EQ(r[0]["walletTx"]["outMessages"][0]["bounce"], false);
    EXPECT_EQ(r[1]["accepted"], true);
    EXPECT_EQ(r[1]["seqnoAfter"], 2);
    // Replaying seqno 1 after it was used, and then seqno 0, must both be refused, and the counter
    // stays at 2, so replay protection comes from the sequence number alone.
    EXPECT_EQ(r[2]["accepted"], false);
    EXPECT_EQ(r[3]["accepted"], false);
    EXPECT_EQ(r[3]["seqnoAfter"], 2);
}
