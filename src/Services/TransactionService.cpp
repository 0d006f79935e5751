#include "Services/TransactionService.h"

#include "Chains/Ethereum/Address.h"
#include "Chains/Ethereum/Erc20.h"
#include "Models/TokenAmount.h"
#include "Models/WalletError.h"
#include "Utils/AddressValidator.h"
#include "Utils/HexQuantity.h"
#include "Utils/Text.h"

#include <algorithm>

namespace tarnwell::TransactionService {
namespace {

const BigUInt& maxWord()
{
    static const BigUInt value = (BigUInt(1) << 256) - 1;
    return value;
}

std::string lowerCased(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The whole answers by which a node says its pool already holds this very transaction (a
// pool is keyed by hash). Anything else - "unknown transaction type", "account already
// exists" - is a refusal like any other, however alike the words.
bool saysAlreadyKnown(std::string_view message, std::string_view ourHash)
{
    const std::string m = lowerCased(text::trimWhitespaceAndNewlines(message));
    static constexpr std::string_view whole[] = {
        "already known",                               // geth, reth, Nethermind
        "alreadyknown",                                // older Nethermind
        "alreadyknown: transaction is already known.", // older Nethermind
        "already_exists: already known",               // Erigon
        "known transaction",                           // Besu
        "transaction_already_known",                   // Besu's reason code
        "transaction already imported",                // anvil
    };
    for (std::string_view phrase : whole)
        if (m == phrase) return true;
    // Older geth names the hash: "known transaction: <hash>". Only ours counts.
    constexpr std::string_view named = "known transaction: ";
    if (m.starts_with(named)) {
        std::string_view hash = std::string_view(m).substr(named.size());
        if (hash.starts_with("0x")) hash.remove_prefix(2);
        const std::string ours = lowerCased(ourHash.starts_with("0x") ? ourHash.substr(2) : ourHash);
        return hash == ours;
    }
    return false;
}
bool saysNonceUsed(const std::string& message)
{
    const std::string m = lowerCased(message);
    return contains(m, "nonce too low") || contains(m, "nonce is too low") || contains(m, "oldnonce");
}

std::optional<BigUInt> tipOrNothing(RPCService& rpc, std::stop_token stop)
{
    try {
        return rpc.maxPriorityFeePerGas(stop);
    } catch (const WalletError&) {
        return std::nullopt;
    }
}

BigUInt l1DataFee(EvmNetwork network, const PreparedTransfer& priced, RPCService& rpc, std::stop_token stop)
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

FeeParameters feeParameters(EvmNetwork network, RPCService& rpc, std::stop_token stop)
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
    case FeeModel::arbitrumInclusive: {
        const BigUInt base = rpc.latestBaseFee(stop);
        const BigUInt tip = tipOrNothing(rpc, stop).value_or(0);
        return {2 * base + tip, tip};
    }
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
        const BigUInt maxFee = std::max(BigUInt(price * 12 / 10), BigUInt(suggested + 7));
        return {maxFee, tip};
    }
    }
    throw WalletError::internalError("Unknown fee model.");
}

Bytes l1FeeCallData(ByteView payload)
{
    Bytes out{0x49, 0x94, 0x8e, 0x0e};
    const Bytes offset = Hex::abiWord(BigUInt(32));
    const Bytes length = Hex::abiWord(BigUInt(payload.size()));
    out.insert(out.end(), offset.begin(), offset.end());
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), payload.begin(), payload.end());
    out.resize(out.size() + (32 - payload.size() % 32) % 32, 0);
    return out;
}

PreparedTransfer prepare(const Asset& asset, EvmNetwork network, const std::string& from, const std::string& recipient,
                         const BigUInt& amountUnits, RPCService& rpc, const Balances& balances, std::stop_token stop)
{
    if (!AddressValidator::validate(recipient).isValid()) throw WalletError::invalidAddress();

    PreparedTransfer transfer{asset, network, from, recipient, amountUnits, {}, 0, {}, 0, 0, 0, 0, 0};
    if (const Token* token = asset.tokenValue()) {
        const auto contract = token->address(network);
        if (!contract)
            throw WalletError::internalError(token->symbol + " is not deployed on " + networkConfig(network).displayName
                                             + ".");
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
        if (balances.ethWei < amountUnits) throw WalletError::insufficientTokenBalance();
        if (amountUnits > maxWord()) throw WalletError::internalError("The amount is too large to send.");
        transfer.txDestination = recipient;
        transfer.txValue = amountUnits;
    }

    transfer.nonce = rpc.transactionCount(from, stop);
    const FeeParameters fees = feeParameters(network, rpc, stop);
    transfer.maxFeePerGas = fees.maxFee;
    transfer.maxPriorityFeePerGas = fees.tip;
    const BigUInt estimate = rpc.estimateGas(from, transfer.txDestination, transfer.txValue, transfer.calldata, stop);
    transfer.gasLimit = networkConfig(network).feeModel == FeeModel::arbitrumInclusive ? estimate : estimate * 12 / 10;
    transfer.l1DataFee = l1DataFee(network, transfer, rpc, stop);

    const BigUInt need = transfer.txValue + transfer.gasLimit * transfer.maxFeePerGas + transfer.l1DataFee;
    if (balances.ethWei < need)
        throw WalletError::insufficientETHForGas(TokenAmount::format(need, 18, 8),
                                                 TokenAmount::format(balances.ethWei, 18, 8));
    return transfer;
}

eth::Eip1559Transaction transaction(const PreparedTransfer& transfer)
{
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

std::string send(const PreparedTransfer& transfer, ByteView privateKey, RPCService& rpc, std::stop_token stop)
{
    const eth::Eip1559Transaction tx = transaction(transfer);
    eth::SignedEip1559Transaction signedTx;
    try {
        signedTx = eth::sign(tx, privateKey);
    } catch (const std::exception&) {
        throw WalletError::signingFailed(); // the library's text is not passed on
    }
    // The hash is ours to compute: it is what the history records, whatever a node answers.
    const std::string hash = Hex::string(signedTx.hash);
    RPCService::Delivery delivery;
    try {
        rpc.sendRawTransaction(signedTx.encoding, stop, &delivery);
        return hash;
    } catch (const WalletError& error) {
        if (error.kind() != WalletError::Kind::rpc) throw;
        // The transaction may have reached a node although its answer was lost; a retry then
        // hears "already known" (a pool keys on the hash, so it holds this very transaction)
        // or "nonce too low" (this transaction or another one used the nonce).
        if (saysAlreadyKnown(error.text(), hash)) return hash;
        if (!delivery.refused && !delivery.mayHaveArrived) throw; // no endpoint can have received it
        const bool nonceUsed = delivery.refused && saysNonceUsed(error.text());
        // No node said either way, and one may hold it: only a look-up can tell.
        const bool lost = delivery.mayHaveArrived && !delivery.refused;
        const int lookups = nonceUsed ? 2 : 1;
        bool answered = true;
        for (int i = 0; i < lookups; ++i) {
            if (i > 0 && !rpc.clock()->sleepFor(receiptPollInterval, stop)) throw HttpCancelled();
            try {
                if (rpc.hasTransaction(hash, stop)) return hash;
            } catch (const WalletError&) {
                answered = false;
                break;
            }
        }
        // Not found, or no look-up answered: sending it again as a new transaction could pay twice.
        if (lost || (!answered && (nonceUsed || delivery.mayHaveArrived))) throw OutcomeUnknown(hash);
        throw;
    }
}

Confirmation waitForReceipt(const std::string& hash, RPCService& rpc, std::chrono::steady_clock::duration pollEvery,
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
        if (!clock.sleepFor(pollEvery, stop) || stop.stop_requested()) return Confirmation::timedOut;
    }
    return Confirmation::timedOut;
}

} // namespace tarnwell::TransactionService
