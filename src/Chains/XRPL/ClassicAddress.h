#pragma once

#include "Platform/SecureBytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::xrpl {

// HASH160 of the account's public key.
using AccountID = std::array<std::uint8_t, 20>;

// Type byte 0x00 and the account id in Base58Check with the ledger's alphabet.
std::string encodeClassicAddress(const AccountID& account);
// The account id of a classic address, checksum verified; the text is taken exactly as
// given (no trimming).
std::optional<AccountID> decodeClassicAddress(std::string_view text);
bool isValidClassicAddress(std::string_view text);

// 33-byte compressed secp256k1 public key to its account id. Throws XRPLError for another length.
AccountID accountIdFromPublicKey(ByteView publicKey);

} // namespace tarnwell::xrpl
