#include "Chains/Solana/Curve25519.h"

#include "Utils/BigUInt.h"

#include <algorithm>

namespace tarnwell::sol {
namespace {

struct Field {
    BigUInt p;
    BigUInt d;
    BigUInt pMinus2;
    BigUInt halfPMinus1;

    Field()
    {
        p = (BigUInt(1) << 255) - 19;
        pMinus2 = p - 2;
        halfPMinus1 = (p - 1) / 2;
        // d = -121665 / 121666 mod p
        BigUInt inverse = boost::multiprecision::powm(BigUInt(121666), pMinus2, p);
        d = ((p - 121665) * inverse) % p;
    }
};

const Field& field()
{
    static const Field f;
    return f;
}

} // namespace

bool isOnCurve(ByteView bytes)
{
    if (bytes.size() != 32) return false;
    const Field& f = field();

    Bytes bigEndian(bytes.rbegin(), bytes.rend());
    bigEndian[0] &= 0x7f; // the top bit is the sign of x, not part of y
    BigUInt y = bigint::fromBigEndian(bigEndian) % f.p;

    BigUInt y2 = (y * y) % f.p;
    BigUInt u = (y2 + f.p - 1) % f.p;
    BigUInt v = (f.d * y2 + 1) % f.p; // never 0: d is not a square mod p
    BigUInt vInverse = boost::multiprecision::powm(v, f.pMinus2, f.p);
    BigUInt x2 = (u * vInverse) % f.p;
    if (x2 == 0) return true;
    // Euler's criterion: x2 is a square iff x2^((p-1)/2) = 1.
    BigUInt legendre = boost::multiprecision::powm(x2, f.halfPMinus1, f.p);
    return legendre == 1;
}

} // namespace tarnwell::sol
