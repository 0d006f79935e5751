/*
 * Turns a secret and a password into a versioned record and back. seal draws a random salt,
 * stretches the password into a key with PBKDF2-HMAC-SHA512, and seals the secret under
 * AES-256-GCM with a fresh random nonce. The nonce, followed by the ciphertext and tag, is stored
 * as Base64. open checks the record's header fields, derives the same key, and lets GCM
 * authentication decide whether the password was right. fromJson checks only shape and types, so
 * open must still run its own checks on what fromJson returns.
 */
#include "Services/VaultCrypto.h"

#include "Models/WalletError.h"
#include "Platform/Base64.h"
#include "Platform/Crypto.h"
#include "Platform/Random.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tarnwell::VaultCrypto {

namespace {

// These names are written into every record, and they are the only ones open accepts.
constexpr std::string_view algorithmName = "pbkdf2-hmac-sha512";
constexpr std::string_view cipherName = "aes-256-gcm";
// The smallest box that can decode: a nonce plus a tag, which is exactly what sealing an empty
// secret produces.
constexpr std::size_t boxOverhead = crypto::aesGcmNonceLength + crypto::aesGcmTagLength;

// The password's UTF-8 bytes exactly as typed: no normalisation, trimming or case change.
SecureBytes deriveKey(std::string_view password, ByteView salt, std::uint32_t iterations)
{
    // Any crypto::CryptoError from derivation becomes one internal error, so no CryptoError leaves
    // this function.
    try {
        return crypto::pbkdf2HmacSha512(asBytes(password), salt, iterations, keyLength);
    } catch (const crypto::CryptoError&) {
        throw WalletError::internalError("Key derivation failed.");
    }
}

// A JSON number that is an integer (1 and 1.0 alike), or nothing.
std::optional<std::int64_t> integerValue(const nlohmann::json& value)
{
    if (value.is_number_integer()) {
        // Unsigned values above INT64_MAX are refused rather than wrapped into negatives.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // A float counts only when it is finite and whole within ±9.2e18, which lies inside the
        // int64 range, so the cast is defined: 600000.0 gives 600000, while 1.5 and 1e19 give
        // nothing.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::string> stringValue(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    // A missing key and a non-string value both answer nullopt.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

} // namespace

VaultFile seal(ByteView secret, std::string_view password, std::uint32_t iterations)
{
    Bytes salt;
    try {
        salt = randomBytes(saltLength);
    } catch (const RandomError&) {
        throw WalletError::internalError("Entropy source unavailable.");
    }
    // Each seal draws a new salt, so sealing the same secret under the same password twice gives
    // different keys and records.
    const SecureBytes key = deriveKey(password, salt, iterations);

    Bytes box = randomBytes(crypto::aesGcmNonceLength); // a fresh nonce for every seal
    const Bytes sealed = crypto::aes256GcmSeal(key, box, secret);
    // GCM output is the plaintext length plus the tag; any other length is treated as a failed
    // encryption.
    if (sealed.size() != secret.size() + crypto::aesGcmTagLength)
        throw WalletError::internalError("Encryption failed.");
    // The box is laid out as the nonce followed by ciphertext and tag, and open splits it at
    // aesGcmNonceLength.
    box.insert(box.end(), sealed.begin(), sealed.end());

    VaultFile file;
    file.version = currentVersion;
    file.kdf = {std::string(algorithmName), iterations, base64::encode(salt)};
    file.cipher = cipherName;
    file.ciphertext = base64::encode(box);
    return file;
}

SecureBytes open(const VaultFile& file, std::string_view password)
{
    // Each header check throws vaultCorrupted at the first mismatch; no key is derived until all
    // of them pass.
    if (file.version != currentVersion) throw WalletError::vaultCorrupted();
    if (file.kdf.algorithm != algorithmName) throw WalletError::vaultCorrupted();
    if (file.cipher != cipherName) throw WalletError::vaultCorrupted();
    const auto salt = base64::decode(file.kdf.salt);
    if (!salt) throw WalletError::vaultCorrupted();
    const auto box = base64::decode(file.ciphertext);
    if (!box) throw WalletError::vaultCorrupted();
    // Counts outside minimumIterations..maximumIterations are refused, which also makes the uint32
    // cast below lossless.
    if (file.kdf.iterations < minimumIterations || file.kdf.iterations > maximumIterations)
        throw WalletError::vaultCorrupted();

    const SecureBytes key = deriveKey(password, *salt, static_cast<std::uint32_t>(file.kdf.iterations));
    if (box->size() < boxOverhead) throw WalletError::wrongPassword();
    const ByteView nonce(box->data(), crypto::aesGcmNonceLength);
    const ByteView rest(box->data() + crypto::aesGcmNonceLength, box->size() - crypto::aesGcmNonceLength);
    std::optional<SecureBytes> plaintext;
    try {
        // A wrong password and an altered box cannot be told apart here: both fail authentication,
        // and both report wrongPassword.
        plaintext = crypto::aes256GcmOpen(key, nonce, rest);
    } catch (const crypto::CryptoError&) {
        throw WalletError::wrongPassword();
    }
    if (!plaintext) throw WalletError::wrongPassword();
    return std::move(*plaintext);
}

nlohmann::json toJson(const VaultFile& file)
{
    return {
        {"version", file.version},
        {"kdf", {{"algorithm", file.kdf.algorithm}, {"iterations", file.kdf.iterations}, {"salt", file.kdf.salt}}},
        {"cipher", file.cipher},
        {"ciphertext", file.ciphertext},
    };
}

std::optional<VaultFile> fromJson(std::string_view text)
{
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return std::nullopt; // also a parse failure (discarded)
    const auto kdf = root.find("kdf");
    const auto version = root.find("version");
    // version and iterations are looked up by hand because integerValue takes the value itself,
    // not an object and a key.
    if (kdf == root.end() || !kdf->is_object() || version == root.end()) return std::nullopt;
    const auto iterations = kdf->find("iterations");
    if (iterations == kdf->end()) return std::nullopt;

    VaultFile file;
    const auto versionNumber = integerValue(*version);
    const auto iterationCount = integerValue(*iterations);
    auto algorithm = stringValue(*kdf, "algorithm");
    auto salt = stringValue(*kdf, "salt");
    auto cipher = stringValue(root, "cipher");
    auto ciphertext = stringValue(root, "ciphertext");
    // Every field must be present with the right type; the record is filled only once all six are
    // known.
    if (!versionNumber || !iterationCount || !algorithm || !salt || !cipher || !ciphertext) return std::nullopt;
    file.version = *versionNumber;
    file.kdf = {std::move(*algorithm), *iterationCount, std::move(*salt)};
    file.cipher = std::move(*cipher);
    file.ciphertext = std::move(*ciphertext);
    return file;
}

} // namespace tarnwell::VaultCrypto
