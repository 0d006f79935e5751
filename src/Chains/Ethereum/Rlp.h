#pragma once

#include "Platform/SecureBytes.h"
#include "Utils/BigUInt.h"

#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace tarnwell::eth::rlp {

// Recursive Length Prefix: the byte strings and lists that Ethereum hashes and signs.
// An item is either a byte string or a list of items.
struct Item {
    std::variant<Bytes, std::vector<Item>> value;

    static Item string(Bytes bytes) { return Item{std::move(bytes)}; }
    // Integers are minimal big-endian byte strings; zero is the empty string.
    static Item integer(const BigUInt& value);
    static Item list(std::vector<Item> items) { return Item{std::move(items)}; }

    bool isList() const noexcept { return std::holds_alternative<std::vector<Item>>(value); }
    const Bytes& bytes() const { return std::get<Bytes>(value); }
    const std::vector<Item>& items() const { return std::get<std::vector<Item>>(value); }
    bool operator==(const Item&) const = default;
};

Bytes encode(const Item& item);
Bytes encodeString(ByteView bytes);
// Wraps already-encoded items in a list header.
Bytes encodeList(const std::vector<Bytes>& encodedItems);

class RlpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict decoding of exactly one item: canonical lengths only, no trailing bytes. Throws RlpError.
Item decode(ByteView bytes);

} // namespace tarnwell::eth::rlp
