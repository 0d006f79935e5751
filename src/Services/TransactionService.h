#pragma once

#include "Chains/Ethereum/Asset.h"
#include "Chains/Ethereum/Balances.h"
#include "Chains/Ethereum/Eip1559Transaction.h"
#include "Chains/Ethereum/EvmRpcClient.h"
#include "Chains/Ethereum/Network.h"
#include "Platform/SecureBytes.h"

#include <chrono>
#include <stop_token>
#include <string>

namespace tarnwell::TransactionService {

// wei per gas; maxFee is never below tip.
struct FeeParameters {
    BigUInt maxFee;
    BigUInt tip;
};

// A priced, unsigned transfer awaiting the user's confirmation.
struct PreparedTransfer {
    Asset asset;
    EvmNetwork network;
    std::string from;
    std::string recipient;
    BigUInt amountUnits;
    std::string txDestination; // the recipient, or the token contract
    BigUInt txValue;           // wei sent along: the amount, or 0 for a token
    Bytes calldata;            // empty, or the ERC-20 transfer call
    BigUInt nonce;
    BigUInt gasLimit;
    BigUInt maxFeePerGas;
    BigUInt maxPriorityFeePerGas;
    BigUInt l1DataFee; // 0 except on rollups that charge for posting data to the parent chain

    // The most the transfer can cost in fees: gasLimit * maxFeePerGas + l1DataFee.
    BigUInt maxGasCostWei() const { return gasLimit * maxFeePerGas + l1DataFee; }
};

enum class Confirmation { confirmed, failed, timedOut };

inline constexpr std::chrono::seconds receiptPollInterval{3};
inline constexpr std::chrono::seconds receiptTimeout{300};

// Gas prices under the network's fee model. A failed tip request falls back silently.
FeeParameters feeParameters(EvmNetwork network, EvmRpcClient& rpc, std::stop_token stop = {});

// Checks recipient and amount, reads nonce, fees and gas estimate (and the L1 data fee on
// the rollups that charge one) and checks the native balance covers it all.
PreparedTransfer prepare(const Asset& asset, EvmNetwork network, const std::string& from, const std::string& recipient,
                         const BigUInt& amountUnits, EvmRpcClient& rpc, const Balances& balances,
                         std::stop_token stop = {});

// The transaction exactly as the user confirmed it: nothing is re-read from the network.
// Throws WalletError::internalError("Bad destination address.") for an unreadable destination.
eth::Eip1559Transaction transaction(const PreparedTransfer& transfer);

// Signs and broadcasts; returns the transaction's own hash ("0x", lower case). How it ends is
// submission::submitAndSettle's to decide from every endpoint's answer (Models/Submission.h):
// a used nonce is looked up twice, 3 s apart, before its refusal stands; when nothing is known,
// SendOutcomeUnknown names the hash.
std::string send(const PreparedTransfer& transfer, ByteView privateKey, EvmRpcClient& rpc, std::stop_token stop = {});

// Polls until the transaction is mined or `timeout` passes; never throws. Waits on the
// client's clock.
Confirmation waitForReceipt(const std::string& hash, EvmRpcClient& rpc, std::chrono::steady_clock::duration pollEvery,
                            std::chrono::steady_clock::duration timeout, std::stop_token stop = {});

// getL1Fee(bytes) call data for a signing payload.
Bytes l1FeeCallData(ByteView payload);

} // namespace tarnwell::TransactionService
