/*
 * Builds standard output scripts as bytes from a hash or a witness program. It also recovers the
 * hash from a P2WPKH script, which p2wpkhScriptCode turns into its BIP-143 scriptCode.
 */
#include "Chains/Bitcoin/Script.h"

namespace tarnwell::btc::script {

Bytes p2pkh(ByteView hash20)
{
    Bytes out{0x76, 0xa9, 0x14};
    out.insert(out.end(), hash20.begin(), hash20.end());
    out.push_back(0x88);
    out.push_back(0xac);
    return out;
}

Bytes p2sh(ByteView hash20)
{
    Bytes out{0xa9, 0x14};
    out.insert(out.end(), hash20.begin(), hash20.end());
    out.push_back(0x87);
    return out;
}

Bytes witness(int version, ByteView program)
{
    Bytes out;
    // Version 0 is a single zero byte; higher versions become 0x50 + version, so version 1 gives
    // 0x51. The program length follows as one byte.
    out.push_back(version == 0 ? 0x00 : static_cast<std::uint8_t>(0x50 + version));
    out.push_back(static_cast<std::uint8_t>(program.size()));
    out.insert(out.end(), program.begin(), program.end());
    return out;
}

Bytes p2wpkh(ByteView hash20) { return witness(0, hash20); }

std::optional<Bytes> p2wpkhHash(ByteView s)
{
    // Exactly 22 bytes: a zero version byte, a push-length byte, then the 20-byte hash.
    if (s.size() != 22 || s[0] != 0x00 || s[1] != 0x14) return std::nullopt;
    return Bytes(s.begin() + 2, s.end());
}

Bytes p2wpkhScriptCode(ByteView p2wpkhScript)
{
    auto hash = p2wpkhHash(p2wpkhScript);
    // Any other script gives empty bytes, not an error.
    return hash ? p2pkh(*hash) : Bytes{};
}

} // namespace tarnwell::btc::script
