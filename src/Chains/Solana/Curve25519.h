#pragma once

#include "Platform/SecureBytes.h"

namespace tarnwell::sol {

// Whether 32 bytes decompress to a point of the edwards25519 curve: the y coordinate
// (low 255 bits, reduced mod p) has an x with x^2 = (y^2 - 1) / (d y^2 + 1).
// This is the test program-derived addresses are defined by. It deliberately accepts
// points outside the prime-order subgroup and small-order points, which libsodium's
// point validation rejects; using that instead would hand out addresses with a key.
// Anything but 32 bytes is not on the curve.
bool isOnCurve(ByteView bytes);

} // namespace tarnwell::sol
