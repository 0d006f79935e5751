/*
 * Wipes memory through OPENSSL_cleanse, skipping a null pointer or zero size.
 */
#include "Platform/SecureBytes.h"

#include <openssl/crypto.h>

namespace tarnwell {

void secureWipe(void* data, std::size_t size) noexcept
{
    if (data && size) OPENSSL_cleanse(data, size);
}

} // namespace tarnwell
