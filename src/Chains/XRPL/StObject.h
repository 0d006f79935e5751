#pragma once

#include "Chains/XRPL/ClassicAddress.h"
#include "Platform/SecureBytes.h"

#include <cstdint>
#include <vector>

namespace tarnwell::xrpl {

// Type codes of the ledger's binary format, for the types our transactions use.
enum class FieldType : std::uint8_t {
    uint16 = 1,
    uint32 = 2,
    amount = 6,
    blob = 7,
    accountId = 8,
};

struct FieldId {
    FieldType type;
    std::uint8_t code;
    bool signing = true; // part of the data that the signature covers
    bool operator==(const FieldId&) const = default;
};

namespace field {
inline constexpr FieldId transactionType{FieldType::uint16, 2};
inline constexpr FieldId flags{FieldType::uint32, 2};
inline constexpr FieldId sequence{FieldType::uint32, 4};
inline constexpr FieldId lastLedgerSequence{FieldType::uint32, 27};
inline constexpr FieldId amount{FieldType::amount, 1};
inline constexpr FieldId limitAmount{FieldType::amount, 3};
inline constexpr FieldId fee{FieldType::amount, 8};
inline constexpr FieldId signingPubKey{FieldType::blob, 3};
inline constexpr FieldId txnSignature{FieldType::blob, 4, false};
inline constexpr FieldId account{FieldType::accountId, 1};
inline constexpr FieldId destination{FieldType::accountId, 3};
} // namespace field

// The field header: type and field code packed into one to three bytes.
Bytes encodeFieldId(const FieldId& id);
// Length prefix of a variable-length field (up to 918,744 bytes). Throws XRPLError beyond.
Bytes encodeLengthPrefix(std::size_t length);

// A flat object of fields, written in the canonical order (type code, then field code).
// Setting a field twice replaces it.
class StObject {
public:
    void setUInt16(const FieldId& id, std::uint16_t value);
    void setUInt32(const FieldId& id, std::uint32_t value);
    // `encoded` is the 8-byte XRP or 48-byte issued amount.
    void setAmount(const FieldId& id, Bytes encoded);
    void setBlob(const FieldId& id, ByteView blob);
    void setAccount(const FieldId& id, const AccountID& account);

    bool has(const FieldId& id) const;
    // All fields, or only those the signature covers.
    Bytes serialize(bool signingFieldsOnly = false) const;

private:
    struct Entry {
        FieldId id;
        Bytes body; // with its length prefix where the type has one
    };
    void set(const FieldId& id, Bytes body);
    std::vector<Entry> entries_;
};

} // namespace tarnwell::xrpl
