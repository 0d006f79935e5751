#pragma once

#include "Platform/SecureBytes.h"

#include <array>
#include <optional>
#include <string_view>

namespace tarnwell::hd::bip39 {

// The BIP-39 English word list, in order.
const std::array<std::string_view, 2048>& englishWords();
std::optional<unsigned> wordIndex(std::string_view word);

// 16 to 32 bytes of entropy (a multiple of 4) to words joined by single blanks. Throws HdError.
SecureString mnemonicFromEntropy(ByteView entropy);
// Words (single blanks, lower case) to entropy when every word is in the list and the
// checksum holds, for any BIP-39 length (12, 15, 18, 21, 24 words).
std::optional<SecureBytes> entropyFromMnemonic(std::string_view mnemonic);
bool isValid(std::string_view mnemonic);

// PBKDF2-HMAC-SHA512, 2048 rounds, over the NFKD forms of the phrase and "mnemonic" + passphrase.
SecureBytes seed(std::string_view mnemonic, std::string_view passphrase = {});

} // namespace tarnwell::hd::bip39
