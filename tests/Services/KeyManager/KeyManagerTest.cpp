/*
 * Exercises KeyManager end to end: how a recovery phrase is normalised, validated and turned into
 * keys, how it is sealed into the JSON vault file and opened again, and how saving, creating and
 * deleting behave on the file system. The phrase tests call the static normalize, validate and
 * derive directly. The file tests use KeyManagerFileTest, whose manager points at a vault.json
 * inside a subfolder of a temporary folder that does not exist yet. Failures are compared by error
 * kind through failureOf, and by exact message where the wording matters. Some tests install a
 * process-wide hook that runs just before the temporary file would be moved into place; they reset
 * it to nullptr afterwards so that later tests are not affected.
 */
#include "Services/KeyManager.h"
#include "Models/WalletError.h"
#include "Platform/AtomicFile.h"
#include "Platform/Base64.h"
#include "Platform/JsonWriter.h"
#include "Platform/Paths.h"
#include "Services/VaultCrypto.h"
#include "Services/VaultPayload.h"
#include "Utils/Hex.h"
#include "VaultTestSupport.h"
#include "support/TestPhrase.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tarnwell;
using tarnwell::testing::failureOf;
using tarnwell::testing::readFile;
using tarnwell::testing::TempFolder;
using tarnwell::testing::testPhrase;
using tarnwell::testing::writeFile;

namespace {

// Round count handed to every test-built manager and sealed vault, so that sealing stays quick;
// the layout checks expect this same number back in the file.
constexpr std::uint32_t fastRounds = 10000;
// The address that the test phrase must derive to; shared by the normalisation, save and unlock
// tests.
const std::string abandonAddress = "0x9858EfFD232B4033E47d90003D41EC34EcaEda94";
const std::string legalPhrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
const std::string password = "vault password";

// Returns the permission bits of a path so that tests can compare them with 0600.
mode_t modeOf(const std::filesystem::path& path)
{
    // Zero-initialised, so if stat fails the failure is recorded and the function returns 0
    // instead of reading garbage.
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // 07777 keeps the setuid, setgid and sticky bits as well as rwx, so an unexpected special bit
    // also fails the 0600 comparison.
    return info.st_mode & 07777;
}

// The vault layout written out by hand: sorted keys, two-blank indent, " : ", "\/", no final newline.
std::string expectedLayout(const std::string& salt, const std::string& ciphertext, std::int64_t iterations)
{
    // Searching again from at + 2 skips the two characters just inserted. For example, "a/b"
    // becomes "a\/b" with the slash at index 2, and the next search starts at 3, so that slash is
    // not replaced a second time.
    auto escape = [](std::string text) {
        for (std::size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 2))
            text.replace(at, 1, "\\/");
        return text;
    };
    return "{\n"
           "  \"cipher\" : \"aes-256-gcm\",\n"
           "  \"ciphertext\" : \""
         + escape(ciphertext)
         + "\",\n"
           "  \"kdf\" : {\n"
           "    \"algorithm\" : \"pbkdf2-hmac-sha512\",\n"
           "    \"iterations\" : "
         + std::to_string(iterations)
         + ",\n"
           "    \"salt\" : \""
         + escape(salt)
         + "\"\n"
           "  },\n"
           "  \"version\" : 1\n"
           "}";
}

// A vault sealed around an arbitrary payload, the way a damaged or foreign file would look.
void writeVaultWithPayload(const std::filesystem::path& path, std::string_view payload)
{
    // The vault is sealed directly through VaultCrypto and the fixed test password, so the payload
    // can be any text that KeyManager would never write itself.
    const auto file = VaultCrypto::seal(asBytes(payload), password, fastRounds);
    writeFile(path, json::pretty(VaultCrypto::toJson(file)));
}

// Members initialise in declaration order: folder first, then vaultPath built from it, then
// manager built from vaultPath. Reordering them would use an unset path.
class KeyManagerFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    // The extra folder level is not created here, so tests can see whether saving creates it or a
    // failure leaves it absent.
    std::filesystem::path vaultPath = folder / "Tarnwell" / "vault.json";
    KeyManager manager{vaultPath, fastRounds};
};

} // namespace

TEST(KeyManagerPhrase, NormalisesCaseAndWhiteSpace)
{
    // Eleven "abandon" and one "About", separated by assorted runs of white space with stray case,
    // plus leading and trailing blanks.
    const std::string messy = "  ABANDON\tabandon\n\nabandon  abandon\r\nabandon\xC2\xA0"
                              "abandon\xE2\x80\x83"
                              "abandon\xE3\x80\x80"
                              "abandon\xC2\x85"
                              "abandon\xE2\x80\xA8"
                              "abandon\xE2\x80\xA9"
                              "abandon\v\fAbout \n";
    // normalize, validate and derive must all agree on the same cleaned phrase, and derive must
    // return the normalised form, not the input.
    EXPECT_TRUE(KeyManager::normalize(messy).view() == testPhrase);
    EXPECT_TRUE(KeyManager::validate(messy));
    EXPECT_EQ(KeyManager::derive(messy).address, abandonAddress);
    EXPECT_TRUE(KeyManager::derive(messy).mnemonic.view() == testPhrase);
}

TEST(KeyManagerPhrase, EveryUnicodeWhiteSpaceSeparatesWords)
{
    // The whole White_Space set: C0 breaks, blank, next line, every space separator, line and paragraph separators.
    const char* const separators[] = {
        "\t",           "\n",           "\v",           "\f",           "\r",           " ",
        "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
        "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
        "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80",
    };
    // Each separator in turn replaces every single space, and is also added at both ends.
    for (const char* separator : separators) {
        std::string phrase = testPhrase;
        // The search restarts just past the inserted separator, whose byte length varies. This
        // keeps a multi-byte separator from being searched inside, and a single space from being
        // found again.
        for (std::size_t at = phrase.find(' '); at != std::string::npos;
             at = phrase.find(' ', at + std::strlen(separator)))
            phrase.replace(at, 1, separator);
        phrase = separator + phrase + separator;
        // The separator's bytes in hex go into the failure message, because they do not print
        // readably.
        EXPECT_TRUE(KeyManager::normalize(phrase).view() == testPhrase) << Hex::string(asBytes(separator));
        EXPECT_TRUE(KeyManager::validate(phrase)) << Hex::string(asBytes(separator));
    }
    // Look-alikes outside the set stay inside the word, which then fails.
    for (const char* other : {"\xE2\x80\x8B", "\xEF\xBB\xBF", "\xE1\xA0\x8E", "\x1F", "\xC2\xAD"}) {
        // testPhrase starts with the seven letters of "abandon", so substr(7) begins at the first
        // space. The look-alike ends up glued to the first word, and the word count stays the
        // same.
        const std::string phrase = "abandon" + std::string(other) + std::string(testPhrase).substr(7);
        // Normalising must leave the text byte for byte unchanged, so the glued word is neither
        // split nor stripped.
        EXPECT_TRUE(KeyManager::normalize(phrase).view() == phrase) << Hex::string(asBytes(other));
        EXPECT_FALSE(KeyManager::validate(phrase)) << Hex::string(asBytes(other));
    }
}

TEST(KeyManagerPhrase, NormalisingChangesNothingElse)
{
    // Only letter case changes: punctuation and digits stay, and nothing is split off.
    EXPECT_TRUE(KeyManager::normalize("Abandon, ABOUT. 12").view() == "abandon, about. 12");
    EXPECT_TRUE(KeyManager::normalize("\xC3\x80"
                                      "B\xCE\xA3\xCE\x91")
                    .view()
                == "\xC3\xA0"
                   "b\xCF\x83\xCE\xB1");                                                 // ÀBΣΑ
    EXPECT_TRUE(KeyManager::normalize("\xCE\x91\xCE\xA3").view() == "\xCE\xB1\xCF\x82"); // final sigma in context
    EXPECT_TRUE(KeyManager::normalize("\xC4\xB0").view() == "i\xCC\x87"); // İ: default (not Turkish) mapping
    EXPECT_TRUE(KeyManager::normalize("a\xE2\x80\x8B"
                                      "b")
                    .view()
                == "a\xE2\x80\x8B"
                   "b"); // zero-width space is no separator
    // Input that is only white space normalises to an empty string.
    EXPECT_TRUE(KeyManager::normalize(" \t\n").view().empty());
    EXPECT_FALSE(KeyManager::validate("abandon\xE2\x80\x8B"
                                      "abandon abandon abandon abandon abandon abandon abandon "
                                      "abandon abandon abandon about"));
    // Bytes that form no word still give false rather than an exception.
    EXPECT_FALSE(KeyManager::validate("\xFF\xFE"));
}

TEST(KeyManagerPhrase, AcceptsOnlyTwelveOrTwentyFourWords)
{
    EXPECT_TRUE(KeyManager::validate(testPhrase));
    // Twenty-three "zoo" and "vote", the 24-word case, alongside the 12-word testPhrase.
    EXPECT_TRUE(KeyManager::validate("zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo "
                                     "zoo zoo zoo vote"));
    // Valid BIP-39 phrases of 15, 18 and 21 words.
    const std::vector<std::string> otherLengths = {
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon address",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon abandon abandon abandon agent",
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "abandon abandon abandon abandon abandon abandon abandon admit",
    };
    // These phrases would pass a checker that accepts any standard length. They must fail here, in
    // validate and in derive alike.
    for (const auto& phrase : otherLengths) {
        SCOPED_TRACE(phrase);
        EXPECT_FALSE(KeyManager::validate(phrase));
        // derive reports a rejected phrase as invalidMnemonic, the same kind as for any other bad
        // phrase.
        EXPECT_EQ(failureOf([&] { KeyManager::derive(phrase); }), WalletError::Kind::invalidMnemonic);
    }
    for (const std::string& phrase : std::vector<std::string>{
             std::string("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                         "abandon"), // checksum
             std::string("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                         "abuot"), // not a word
             std::string(""),
             std::string(testPhrase) + " about",
         }) {
        EXPECT_FALSE(KeyManager::validate(phrase)) << phrase;
        EXPECT_EQ(failureOf([&] { KeyManager::derive(phrase); }), WalletError::Kind::invalidMnemonic);
    }
    // The user-facing wording of invalidMnemonic is fixed and checked exactly.
    try {
        KeyManager::derive("not a phrase");
    } catch (const WalletError& error) {
        EXPECT_STREQ(error.what(), "This recovery phrase is not valid. Check the words and their order.");
    }
}

TEST(KeyManagerPhrase, DerivesTheStandardAccounts)
{
    // Compared with known vectors for the first account of each phrase; the private key is
    // compared as bare hex.
    const auto wallet = KeyManager::derive(testPhrase);
    EXPECT_EQ(wallet.address, abandonAddress);
    EXPECT_TRUE(Hex::bare(wallet.privateKey) == "1ab1d5cbdf1c880a1b51eacfa0f3d173ec9ecd4690390f52c000d0349159e644");
    EXPECT_TRUE(wallet.mnemonic.view() == testPhrase);
    // The common development phrase and its first account.
    const auto dev = KeyManager::derive("test test test test test test test test test test test junk");
    EXPECT_EQ(dev.address, "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");
    EXPECT_TRUE(Hex::bare(dev.privateKey) == "ac034d73c4336f31b131912e0cae383cb29339e0898d84b14b75a5d3b34f9cc7");
}

TEST(KeyManagerPhrase, GeneratesTwelveLowerCaseWords)
{
    // Generating phrases needs no vault, so the path is never touched.
    KeyManager manager{std::filesystem::path("/nonexistent/vault.json")};
    const SecureString a = manager.generateMnemonic();
    const SecureString b = manager.generateMnemonic();
    for (const SecureString* phrase : {&a, &b}) {
        // Eleven spaces means exactly twelve words with single separators.
        EXPECT_EQ(std::count(phrase->begin(), phrase->end(), ' '), 11);
        EXPECT_TRUE(
            std::all_of(phrase->begin(), phrase->end(), [](char c) { return c == ' ' || (c >= 'a' && c <= 'z'); }));
        // Generated output is already in normal form, so normalising it changes nothing.
        EXPECT_TRUE(KeyManager::normalize(phrase->view()) == *phrase);
        EXPECT_TRUE(KeyManager::validate(phrase->view()));
    }
    // Two independent draws; a repeat is vanishingly unlikely for twelve-word entropy.
    EXPECT_FALSE(a == b);
}

TEST(KeyManagerLocation, DefaultIsVaultJsonInTheDataFolder)
{
    TempFolder data, config;
    // The manager is built while the override is active. The override is cleared before the
    // checks, so the result shows the path was captured at construction.
    paths::overrideForTesting(data.path(), config.path());
    const KeyManager manager;
    paths::overrideForTesting({}, {});
    EXPECT_EQ(manager.vaultURL(), data.path() / "vault.json");
    EXPECT_FALSE(manager.hasVault());
}

TEST_F(KeyManagerFileTest, SaveThenUnlock)
{
    EXPECT_FALSE(manager.hasVault());
    // Blanks and a newline around the phrase must not reach the vault; the unlocked mnemonic below
    // comes back clean.
    const auto saved = manager.saveWallet("  " + std::string(testPhrase) + "\n", password);
    EXPECT_TRUE(manager.hasVault());
    EXPECT_EQ(saved.address, abandonAddress);
    // The vault file must be readable and writable by its owner only.
    EXPECT_EQ(modeOf(vaultPath), 0600u);

    // Unlocking yields the same address, key and phrase, and exporting the phrase gives the same
    // text.
    const auto unlocked = manager.unlock(password);
    EXPECT_EQ(unlocked.address, saved.address);
    EXPECT_TRUE(unlocked.privateKey == saved.privateKey);
    EXPECT_TRUE(unlocked.mnemonic.view() == testPhrase);
    EXPECT_TRUE(manager.exportMnemonic(password).view() == testPhrase);
    // Nothing but the vault in its folder: no temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(vaultPath.parent_path()), {}), 1);
}

// Checks the exact bytes: the salt and ciphertext are random, so they are read back from the file
// and placed into the hand-built template.
TEST_F(KeyManagerFileTest, FileLayoutToTheByte)
{
    manager.saveWallet(testPhrase, password);
    const std::string text = readFile(vaultPath);
    const auto record = VaultCrypto::fromJson(text);
    ASSERT_TRUE(record);
    // 10000 is fastRounds, the count given to the fixture's manager.
    EXPECT_EQ(text, expectedLayout(record->kdf.salt, record->ciphertext, 10000));
    EXPECT_NE(text.back(), '\n');

    // The sealed payload is compact JSON with "/" escaped.
    const SecureBytes plaintext = VaultCrypto::open(*record, password);
    // A view over the decrypted bytes; valid only while plaintext lives.
    const std::string_view payload(reinterpret_cast<const char*>(plaintext.data()), plaintext.size());
    // The derivation path is written into the payload, with slashes escaped like the outer file.
    EXPECT_TRUE(payload
                == "{\"derivationPath\":\"m\\/44'\\/60'\\/0'\\/0\\/0\",\"mnemonic\":\"" + std::string(testPhrase)
                       + "\"}");
}

TEST(KeyManagerSealing, SealsWithSixHundredThousandRounds)
{
    TempFolder folder;
    // Built without a round count, so this shows the default used when sealing.
    const KeyManager manager{folder / "vault.json"};
    manager.saveWallet(legalPhrase, password);
    const std::string text = readFile(folder / "vault.json");
    const auto record = VaultCrypto::fromJson(text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kdf.iterations, 600000);
    EXPECT_EQ(text, expectedLayout(record->kdf.salt, record->ciphertext, 600000));
    // The default-strength vault still opens to the phrase it sealed.
    EXPECT_EQ(manager.unlock(password).address, KeyManager::derive(legalPhrase).address);
}

TEST_F(KeyManagerFileTest, OpensAVaultSealedByAnIndependentImplementation)
{
    // Made by make-oracle-vault.py with Python's hashlib and cryptography.
    std::filesystem::create_directories(vaultPath.parent_path());
    // A fixture sealed outside this code base with "correct horse battery staple"; opening it
    // shows that the key derivation and cipher match the standard algorithms, not just each other.
    std::filesystem::copy_file(std::string(TARNWELL_TEST_DIR) + "/Services/KeyManager/oracle-vault.json", vaultPath);
    const auto wallet = manager.unlock("correct horse battery staple");
    EXPECT_TRUE(wallet.mnemonic.view() == legalPhrase);
    EXPECT_EQ(wallet.address, KeyManager::derive(legalPhrase).address);
    // The fixture also rejects the wrong password, so the right password above is really being
    // checked.
    EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::wrongPassword);
}

TEST_F(KeyManagerFileTest, LayoutMatchesAHandWrittenFile)
{
    // vault-layout.json is the independent vault above, laid out by hand: sorted keys, two blanks per
    // level, " : ", "\/" in the ciphertext, no final newline.
    const std::string fixture = readFile(std::string(TARNWELL_TEST_DIR) + "/Services/KeyManager/vault-layout.json");
    // Parsed, re-serialised and compared byte for byte: writing a record reproduces the hand
    // layout exactly.
    const auto record = VaultCrypto::fromJson(fixture);
    ASSERT_TRUE(record);
    EXPECT_EQ(json::pretty(VaultCrypto::toJson(*record)), fixture);
    // Both fixtures parse to equal records, so they differ only in formatting.
    EXPECT_EQ(
        VaultCrypto::fromJson(readFile(std::string(TARNWELL_TEST_DIR) + "/Services/KeyManager/oracle-vault.json")),
        record);
    std::filesystem::create_directories(vaultPath.parent_path());
    writeFile(vaultPath, fixture);
    EXPECT_TRUE(manager.unlock("correct horse battery staple").mnemonic.view() == legalPhrase);
}

TEST_F(KeyManagerFileTest, WrongPasswordAndFlippedByte)
{
    manager.saveWallet(testPhrase, password);
    try {
        // The password differs only in the case of its first letter, which must count as a
        // different password.
        manager.unlock("Vault password");
        FAIL();
    } catch (const WalletError& error) {
        EXPECT_EQ(error.kind(), WalletError::Kind::wrongPassword);
        EXPECT_STREQ(error.what(), "Incorrect password.");
    }
    // A single bit of the sealed data is flipped and the file is written back in compact JSON, so
    // parsing the header still succeeds.
    auto json = nlohmann::json::parse(readFile(vaultPath));
    Bytes box = *base64::decode(json["ciphertext"].get<std::string>());
    box[20] ^= 0x80;
    json["ciphertext"] = base64::encode(box);
    writeFile(vaultPath, json.dump());
    // Authenticated decryption cannot tell damaged data from a wrong key, so both report
    // wrongPassword rather than vaultCorrupted.
    EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::wrongPassword);
}

// A vault an earlier build sealed under a pasted line break opens with the text as typed once
// the text without it is refused; a vault sealed without one opens with that first. Neither
// is sealed again.
TEST_F(KeyManagerFileTest, ThePasswordAsTypedOpensAVaultSealedWithItsLineBreak)
{
    // Each Password holds two candidates. The cases show that the first is tried first, and the
    // second only when the first fails and the second is not empty.
    const struct {
        const char* sealedWith;
        KeyManager::Password typed;
        bool opens;
    } cases[] = {
        {"pass\nword", {SecureString("password"), SecureString("pass\nword")}, true},
        {"pass\r\nword\n", {SecureString("password"), SecureString("pass\r\nword\n")}, true},
        {"password", {SecureString("password"), SecureString("pass\nword")}, true},
        {"pass\nword", {SecureString("password"), SecureString()}, false},
        {"pass\nword", {SecureString("pass\nword"), SecureString()}, true},
        {"password", {SecureString("wrong one"), SecureString("wrong\none")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sealedWith);
        // Each case seals a fresh vault, which replaces the previous one.
        manager.saveWallet(testPhrase, c.sealedWith);
        const std::string sealed = readFile(vaultPath);
        if (c.opens) {
            EXPECT_EQ(manager.unlock(c.typed).address, abandonAddress);
        } else {
            EXPECT_EQ(failureOf([&] { manager.unlock(c.typed); }), WalletError::Kind::wrongPassword);
        }
        // Opening by either candidate must not write the vault back.
        EXPECT_EQ(readFile(vaultPath), sealed);
    }
}

TEST_F(KeyManagerFileTest, AlteredHeaderIsCorrupted)
{
    manager.saveWallet(testPhrase, password);
    const auto original = nlohmann::json::parse(readFile(vaultPath));
    // Every alteration below must be reported as vaultCorrupted, never as a wrong password. Header
    // names are compared case-sensitively, 9999 rounds is refused while 10000 is accepted, so is
    // one past the 32-bit range, a salt with a trailing newline, a non-base64 ciphertext, a number
    // given as a string, and a missing or mistyped member.
    const std::vector<std::function<void(nlohmann::json&)>> alterations = {
        [](nlohmann::json& j) { j["version"] = 2; },
        [](nlohmann::json& j) { j["kdf"]["algorithm"] = "PBKDF2-HMAC-SHA512"; },
        [](nlohmann::json& j) { j["cipher"] = "aes-256-GCM"; },
        [](nlohmann::json& j) { j["kdf"]["iterations"] = 9999; },
        [](nlohmann::json& j) { j["kdf"]["iterations"] = 4294967296; },
        [](nlohmann::json& j) { j["kdf"]["salt"] = j["kdf"]["salt"].get<std::string>() + "\n"; },
        [](nlohmann::json& j) { j["ciphertext"] = "not base64!"; },
        [](nlohmann::json& j) { j["kdf"]["iterations"] = "600000"; },
        [](nlohmann::json& j) { j.erase("cipher"); },
        [](nlohmann::json& j) { j["kdf"].erase("salt"); },
        [](nlohmann::json& j) { j["kdf"] = "pbkdf2"; },
    };
    for (std::size_t i = 0; i < alterations.size(); ++i) {
        auto altered = original;
        alterations[i](altered);
        // Written with two-space indentation, which differs from the saved layout, so only the
        // altered field can cause the refusal.
        writeFile(vaultPath, altered.dump(2));
        EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::vaultCorrupted) << i;
    }
    // Whole-file damage: empty, not JSON, JSON of the wrong shape, and a valid vault cut off after
    // 40 characters.
    for (const std::string& text : std::vector<std::string>{std::string(), std::string("not json"),
                                                            std::string("[1,2]"), original.dump().substr(0, 40)}) {
        writeFile(vaultPath, text);
        EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::vaultCorrupted) << text;
    }
}

TEST_F(KeyManagerFileTest, NoVaultAndUnreadableVault)
{
    try {
        // A missing file is noVault, with a fixed message, before any password check.
        manager.unlock(password);
        FAIL();
    } catch (const WalletError& error) {
        EXPECT_EQ(error.kind(), WalletError::Kind::noVault);
        EXPECT_STREQ(error.what(), "No wallet exists on this computer yet.");
    }
    EXPECT_EQ(failureOf([&] { manager.exportMnemonic(password); }), WalletError::Kind::noVault);
    // hasVault only sees that something is at the path; opening it then fails as vaultCorrupted.
    std::filesystem::create_directories(vaultPath); // an item that is not a readable file
    EXPECT_TRUE(manager.hasVault());
    EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::vaultCorrupted);
    std::filesystem::remove(vaultPath);
    // 2 << 20 is 2,097,152 bytes of blanks, refused as vaultCorrupted like the other unreadable
    // items.
    writeFile(vaultPath, std::string(2 << 20, ' ')); // far larger than any vault
    EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::vaultCorrupted);
}

TEST_F(KeyManagerFileTest, PayloadIsReadStrictlyAndItsPathIgnored)
{
    std::filesystem::create_directories(vaultPath.parent_path());
    // The payload names account 7, yet the address is still that of account 0, so the stored
    // derivation path is not used.
    writeVaultWithPayload(vaultPath, R"({"mnemonic":")" + std::string(testPhrase)
                                         + R"(","derivationPath":"m\/44'\/60'\/0'\/0\/7"})");
    EXPECT_EQ(manager.unlock(password).address, abandonAddress);

    // Key order, escapes and extra keys do not matter.
    writeVaultWithPayload(vaultPath, R"({ "v": 2, "derivationPath": "x", "mnemonic": "\u0061bandon)"
                                         + std::string(testPhrase).substr(7) + "\" }");
    EXPECT_EQ(manager.unlock(password).address, abandonAddress);

    // A missing derivationPath, text that is not JSON, an empty payload, and a mnemonic that is
    // not a string are each vaultCorrupted.
    for (const std::string& payload :
         std::vector<std::string>{R"({"mnemonic":")" + std::string(testPhrase) + R"("})", std::string("plain text"),
                                  std::string(), std::string(R"({"mnemonic":7,"derivationPath":"m"})")}) {
        writeVaultWithPayload(vaultPath, payload);
        EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::vaultCorrupted) << payload;
    }
    // A well-formed payload whose phrase is invalid reports invalidMnemonic instead.
    writeVaultWithPayload(vaultPath, R"({"mnemonic":"abandon about","derivationPath":"m"})");
    EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::invalidMnemonic);
}

TEST_F(KeyManagerFileTest, SavingReplacesTheVault)
{
    manager.saveWallet(testPhrase, password);
    // The second save replaces the first: a new phrase under a new password, while keeping the
    // owner-only mode.
    manager.saveWallet(legalPhrase, "new password");
    EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::wrongPassword);
    EXPECT_TRUE(manager.unlock("new password").mnemonic.view() == legalPhrase);
    EXPECT_EQ(modeOf(vaultPath), 0600u);
}

namespace {
// Another window's vault, written just before this one would be moved into place.
void anotherVaultAppears(const std::filesystem::path& temporary)
{
    // Cleared before saving, so the nested save below does not run this hook again and recurse.
    detail::setAtomicWriteHookForTesting(nullptr); // once
    // Writes a complete vault beside the temporary file, at the final name that the outer save is
    // about to use.
    KeyManager(temporary.parent_path() / "vault.json", fastRounds).saveWallet(testPhrase, password);
}
} // namespace

// A first wallet never takes the place of one that is there: the old one still opens, and the
// refusal is said in the wallet's words. A cancelled creation writes nothing.
TEST_F(KeyManagerFileTest, CreatingAWalletNeverReplacesOne)
{
    // A stop already requested before the call makes createWallet return no value and leave no
    // file.
    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_FALSE(manager.createWallet(testPhrase, password, cancelled.get_token()).has_value());
    EXPECT_FALSE(manager.hasVault());

    // Surrounding white space is trimmed here as in saveWallet.
    const auto created = manager.createWallet("  " + std::string(testPhrase) + "\n", password);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->address, abandonAddress);
    EXPECT_EQ(modeOf(vaultPath), 0600u);
    EXPECT_TRUE(manager.unlock(password).mnemonic.view() == testPhrase);
    const std::string before = readFile(vaultPath);

    const KeyManager other{vaultPath, fastRounds}; // as from another window
    // The same manager and a second one on the same path both refuse, so the refusal depends on
    // the file, not on state kept in the object.
    for (const KeyManager* creator : {static_cast<const KeyManager*>(&manager), &other}) {
        try {
            creator->createWallet(legalPhrase, "new password");
            ADD_FAILURE() << "replaced";
        } catch (const std::filesystem::filesystem_error& error) {
            // The refusal is a filesystem_error carrying file_exists, with the wallet's own
            // message.
            EXPECT_EQ(error.code(), std::errc::file_exists);
            EXPECT_EQ(std::string(error.what()), "A wallet already exists on this computer. Unlock it instead.");
        }
    }
    EXPECT_EQ(readFile(vaultPath), before);
    // The refused attempts leave no temporary file beside the vault.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(vaultPath.parent_path()), {}), 1);

    // One that appears while this one is sealed stays too.
    manager.deleteVault();
    // The hook makes a vault appear after this one is sealed but before it is moved into place;
    // createWallet must still refuse.
    detail::setAtomicWriteHookForTesting(&anotherVaultAppears);
    try {
        manager.createWallet(legalPhrase, "new password");
        ADD_FAILURE() << "replaced";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(std::string(error.what()), "A wallet already exists on this computer. Unlock it instead.");
    }
    detail::setAtomicWriteHookForTesting(nullptr);
    // The vault that appeared, sealed by the hook with testPhrase and password, is the one that
    // remains.
    EXPECT_TRUE(manager.unlock(password).mnemonic.view() == testPhrase);

    // After a deletion the next first wallet is written.
    manager.deleteVault();
    // Once the vault is deleted, creation succeeds again.
    ASSERT_TRUE(manager.createWallet(legalPhrase, "new password"));
    EXPECT_TRUE(manager.unlock("new password").mnemonic.view() == legalPhrase);
}

TEST_F(KeyManagerFileTest, InvalidPhraseWritesNothing)
{
    // The phrase is checked before anything touches the disk, so not even the folder is created.
    EXPECT_EQ(failureOf([&] { manager.saveWallet("abandon about", password); }), WalletError::Kind::invalidMnemonic);
    EXPECT_FALSE(std::filesystem::exists(vaultPath.parent_path()));
    manager.saveWallet(testPhrase, password);
    const std::string before = readFile(vaultPath);
    // A rejected phrase leaves an existing vault byte for byte unchanged.
    EXPECT_EQ(failureOf([&] { manager.saveWallet("zoo zoo zoo", "other"); }), WalletError::Kind::invalidMnemonic);
    EXPECT_EQ(readFile(vaultPath), before);
}

TEST_F(KeyManagerFileTest, DeleteVault)
{
    // Deleting when nothing is there neither throws nor creates the folder.
    EXPECT_NO_THROW(manager.deleteVault()); // nothing there: no failure, nothing made
    EXPECT_FALSE(std::filesystem::exists(vaultPath.parent_path()));
    manager.saveWallet(testPhrase, password);
    manager.deleteVault();
    EXPECT_FALSE(manager.hasVault());
    // Only the file goes; its folder is kept.
    EXPECT_TRUE(std::filesystem::is_directory(vaultPath.parent_path())); // the folder stays
    EXPECT_EQ(failureOf([&] { manager.unlock(password); }), WalletError::Kind::noVault);
}

TEST_F(KeyManagerFileTest, FileSystemFailuresPassThrough)
{
    // The vault's folder would have to be where a file already is.
    writeFile(folder / "plain-file", "x");
    // The vault's parent path is a regular file, so creating the folder fails.
    const KeyManager blocked{folder / "plain-file" / "vault.json", fastRounds};
    // That failure reaches the caller as a filesystem_error, and the blocking file keeps its
    // contents.
    EXPECT_THROW(blocked.saveWallet(testPhrase, password), std::filesystem::filesystem_error);
    EXPECT_FALSE(blocked.hasVault());
    EXPECT_EQ(readFile(folder / "plain-file"), "x");
}

namespace {
// Stands in for a full disk at the last step before the rename, with the system error code for no
// space.
void diskFullBeforeRename(const std::filesystem::path&)
{
    throw std::filesystem::filesystem_error("Could not write the file",
                                            std::error_code(ENOSPC, std::system_category()));
}
} // namespace

TEST_F(KeyManagerFileTest, FileFailuresSayWhatFailedInTheWalletsWords)
{
    // Each case puts the file system into a state that breaks saving, checks the message, then
    // restores it.
    struct Case {
        const char* name;
        std::function<void()> breakIt, mendIt;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"disk full", [] { detail::setAtomicWriteHookForTesting(&diskFullBeforeRename); },
         [] { detail::setAtomicWriteHookForTesting(nullptr); },
         "The wallet could not be saved: No space left on device."},
        {"a folder where the vault goes", [&] { std::filesystem::create_directories(vaultPath / "inside"); },
         [&] { std::filesystem::remove_all(vaultPath); }, "The wallet could not be saved: Is a directory."},
        {"a file where the folder goes",
         [&] {
             // The vault's folder is replaced by a plain file of the same name.
             std::filesystem::remove_all(vaultPath.parent_path());
             writeFile(vaultPath.parent_path(), "x");
         },
         [&] { std::filesystem::remove(vaultPath.parent_path()); },
         "The wallet could not be saved: its folder could not be created: Not a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        try {
            manager.saveWallet(testPhrase, password);
            ADD_FAILURE() << "no failure";
        } catch (const std::filesystem::filesystem_error& error) { // still the file system's error
            EXPECT_EQ(std::string(error.what()), c.message);
            EXPECT_EQ(error.path1(), vaultPath);
        }
        c.mendIt();
        // After each failure and restore, no temporary file is left in the folder. The third case
        // removes the folder, so there is nothing to list.
        if (std::filesystem::exists(vaultPath.parent_path()))
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(vaultPath.parent_path()), {}), 0);
    }
    // Deleting: a vault that cannot be removed (a folder with something in it, for root too).
    std::filesystem::create_directories(vaultPath / "inside");
    try {
        manager.deleteVault();
        ADD_FAILURE() << "no failure";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(std::string(error.what()), "The wallet could not be deleted: Directory not empty.");
    }
}

namespace {
// A failure that is not a file-system error.
void failBeforeRename(const std::filesystem::path&) { throw std::runtime_error("disk went away"); }
// _exit ends the process at once, skipping destructors and cleanup, so the temporary file is left
// behind as after a crash.
void dieBeforeRename(const std::filesystem::path&) { ::_exit(42); }
} // namespace

TEST_F(KeyManagerFileTest, FailedSaveLeavesTheOldVault)
{
    manager.saveWallet(testPhrase, password);
    const std::string before = readFile(vaultPath);
    detail::setAtomicWriteHookForTesting(&failBeforeRename);
    // The exception reaches the caller, and the vault in place is neither touched nor joined by a
    // leftover file.
    EXPECT_THROW(manager.saveWallet(legalPhrase, "new password"), std::runtime_error);
    detail::setAtomicWriteHookForTesting(nullptr);
    EXPECT_EQ(readFile(vaultPath), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(vaultPath.parent_path()), {}), 1);
    EXPECT_TRUE(manager.unlock(password).mnemonic.view() == testPhrase);
}

TEST_F(KeyManagerFileTest, ProcessDyingMidSaveLeavesTheOldVaultAndNothingReadable)
{
    manager.saveWallet(testPhrase, password);
    const std::string before = readFile(vaultPath);
    // Set before fork so the child inherits the permissive mask; the parent restores its own mask
    // afterwards.
    const ::mode_t oldMask = ::umask(0); // even with a permissive umask
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook is set only in the child, so the parent's state is unaffected.
        detail::setAtomicWriteHookForTesting(&dieBeforeRename);
        try {
            manager.saveWallet(legalPhrase, "new password");
        } catch (...) {
        }
        ::_exit(1); // the hook should have ended the process first
    }
    ::umask(oldMask);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit code 42 proves the child died inside the hook, not by the fallback _exit(1).
    EXPECT_EQ(WEXITSTATUS(status), 42);

    EXPECT_EQ(readFile(vaultPath), before);
    EXPECT_TRUE(manager.unlock(password).mnemonic.view() == testPhrase);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(vaultPath.parent_path())) {
        ++files;
        // Every entry, the orphaned temporary file included, must lack all group and other
        // permission bits, even though the umask allowed them.
        EXPECT_EQ(modeOf(entry.path()) & 077, 0u) << entry.path(); // the orphaned temporary file too
    }
    // Nothing was cleaned up, so the abandoned temporary file sits beside the intact vault.
    EXPECT_EQ(files, 2); // the vault and the abandoned temporary file
}

TEST_F(KeyManagerFileTest, ConcurrentUnlocks)
{
    manager.saveWallet(testPhrase, password);
    // Each thread writes only its own slot, and all threads are joined before the slots are read.
    std::vector<std::string> addresses(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < addresses.size(); ++i)
        threads.emplace_back([&, i] { addresses[i] = manager.unlock(password).address; });
    for (auto& thread : threads) thread.join();
    for (const auto& address : addresses) EXPECT_EQ(address, abandonAddress);
}

TEST(KeyManagerLayout, SlashesInBase64AreEscaped)
{
    // A fixed record, so the "\/" form is exercised every run (random salts only sometimes hold a "/").
    const VaultCrypto::VaultFile record{1, {"pbkdf2-hmac-sha512", 600000, "ab/+/cd="}, "aes-256-gcm", "//8/"};
    const std::string text = json::pretty(VaultCrypto::toJson(record));
    EXPECT_EQ(text, expectedLayout("ab/+/cd=", "//8/", 600000));
    EXPECT_NE(text.find("\"ab\\/+\\/cd=\""), std::string::npos);
    // Reading the escaped text back yields the record unchanged, so the escaping round-trips.
    EXPECT_EQ(VaultCrypto::fromJson(text), record);
}
