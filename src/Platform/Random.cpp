/*
 * Plain and wiping byte buffers of a given size are allocated and filled through randomFill from
 * OpenSSL's RAND_bytes.
 */
#include "Platform/Random.h"

#include <climits>
#include <openssl/rand.h>

namespace tarnwell {

void randomFill(std::span<std::uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        // RAND_bytes takes an int length, so larger buffers are filled in chunks of at most
        // INT_MAX bytes.
        const std::size_t chunk = std::min<std::size_t>(out.size() - done, INT_MAX);
        if (RAND_bytes(out.data() + done, static_cast<int>(chunk)) != 1)
            throw RandomError("The system random source failed.");
        done += chunk;
    }
}

Bytes randomBytes(std::size_t count)
{
    Bytes out(count);
    randomFill(out);
    return out;
}

SecureBytes secureRandomBytes(std::size_t count)
{
    SecureBytes out(count);
    randomFill(out);
    return out;
}

} // namespace tarnwell
