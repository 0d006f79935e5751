/*
 * Derives the test phrase's addresses straight from the BIP39 seed and a BIP84 descriptor, so
 * tests check the service's addresses against a separate derivation.
 */
#include "ServiceFixture.h"

#include "Chains/Bitcoin/Descriptor.h"
#include "Chains/Hd/Bip39.h"

namespace tarnwell::testing {

std::string ServiceFixture::address(Net network, btc::Keychain keychain, std::uint32_t index)
{
    SecureBytes seed = hd::bip39::seed(testPhrase);
    return btc::SecretDescriptor::bip84(seed, keychain, network).publicDescriptor().address(index);
}

} // namespace tarnwell::testing
