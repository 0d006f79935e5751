/*
 * Exercises BIP-32 extended keys end to end: master keys from seeds, derivation along text paths,
 * serialization to base58 text with version prefixes, and parsing it back. It also covers
 * public-only derivation, path parsing, and refusal of malformed keys, paths and seeds.
 * publishedVectors holds seeds with the expected xpub and xprv text at each path. Tests reuse that
 * table both for private derivation and to check that public derivation from a neutered parent
 * gives the same keys. Every refusal is expected as an HdError exception.
 */
#include "Chains/Hd/Bip32.h"
#include "Chains/Hd/HdError.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::hd;

namespace {

// Dereferences Hex::data without a check, so only valid hex literals may be passed.
Bytes unhex(std::string_view s) { return *Hex::data(s); }

// One expected result: a path, plus the public and private extended key text that derivation from
// the master along that path must produce.
struct Chain {
    std::string path;
    std::string xpub;
    std::string xprv;
};

// A hex seed and its expected paths. Each path is derived from the master key, not from the
// previous entry.
struct Vector {
    std::string seed;
    std::vector<Chain> chains;
};

// Built once as a function-local static and shared by all tests. Later tests index [0].chains[1]
// and [1] directly, so the order of vectors and chains matters.
const std::vector<Vector>& publishedVectors()
{
    static const std::vector<Vector> vectors = {
        {"009e604a6e419cd6a010ed980eea3d8a",
         {
             {"m",
              "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8",
              "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi"},
             {"m/0'",
              "xpub68Gmy5EdvgibQVfPdqkBBCHxA5htiqg55crXYuXoQRKfDBFA1WEjWgP6LHhwBZeNK1VTsfTFUHCdrfp1bgwQ9xv5ski8PX9rL2dZXvgGDnw",
              "xprv9uHRZZhk6KAJC1avXpDAp4MDc3sQKNxDiPvvkX8Br5ngLNv1TxvUxt4cV1rGL5hj6KCesnDYUhd7oWgT11eZG7XnxHrnYeSvkzY7d2bhkJ7"},
             {"m/0'/1",
              "xpub6ASuArnXKPbfEwhqN6e3mwBcDTgzisQN1wXN9BJcM47sSikHjJf3UFHKkNAWbWMiGj7Wf5uMash7SyYq527Hqck2AxYysAA7xmALppuCkwQ",
              "xprv9wTYmMFdV23N2TdNG573QoEsfRrWKQgWeibmLntzniatZvR9BmLnvSxqu53Kw1UmYPxLgboyZQaXwTCg8MSY3H2EU4pWcQDnRnrVA1xe8fs"},
             {"m/0'/1/2'",
              "xpub6D4BDPcP2GT577Vvch3R8wDkScZWzQzMMUm3PWbmWvVJrZwQY4VUNgqFJPMM3No2dFDFGTsxxpG5uJh7n7epu4trkrX7x7DogT5Uv6fcLW5",
              "xprv9z4pot5VBttmtdRTWfWQmoH1taj2axGVzFqSb8C9xaxKymcFzXBDptWmT7FwuEzG3ryjH4ktypQSAewRiNMjANTtpgP4mLTj34bhnZX7UiM"},
             {"m/0'/1/2'/2",
              "xpub6FHa3pjLCk84BayeJxFW2SP4XRrFd1JYnxeLeU8EqN3vDfZmbqBqaGJAyiLjTAwm6ZLRQUMv1ZACTj37sR62cfN7fe5JnJ7dh8zL4fiyLHV",
              "xprvA2JDeKCSNNZky6uBCviVfJSKyQ1mDYahRjijr5idH2WwLsEd4Hsb2Tyh8RfQMuPh7f7RtyzTtdrbdqqsunu5Mm3wDvUAKRHSC34sJ7in334"},
             {"m/0'/1/2'/2/1000000000",
              "xpub6H1LXWLaKsWFhvm6RVpEL9P4KfRZSW7abD2ttkWP3SSQvnyA8FSVqNTEcYFgJS2UaFcxupHiYkro49S8yGasTvXEYBVPamhGW6cFJodrTHy",
              "xprvA41z7zogVVwxVSgdKUHDy1SKmdb533PjDz7J6N6mV6uS3ze1ai8FHa8kmHScGpWmj4WggLyQjgPie1rFSruoUihUZREPSL39UNdE3BBDu76"},
         }},
        {"fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d8a8784817e7b7875726f6c696663605d5a"
         "5754514e4b484542",
         {
             {"m",
              "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB",
              "xprv9s21ZrQH143K31xYSDQpPDxsXRTUcvj2iNHm5NUtrGiGG5e2DtALGdso3pGz6ssrdK4PFmM8NSpSBHNqPqm55Qn3LqFtT2emdEXVYsCzC2U"},
             {"m/0",
              "xpub69H7F5d8KSRgmmdJg2KhpAK8SR3DjMwAdkxj3ZuxV27CprR9LgpeyGmXUbC6wb7ERfvrnKZjXoUmmDznezpbZb7ap6r1D3tgFxHmwMkQTPH",
              "xprv9vHkqa6EV4sPZHYqZznhT2NPtPCjKuDKGY38FBWLvgaDx45zo9WQRUT3dKYnjwih2yJD9mkrocEZXo1ex8G81dwSM1fwqWpWkeS3v86pgKt"},
             {"m/0/2147483647'",
              "xpub6ASAVgeehLbnwdqV6UKMHVzgqAG8Gr6riv3Fxxpj8ksbH9ebxaEyBLZ85ySDhKiLDBrQSARLq1uNRts8RuJiHjaDMBU4Zn9h8LZNnBC5y4a",
              "xprv9wSp6B7kry3Vj9m1zSnLvN3xH8RdsPP1Mh7fAaR7aRLcQMKTR2vidYEeEg2mUCTAwCd6vnxVrcjfy2kRgVsFawNzmjuHc2YmYRmagcEPdU9"},
             {"m/0/2147483647'/1",
              "xpub6DF8uhdarytz3FWdA8TvFSvvAh8dP3283MY7p2V4SeE2wyWmG5mg5EwVvmdMVCQcoNJxGoWaU9DCWh89LojfZ537wTfunKau47EL2dhHKon",
              "xprv9zFnWC6h2cLgpmSA46vutJzBcfJ8yaJGg8cX1e5StJh45BBciYTRXSd25UEPVuesF9yog62tGAQtHjXajPPdbRCHuWS6T8XA2ECKADdw4Ef"},
             {"m/0/2147483647'/1/2147483646'",
              "xpub6ERApfZwUNrhLCkDtcHTcxd75RbzS1ed54G1LkBUHQVHQKqhMkhgbmJbZRkrgZw4koxb5JaHWkY4ALHY2grBGRjaDMzQLcgJvLJuZZvRcEL",
              "xprvA1RpRA33e1JQ7ifknakTFpgNXPmW2YvmhqLQYMmrj4xJXXWYpDPS3xz7iAxn8L39njGVyuoseXzU6rcxFLJ8HFsTjSyQbLYnMpCqE2VbFWc"},
             {"m/0/2147483647'/1/2147483646'/2",
              "xpub6FnCn6nSzZAw5Tw7cgR9bi15UV96gLZhjDstkXXxvCLsUXBGXPdSnLFbdpq8p9HmGsApME5hQTZ3emM2rnY5agb9rXpVGyy3bdW6EEgAtqt",
              "xprvA2nrNbFZABcdryreWet9Ea4LvTJcGsqrMzxHx98MMrotbir7yrKCEXw7nadnHM8Dq38EGfSh6dqA9QWTyefMLEcBYJUuekgW4BYPJcr9E7j"},
         }},
        // Vector 3: a master key with a leading zero byte, which must be kept.
        {"4b381541583be4423346c643850da4b320e46a87ae3d2a4e6da11eba819cd4acba45d239319ac14f863b8d5ab5a0d0c64d2e8a1e7d1457df2e"
         "5a3c51c73235be",
         {
             {"m",
              "xpub661MyMwAqRbcEZVB4dScxMAdx6d4nFc9nvyvH3v4gJL378CSRZiYmhRoP7mBy6gSPSCYk6SzXPTf3ND1cZAceL7SfJ1Z3GC8vBgp2epUt13",
              "xprv9s21ZrQH143K25QhxbucbDDuQ4naNntJRi4KUfWT7xo4EKsHt2QJDu7KXp1A3u7Bi1j8ph3EGsZ9Xvz9dGuVrtHHs7pXeTzjuxBrCmmhgC6"},
             {"m/0'",
              "xpub68NZiKmJWnxxS6aaHmn81bvJeTESw724CRDs6HbuccFQN9Ku14VQrADWgqbhhTHBaohPX4CjNLf9fq9MYo6oDaPPLPxSb7gwQN3ih19Zm4Y",
              "xprv9uPDJpEQgRQfDcW7BkF7eTya6RPxXeJCqCJGHuCJ4GiRVLzkTXBAJMu2qaMWPrS7AANYqdq6vcBcBUdJCVVFceUvJFjaPdGZ2y9WACViL4L"},
         }},
    };
    return vectors;
}

} // namespace

TEST(Bip32, PublishedVectorsAtEveryPath)
{
    for (const auto& vector : publishedVectors()) {
        const auto master = bip32::masterKey(unhex(vector.seed));
        for (const auto& chain : vector.chains) {
            SCOPED_TRACE(chain.path);
            const auto key = bip32::derivePath(master, chain.path);
            EXPECT_TRUE(bip32::serialize(key).view() == chain.xprv);
            EXPECT_EQ(bip32::serialize(bip32::neuter(key)), chain.xpub);

            // The same variable receives the prefix found by each parse call, so each version
            // check tests the call just before it.
            KeyVersion version{};
            const auto parsed = bip32::parsePrivate(chain.xprv, &version);
            EXPECT_EQ(version, KeyVersion::xprv);
            // Parsing the private text must reproduce key, chain code, depth, parent fingerprint
            // and child number exactly as derivation produced them.
            EXPECT_TRUE(parsed.key == key.key && parsed.chainCode == key.chainCode);
            EXPECT_EQ(parsed.depth, key.depth);
            EXPECT_EQ(parsed.parentFingerprint, key.parentFingerprint);
            EXPECT_EQ(parsed.childNumber, key.childNumber);
            EXPECT_EQ(bip32::parsePublic(chain.xpub, &version), bip32::neuter(key));
            EXPECT_EQ(version, KeyVersion::xpub);
        }
    }
}

TEST(Bip32, MasterFingerprintAndDepth)
{
    const auto master = bip32::masterKey(unhex("009e604a6e419cd6a010ed980eea3d8a"));
    // The master's fingerprint is taken from its neutered form, and the first child must record
    // the same value as parentFingerprint.
    EXPECT_EQ(bip32::fingerprint(bip32::neuter(master)), 0x3442193eu);
    // hardenedBit alone is index 0 hardened, m/0'. The child sits one level below the master's
    // depth 0 and stores the full index, hardened bit included.
    const auto child = bip32::derivePrivate(master, hardenedBit);
    EXPECT_EQ(child.depth, 1);
    EXPECT_EQ(child.parentFingerprint, 0x3442193eu);
    EXPECT_EQ(child.childNumber, hardenedBit);
}

TEST(Bip32, PublicDerivationMatchesPrivate)
{
    for (const auto& vector : publishedVectors()) {
        const auto master = bip32::masterKey(unhex(vector.seed));
        for (const auto& chain : vector.chains) {
            const auto indices = bip32::parsePath(chain.path);
            // Public derivation needs a normal last step, so the master path (no indices) and
            // paths ending in a hardened index are skipped. Earlier hardened steps are fine
            // because the parent itself is derived privately.
            if (indices.empty() || (indices.back() & hardenedBit)) continue;
            SCOPED_TRACE(chain.path);
            // Drops the last index to get the parent: for m/0'/1 the parent path is [0'] and index
            // 1 is derived publicly.
            std::vector<std::uint32_t> parentPath(indices.begin(), indices.end() - 1);
            const auto parent = bip32::derivePath(master, parentPath);
            const auto fromPublic = bip32::derivePublic(bip32::neuter(parent), indices.back());
            EXPECT_EQ(fromPublic, bip32::neuter(bip32::derivePrivate(parent, indices.back())));
            // Matching the stored xpub text also confirms that depth, parent fingerprint and child
            // number agree, not just the key.
            EXPECT_EQ(bip32::serialize(fromPublic), chain.xpub);
        }
    }
    // Several normal steps from the master public key alone.
    const auto master = bip32::masterKey(unhex(publishedVectors()[1].seed));
    auto pub = bip32::neuter(master);
    auto prv = master;
    // 0x7fffffff is the largest index without the hardened bit, so all four steps are normal and
    // possible from the public key alone.
    for (std::uint32_t index : {0u, 1u, 7u, 0x7fffffffu}) {
        pub = bip32::derivePublic(pub, index);
        prv = bip32::derivePrivate(prv, index);
    }
    EXPECT_EQ(pub, bip32::neuter(prv));
}

TEST(Bip32, HardenedPublicDerivationRefused)
{
    const auto master = bip32::masterKey(unhex("009e604a6e419cd6a010ed980eea3d8a"));
    // Both the smallest hardened index (hardenedBit) and the largest (0xffffffff) must throw when
    // only a public key is available.
    EXPECT_THROW(bip32::derivePublic(bip32::neuter(master), hardenedBit), HdError);
    EXPECT_THROW(bip32::derivePublic(bip32::neuter(master), 0xffffffffu), HdError);
}

TEST(Bip32, ParsesPaths)
{
    using V = std::vector<std::uint32_t>;
    // Bare "m" is the master itself and yields no indices.
    EXPECT_EQ(bip32::parsePath("m"), V{});
    EXPECT_EQ(bip32::parsePath("m/44'/60'/0'/0/0"), (V{44 | hardenedBit, 60 | hardenedBit, hardenedBit, 0, 0}));
    // 'h' and 'H' mark a hardened step just like the apostrophe. 2147483647 without a marker is
    // the largest normal index accepted.
    EXPECT_EQ(bip32::parsePath("m/0h/1H/2147483647"), (V{hardenedBit, 1 | hardenedBit, 0x7fffffff}));
    // Rejected inputs: empty text, an upper-case root, a missing "m" root, and empty or trailing
    // segments. Also rejected: an index of 2147483648 or more, which would overlap the hardened
    // bit; non-digit suffixes and signs; spaces; doubled markers; numbers too large for 32 bits;
    // and a root not followed by a slash.
    for (const char* bad : {"", "M/0", "44'/0", "m/", "m//1", "m/1/", "m/2147483648", "m/1x", "m/-1", "m/ 1", "m/1''",
                            "m/99999999999999999999", "m0"})
        EXPECT_THROW(bip32::parsePath(bad), HdError) << bad;
}

TEST(Bip32, TestnetVersions)
{
    const auto master = bip32::masterKey(unhex("009e604a6e419cd6a010ed980eea3d8a"));
    // serialize takes an optional KeyVersion that picks the prefix; the testnet forms must start
    // with "tprv" and "tpub".
    const auto tprv = bip32::serialize(master, KeyVersion::tprv);
    const auto tpub = bip32::serialize(bip32::neuter(master), KeyVersion::tpub);
    EXPECT_EQ(tprv.view().substr(0, 4), "tprv");
    EXPECT_EQ(tpub.substr(0, 4), "tpub");
    KeyVersion version{};
    EXPECT_TRUE(bip32::parsePrivate(tprv.view(), &version).key == master.key);
    EXPECT_EQ(version, KeyVersion::tprv);
    EXPECT_EQ(bip32::parsePublic(tpub, &version), bip32::neuter(master));
    EXPECT_EQ(version, KeyVersion::tpub);
    // Serializing a private key under a public version throws rather than producing text whose
    // prefix contradicts its contents.
    EXPECT_THROW(bip32::serialize(master, KeyVersion::xpub), HdError);
}

TEST(Bip32, RefusesDamagedExtendedKeys)
{
    const auto& chain = publishedVectors()[0].chains[1];
    std::string altered = chain.xprv;
    // Replaces one character in the middle with another alphabet character, so the text still
    // decodes and the failure cannot come from an invalid character.
    altered[20] = altered[20] == 'a' ? 'b' : 'a';
    EXPECT_THROW(bip32::parsePrivate(altered), HdError);
    EXPECT_THROW(bip32::parsePrivate(chain.xpub), HdError); // public given as private
    EXPECT_THROW(bip32::parsePublic(chain.xprv), HdError);  // private given as public
    EXPECT_THROW(bip32::parsePublic(""), HdError);
    EXPECT_THROW(bip32::parsePublic("16UwLL9Risc3QfPqBUvKofHmBQ7wMtjvM"), HdError); // valid check, wrong length
}

TEST(Bip32, RefusesBadSeeds)
{
    // Seeds of 15 and 65 bytes must throw; they lie just outside the 16- and 64-byte seeds the
    // vectors use.
    EXPECT_THROW(bip32::masterKey(Bytes(15, 1)), HdError);
    EXPECT_THROW(bip32::masterKey(Bytes(65, 1)), HdError);
}

// BIP-32 test vector 5: invalid extended keys, each refused as public and as private.
TEST(Bip32, PublishedInvalidKeys)
{
    // Each entry pairs a bad key with the reason it is bad, which is printed if the parser accepts
    // it. Every entry must be refused by both parsers. Neither parser may accept a key whose
    // version belongs to the other, and neither may skip the depth, fingerprint, index or
    // key-range checks.
    const std::vector<std::pair<std::string, std::string>> invalid = {
        {"xpub661MyMwAqRbcEYS8w7XLSVeEsBXy79zSzH1J8vCdxAZningWLdN3zgtU6LBpB85b3D2yc8sfvZU521AAwdZafEz7mnzBBsz4wKY5fTtTQBm",
         "pubkey version / prvkey mismatch"},
        {"xprv9s21ZrQH143K24Mfq5zL5MhWK9hUhhGbd45hLXo2Pq2oqzMMo63oStZzFGTQQD3dC4H2D5GBj7vWvSQaaBv5cxi9gafk7NF3pnBju6dwKvH",
         "prvkey version / pubkey mismatch"},
        {"xpub661MyMwAqRbcEYS8w7XLSVeEsBXy79zSzH1J8vCdxAZningWLdN3zgtU6Txnt3siSujt9RCVYsx4qHZGc62TG4McvMGcAUjeuwZdduYEvFn",
         "invalid pubkey prefix 04"},
        {"xprv9s21ZrQH143K24Mfq5zL5MhWK9hUhhGbd45hLXo2Pq2oqzMMo63oStZzFGpWnsj83BHtEy5Zt8CcDr1UiRXuWCmTQLxEK9vbz5gPstX92JQ",
         "invalid prvkey prefix 04"},
        {"xpub661MyMwAqRbcEYS8w7XLSVeEsBXy79zSzH1J8vCdxAZningWLdN3zgtU6N8ZMMXctdiCjxTNq964yKkwrkBJJwpzZS4HS2fxvyYUA4q2Xe4",
         "invalid pubkey prefix 01"},
        {"xprv9s21ZrQH143K24Mfq5zL5MhWK9hUhhGbd45hLXo2Pq2oqzMMo63oStZzFAzHGBP2UuGCqWLTAPLcMtD9y5gkZ6Eq3Rjuahrv17fEQ3Qen6J",
         "invalid prvkey prefix 01"},
        {"xprv9s2SPatNQ9Vc6GTbVMFPFo7jsaZySyzk7L8n2uqKXJen3KUmvQNTuLh3fhZMBoG3G4ZW1N2kZuHEPY53qmbZzCHshoQnNf4GvELZfqTUrcv",
         "zero depth with non-zero parent fingerprint"},
        {"xpub661no6RGEX3uJkY4bNnPcw4URcQTrSibUZ4NqJEw5eBkv7ovTwgiT91XX27VbEXGENhYRCf7hyEbWrR3FewATdCEebj6znwMfQkhRYHRLpJ",
         "zero depth with non-zero parent fingerprint"},
        {"xprv9s21ZrQH4r4TsiLvyLXqM9P7k1K3EYhA1kkD6xuquB5i39AU8KF42acDyL3qsDbU9NmZn6MsGSUYZEsuoePmjzsB3eFKSUEh3Gu1N3cqVUN",
         "zero depth with non-zero index"},
        {"xpub661MyMwAuDcm6CRQ5N4qiHKrJ39Xe1R1NyfouMKTTWcguwVcfrZJaNvhpebzGerh7gucBvzEQWRugZDuDXjNDRmXzSZe4c7mnTK97pTvGS8",
         "zero depth with non-zero index"},
        {"DMwo58pR1QLEFihHiXPVykYB6fJmsTeHvyTp7hRThAtCX8CvYzgPcn8XnmdfHGMQzT7ayAmfo4z3gY5KfbrZWZ6St24UVf2Qgo6oujFktLHdHY4",
         "unknown extended key version"},
        {"DMwo58pR1QLEFihHiXPVykYB6fJmsTeHvyTp7hRThAtCX8CvYzgPcn8XnmdfHPmHJiEDXkTiJTVV9rHEBUem2mwVbbNfvT2MTcAqj3nesx8uBf9",
         "unknown extended key version"},
        {"xprv9s21ZrQH143K24Mfq5zL5MhWK9hUhhGbd45hLXo2Pq2oqzMMo63oStZzF93Y5wvzdUayhgkkFoicQZcP3y52uPPxFnfoLZB21Teqt1VvEHx",
         "private key 0 not in 1..n-1"},
        {"xprv9s21ZrQH143K24Mfq5zL5MhWK9hUhhGbd45hLXo2Pq2oqzMMo63oStZzFAzHGBP2UuGCqWLTAPLcMtD5SDKr24z3aiUvKr9bJpdrcLg1y3G",
         "private key n not in 1..n-1"},
        {"xpub661MyMwAqRbcEYS8w7XLSVeEsBXy79zSzH1J8vCdxAZningWLdN3zgtU6Q5JXayek4PRsn35jii4veMimro1xefsM58PgBMrvdYre8QyULY",
         "invalid pubkey 020000000000000000000000000000000000000000000000000000000000000007"},
        {"xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHL",
         "invalid checksum"},
    };
    for (const auto& [text, why] : invalid) {
        EXPECT_THROW(bip32::parsePublic(text), HdError) << why;
        EXPECT_THROW(bip32::parsePrivate(text), HdError) << why;
    }
}
