/*
 * Encodes a one-contract Tron transaction in two forms from the same fields. One is the protobuf
 * raw_data, whose SHA-256 is the txID and is what gets signed; the other is the HTTP API's JSON
 * for broadcasting. partsOf builds each contract's binary and JSON forms together so both describe
 * the same contract. rawData and rawDataJson then wrap those parts with the reference-block, time
 * and fee fields.
 */
#include "Chains/Tron/Transaction.h"

#include "Chains/Tron/tron.pb.h"
#include "Platform/Crypto.h"
#include "Utils/HexQuantity.h"

#include <nlohmann/json.hpp>
#include <string>

namespace tarnwell::tron {
namespace {

constexpr std::string_view typeUrlPrefix = "type.googleapis.com/protocol.";

std::string asString(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

struct ContractParts {
    proto::Transaction::Contract::ContractType type;
    std::string name;
    std::string serialised;
    nlohmann::json value;
};

ContractParts partsOf(const TransferContract& c)
{
    proto::TransferContract message;
    message.set_owner_address(asString(c.ownerAddress));
    message.set_to_address(asString(c.toAddress));
    message.set_amount(c.amount);
    nlohmann::json value = nlohmann::json::object();
    if (c.amount != 0) value["amount"] = c.amount;
    value["owner_address"] = Hex::bare(c.ownerAddress);
    value["to_address"] = Hex::bare(c.toAddress);
    return {proto::Transaction::Contract::TransferContract, "TransferContract", message.SerializeAsString(),
            std::move(value)};
}

ContractParts partsOf(const TriggerSmartContract& c)
{
    proto::TriggerSmartContract message;
    message.set_owner_address(asString(c.ownerAddress));
    message.set_contract_address(asString(c.contractAddress));
    message.set_call_value(c.callValue);
    message.set_data(asString(c.data));
    nlohmann::json value = nlohmann::json::object();
    value["owner_address"] = Hex::bare(c.ownerAddress);
    value["contract_address"] = Hex::bare(c.contractAddress);
    if (c.callValue != 0) value["call_value"] = c.callValue;
    if (!c.data.empty()) value["data"] = Hex::bare(c.data);
    return {proto::Transaction::Contract::TriggerSmartContract, "TriggerSmartContract", message.SerializeAsString(),
            std::move(value)};
}

ContractParts partsOf(const Contract& contract)
{
    // std::visit picks the overload for whichever alternative the variant holds.
    return std::visit([](const auto& c) { return partsOf(c); }, contract);
}

} // namespace

Bytes trc20TransferData(ByteView recipient, ByteView amountWord)
{
    Bytes data{0xa9, 0x05, 0x9c, 0xbb};
    // Only the last 20 bytes of the recipient are kept, so a 21-byte id loses its 0x41 prefix; 20
    // bytes or fewer pass unchanged.
    const ByteView account = recipient.size() > 20 ? recipient.subspan(recipient.size() - 20) : recipient;
    const Bytes recipientWord = Hex::abiWord(account);
    const Bytes amount = Hex::abiWord(amountWord);
    data.insert(data.end(), recipientWord.begin(), recipientWord.end());
    data.insert(data.end(), amount.begin(), amount.end());
    return data;
}

Bytes Transaction::rawData() const
{
    const ContractParts parts = partsOf(contract);
    proto::Transaction::raw raw;
    raw.set_ref_block_bytes(asString(refBlockBytes));
    raw.set_ref_block_hash(asString(refBlockHash));
    raw.set_expiration(expiration);
    raw.set_timestamp(timestamp);
    raw.set_fee_limit(feeLimit);
    // Exactly one contract entry is added, since Transaction holds one.
    proto::Transaction::Contract* entry = raw.add_contract();
    entry->set_type(parts.type);
    // For a TransferContract the type URL becomes type.googleapis.com/protocol.TransferContract,
    // and rawDataJson builds the same string.
    entry->mutable_parameter()->set_type_url(std::string(typeUrlPrefix) + parts.name);
    entry->mutable_parameter()->set_value(parts.serialised);
    const std::string serialised = raw.SerializeAsString();
    return Bytes(serialised.begin(), serialised.end());
}

// Re-serialises on every call, so the id always follows the current fields.
Bytes Transaction::id() const { return crypto::sha256(rawData()); }

nlohmann::json Transaction::rawDataJson() const
{
    ContractParts parts = partsOf(contract);
    nlohmann::json entry = {
        {"parameter", {{"type_url", std::string(typeUrlPrefix) + parts.name}, {"value", std::move(parts.value)}}},
        {"type", parts.name},
    };
    nlohmann::json raw = nlohmann::json::object();
    raw["contract"] = nlohmann::json::array({std::move(entry)});
    raw["ref_block_bytes"] = Hex::bare(refBlockBytes);
    raw["ref_block_hash"] = Hex::bare(refBlockHash);
    // Zero times and a zero fee are dropped from the JSON, while both reference fields are always
    // written, even when empty.
    if (expiration != 0) raw["expiration"] = expiration;
    if (timestamp != 0) raw["timestamp"] = timestamp;
    if (feeLimit != 0) raw["fee_limit"] = feeLimit;
    return raw;
}

nlohmann::json Transaction::broadcastJson(ByteView signature) const
{
    // visible false tells the node the addresses are hex. The signature must be over id(), and
    // both id() and rawData() are recomputed here, so they match the signature only if the fields
    // have not changed since signing.
    return {
        {"visible", false},
        {"txID", Hex::bare(id())},
        {"raw_data", rawDataJson()},
        {"raw_data_hex", Hex::bare(rawData())},
        {"signature", nlohmann::json::array({Hex::bare(signature)})},
    };
}

} // namespace tarnwell::tron
