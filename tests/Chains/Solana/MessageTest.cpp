/*
 * Checks the Solana keypair, message compiler, signer and short-vec length code against fixture
 * bytes. A keypair comes from the twelve-word test phrase. Three instruction sets are built from
 * fixture keys, and each is compiled with the fixture blockhash, serialised and signed; the
 * message, wire transaction and signature must match the fixture byte for byte. Other tests check
 * header counts, duplicate keys, a missing signer, an oversized transaction, phrases that are not
 * valid, and short-vec encoding at its boundaries.
 */
#include "Chains/Solana/Message.h"
#include "Chains/Solana/Keypair.h"
#include "Chains/Solana/ProgramAddress.h"
#include "Chains/Solana/Programs.h"
#include "Chains/Solana/ShortVec.h"
#include "Chains/Solana/SolanaError.h"
#include "Chains/Solana/SystemProgram.h"
#include "Chains/Solana/TokenProgram.h"
#include "Chains/Solana/Transaction.h"
#include "Utils/Hex.h"
#include "fakes/SolanaFixtures.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using tarnwell::testing::solanaFixtures;

namespace {

// Parses a base58 key held as a JSON string in the fixture.
sol::PublicKey key(const nlohmann::json& text) { return sol::PublicKey::parse(text.get<std::string>()); }

// Eleven "abandon" and then "about" is a twelve-word phrase with a valid checksum. The fixture
// address belongs to this phrase.
sol::Keypair phraseKey()
{
    std::vector<std::string_view> words(11, "abandon");
    words.push_back("about");
    return sol::Keypair::fromMnemonicWords(words);
}

// The name selects the fixture entry that this instruction list must reproduce.
struct Case {
    const char* name;
    std::vector<sol::Instruction> instructions;
};

// Tests below pick cases by position: all[0] is the SOL transfer and all[2] is
// create-and-transfer. The order of this list therefore matters.
std::vector<Case> cases(const sol::PublicKey& owner)
{
    const auto& t = solanaFixtures()["transactions"];
    sol::PublicKey recipient = key(t["recipient"]);
    sol::PublicKey recipientAta = key(t["recipientDevnetAta"]);
    sol::PublicKey mint = key(solanaFixtures()["associatedTokenAccounts"]["devnet"]["mint"]);
    // The source is the owner's own devnet token account for the fixture mint.
    sol::PublicKey source = key(solanaFixtures()["associatedTokenAccounts"]["devnet"]["address"]);
    return {
        {"solTransfer", {sol::SystemProgram::transfer(owner, recipient, 1234567)}},
        {"usdcTransfer",
         {sol::TokenProgram::transfer(source, recipientAta, owner, 2500000, sol::programs::tokenProgram)}},
        {"usdcCreateAndTransfer",
         {sol::TokenProgram::createAssociatedTokenAccount(owner, recipientAta, recipient, mint,
                                                          sol::programs::tokenProgram),
          sol::TokenProgram::transfer(source, recipientAta, owner, 2500000, sol::programs::tokenProgram)}},
    };
}

} // namespace

TEST(SolanaKeypair, TestPhraseGivesTheKnownAddress)
{
    sol::Keypair pair = phraseKey();
    EXPECT_EQ(pair.publicKey().toBase58(), solanaFixtures()["address"].get<std::string>());
    EXPECT_EQ(Hex::bare(pair.publicKey().view()), solanaFixtures()["addressHex"].get<std::string>());
}

TEST(SolanaKeypair, RefusesPhrasesThatAreNotBip39)
{
    // These fail for four different reasons: an empty phrase, a bad checksum, too few words, and a
    // word in capitals.
    std::vector<std::vector<std::string_view>> bad = {
        {},
        std::vector<std::string_view>(12, "abandon"), // checksum fails
        {"abandon", "abandon", "about"},
        {"Abandon", "abandon", "abandon", "abandon", "abandon", "abandon", "abandon", "abandon", "abandon", "abandon",
         "abandon", "about"},
    };
    for (const auto& words : bad) {
        try {
            sol::Keypair::fromMnemonicWords(words);
            // This is reached only when no exception was thrown.
            ADD_FAILURE() << "accepted a phrase of " << words.size() << " words";
        } catch (const sol::SolanaError& error) {
            EXPECT_EQ(error.kind(), sol::SolanaError::Kind::invalidPhrase);
            // Every kind of invalid phrase must give the same text.
            EXPECT_STREQ(error.what(), "Invalid recovery phrase.");
        }
    }
}

TEST(SolanaMessage, CompilesAndSignsExactlyAsWeb3)
{
    sol::Keypair owner = phraseKey();
    const auto& t = solanaFixtures()["transactions"];
    sol::PublicKey blockhash = key(t["blockhash"]);
    for (const Case& c : cases(owner.publicKey())) {
        SCOPED_TRACE(c.name);
        // The owner is passed as fee payer, so it becomes the first account and the only signer.
        sol::Message message = sol::Message::compile(owner.publicKey(), c.instructions, blockhash);
        EXPECT_EQ(Hex::bare(message.serialize()), t[c.name]["message"].get<std::string>());
        // Signers are passed as pointers. One keypair gives exactly one signature, and it sits in
        // slot 0.
        sol::SignedTransaction signed_ = sol::signTransaction(message, {&owner});
        EXPECT_EQ(Hex::bare(signed_.wire), t[c.name]["transaction"].get<std::string>());
        ASSERT_EQ(signed_.signatures.size(), 1u);
        EXPECT_EQ(Hex::bare(signed_.signatures[0]), t[c.name]["signature"].get<std::string>());
        EXPECT_EQ(signed_.signature().size() >= 86, true);
    }
}

TEST(SolanaMessage, HeaderCountsSignersAndReadOnlyAccounts)
{
    sol::Keypair owner = phraseKey();
    auto all = cases(owner.publicKey());
    // A default key stands in for the blockhash, since the header and key list do not depend on
    // it.
    sol::Message message = sol::Message::compile(owner.publicKey(), all[2].instructions, sol::PublicKey());
    // The fields are required signatures, read-only signers and read-only non-signers.
    // Create-and-transfer has one signer, the owner, and five read-only accounts among its eight
    // keys.
    EXPECT_EQ(message.header, (sol::MessageHeader{1, 0, 5}));
    ASSERT_EQ(message.accountKeys.size(), 8u);
    EXPECT_EQ(message.accountKeys[0], owner.publicKey());
    // A key used twice appears once; a program is a read-only non-signer.
    sol::Message transfer = sol::Message::compile(owner.publicKey(), all[0].instructions, sol::PublicKey());
    // The owner signs and the recipient is writable, so the only read-only key is the system
    // program.
    EXPECT_EQ(transfer.header, (sol::MessageHeader{1, 0, 1}));
    EXPECT_EQ(transfer.accountKeys.size(), 3u);
    EXPECT_EQ(transfer.accountKeys[2], sol::programs::systemProgram);
}

TEST(SolanaMessage, SigningWithoutTheRequiredKeyFails)
{
    sol::Keypair owner = phraseKey();
    // This keypair comes from a seed of 32 bytes of 9, so it does not match the fee payer the
    // message needs.
    sol::Keypair other = sol::Keypair::fromSeed(SecureBytes(32, 9));
    auto all = cases(owner.publicKey());
    sol::Message message = sol::Message::compile(owner.publicKey(), all[0].instructions, sol::PublicKey());
    // Signing must fail when no signer matches a required key.
    EXPECT_THROW(sol::signTransaction(message, {&other}), sol::SolanaError);
}

TEST(SolanaMessage, RefusesOversizedTransactions)
{
    sol::Keypair owner = phraseKey();
    sol::Instruction big = sol::SystemProgram::transfer(owner.publicKey(), sol::PublicKey(), 1);
    // Compiling accepts the 1200-byte instruction data. Only signing checks the size of the whole
    // transaction and refuses it.
    big.data.resize(1200, 0);
    sol::Message message = sol::Message::compile(owner.publicKey(), {big}, sol::PublicKey());
    EXPECT_THROW(sol::signTransaction(message, {&owner}), sol::SolanaError);
}

TEST(SolanaShortVec, EncodesAndDecodesTheBoundaries)
{
    struct Row {
        std::uint16_t value;
        const char* hex;
    };
    // Each byte holds 7 value bits, with 0x80 marking that another byte follows. For example, 128
    // becomes 0x80 (low bits 0, more to come) and then 0x01, giving "8001". 16384 is the first
    // value that needs three bytes.
    for (const Row& row : std::vector<Row>{{0, "00"},
                                           {1, "01"},
                                           {127, "7f"},
                                           {128, "8001"},
                                           {255, "ff01"},
                                           {16383, "ff7f"},
                                           {16384, "808001"},
                                           {65535, "ffff03"}}) {
        EXPECT_EQ(Hex::bare(sol::ShortVec::encodeLength(row.value)), row.hex);
        auto decoded = sol::ShortVec::decodeLength(*Hex::data(row.hex));
        ASSERT_TRUE(decoded) << row.hex;
        EXPECT_EQ(decoded->value, row.value);
        // decodeLength also reports how many bytes it read, which must be the whole encoding.
        EXPECT_EQ(decoded->size, std::string(row.hex).size() / 2);
    }
    // These are refused: empty input, input cut off after a continuation byte, non-minimal endings
    // with a zero byte ("8000", "808000"), "ffff04", which is 4·16384+16383 = 81919 and over
    // 65535, and a fourth byte.
    for (const char* bad : {"", "80", "ffff", "8000", "808000", "ffff04", "80808001"})
        EXPECT_FALSE(sol::ShortVec::decodeLength(*Hex::data(bad))) << bad;
}
