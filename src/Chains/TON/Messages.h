#pragma once

#include "Chains/TON/Address.h"
#include "Chains/TON/Cell.h"
#include "Utils/BigUInt.h"

#include <array>
#include <cstdint>

namespace tarnwell::ton {

// StateInit with code and data only (no split depth, no tick-tock, no libraries).
CellRef buildStateInit(const CellRef& code, const CellRef& data);

// An internal message as a wallet sends it: IHR disabled, no source (the validator
// fills it in), zero fees and times. State init and body ride as references when given;
// an absent body is an empty inline body.
struct InternalMessage {
    Address destination;
    bool bounce = false;
    BigUInt value = 0; // nanotons
    CellRef stateInit;
    CellRef body;
};
CellRef buildInternalMessage(const InternalMessage& message);

// An inbound external message to `destination`, with the state init (when given) and
// the body as references.
CellRef buildExternalMessage(const Address& destination, const CellRef& stateInit, const CellRef& body);

// The hash of an inbound external message in its normalized form (TEP-467), by which explorers
// and indexes find it whatever rode along: no source, no import fee, no state init, the body as
// a reference. Throws TONError for a cell that is not such a message.
std::array<std::uint8_t, 32> normalizedExternalMessageHash(const CellRef& message);

// The jetton transfer request (TEP-74) a holder sends to its own jetton wallet.
struct JettonTransfer {
    static constexpr std::uint32_t opcode = 0x0f8a7ea5;
    std::uint64_t queryId = 0;
    BigUInt amount = 0;          // jetton base units
    Address destination;         // the new owner
    Address responseDestination; // receives the excess TON
    CellRef customPayload;
    BigUInt forwardTonAmount = 0;
    CellRef forwardPayload; // none: an empty inline payload
};
CellRef buildJettonTransferBody(const JettonTransfer& transfer);

} // namespace tarnwell::ton
