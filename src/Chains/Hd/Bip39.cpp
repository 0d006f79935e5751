/*
 * Converts between entropy and mnemonic phrases, and turns a phrase into a wallet seed.
 * mnemonicFromEntropy appends SHA-256 checksum bits and cuts the bit string into 11-bit word
 * indices, and entropyFromMnemonic reverses this and checks the checksum. seed() normalises the
 * phrase and passphrase to NFKD with ICU and stretches them with PBKDF2-HMAC-SHA512. Entropy,
 * phrases, digests and intermediate buffers are held in wiping containers or wiped after use.
 */
#include "Chains/Hd/Bip39.h"

#include "Chains/Hd/HdError.h"
#include "Platform/Crypto.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace tarnwell::hd::bip39 {

namespace {

constexpr std::uint64_t seedRounds = 2048;
constexpr std::size_t seedLength = 64;

using SecureUChars = std::vector<UChar, WipingAllocator<UChar>>;

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// NFKD of UTF-8 text, every intermediate in wiped memory. ICU's C API writes into our own
// buffers as long as they are large enough, so they are sized for the worst expansion up front.
SecureString nfkd(std::string_view text)
{
    if (isAscii(text)) return SecureString(text); // ASCII is its own NFKD form
    // Caps the input so every buffer size below fits int32_t, since 4096 × 18 × 3 is far under its
    // limit.
    if (text.size() > 4096) throw HdError("Text too long to normalise.");
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status)) throw HdError("Unicode normalisation unavailable.");

    // A UTF-8 string never needs more UTF-16 units than it has bytes, and the extra slot covers
    // the terminator ICU may write.
    SecureUChars utf16(text.size() + 1);
    int32_t utf16Length = 0;
    u_strFromUTF8(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16Length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) throw HdError("Text is not valid UTF-8.");

    // No code point decomposes into more than 18 under NFKD.
    SecureUChars decomposed(static_cast<std::size_t>(utf16Length) * 18 + 1);
    const int32_t decomposedLength = unorm2_normalize(normalizer, utf16.data(), utf16Length, decomposed.data(),
                                                      static_cast<int32_t>(decomposed.size()), &status);
    if (U_FAILURE(status)) throw HdError("Unicode normalisation failed.");

    // Each UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair of two units takes
    // four.
    SecureString out(static_cast<std::size_t>(decomposedLength) * 3 + 1, '\0');
    int32_t outLength = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, decomposed.data(), decomposedLength, &status);
    if (U_FAILURE(status)) throw HdError("Unicode normalisation failed.");
    // Shrinks the string to the written length, dropping the spare space and the terminator.
    out.resize(static_cast<std::size_t>(outLength));
    return out;
}

// Bit `i` (most significant first) of `bytes`.
bool bitAt(ByteView bytes, std::size_t i) { return (bytes[i / 8] >> (7 - i % 8)) & 1; }

} // namespace

std::optional<unsigned> wordIndex(std::string_view word)
{
    const auto& words = englishWords();
    // A binary search, so englishWords() must be sorted in the same byte order that string_view
    // comparison uses. Matching is exact and case-sensitive.
    const auto it = std::lower_bound(words.begin(), words.end(), word);
    if (it == words.end() || *it != word) return std::nullopt;
    return static_cast<unsigned>(it - words.begin());
}

SecureString mnemonicFromEntropy(ByteView entropy)
{
    if (entropy.size() < 16 || entropy.size() > 32 || entropy.size() % 4 != 0)
        throw HdError("Entropy must be 16 to 32 bytes, a multiple of 4.");
    // The checksum is entropy bits / 32, between 4 and 8 bits, so the first digest byte is enough.
    // For example, 16 bytes use its top 4 bits.
    Bytes digest = crypto::sha256(entropy);
    SecureBytes bits(entropy.begin(), entropy.end());
    bits.push_back(digest[0]); // at most 8 checksum bits are used
    secureWipe(digest.data(), digest.size());

    // Entropy plus checksum bits are divided into 11-bit words. 16 bytes give 128 + 4 = 132 bits,
    // or 12 words, and 32 bytes give 264 bits, or 24 words.
    const std::size_t wordCount = entropy.size() * 8 * 33 / 32 / 11;
    const auto& words = englishWords();
    SecureString phrase;
    phrase.reserve(wordCount * 9);
    for (std::size_t w = 0; w < wordCount; ++w) {
        unsigned index = 0;
        // Reads 11 bits, most significant first, giving an index from 0 to 2047.
        for (std::size_t b = 0; b < 11; ++b) index = (index << 1) | (bitAt(bits, w * 11 + b) ? 1u : 0u);
        if (w) phrase.push_back(' ');
        phrase.append(words[index]);
    }
    return phrase;
}

std::optional<SecureBytes> entropyFromMnemonic(std::string_view mnemonic)
{
    // Words separated by single blanks, nothing before or after.
    std::size_t wordCount = 0;
    // 33 bytes hold the 264 bits of the longest, 24-word phrase, and the word-count check stops
    // before anything is written past them.
    SecureBytes packed((24 * 11 + 7) / 8, 0);
    std::size_t bit = 0;
    std::size_t start = 0;
    while (true) {
        // An empty segment is not a word and fails. Such segments come from a leading, trailing or
        // doubled blank, or from an empty phrase.
        const std::size_t end = std::min(mnemonic.find(' ', start), mnemonic.size());
        const auto index = wordIndex(mnemonic.substr(start, end - start));
        if (!index || ++wordCount > 24) return std::nullopt;
        for (int b = 10; b >= 0; --b, ++bit)
            if ((*index >> b) & 1) packed[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        if (end == mnemonic.size()) break;
        start = end + 1;
    }
    // Accepts only 12, 15, 18, 21 or 24 words.
    if (wordCount < 12 || wordCount % 3 != 0) return std::nullopt;

    // For example, 12 words give 132 bits, 4 of them checksum bits, and 16 entropy bytes.
    const std::size_t totalBits = wordCount * 11;
    const std::size_t checksumBits = totalBits / 33;
    const std::size_t entropyBytes = (totalBits - checksumBits) / 8;
    SecureBytes entropy(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(entropyBytes));
    Bytes digest = crypto::sha256(entropy);
    bool matches = true;
    // Compares every checksum bit rather than stopping at the first difference.
    for (std::size_t i = 0; i < checksumBits; ++i) matches &= bitAt(digest, i) == bitAt(packed, entropyBytes * 8 + i);
    secureWipe(digest.data(), digest.size());
    if (!matches) return std::nullopt;
    return entropy;
}

bool isValid(std::string_view mnemonic) { return entropyFromMnemonic(mnemonic).has_value(); }

// The phrase is not checked against the word list or checksum here, so any text gives a seed.
SecureBytes seed(std::string_view mnemonic, std::string_view passphrase)
{
    const SecureString password = nfkd(mnemonic);
    SecureString salt("mnemonic");
    salt.append(nfkd(passphrase));
    return crypto::pbkdf2HmacSha512(password.bytes(), salt.bytes(), seedRounds, seedLength);
}

} // namespace tarnwell::hd::bip39
