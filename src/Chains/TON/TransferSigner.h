#pragma once

#include "Chains/TON/WalletKey.h"
#include "Utils/BigUInt.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarnwell::ton {

struct JettonTransferOrder {
    std::uint64_t queryId = 0;
    BigUInt jettonAmount = 0;
    std::string toOwner;         // any address form
    std::string responseAddress; // any address form
    BigUInt forwardAmount = 0;   // nanotons forwarded to the new owner
};

// One transfer from the wallet: TON to `destination`, or, with a jetton transfer, the
// request to the wallet's own jetton wallet at `destination` with `amount` attached.
struct TransferOrder {
    std::string destination; // any address form; the bounce flag comes from `bounceable`
    BigUInt amount = 0;      // nanotons
    std::uint8_t mode = 3;
    bool bounceable = false;
    std::optional<JettonTransferOrder> jettonTransfer;
};

// A signed external message: Base64 of its bag of cells (with CRC-32C), and the hashes it is
// known by.
struct SignedTransfer {
    std::string boc;
    std::array<std::uint8_t, 32> messageHash{};    // of its root cell, as toncenter's v2 names the message
    std::array<std::uint8_t, 32> normalizedHash{}; // of its normalized form, as explorers find it
    std::array<std::uint8_t, 32> bodyHash{};       // of the signed order it carries
};

// The signed external message for one transfer. Throws TONError for an unreadable address or
// an amount out of range.
SignedTransfer signTransferMessage(const WalletKey& key, const TransferOrder& order, std::uint32_t sequenceNumber,
                                   std::uint32_t expireAt);
// Its bag of cells only.
std::string signTransfer(const WalletKey& key, const TransferOrder& order, std::uint32_t sequenceNumber,
                         std::uint32_t expireAt);

} // namespace tarnwell::ton
