#pragma once

#include "Platform/SecureBytes.h"

#include <optional>

namespace tarnwell::btc::script {

Bytes p2pkh(ByteView hash20);
Bytes p2sh(ByteView hash20);
// OP_n followed by one push of the program.
Bytes witness(int version, ByteView program);
Bytes p2wpkh(ByteView hash20);
// The BIP-143 scriptCode of a P2WPKH output: the P2PKH script of the same hash.
Bytes p2wpkhScriptCode(ByteView p2wpkhScript);
// The 20-byte hash of a P2WPKH output script, or nothing for any other script.
std::optional<Bytes> p2wpkhHash(ByteView script);

} // namespace tarnwell::btc::script
