#pragma once

#include "Chains/TON/Address.h"
#include "Chains/TON/Cell.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwell::ton {

// The standard wallet id of v3/v4 wallets on the basechain.
inline constexpr std::uint32_t standardWalletId = 698983191;

// One outgoing message of a wallet order, with the send mode the wallet passes on.
struct WalletOutMessage {
    CellRef message; // an internal message (see Messages.h)
    std::uint8_t mode = 3;
};

// The version 4 revision 2 wallet contract of one Ed25519 public key.
class WalletV4 {
public:
    // Throws TONError unless the key has 32 bytes.
    explicit WalletV4(ByteView publicKey, std::int8_t workchain = 0, std::uint32_t walletId = standardWalletId);

    // The contract's code, from the committed bag of cells.
    static CellRef code();

    // seqno 0, wallet id, public key, empty plugin dictionary.
    CellRef data() const;
    CellRef stateInit() const;
    Address address() const;

    // The order the key signs: wallet id, valid until, seqno, op 0 (simple send), then
    // each message's mode with the message as a reference.
    CellRef signingPayload(std::uint32_t seqno, std::uint32_t validUntil,
                           const std::vector<WalletOutMessage>& messages) const;
    // The external message carrying the signed order; the state init rides along when
    // seqno is 0, so the first order deploys the wallet. At most four messages.
    CellRef signedExternalMessage(std::uint32_t seqno, std::uint32_t validUntil,
                                  const std::vector<WalletOutMessage>& messages, ByteView privateKey) const;

    // The sequence number a signed order (the body of such an external message) carries;
    // none when the cell is too short to be one.
    static std::optional<std::uint32_t> orderSequenceNumber(const CellRef& body);

private:
    Bytes publicKey_;
    std::int8_t workchain_;
    std::uint32_t walletId_;
};

} // namespace tarnwell::ton
