// The vault file's record and the payload sealed inside it.
#include "Services/VaultCrypto.h"
#include "Services/VaultPayload.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

using namespace tarnwell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The same text goes to both decoders, each in its own try block. A throw from the vault
    // record therefore still lets the payload decoder run.
    try {
        static_cast<void>(VaultCrypto::fromJson(text));
    } catch (const std::exception&) {
    }
    try {
        static_cast<void>(VaultPayload::decode(text));
    } catch (const std::exception&) {
    }
    return 0;
}
