/*
 * Runs TransactionPreparer against a fake node. By default it gives the fixture blockhash, reports
 * every account as missing, and answers sendTransaction with "echo". Native and token transfers
 * must compile to the fixture message bytes and report the expected fee. A token transfer adds
 * account creation, and its rent, when the recipient's associated account is missing. send must
 * submit the fixture transaction and return its own first signature, not the node's answer.
 * Refusal tests cover sending to self, a bad key, a recipient that is not a wallet, a token
 * account that is wrong for the transfer, and a failed lookup.
 */
#include "Chains/Solana/TransactionPreparer.h"
#include "Chains/Hd/Base58.h"
#include "Chains/Solana/Programs.h"
#include "Chains/Solana/SolanaError.h"
#include "Platform/Base64.h"
#include "Utils/Hex.h"
#include "fakes/FakeSolanaRpc.h"
#include "fakes/SolanaFixtures.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using nlohmann::json;
using tarnwell::testing::FakeSolanaRpc;
using tarnwell::testing::solanaFixtures;

namespace {

// Returns the transactions part of the shared fixture.
const json& tx() { return solanaFixtures()["transactions"]; }
std::string text(const json& j) { return j.get<std::string>(); }

class SolanaPreparer : public ::testing::Test {
protected:
    // Uses the fixture blockhash so that compiled messages can match fixture bytes. A null
    // getAccountInfo value makes every looked-up account count as missing unless a test says
    // otherwise.
    void SetUp() override
    {
        node.result(
            "/", "getLatestBlockhash",
            FakeSolanaRpc::withContext({{"blockhash", text(tx()["blockhash"])}, {"lastValidBlockHeight", 300}}));
        node.result("/", "getAccountInfo", FakeSolanaRpc::withContext(nullptr));
        node.on("/", "sendTransaction",
                [](const json&, const json& id) { return FakeSolanaRpc::resultReply(id, "echo"); });
    }

    // Built from the twelve-word test phrase so the owner key matches the fixture address.
    sol::Keypair owner = [] {
        std::vector<std::string_view> words(11, "abandon");
        words.push_back("about");
        return sol::Keypair::fromMnemonicWords(words);
    }();
    // Members start in declaration order, so node exists before client uses its URL and client
    // before preparer takes it.
    FakeSolanaRpc node;
    sol::RpcClient client{defaultHttpClient(), node.url("/")};
    sol::TransactionPreparer preparer{client};

    // Builds a transfer of 2500000 from the owner's devnet token account, with a fee of 5000 per
    // signature and a rent of 2039280 for a new account.
    sol::TokenTransferRequest usdc(const std::string& recipient)
    {
        sol::TokenTransferRequest r;
        r.source = sol::PublicKey::parse(text(solanaFixtures()["associatedTokenAccounts"]["devnet"]["address"]));
        r.mint = sol::PublicKey::parse(text(solanaFixtures()["associatedTokenAccounts"]["devnet"]["mint"]));
        r.tokenProgram = sol::programs::tokenProgram;
        // The request is filled from recipientText, a fixture member, instead of from the
        // parameter.
        recipientText = recipient;
        r.recipient = recipientText;
        r.amount = 2500000;
        r.lamportsPerSignature = 5000;
        r.minimumRentExemption = 2039280;
        return r;
    }
    std::string recipientText;

    // The wire form the node received in its one sendTransaction call.
    std::string submittedHex()
    {
        // Base64-decodes the first parameter of the first sendTransaction call, so the hex can be
        // compared with the fixture's wire form. Returns "" when nothing was sent.
        for (const auto& call : node.calls())
            if (call.method == "sendTransaction") return Hex::bare(*base64::decode(call.params[0].get<std::string>()));
        return "";
    }
};

template <class F>
void expectKind(F&& f, sol::SolanaError::Kind kind)
{
    // Only the kind is checked. what() is printed only when the kind is wrong.
    try {
        f();
        ADD_FAILURE() << "no error";
    } catch (const sol::SolanaError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
    }
}

} // namespace

TEST_F(SolanaPreparer, NativeTransferMatchesWeb3AndReturnsItsOwnSignature)
{
    sol::PreparedTransaction prepared = preparer.prepareNativeTransfer(owner, text(tx()["recipient"]), 1234567);
    EXPECT_EQ(Hex::bare(prepared.message.serialize()), text(tx()["solTransfer"]["message"]));
    // One signature at 5000, with no rent, since a native transfer never creates an account.
    EXPECT_EQ(prepared.expectedFee, 5000u);
    EXPECT_FALSE(prepared.createsTokenAccount);
    std::string signature = preparer.send(prepared, owner);
    // send signs with the owner, and the exact bytes the node received must equal the fixture
    // transaction.
    EXPECT_EQ(submittedHex(), text(tx()["solTransfer"]["transaction"]));
    // Not the node's echo ("echo") but the transaction's first signature.
    EXPECT_EQ(signature, hd::base58::encode(*Hex::data(text(tx()["solTransfer"]["signature"]))));
    // The recipient lookup and the blockhash fetch happen while preparing, and only send makes the
    // third call.
    EXPECT_EQ(node.methods(),
              (std::vector<std::string>{"/ getAccountInfo", "/ getLatestBlockhash", "/ sendTransaction"}));
    // The owner check asks for no data.
    EXPECT_EQ(node.calls()[0].params[1]["dataSlice"], (json{{"offset", 0}, {"length", 0}}));
}

TEST_F(SolanaPreparer, NativeTransferRefusals)
{
    // Sending to one's own address is refused before any request; the next check confirms the node
    // saw nothing.
    expectKind([&] { preparer.prepareNativeTransfer(owner, owner.publicKey().toBase58(), 1); },
               sol::SolanaError::Kind::sendToSelf);
    EXPECT_EQ(node.calls().size(), 0u);
    // A recipient that cannot be parsed as a key is refused.
    expectKind([&] { preparer.prepareNativeTransfer(owner, "not a key", 1); },
               sol::SolanaError::Kind::invalidPublicKey);

    // A recipient owned by the token program is an account, not a wallet, so a native transfer to
    // it is refused.
    node.result(
        "/", "getAccountInfo",
        FakeSolanaRpc::withContext(FakeSolanaRpc::accountValue("TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", {})));
    expectKind([&] { preparer.prepareNativeTransfer(owner, text(tx()["recipient"]), 1); },
               sol::SolanaError::Kind::recipientNotWallet);

    // An existing wallet is fine.
    node.result("/", "getAccountInfo",
                FakeSolanaRpc::withContext(FakeSolanaRpc::accountValue("11111111111111111111111111111111", {}, 9)));
    EXPECT_NO_THROW(preparer.prepareNativeTransfer(owner, text(tx()["recipient"]), 1));

    // A failed lookup fails the preparation.
    node.error("/", "getAccountInfo", -32005, "Node is behind");
    expectKind([&] { preparer.prepareNativeTransfer(owner, text(tx()["recipient"]), 1); }, sol::SolanaError::Kind::rpc);
}

TEST_F(SolanaPreparer, TokenTransferCreatesAMissingAccountExactlyAsWeb3)
{
    sol::PreparedTransaction prepared = preparer.prepareTokenTransfer(owner, usdc(text(tx()["recipient"])));
    EXPECT_TRUE(prepared.createsTokenAccount);
    // The fee adds the 2039280 rent for the new associated account to the 5000 signature fee.
    EXPECT_EQ(prepared.expectedFee, 5000u + 2039280u);
    EXPECT_EQ(Hex::bare(prepared.message.serialize()), text(tx()["usdcCreateAndTransfer"]["message"]));
    preparer.send(prepared, owner);
    EXPECT_EQ(submittedHex(), text(tx()["usdcCreateAndTransfer"]["transaction"]));
    auto calls = node.calls();
    // There are four calls in order: the wallet lookup, the associated account lookup, the
    // blockhash and the send.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].params[0], tx()["recipient"]);          // the wallet itself
    EXPECT_EQ(calls[1].params[0], tx()["recipientDevnetAta"]); // its associated account
    // The associated account is fetched with its data, which the preparer needs in order to check
    // its mint.
    EXPECT_FALSE(calls[1].params[1].contains("dataSlice"));
}

TEST_F(SolanaPreparer, TokenTransferToAnExistingAccount)
{
    sol::PublicKey mint = sol::PublicKey::parse(text(solanaFixtures()["associatedTokenAccounts"]["devnet"]["mint"]));
    sol::PublicKey recipient = sol::PublicKey::parse(text(tx()["recipient"]));
    std::string ata = text(tx()["recipientDevnetAta"]);
    // Only the recipient's associated account exists, holding 1 token of the right mint and owned
    // by the recipient, so nothing needs creating.
    node.on("/", "getAccountInfo", [&](const json& params, const json& id) {
        json value = nullptr;
        if (params[0] == ata)
            value = FakeSolanaRpc::accountValue(
                "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA",
                FakeSolanaRpc::tokenAccountData(Bytes(mint.bytes().begin(), mint.bytes().end()),
                                                Bytes(recipient.bytes().begin(), recipient.bytes().end()), 1));
        return FakeSolanaRpc::resultReply(id, FakeSolanaRpc::withContext(value));
    });
    sol::PreparedTransaction prepared = preparer.prepareTokenTransfer(owner, usdc(text(tx()["recipient"])));
    EXPECT_FALSE(prepared.createsTokenAccount);
    // No rent is due when the account already exists.
    EXPECT_EQ(prepared.expectedFee, 5000u);
    EXPECT_EQ(Hex::bare(prepared.message.serialize()), text(tx()["usdcTransfer"]["message"]));
}

TEST_F(SolanaPreparer, TokenTransferRefusals)
{
    sol::PublicKey recipient = sol::PublicKey::parse(text(tx()["recipient"]));
    std::string ata = text(tx()["recipientDevnetAta"]);

    expectKind([&] { preparer.prepareTokenTransfer(owner, usdc(owner.publicKey().toBase58())); },
               sol::SolanaError::Kind::sendToSelf);
    // Sending to the owner's own token account also counts as sending to self, and it is caught
    // before any request as well.
    expectKind(
        [&] {
            preparer.prepareTokenTransfer(owner,
                                          usdc(text(solanaFixtures()["associatedTokenAccounts"]["devnet"]["address"])));
        },
        sol::SolanaError::Kind::sendToSelf);
    EXPECT_EQ(node.calls().size(), 0u);

    struct Row {
        const char* what;
        std::string owner;
        Bytes data;
        bool onWallet; // the answer is for the recipient address itself
        sol::SolanaError::Kind kind;
    };
    Bytes otherMint(32, 3);
    Bytes recipientBytes(recipient.bytes().begin(), recipient.bytes().end());
    Bytes mint = [] {
        auto k = sol::PublicKey::parse(text(solanaFixtures()["associatedTokenAccounts"]["devnet"]["mint"]));
        return Bytes(k.bytes().begin(), k.bytes().end());
    }();
    // The first row answers only the wallet lookup, showing a wallet owned by the token program.
    // The other rows answer only the associated account lookup: one owned by the system program,
    // one for another mint, and one 40 bytes long that cannot be decoded.
    std::vector<Row> rows = {
        {"recipient is a token account", "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA",
         FakeSolanaRpc::tokenAccountData(mint, Bytes(32, 4), 1), true, sol::SolanaError::Kind::recipientNotWallet},
        {"account of another program",
         "11111111111111111111111111111111",
         {},
         false,
         sol::SolanaError::Kind::invalidTokenAccount},
        {"other mint", "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA",
         FakeSolanaRpc::tokenAccountData(otherMint, recipientBytes, 1), false,
         sol::SolanaError::Kind::invalidTokenAccount},
        {"not decodable", "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", Bytes(40, 1), false,
         sol::SolanaError::Kind::invalidTokenAccount},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row replaces the handler. It captures row by reference, which is safe because the
        // handler is only used inside this same iteration.
        node.on("/", "getAccountInfo", [&](const json& params, const json& id) {
            json value = nullptr;
            // When onWallet is true only the wallet lookup gets an account. Otherwise only the
            // other lookups do, and the wallet looks missing.
            if ((params[0] == tx()["recipient"]) == row.onWallet)
                value = FakeSolanaRpc::accountValue(row.owner, row.data);
            return FakeSolanaRpc::resultReply(id, FakeSolanaRpc::withContext(value));
        });
        expectKind([&] { preparer.prepareTokenTransfer(owner, usdc(text(tx()["recipient"]))); }, row.kind);
    }
}
