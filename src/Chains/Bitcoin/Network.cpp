#include "Chains/Bitcoin/Network.h"

namespace tarnwell::btc {

const NetworkParams& params(Network network)
{
    static const NetworkParams bitcoin{"bc", 0x00, 0x05, 0, hd::KeyVersion::xpub, hd::KeyVersion::xprv, "bitcoin"};
    static const NetworkParams signet{"tb", 0x6f, 0xc4, 1, hd::KeyVersion::tpub, hd::KeyVersion::tprv, "signet"};
    return network == Network::bitcoin ? bitcoin : signet;
}

} // namespace tarnwell::btc
