/*
 * Turns a payment request or a drain request into an unsigned PSBT that spends the wallet's coins.
 * Callers set a fee rate and exactly one target through the chainable setters, then call finish.
 * finish filters and sorts the wallet's coins, picks inputs against fees from estimateVsize,
 * checks outputs against dustLimit and assembles the transaction. Sums are kept in 128 bits and
 * reach 64 bits only through narrow.
 */
#include "Chains/Bitcoin/TxBuilder.h"

#include "Chains/Bitcoin/BitcoinError.h"

#include <algorithm>
#include <limits>

namespace tarnwell::btc {
namespace {

constexpr std::uint32_t rbfSequence = 0xfffffffd;

// Sums of amounts and fees are taken in 128 bits: an amount near 2^64 plus a fee must not
// wrap around to a small number that some coin covers.
using Wide = unsigned __int128;
constexpr Wide maxAmount = std::numeric_limits<std::uint64_t>::max();

// Byte length of Bitcoin's CompactSize encoding of n: one byte below 0xfd, otherwise a marker byte
// plus 2, 4 or 8 bytes.
std::size_t compactSizeLength(std::uint64_t n) { return n < 0xfd ? 1 : n <= 0xffff ? 3 : n <= 0xffffffff ? 5 : 9; }

// Formats a 128-bit amount in decimal for error messages, building the digits from the least
// significant end. The do-while gives "0 sat" for zero, and 1500 gives "1500 sat".
std::string sats(Wide v)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return digits + " sat";
}

std::uint64_t narrow(Wide v)
{
    if (v > maxAmount) throw BitcoinError("The amount is too large for one transaction output.");
    return static_cast<std::uint64_t>(v);
}

// True for a script of 4 to 42 bytes whose first byte is 0x00 or in 0x51..0x60 and whose second
// byte pushes exactly the rest. For example, a 22-byte script starting 0x00, 0x14 passes because
// 0x14 + 2 = 22.
bool isWitnessProgram(ByteView s)
{
    return s.size() >= 4 && s.size() <= 42 && (s[0] == 0x00 || (s[0] >= 0x51 && s[0] <= 0x60)) && s[1] + 2u == s.size();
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

// Example: a 22-byte witness program gives output = 8 + 1 + 22 = 31 and input 67, so the limit is
// (31 + 67) * 3 = 294 sat. Any other script counts 148 for the input.
std::uint64_t TxBuilder::dustLimit(ByteView scriptPubKey)
{
    // Bitcoin Core's rule at its dust relay fee of 3 sat/vB: the output plus the input
    // that would spend it.
    std::uint64_t output = 8 + compactSizeLength(scriptPubKey.size()) + scriptPubKey.size();
    std::uint64_t input = isWitnessProgram(scriptPubKey) ? 67 : 148;
    return (output + input) * 3;
}

// The base size counts version and lock time, both counts, 41 bytes per input with an empty
// scriptSig, and each output's value, length prefix and script. Example with 1 input and two
// 22-byte scripts: base 113, witness 111, and (452 + 111 + 3) / 4 = 141 vbytes.
std::size_t TxBuilder::estimateVsize(std::size_t inputs, const std::vector<std::size_t>& outputScriptSizes)
{
    std::size_t base = 4 + 4 + compactSizeLength(inputs) + compactSizeLength(outputScriptSizes.size());
    base += inputs * (32 + 4 + 1 + 4);
    for (std::size_t size : outputScriptSizes) base += 8 + compactSizeLength(size) + size;
    // Marker and flag, then per input: item count, a 73-byte signature push, a 33-byte key push.
    std::size_t witness = 2 + inputs * (1 + 1 + 73 + 1 + 33);
    return (base * 4 + witness + 3) / 4;
}

Psbt TxBuilder::finish(Wallet& wallet) const
{
    if (recipient_.has_value() == drainTo_.has_value())
        throw BitcoinError("A transaction needs either one recipient or a drain target.");

    std::vector<LocalUtxo> coins;
    // Coinbase coins need a known tip: one confirmed at height 1000 becomes spendable once
    // tipHeight + 1 >= 1100, that is at tip 1099. Unconfirmed coins pass only when they are on the
    // internal keychain. utxos() returns a fresh vector, so moving out of it is local.
    for (LocalUtxo& u : wallet.utxos()) {
        bool mature = !u.coinbase
                   || (u.confirmed && wallet.tipHeight()
                       && *wallet.tipHeight() + 1 >= u.confirmed->height + Wallet::coinbaseMaturity);
        bool trusted = u.confirmed || u.keychain == Keychain::internal;
        if (mature && trusted) coins.push_back(std::move(u));
    }
    // Largest value first, with equal values ordered by outpoint, so the same coin set always
    // gives the same selection.
    std::sort(coins.begin(), coins.end(), [](const LocalUtxo& a, const LocalUtxo& b) {
        if (a.txout.value != b.txout.value) return a.txout.value > b.txout.value;
        return a.outpoint < b.outpoint;
    });
    Wide available = 0;
    for (const LocalUtxo& c : coins) available += c.txout.value;

    auto feeFor = [&](std::size_t inputs, const std::vector<std::size_t>& outs) -> Wide {
        return static_cast<Wide>(estimateVsize(inputs, outs)) * feeRate_;
    };

    std::vector<LocalUtxo> chosen;
    std::vector<TxOut> outputs;
    std::optional<std::size_t> changeIndex;
    std::size_t vsize = 0;

    // Drain spends every eligible coin. The fee is estimated for all of them and a single output,
    // and that output gets the rest.
    if (drainTo_) {
        std::vector<std::size_t> outs{drainTo_->size()};
        Wide fee = feeFor(coins.size(), outs);
        if (coins.empty() || available <= fee)
            throw InsufficientFunds("Insufficient funds: " + sats(available) + " available, " + sats(fee)
                                        + " needed for the fee.",
                                    available, fee, InsufficientFunds::Short::fee);
        std::uint64_t value = narrow(available - fee);
        if (value < dustLimit(*drainTo_))
            throw BitcoinError("The amount after the fee is below the dust limit of " + sats(dustLimit(*drainTo_))
                               + ".");
        chosen = coins;
        outputs.push_back(TxOut{value, *drainTo_});
        vsize = estimateVsize(chosen.size(), outs);
    } else {
        const TxOut& pay = *recipient_;
        if (pay.value < dustLimit(pay.scriptPubKey))
            throw BitcoinError("The amount is below the dust limit of " + sats(dustLimit(pay.scriptPubKey)) + ".");
        // Every change script of the internal keychain has the same form, so the first one
        // gives the size and dust limit of whichever address the change goes to.
        const Bytes changeForm = wallet.descriptor(Keychain::internal).scriptPubKey(0);
        const std::uint64_t changeDust = dustLimit(changeForm);
        std::vector<std::size_t> plain{pay.scriptPubKey.size()};
        std::vector<std::size_t> withChange{pay.scriptPubKey.size(), changeForm.size()};
        Wide sum = 0;
        bool done = false;
        // Coins are added one at a time, largest first. After each one the change layout is tried
        // before the no-change layout, since change costs more fee but returns the surplus. At 2
        // sat/vB with 22-byte scripts, a 10000 sat payment from a 50000 sat coin needs 10000 +
        // 282, which leaves 39718 >= 294, so change is made.
        for (const LocalUtxo& c : coins) {
            chosen.push_back(c);
            sum += c.txout.value;
            Wide needWithChange = pay.value + feeFor(chosen.size(), withChange);
            Wide needNoChange = pay.value + feeFor(chosen.size(), plain);
            if (sum >= needWithChange && sum - needWithChange >= changeDust) {
                std::uint64_t changeValue = narrow(sum - needWithChange);
                outputs.push_back(pay);
                AddressInfo change = wallet.nextUnusedAddress(Keychain::internal);
                outputs.push_back(TxOut{changeValue, wallet.descriptor(Keychain::internal).scriptPubKey(change.index)});
                // The change is at index 1 because the payment is always pushed first.
                changeIndex = 1;
                vsize = estimateVsize(chosen.size(), withChange);
                done = true;
                break;
            }
            if (sum >= needNoChange) {
                // What is left is too small for a change output: it goes to the fee.
                outputs.push_back(pay);
                vsize = estimateVsize(chosen.size(), plain);
                done = true;
                break;
            }
        }
        if (!done) {
            // The figure reported spends every coin, counted as at least one input, with no change
            // output.
            Wide needed = pay.value + feeFor(std::max<std::size_t>(1, coins.size()), plain);
            throw InsufficientFunds("Insufficient funds: " + sats(available) + " available of " + sats(needed)
                                        + " needed.",
                                    available, needed, InsufficientFunds::Short::payment);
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
        // psbt.inputs runs parallel to unsignedTx.inputs and carries each spent output with its
        // keychain and index.
        psbt.inputs.push_back({c.txout, c.keychain, c.index});
    }
    psbt.unsignedTx.outputs = std::move(outputs);
    psbt.changeOutput = changeIndex;
    psbt.estimatedVsize = vsize;
    return psbt;
}

} // namespace tarnwell::btc
