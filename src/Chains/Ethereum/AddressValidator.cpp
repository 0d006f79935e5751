/*
 * Classifies pasted address text after trimming white space: an exact EIP-55 match is valid,
 * single-case hex is valid without checksum, and anything else is invalid.
 */
#include "Chains/Ethereum/AddressValidator.h"

#include "Chains/Ethereum/Eip55.h"
#include "Utils/Text.h"

namespace tarnwell::AddressValidator {

Validity validate(std::string_view input)
{
    const std::string_view text = text::trimWhitespaceAndNewlines(input);
    // Only a lowercase "0x" prefix passes here, unlike addressBytes.
    if (text.size() != 42 || text[0] != '0' || text[1] != 'x') return Validity::invalid();
    const std::string_view digits = text.substr(2);
    const auto checksummed = eth::checksumAddress(digits);
    if (!checksummed) return Validity::invalid();
    if (*checksummed == text) return Validity::valid(std::string(text));
    bool lower = false;
    bool upper = false;
    for (char c : digits) {
        if (c >= 'a' && c <= 'f') lower = true;
        if (c >= 'A' && c <= 'F') upper = true;
    }
    // Mixed case that differs from the EIP-55 form is a checksum mismatch, such as one letter's
    // case flipped.
    if (lower && upper) return Validity::invalid();
    return Validity::validNoChecksum(*checksummed);
}

} // namespace tarnwell::AddressValidator
