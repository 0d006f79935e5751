/*
 * Checks how TxBuilder turns recipients, a fee rate or a drain target into a Psbt for a wallet. It
 * covers which coins are picked, where change goes, when change is dropped as dust, how amounts
 * and fees past 64 bits are reported, and which refusals are given. Funded gives every value its
 * own newly revealed external address and applies all the payments in one update at tip 321. That
 * tip later appears as the lock time.
 */
#include "Chains/Bitcoin/TxBuilder.h"
#include "Chains/Bitcoin/Address.h"
#include "Chains/Bitcoin/BitcoinError.h"
#include "WalletFixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tarnwell;
using namespace tarnwell::btc;
using namespace tarnwell::btc::fixture;

namespace {

// recipient is parsed once and shared by every test; its 34-byte script is the size passed to
// estimateVsize for it.
const Bytes recipient = Address::parse("tb1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3q0sl5k7",
                                       Network::signet)
                            ->scriptPubKey; // P2WSH, dust 330

struct Funded {
    WalletStore store = WalletStore::inMemory();
    Wallet wallet = newWallet(store);
    explicit Funded(std::vector<std::uint64_t> values, bool confirmed = true)
    {
        std::vector<WalletTx> txs;
        int n = 0;
        for (auto v : values) {
            auto a = wallet.revealNextAddress(Keychain::external);
            // n salts each payment's foreign input, so equal values still give distinct txids.
            // confirmed puts every payment at height 100; otherwise all stay unconfirmed.
            txs.push_back(incoming(wallet.descriptor(Keychain::external).scriptPubKey(a.index), v,
                                   confirmed ? std::optional<std::uint32_t>(100) : std::nullopt, n++));
        }
        wallet.applyUpdate(updateWith(txs, 1'800'000'000, 321));
    }
};

} // namespace

TEST(TxBuilder, LargestCoinsFirstWithChangeToLowestUnusedInternalAddress)
{
    // 80000 alone covers 50000 plus the fee at 5 sat/vB, and as the largest coin it is taken
    // first, so one input suffices.
    Funded f({10'000, 80'000, 30'000});
    Psbt p = TxBuilder().feeRate(5).addRecipient(recipient, 50'000).finish(f.wallet);
    ASSERT_EQ(p.inputs.size(), 1u);
    EXPECT_EQ(p.inputs[0].witnessUtxo.value, 80'000u);
    ASSERT_EQ(p.unsignedTx.outputs.size(), 2u);
    EXPECT_EQ(p.unsignedTx.outputs[0].value, 50'000u);
    EXPECT_EQ(p.unsignedTx.outputs[0].scriptPubKey, recipient);
    EXPECT_EQ(p.changeOutput, 1u);
    // Change goes to internal index 0, the lowest unused index in a fresh wallet.
    EXPECT_EQ(p.unsignedTx.outputs[1].scriptPubKey, f.wallet.descriptor(Keychain::internal).scriptPubKey(0));
    // estimateVsize takes the input count and each output's script length: 34 for the recipient,
    // 22 for the change.
    EXPECT_EQ(p.estimatedVsize, TxBuilder::estimateVsize(1, {34, 22}));
    EXPECT_EQ(p.fee(), p.estimatedVsize * 5);
    EXPECT_EQ(p.unsignedTx.version, 2);
    EXPECT_EQ(p.unsignedTx.lockTime, 321u);
    // 0xfffffffd keeps the lock time in force and, being below 0xfffffffe, marks the transaction
    // as replaceable by fee.
    EXPECT_EQ(p.unsignedTx.inputs[0].sequence, 0xfffffffdu);
    // The same wallet gives the same transaction.
    Psbt again = TxBuilder().feeRate(5).addRecipient(recipient, 50'000).finish(f.wallet);
    // Equal Psbts from the same wallet show that selection and change carry no randomness.
    EXPECT_EQ(again, p);
}

TEST(TxBuilder, ChangeBelowDustGoesToTheFee)
{
    Funded f({50'000});
    // At 2 sat/vB a one-output transaction costs feeNoChange. The payment leaves 200 sat on top,
    // too little for a change output, so the fee grows by 200.
    std::uint64_t feeNoChange = TxBuilder::estimateVsize(1, {34}) * 2;
    std::uint64_t amount = 50'000 - feeNoChange - 200; // 200 left: below P2WPKH dust (294)
    Psbt p = TxBuilder().feeRate(2).addRecipient(recipient, amount).finish(f.wallet);
    ASSERT_EQ(p.unsignedTx.outputs.size(), 1u);
    EXPECT_FALSE(p.changeOutput);
    EXPECT_EQ(p.fee(), feeNoChange + 200);
}

TEST(TxBuilder, ChangeIsKeptDownToItsOwnScriptsDustLimit)
{
    // The change goes to a P2WPKH script: its dust limit is 294 sat, not the 537 sat of a
    // 22-byte script that is no witness program.
    Funded f({50'000});
    // The limit comes from the actual change script, so the cut-off lies at 294 sat.
    ASSERT_EQ(TxBuilder::dustLimit(f.wallet.descriptor(Keychain::internal).scriptPubKey(0)), 294u);
    const std::uint64_t feeWithChange = TxBuilder::estimateVsize(1, {34, 22}) * 2;
    const std::uint64_t feeNoChange = TxBuilder::estimateVsize(1, {34}) * 2;
    struct Case {
        std::uint64_t left; // after the payment and the fee with a change output
        bool change;
    };
    // Leftovers from 294 up keep change, including 295 to 536, which a 537 sat limit would drop.
    // 293 and 0 fall below the limit and go to the fee.
    for (const Case c : {Case{294, true}, Case{295, true}, Case{400, true}, Case{536, true}, Case{537, true},
                         Case{293, false}, Case{0, false}}) {
        SCOPED_TRACE(c.left);
        Psbt p = TxBuilder().feeRate(2).addRecipient(recipient, 50'000 - feeWithChange - c.left).finish(f.wallet);
        if (c.change) {
            ASSERT_EQ(p.unsignedTx.outputs.size(), 2u);
            EXPECT_EQ(p.unsignedTx.outputs[1].value, c.left);
            EXPECT_EQ(p.unsignedTx.outputs[1].scriptPubKey, f.wallet.descriptor(Keychain::internal).scriptPubKey(0));
            EXPECT_EQ(p.fee(), feeWithChange);
        } else {
            ASSERT_EQ(p.unsignedTx.outputs.size(), 1u);
            // Without change, the leftover joins the fee, which then still covers at least the
            // smaller transaction's own fee.
            EXPECT_EQ(p.fee(), feeWithChange + c.left);
            EXPECT_GE(p.fee(), feeNoChange);
        }
    }
}

TEST(TxBuilder, SumsOfAmountsAndFeesNeverWrap)
{
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    auto message = [](Funded& f, TxBuilder b) {
        try {
            b.finish(f.wallet);
        } catch (const BitcoinError& e) {
            return std::string(e.what());
        }
        return std::string("built");
    };
    // 2^64 - 1 plus a fee of 122 sat: the need is told whole, not wrapped to 121 sat.
    Funded empty({});
    EXPECT_EQ(message(empty, TxBuilder().feeRate(1).addRecipient(recipient, max)),
              "Insufficient funds: 0 sat available of 18446744073709551737 sat needed.");
    Funded one({100'000});
    EXPECT_EQ(message(one, TxBuilder().feeRate(1).addRecipient(recipient, max)),
              "Insufficient funds: 100000 sat available of 18446744073709551737 sat needed.");
    // max - 121 plus the 122 sat fee is exactly 2^64, one past what fits, so it must still be
    // refused instead of wrapping to zero.
    EXPECT_EQ(message(one, TxBuilder().feeRate(1).addRecipient(recipient, max - 121)).rfind("Insufficient funds", 0),
              0u);
    // A fee rate whose fee alone passes 64 bits.
    EXPECT_EQ(message(one, TxBuilder().feeRate(max).addRecipient(recipient, 1'000)).rfind("Insufficient funds", 0), 0u);
    // Draining at that rate overflows the fee as well.
    EXPECT_EQ(message(one, TxBuilder().feeRate(max).drainTo(recipient)).rfind("Insufficient funds", 0), 0u);
    // Coins whose values add up past 64 bits.
    Funded huge({max, max});
    // Each coin alone holds max, and max - 1000 plus the fee fits in one of them, so selection
    // must not add the second coin and sum past 64 bits.
    Psbt p = TxBuilder().feeRate(1).addRecipient(recipient, max - 1'000).finish(huge.wallet);
    EXPECT_EQ(p.inputs.size(), 1u);
    // Draining both coins would need an output above max, which no output can hold.
    EXPECT_EQ(message(huge, TxBuilder().feeRate(1).drainTo(recipient)),
              "The amount is too large for one transaction output.");
    // The balance stops at max instead of wrapping; 2 * max modulo 2^64 would give max - 1.
    EXPECT_EQ(huge.wallet.balance().confirmed, max);
    EXPECT_EQ(huge.wallet.balance().total(), max);
    // Duplicating the input doubles the input total past 64 bits, so fee() has to throw rather
    // than report a wrapped value.
    Psbt both = p;
    both.inputs.push_back(both.inputs[0]);
    EXPECT_THROW(both.fee(), BitcoinError); // 2^64 + 999 sat cannot be a fee
}

TEST(TxBuilder, ZeroFeeRateIsRaisedToOne)
{
    Funded f({50'000});
    // A zero rate is treated as 1 sat/vB, so the fee equals the vsize.
    Psbt p = TxBuilder().feeRate(0).addRecipient(recipient, 10'000).finish(f.wallet);
    EXPECT_EQ(p.fee(), p.estimatedVsize * 1);
    EXPECT_GT(p.fee(), 0u);
}

TEST(TxBuilder, DrainSpendsEverythingToOneOutput)
{
    Funded f({10'000, 20'000, 30'000});
    // Draining takes every coin and pays all but the fee to one output, with no change.
    Psbt p = TxBuilder().feeRate(3).drainTo(recipient).finish(f.wallet);
    EXPECT_EQ(p.inputs.size(), 3u);
    ASSERT_EQ(p.unsignedTx.outputs.size(), 1u);
    EXPECT_EQ(p.unsignedTx.outputs[0].value + p.fee(), 60'000u);
    EXPECT_EQ(p.fee(), TxBuilder::estimateVsize(3, {34}) * 3);
}

TEST(TxBuilder, RefusalsHaveClearReasons)
{
    Funded f({10'000});
    auto message = [&](TxBuilder b) {
        try {
            b.finish(f.wallet);
        } catch (const BitcoinError& e) {
            return std::string(e.what());
        }
        return std::string("built");
    };
    // 329 is one below the recipient's 330 sat dust limit.
    EXPECT_EQ(message(TxBuilder().feeRate(1).addRecipient(recipient, 329)),
              "The amount is below the dust limit of 330 sat.");
    EXPECT_EQ(message(TxBuilder().feeRate(1).addRecipient(recipient, 20'000))
                  .rfind("Insufficient funds: 10000 sat available", 0),
              0u);
    Funded empty({});
    // Draining an empty wallet has nothing to spend and is refused.
    EXPECT_THROW(TxBuilder().feeRate(1).drainTo(recipient).finish(empty.wallet), BitcoinError);
}

TEST(TxBuilder, UnconfirmedCoinsFromOthersAreNotSpent)
{
    // Unconfirmed payments from outside are left out of selection, so the 90000 unconfirmed sat
    // fund nothing.
    Funded f({90'000}, false);
    EXPECT_THROW(TxBuilder().feeRate(1).addRecipient(recipient, 1'000).finish(f.wallet), BitcoinError);
    // Our own unconfirmed change is.
    Bytes change = f.wallet.descriptor(Keychain::internal).scriptPubKey(0);
    // A payment to the wallet's own change script, salted 9 so its txid differs from the first
    // payment's.
    WalletTx own = incoming(change, 40'000, std::nullopt, 9);
    f.wallet.insertUnconfirmed(own);
    Psbt p = TxBuilder().feeRate(1).addRecipient(recipient, 1'000).finish(f.wallet);
    // The own change is the only spendable coin, so the input comes from the internal keychain.
    EXPECT_EQ(p.inputs[0].keychain, Keychain::internal);
}

TEST(TxBuilder, DustLimitsOfStandardScripts)
{
    // The expected limits differ by script kind. The last case reuses the P2WSH recipient, whose
    // 330 sat the dust refusal above quotes.
    EXPECT_EQ(TxBuilder::dustLimit(*Hex::data("76a91477bff20c60e522dfaa3350c39b030a5d004e839a88ac")), 546u);
    EXPECT_EQ(TxBuilder::dustLimit(*Hex::data("a914b472a266d0bd89c13706a4132ccfb16f7c3b9fcb87")), 540u);
    EXPECT_EQ(TxBuilder::dustLimit(*Hex::data("0014751e76e8199196d454941c45d1b3a323f1433bd6")), 294u);
    EXPECT_EQ(TxBuilder::dustLimit(recipient), 330u);
}
