#pragma once

#include "Chains/Tron/Transaction.h"
#include "Platform/SecureBytes.h"

#include <optional>

namespace tarnwell::tron {

inline constexpr std::size_t signatureLength = 65;

// 65 bytes r || s || v over the txID (RFC 6979, low-S; v is the recovery id, 0 or 1).
// Throws hd::HdError for an invalid key.
Bytes sign(const Transaction& transaction, ByteView privateKey);

// The 21-byte account id that made `signature` over `transaction`, or nullopt.
std::optional<Bytes> signer(const Transaction& transaction, ByteView signature);

} // namespace tarnwell::tron
