/*
 * Checks how StObject fields are encoded at the byte level: field headers, length prefixes, and
 * serialization in sorted field order, with and without signing fields. Setters that do not match
 * a field's type throw XRPLError.
 */
#include "Chains/XRPL/StObject.h"
#include "Chains/XRPL/XRPLError.h"
#include "Utils/Hex.h"

#include <gtest/gtest.h>

using namespace tarnwell;
using namespace tarnwell::xrpl;

TEST(XrplStObject, FieldHeaders)
{
    // When the type and field codes are both below 16, the header is one byte: type in the high
    // nibble, field in the low. For example, transactionType is type 1, field 2, so "12".
    EXPECT_EQ(Hex::bare(encodeFieldId(field::transactionType)), "12");
    EXPECT_EQ(Hex::bare(encodeFieldId(field::flags)), "22");
    EXPECT_EQ(Hex::bare(encodeFieldId(field::sequence)), "24");
    // Field 27 does not fit a nibble, so the type nibble is followed by a zero nibble and the
    // field in its own byte: 0x1b = 27.
    EXPECT_EQ(Hex::bare(encodeFieldId(field::lastLedgerSequence)), "201b");
    EXPECT_EQ(Hex::bare(encodeFieldId(field::amount)), "61");
    EXPECT_EQ(Hex::bare(encodeFieldId(field::limitAmount)), "63");
    EXPECT_EQ(Hex::bare(encodeFieldId(field::fee)), "68");
    EXPECT_EQ(Hex::bare(encodeFieldId(field::signingPubKey)), "73");
    EXPECT_EQ(Hex::bare(encodeFieldId(field::txnSignature)), "74");
    EXPECT_EQ(Hex::bare(encodeFieldId(field::account)), "81");
    EXPECT_EQ(Hex::bare(encodeFieldId(field::destination)), "83");
    // Type 16 does not fit a nibble, so the field goes high, 0 goes low, and the type follows as a
    // byte: "03" then 0x10.
    EXPECT_EQ(Hex::bare(encodeFieldId(FieldId{static_cast<FieldType>(16), 3})), "0310");
    // With both codes 16 or above, a zero byte comes first, then type 0x10 = 16, then field 0x14 =
    // 20.
    EXPECT_EQ(Hex::bare(encodeFieldId(FieldId{static_cast<FieldType>(16), 20})), "001014");
}

TEST(XrplStObject, LengthPrefixes)
{
    // Lengths up to 192 take one byte. 193 becomes c1 00, i.e. 193 + (0xc1 − 193) × 256 + 0. 12480
    // is 193 + 47 × 256 + 255. 12481 starts the three-byte form. 918744 = 12481 + 13 × 65536 + 212
    // × 256 + 23 is the largest, and one more throws.
    EXPECT_EQ(Hex::bare(encodeLengthPrefix(0)), "00");
    EXPECT_EQ(Hex::bare(encodeLengthPrefix(33)), "21");
    EXPECT_EQ(Hex::bare(encodeLengthPrefix(192)), "c0");
    EXPECT_EQ(Hex::bare(encodeLengthPrefix(193)), "c100");
    EXPECT_EQ(Hex::bare(encodeLengthPrefix(12480)), "f0ff");
    EXPECT_EQ(Hex::bare(encodeLengthPrefix(12481)), "f10000");
    EXPECT_EQ(Hex::bare(encodeLengthPrefix(918744)), "fed417");
    EXPECT_THROW(encodeLengthPrefix(918745), XRPLError);
}

TEST(XrplStObject, CanonicalOrderAndSigningFields)
{
    // Fields are set out of order. serialize sorts them by type, then field code: 12, 22, 24,
    // 201b, 74, 83.
    StObject tx;
    const Bytes signature(3, 0xAB);
    tx.setBlob(field::txnSignature, signature);
    tx.setAccount(field::destination, AccountID{});
    tx.setUInt32(field::lastLedgerSequence, 1030);
    tx.setUInt16(field::transactionType, 0);
    tx.setUInt32(field::sequence, 7);
    tx.setUInt32(field::flags, 0);
    tx.setUInt32(field::sequence, 8); // replaces
    // The blob is written as its length prefix 03 followed by its three bytes.
    EXPECT_EQ(Hex::bare(tx.serialize()), "120000"
                                         "2200000000"
                                         "2400000008"
                                         "201b00000406"
                                         "7403ababab"
                                         "8314"
                                             + std::string(40, '0'));
    // Passing true leaves out txnSignature and keeps every other field in the same order.
    EXPECT_EQ(Hex::bare(tx.serialize(true)), "120000"
                                             "2200000000"
                                             "2400000008"
                                             "201b00000406"
                                             "8314"
                                                 + std::string(40, '0'));
    EXPECT_TRUE(tx.has(field::flags));
    EXPECT_FALSE(tx.has(field::fee));
    // Fee is an amount field, so a UInt32 setter on it throws, and a 7-byte amount is refused too.
    EXPECT_THROW(tx.setUInt32(field::fee, 1), XRPLError);
    EXPECT_THROW(tx.setAmount(field::fee, Bytes(7, 0)), XRPLError);
}
