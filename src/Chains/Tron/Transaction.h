#pragma once

#include "Platform/SecureBytes.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <variant>

namespace tarnwell::tron {

// Addresses are 21-byte account ids (0x41 prefix) throughout.
struct TransferContract {
    Bytes ownerAddress;
    Bytes toAddress;
    std::int64_t amount = 0; // sun
    bool operator==(const TransferContract&) const = default;
};

struct TriggerSmartContract {
    Bytes ownerAddress;
    Bytes contractAddress;
    std::int64_t callValue = 0;
    Bytes data; // ABI call data
    bool operator==(const TriggerSmartContract&) const = default;
};

using Contract = std::variant<TransferContract, TriggerSmartContract>;

// Call data of the TRC-20 transfer(address,uint256): selector, the recipient's 20-byte
// id (prefix dropped) as a word, and the 32-byte amount word.
Bytes trc20TransferData(ByteView recipient, ByteView amountWord);

// An unsigned transaction with one contract. Zero and empty fields are left out of the
// encoding, as the network's own serialisation does.
struct Transaction {
    Bytes refBlockBytes; // 2 bytes
    Bytes refBlockHash;  // 8 bytes
    std::int64_t timestamp = 0;
    std::int64_t expiration = 0;
    std::int64_t feeLimit = 0;
    Contract contract;

    // The protobuf encoding of the transaction's raw_data: what is hashed and signed.
    Bytes rawData() const;
    // txID: SHA-256 of rawData().
    Bytes id() const;
    // raw_data in the HTTP API's JSON form (hex bytes, hex addresses).
    nlohmann::json rawDataJson() const;
    // What "/wallet/broadcasttransaction" takes: raw_data, raw_data_hex, txID, signature.
    nlohmann::json broadcastJson(ByteView signature) const;
};

} // namespace tarnwell::tron
