/*
 * Builds the ledger's binary form of a flat object of fields. Each typed setter checks the field's
 * type and encodes the value into a body: big-endian integers, 8- or 48-byte amounts, or
 * length-prefixed blobs and accounts. It stores that body under the field's type and code,
 * replacing an earlier one. serialize sorts the entries, optionally keeping only signing fields,
 * and writes each one as its packed header followed by its body.
 */
#include "Chains/XRPL/StObject.h"

#include "Chains/XRPL/XRPLError.h"

#include <algorithm>

namespace tarnwell::xrpl {
namespace {
void expectType(const FieldId& id, FieldType type)
{
    if (id.type != type) throw XRPLError("A field was given a value of the wrong type.");
}
} // namespace

Bytes encodeFieldId(const FieldId& id)
{
    const auto type = static_cast<std::uint8_t>(id.type);
    const std::uint8_t code = id.code;
    // The longer forms below mark a missing nibble with zero, so zero cannot itself be a type or
    // code.
    if (type == 0 || code == 0) throw XRPLError("Field codes start at 1.");
    // Both below 16 fit in one byte, type high: sequence {uint32, 4} gives 0x24. A code of 16 or
    // more goes in the next byte: lastLedgerSequence {2, 27} gives 0x20 0x1B. A large type follows
    // the code, or follows a zero byte when both are large.
    if (type < 16 && code < 16) return {static_cast<std::uint8_t>(type << 4 | code)};
    if (type < 16) return {static_cast<std::uint8_t>(type << 4), code};
    if (code < 16) return {code, type};
    return {0, type, code};
}

Bytes encodeLengthPrefix(std::size_t length)
{
    // There are three bands. Up to 192 takes one byte; 193 to 12480 takes two bytes, the first
    // from 193 to 240; up to 918744 takes three bytes, the first from 241. For example, 200 gives
    // rest 7 and the bytes 193, 7.
    if (length <= 192) return {static_cast<std::uint8_t>(length)};
    if (length <= 12480) {
        const std::size_t rest = length - 193;
        return {static_cast<std::uint8_t>(193 + (rest >> 8)), static_cast<std::uint8_t>(rest & 0xFF)};
    }
    if (length <= 918744) {
        const std::size_t rest = length - 12481;
        return {static_cast<std::uint8_t>(241 + (rest >> 16)), static_cast<std::uint8_t>((rest >> 8) & 0xFF),
                static_cast<std::uint8_t>(rest & 0xFF)};
    }
    throw XRPLError("A variable-length field is too long.");
}

void StObject::set(const FieldId& id, Bytes body)
{
    for (auto& entry : entries_) {
        if (entry.id.type == id.type && entry.id.code == id.code) {
            // Replacing in place keeps one entry per type and code, and the new id's signing flag
            // wins.
            entry = Entry{id, std::move(body)};
            return;
        }
    }
    entries_.push_back(Entry{id, std::move(body)});
}

void StObject::setUInt16(const FieldId& id, std::uint16_t value)
{
    expectType(id, FieldType::uint16);
    set(id, {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void StObject::setUInt32(const FieldId& id, std::uint32_t value)
{
    expectType(id, FieldType::uint32);
    set(id, {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
             static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void StObject::setAmount(const FieldId& id, Bytes encoded)
{
    expectType(id, FieldType::amount);
    if (encoded.size() != 8 && encoded.size() != 48) throw XRPLError("An amount is 8 or 48 bytes.");
    set(id, std::move(encoded));
}

void StObject::setBlob(const FieldId& id, ByteView blob)
{
    expectType(id, FieldType::blob);
    Bytes body = encodeLengthPrefix(blob.size());
    body.insert(body.end(), blob.begin(), blob.end());
    set(id, std::move(body));
}

void StObject::setAccount(const FieldId& id, const AccountID& account)
{
    expectType(id, FieldType::accountId);
    // An account body is length-prefixed like a blob, by the id's own size.
    Bytes body = encodeLengthPrefix(account.size());
    body.insert(body.end(), account.begin(), account.end());
    set(id, std::move(body));
}

bool StObject::has(const FieldId& id) const
{
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.id.type == id.type && e.id.code == id.code; });
}

Bytes StObject::serialize(bool signingFieldsOnly) const
{
    // Sorting pointers leaves entries_ in the order fields were set; the canonical order exists
    // only in the output.
    std::vector<const Entry*> ordered;
    for (const auto& entry : entries_)
        if (!signingFieldsOnly || entry.id.signing) ordered.push_back(&entry);
    std::sort(ordered.begin(), ordered.end(), [](const Entry* a, const Entry* b) {
        if (a->id.type != b->id.type) return a->id.type < b->id.type;
        return a->id.code < b->id.code;
    });
    Bytes out;
    for (const Entry* entry : ordered) {
        const Bytes header = encodeFieldId(entry->id);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), entry->body.begin(), entry->body.end());
    }
    return out;
}

} // namespace tarnwell::xrpl
