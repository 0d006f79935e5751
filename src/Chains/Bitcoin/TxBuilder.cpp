#include "Chains/Bitcoin/TxBuilder.h"

#include "Chains/Bitcoin/BitcoinError.h"

#include <algorithm>
#include <limits>

namespace tarnwell::btc {
namespace {

constexpr std::uint32_t rbfSequence = 0xfffffffd;
constexpr std::size_t p2wpkhScriptSize = 22;

std::size_t compactSizeLength(std::uint64_t n) { return n < 0xfd ? 1 : n <= 0xffff ? 3 : n <= 0xffffffff ? 5 : 9; }

std::string sats(std::uint64_t v) { return std::to_string(v) + " sat"; }

bool isWitnessProgram(ByteView s)
{
    return s.size() >= 4 && s.size() <= 42 && (s[0] == 0x00 || (s[0] >= 0x51 && s[0] <= 0x60)) &&
           s[1] + 2u == s.size();
}

} // namespace

TxBuilder& TxBuilder::feeRate(std::uint64_t satPerVbyte)
{
    feeRate_ = std::max<std::uint64_t>(1, satPerVbyte);
    return *this;
}

TxBuilder& TxBuilder::addRecipient(Bytes scriptPubKey, std::uint64_t amount)
{
    recipient_ = TxOut{amount, std::move(scriptPubKey)};
    return *this;
}

TxBuilder& TxBuilder::drainTo(Bytes scriptPubKey)
{
    drainTo_ = std::move(scriptPubKey);
    return *this;
}

std::uint64_t TxBuilder::dustLimit(ByteView scriptPubKey)
{
    // Bitcoin Core's rule at its dust relay fee of 3 sat/vB: the output plus the input
    // that would spend it.
    std::uint64_t output = 8 + compactSizeLength(scriptPubKey.size()) + scriptPubKey.size();
    std::uint64_t input = isWitnessProgram(scriptPubKey) ? 67 : 148;
    return (output + input) * 3;
}

std::size_t TxBuilder::estimateVsize(std::size_t inputs, const std::vector<std::size_t>& outputScriptSizes)
{
    std::size_t base = 4 + 4 + compactSizeLength(inputs) + compactSizeLength(outputScriptSizes.size());
    base += inputs * (32 + 4 + 1 + 4);
    for (std::size_t size : outputScriptSizes)
        base += 8 + compactSizeLength(size) + size;
    // Marker and flag, then per input: item count, a 73-byte signature push, a 33-byte key push.
    std::size_t witness = 2 + inputs * (1 + 1 + 73 + 1 + 33);
    return (base * 4 + witness + 3) / 4;
}

Psbt TxBuilder::finish(Wallet& wallet) const
{
    if (recipient_.has_value() == drainTo_.has_value())
        throw BitcoinError("A transaction needs either one recipient or a drain target.");

    std::vector<LocalUtxo> coins;
    for (LocalUtxo& u : wallet.utxos()) {
        bool mature = !u.coinbase || (u.confirmed && wallet.tipHeight() &&
                                      *wallet.tipHeight() + 1 >= u.confirmed->height + Wallet::coinbaseMaturity);
        bool trusted = u.confirmed || u.keychain == Keychain::internal;
        if (mature && trusted)
            coins.push_back(std::move(u));
    }
    std::sort(coins.begin(), coins.end(), [](const LocalUtxo& a, const LocalUtxo& b) {
        if (a.txout.value != b.txout.value)
            return a.txout.value > b.txout.value;
        return a.outpoint < b.outpoint;
    });
    std::uint64_t available = 0;
    for (const LocalUtxo& c : coins)
        available += c.txout.value;

    auto feeFor = [&](std::size_t inputs, const std::vector<std::size_t>& outs) {
        return static_cast<std::uint64_t>(estimateVsize(inputs, outs)) * feeRate_;
    };

    std::vector<LocalUtxo> chosen;
    std::vector<TxOut> outputs;
    std::optional<std::size_t> changeIndex;
    std::size_t vsize = 0;

    if (drainTo_) {
        std::vector<std::size_t> outs{drainTo_->size()};
        std::uint64_t fee = feeFor(coins.size(), outs);
        if (coins.empty() || available <= fee)
            throw BitcoinError("Insufficient funds: " + sats(available) + " available, " + sats(fee) +
                               " needed for the fee.");
        std::uint64_t value = available - fee;
        if (value < dustLimit(*drainTo_))
            throw BitcoinError("The amount after the fee is below the dust limit of " + sats(dustLimit(*drainTo_)) +
                               ".");
        chosen = coins;
        outputs.push_back(TxOut{value, *drainTo_});
        vsize = estimateVsize(chosen.size(), outs);
    } else {
        const TxOut& pay = *recipient_;
        if (pay.value < dustLimit(pay.scriptPubKey))
            throw BitcoinError("The amount is below the dust limit of " + sats(dustLimit(pay.scriptPubKey)) + ".");
        std::vector<std::size_t> plain{pay.scriptPubKey.size()};
        std::vector<std::size_t> withChange{pay.scriptPubKey.size(), p2wpkhScriptSize};
        std::uint64_t sum = 0;
        bool done = false;
        for (const LocalUtxo& c : coins) {
            chosen.push_back(c);
            sum += c.txout.value;
            std::uint64_t feeWithChange = feeFor(chosen.size(), withChange);
            std::uint64_t feeNoChange = feeFor(chosen.size(), plain);
            if (sum >= pay.value + feeWithChange && sum - pay.value - feeWithChange >= dustLimit(Bytes(22, 0))) {
                outputs.push_back(pay);
                AddressInfo change = wallet.nextUnusedAddress(Keychain::internal);
                outputs.push_back(TxOut{sum - pay.value - feeWithChange,
                                        wallet.descriptor(Keychain::internal).scriptPubKey(change.index)});
                changeIndex = 1;
                vsize = estimateVsize(chosen.size(), withChange);
                done = true;
                break;
            }
            if (sum >= pay.value + feeNoChange) {
                // What is left is too small for a change output: it goes to the fee.
                outputs.push_back(pay);
                vsize = estimateVsize(chosen.size(), plain);
                done = true;
                break;
            }
        }
        if (!done) {
            std::uint64_t needed = pay.value + feeFor(std::max<std::size_t>(1, coins.size()), plain);
            throw BitcoinError("Insufficient funds: " + sats(available) + " available of " + sats(needed) +
                               " needed.");
        }
    }

    Psbt psbt;
    psbt.network = wallet.network();
    psbt.unsignedTx.version = 2;
    psbt.unsignedTx.lockTime = wallet.tipHeight().value_or(0);
    for (const LocalUtxo& c : chosen) {
        TxIn in;
        in.prevout = c.outpoint;
        in.sequence = rbfSequence;
        psbt.unsignedTx.inputs.push_back(std::move(in));
        psbt.inputs.push_back({c.txout, c.keychain, c.index});
    }
    psbt.unsignedTx.outputs = std::move(outputs);
    psbt.changeOutput = changeIndex;
    psbt.estimatedVsize = vsize;
    return psbt;
}

} // namespace tarnwell::btc
