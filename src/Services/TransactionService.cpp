/*
 * Builds, prices, signs and submits EVM transfers. prepare checks the recipient and balances and
 * encodes either an ERC-20 transfer or a plain value transfer. It then asks the node for the
 * nonce, fees from feeParameters, a gas estimate and, where the network has an L1 fee oracle, the
 * L1 data fee, and it refuses when ETH cannot cover the worst case. transaction turns a
 * PreparedTransfer into an EIP-1559 transaction, send signs it and hands it to
 * submission::submitAndSettle, and waitForReceipt polls for its receipt afterwards.
 */
#include "Services/TransactionService.h"

#include "Chains/Ethereum/Address.h"
#include "Chains/Ethereum/AddressValidator.h"
#include "Chains/Ethereum/Erc20.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Utils/HexQuantity.h"
#include "Utils/Text.h"

#include <algorithm>

namespace tarnwell::TransactionService {
namespace {

// 2^256 - 1, the largest value a 256-bit word holds; built once, on first use.
const BigUInt& maxWord()
{
    static const BigUInt value = (BigUInt(1) << 256) - 1;
    return value;
}

// Only a WalletError counts as no suggestion; any other exception still propagates.
std::optional<BigUInt> tipOrNothing(EvmRpcClient& rpc, std::stop_token stop)
{
    try {
        return rpc.maxPriorityFeePerGas(stop);
    } catch (const WalletError&) {
        return std::nullopt;
    }
}

// Best effort: no oracle, an unparseable destination, a payload that cannot be built, a failed
// call or an unreadable result each give 0. The L1 fee is then left out of prepare's balance
// check.
BigUInt l1DataFee(EvmNetwork network, const PreparedTransfer& priced, EvmRpcClient& rpc, std::stop_token stop)
{
    const auto oracle = l1FeeOracle(network);
    if (!oracle) return 0;
    const auto to = eth::addressBytes(priced.txDestination);
    if (!to) return 0;
    Bytes payload;
    try {
        payload = transaction(priced).signingPayload();
    } catch (const std::exception&) {
        return 0;
    }
    try {
        const std::string result = rpc.call(*oracle, l1FeeCallData(payload), stop);
        return Hex::toInteger(result).value_or(0);
    } catch (const WalletError&) {
        return 0;
    }
}

} // namespace

// Returns {maxFee, tip}. For these three models, maxFee is twice the latest base fee plus the tip,
// which leaves room for the base fee to double. For example, a base fee of 30 gwei and a tip of 2
// gwei give 62 gwei. The tip is at least 1 wei, or 1,000,000 wei when the node suggests none.
FeeParameters feeParameters(EvmNetwork network, EvmRpcClient& rpc, std::stop_token stop)
{
    switch (networkConfig(network).feeModel) {
    case FeeModel::eip1559:
    case FeeModel::opStackL1Fee:
    case FeeModel::scrollL1Fee: {
        const BigUInt base = rpc.latestBaseFee(stop);
        const auto requested = tipOrNothing(rpc, stop);
        const BigUInt tip = requested ? std::max(*requested, BigUInt(1)) : BigUInt(1'000'000);
        return {2 * base + tip, tip};
    }
    // Keeps a suggested tip as it is, including 0, and uses 0 when none comes back.
    case FeeModel::arbitrumInclusive: {
        const BigUInt base = rpc.latestBaseFee(stop);
        const BigUInt tip = tipOrNothing(rpc, stop).value_or(0);
        return {2 * base + tip, tip};
    }
    // With no base fee, the gas price, raised to at least 1, serves as both the max fee and the
    // tip.
    case FeeModel::zeroBaseFee: {
        const BigUInt price = std::max(rpc.gasPrice(stop), BigUInt(1));
        return {price, price};
    }
    case FeeModel::lineaPinnedBase: {
        const BigUInt price = rpc.gasPrice(stop);
        const auto requested = tipOrNothing(rpc, stop);
        // Without a suggested tip the gas price stands in for it.
        const BigUInt suggested = requested ? *requested : price;
        const BigUInt tip = std::max(suggested, BigUInt(1));
        // The max fee is the larger of 1.2 times the price (integer division) and the suggested
        // tip plus 7. For example, a price of 100 and a tip of 3 give max(120, 10) = 120.
        const BigUInt maxFee = std::max(BigUInt(price * 12 / 10), BigUInt(suggested + 7));
        return {maxFee, tip};
    }
    }
    // Reached only for a fee model outside the switch, since every case returns.
    throw WalletError::internalError("Unknown fee model.");
}

// Encodes a single dynamic bytes argument after the fixed 4-byte selector: an offset word of 32, a
// length word, then the payload zero-padded to a multiple of 32. For example, 100 bytes get 28
// zeros, for 4 + 32 + 32 + 128 = 196 bytes.
Bytes l1FeeCallData(ByteView payload)
{
    Bytes out{0x49, 0x94, 0x8e, 0x0e};
    const Bytes offset = Hex::abiWord(BigUInt(32));
    const Bytes length = Hex::abiWord(BigUInt(payload.size()));
    out.insert(out.end(), offset.begin(), offset.end());
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), payload.begin(), payload.end());
    // The outer % 32 gives no padding to an exact multiple, the empty payload included.
    out.resize(out.size() + (32 - payload.size() % 32) % 32, 0);
    return out;
}

PreparedTransfer prepare(const Asset& asset, EvmNetwork network, const std::string& from, const std::string& recipient,
                         const BigUInt& amountUnits, EvmRpcClient& rpc, const Balances& balances, std::stop_token stop)
{
    // Only the recipient is validated; from is used as given.
    if (!AddressValidator::validate(recipient).isValid()) throw WalletError::invalidAddress();

    PreparedTransfer transfer{asset, network, from, recipient, amountUnits, {}, 0, {}, 0, 0, 0, 0, 0};
    if (const Token* token = asset.tokenValue()) {
        const auto contract = token->address(network);
        if (!contract)
            throw WalletError::internalError(token->symbol + " is not deployed on " + networkConfig(network).displayName
                                             + ".");
        // The token balance is checked only when balances knows the symbol; an unknown symbol is
        // not checked here.
        const auto known = balances.tokenUnits.find(token->symbol);
        if (known != balances.tokenUnits.end() && known->second < amountUnits)
            throw WalletError::insufficientTokenBalance();
        // The amount word holds 256 bits; a larger amount would be cut to another amount.
        if (amountUnits > maxWord()) throw WalletError::internalError("The amount is too large to send.");
        auto data = eth::erc20TransferData(recipient, amountUnits);
        if (!data) throw WalletError::invalidAddress();
        transfer.txDestination = *contract;
        transfer.txValue = 0;
        transfer.calldata = std::move(*data);
    } else {
        // For the native asset, only the value is checked here; gas is checked after pricing,
        // below.
        if (balances.ethWei < amountUnits) throw WalletError::insufficientTokenBalance();
        if (amountUnits > maxWord()) throw WalletError::internalError("The amount is too large to send.");
        transfer.txDestination = recipient;
        transfer.txValue = amountUnits;
    }

    // The nonce is the node's transaction count for from. The gas estimate that follows uses the
    // final destination, value and calldata.
    transfer.nonce = rpc.transactionCount(from, stop);
    const FeeParameters fees = feeParameters(network, rpc, stop);
    transfer.maxFeePerGas = fees.maxFee;
    transfer.maxPriorityFeePerGas = fees.tip;
    const BigUInt estimate = rpc.estimateGas(from, transfer.txDestination, transfer.txValue, transfer.calldata, stop);
    // Arbitrum's estimate is used as it is; every other model adds 20%, so 50,000 becomes 60,000.
    transfer.gasLimit = networkConfig(network).feeModel == FeeModel::arbitrumInclusive ? estimate : estimate * 12 / 10;
    transfer.l1DataFee = l1DataFee(network, transfer, rpc, stop);

    // The worst case is the value plus gasLimit times maxFeePerGas plus the L1 fee. A token send
    // has a value of 0, so only its fees are counted. Both figures are formatted with 18 decimals,
    // showing 8.
    const BigUInt need = transfer.txValue + transfer.gasLimit * transfer.maxFeePerGas + transfer.l1DataFee;
    if (balances.ethWei < need)
        throw WalletError::insufficientETHForGas(TokenAmount::format(need, 18, 8),
                                                 TokenAmount::format(balances.ethWei, 18, 8));
    return transfer;
}

eth::Eip1559Transaction transaction(const PreparedTransfer& transfer)
{
    // Throws when the destination does not parse; l1DataFee catches this and counts no L1 fee.
    auto to = eth::addressBytes(transfer.txDestination);
    if (!to) throw WalletError::internalError("Bad destination address.");
    return {networkConfig(transfer.network).chainID,
            transfer.nonce,
            transfer.maxPriorityFeePerGas,
            transfer.maxFeePerGas,
            transfer.gasLimit,
            std::move(*to),
            transfer.txValue,
            transfer.calldata};
}

std::string send(const PreparedTransfer& transfer, ByteView privateKey, EvmRpcClient& rpc, std::stop_token stop)
{
    // Rebuilt from the PreparedTransfer, so the nonce, fees and gas are exactly the ones reviewed.
    const eth::Eip1559Transaction tx = transaction(transfer);
    eth::SignedEip1559Transaction signedTx;
    try {
        signedTx = eth::sign(tx, privateKey);
    } catch (const std::exception&) {
        throw WalletError::signingFailed(); // the library's text is not passed on
    }
    // The hash is ours to compute: it is what the history records, whatever a node answers.
    const std::string hash = Hex::string(signedTx.hash);
    // The look-up is the node's record of the hash. The third callable sleeps one
    // receiptPollInterval and returns true; a stop during the sleep throws HttpCancelled.
    return submission::submitAndSettle(
        {hash, "transaction " + hash, hash},
        [&](std::vector<submission::Answer>& answers) {
            rpc.submitRawTransaction(signedTx.encoding, hash, answers, stop);
        },
        [&] { return rpc.findTransaction(hash, stop); },
        [&] {
            // A pool that said the nonce is used may not have passed this very transaction on yet.
            if (!rpc.clock()->sleepFor(receiptPollInterval, stop)) throw HttpCancelled();
            return true;
        });
}

// Polls until a receipt arrives or the deadline passes. A receipt maps to confirmed or failed, and
// a WalletError counts as no receipt yet. A cancellation, a stop or the deadline give timedOut,
// never an error. A zero or negative timeout returns at once, and a negative pollEvery becomes
// zero.
Confirmation waitForReceipt(const std::string& hash, EvmRpcClient& rpc, std::chrono::steady_clock::duration pollEvery,
                            std::chrono::steady_clock::duration timeout, std::stop_token stop)
{
    Clock& clock = *rpc.clock();
    if (timeout <= std::chrono::steady_clock::duration::zero()) return Confirmation::timedOut;
    pollEvery = std::max(pollEvery, std::chrono::steady_clock::duration::zero());
    const auto deadline = clock.now() + timeout;
    while (clock.now() < deadline) {
        try {
            if (auto receipt = rpc.transactionReceipt(hash, stop))
                return receipt->succeeded ? Confirmation::confirmed : Confirmation::failed;
        } catch (const WalletError&) {
            // no receipt this time
        } catch (const HttpCancelled&) {
            return Confirmation::timedOut;
        }
        // The stop is checked again after the sleep, so a stop ends the wait even when sleepFor
        // returns true.
        if (!clock.sleepFor(pollEvery, stop) || stop.stop_requested()) return Confirmation::timedOut;
    }
    return Confirmation::timedOut;
}

} // namespace tarnwell::TransactionService
