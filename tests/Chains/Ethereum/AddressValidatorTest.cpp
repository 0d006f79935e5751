/*
 * Checks Ethereum address text against EIP-55. checksumAddress turns 40 hex digits into their
 * checksum case, and AddressValidator::validate sorts input into valid, validNoChecksum or
 * invalid, carrying the checksummed text whenever it is not invalid. Input in a single case whose
 * checksum form is mixed counts as validNoChecksum. Input already in checksum form, including
 * forms with no letters or a single case, counts as valid, and a wrong mix of cases is invalid.
 */
#include "Chains/Ethereum/AddressValidator.h"
#include "Chains/Ethereum/Eip55.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using AddressValidator::Validity;

// The standard mixed-case examples of EIP-55.
const char* const kEip55[] = {
    "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359",
    "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb",
    "0x52908400098527886E0F7030069857D2E4169EE7", "0x8617E340B3D01FA5F11F306F4090FD50E238070D",
    "0xde709f2102306220921060314715629080e2fb77", "0x27b1fdb04752bbc536007a920d24acb045561c26",
};

TEST(AddressValidator, Eip55Vectors)
{
    for (const char* a : kEip55) {
        // a + 2 skips the "0x", since checksumAddress is given the bare digits.
        EXPECT_EQ(eth::checksumAddress(std::string_view(a + 2)), a);
        EXPECT_EQ(AddressValidator::validate(a), Validity::valid(a));
    }
}

TEST(AddressValidator, ValidityTable)
{
    const std::string mixed = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
    std::string lower = mixed, upper = "0x";
    for (std::size_t i = 2; i < lower.size(); ++i) lower[i] = static_cast<char>(std::tolower(lower[i]));
    for (std::size_t i = 2; i < mixed.size(); ++i) upper += static_cast<char>(std::toupper(mixed[i]));
    std::string flipped = mixed;
    // Flipping the case of one letter breaks the checksum, which is invalid rather than unchecked.
    flipped[3] = 'A'; // "a" -> "A"
    const std::string digitsOnly = "0x1234567890123456789012345678901234567890";

    struct Case {
        std::string text;
        Validity expected;
    };
    // The prefix must be a lowercase "0x" followed by exactly 40 hex digits. Surrounding
    // whitespace, including U+00A0, is trimmed before the check, but a non-ASCII character among
    // the digits makes the input invalid.
    const Case cases[] = {
        {lower, Validity::validNoChecksum(mixed)},
        {upper, Validity::validNoChecksum(mixed)},
        {mixed, Validity::valid(mixed)},
        {flipped, Validity::invalid()},
        {digitsOnly, Validity::valid(digitsOnly)},
        {"0X5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", Validity::invalid()},
        {mixed.substr(0, 41), Validity::invalid()},
        {mixed + "a", Validity::invalid()},
        {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAeg", Validity::invalid()},
        {mixed + " ", Validity::valid(mixed)},
        {" " + lower + "\n", Validity::validNoChecksum(mixed)},
        {"\u00a0" + mixed, Validity::valid(mixed)},
        {"", Validity::invalid()},
        {"0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeA\u00e9", Validity::invalid()},
    };
    for (const Case& c : cases) EXPECT_EQ(AddressValidator::validate(c.text), c.expected) << c.text;
}
