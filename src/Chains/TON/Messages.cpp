/*
 * Builds TON message cells to the block layout: state init, internal and inbound external
 * messages, and the jetton transfer body. Both message builders end through storeInitAndBody, so
 * the state init and the body are laid out the same way in each. normalizedExternalMessageHash
 * reads an inbound external message field by field with CellSlice. It then rebuilds the message
 * through buildExternalMessage with no source, zero import fee, no state init and the body as a
 * reference, and hashes the result.
 */
#include "Chains/TON/Messages.h"

#include "Chains/TON/CellBuilder.h"
#include "Chains/TON/CellSlice.h"
#include "Chains/TON/TONError.h"

namespace tarnwell::ton {

CellRef buildStateInit(const CellRef& code, const CellRef& data)
{
    return CellBuilder()
        .storeBit(false) // split_depth
        .storeBit(false) // special
        .storeMaybeRef(code)
        .storeMaybeRef(data)
        .storeBit(false) // library
        .build();
}

namespace {

// init:(Maybe (Either StateInit ^StateInit)) body:(Either X ^X)
void storeInitAndBody(CellBuilder& builder, const CellRef& stateInit, const CellRef& body)
{
    if (stateInit) {
        // The first 1 bit says a state init is present; the second 1 picks the reference branch of
        // the Either.
        builder.storeBit(true).storeBit(true).storeRef(stateInit);
    } else {
        builder.storeBit(false);
    }
    if (body) {
        builder.storeBit(true).storeRef(body);
    } else {
        builder.storeBit(false);
    }
}

} // namespace

CellRef buildInternalMessage(const InternalMessage& message)
{
    CellBuilder builder;
    builder
        .storeBit(false) // int_msg_info$0
        .storeBit(true)  // ihr_disabled
        .storeBit(message.bounce)
        .storeBit(false) // bounced
        .storeAddressNone()
        .storeAddress(message.destination)
        .storeCoins(message.value)
        .storeBit(false)   // no extra currencies
        .storeCoins(0)     // ihr_fee
        .storeCoins(0)     // fwd_fee
        .storeUint(0, 64)  // created_lt
        .storeUint(0, 32); // created_at
    storeInitAndBody(builder, message.stateInit, message.body);
    return builder.build();
}

CellRef buildExternalMessage(const Address& destination, const CellRef& stateInit, const CellRef& body)
{
    CellBuilder builder;
    builder
        .storeUint(0b10, 2) // ext_in_msg_info$10
        .storeAddressNone()
        .storeAddress(destination)
        .storeCoins(0); // import_fee
    storeInitAndBody(builder, stateInit, body);
    return builder.build();
}

std::array<std::uint8_t, 32> normalizedExternalMessageHash(const CellRef& message)
{
    CellSlice slice(message);
    // The 2-bit tag 10 marks an inbound external message; any other tag is refused.
    if (slice.loadUint(2) != 0b10) {
        throw TONError("Not an inbound external message.");
    }
    switch (slice.loadUint(2)) { // src:MsgAddressExt
    case 0b00: break;            // addr_none
    case 0b01: {                 // addr_extern len:(## 9) external_address:(bits len)
        const auto length = slice.loadUint(9);
        // The 9-bit length allows up to 511 address bits, which are read and dropped one at a
        // time.
        for (std::uint64_t i = 0; i < length; ++i) slice.loadBit();
        break;
    }
    default: throw TONError("Not an inbound external message.");
    }
    const auto destination = slice.loadAddress();
    if (!destination) {
        throw TONError("An inbound external message without a destination.");
    }
    slice.loadCoins(); // import_fee
    // Each skip must consume exactly the fields that were written, or the body bit read next would
    // come from the wrong place.
    if (slice.loadBit()) {
        if (slice.loadBit()) {
            slice.loadRef();
        } else {
            // An inline StateInit: split_depth, special, code, data, library.
            if (slice.loadBit()) slice.loadUint(5);
            if (slice.loadBit()) slice.loadUint(2);
            slice.loadMaybeRef();
            slice.loadMaybeRef();
            slice.loadMaybeRef();
        }
    }
    CellRef body;
    if (slice.loadBit()) {
        body = slice.loadRef();
    } else {
        // An inline body is copied bit by bit and ref by ref into its own cell, so that it can
        // ride as a reference as the normalized form requires.
        CellBuilder inline_;
        while (slice.remainingBits() > 0) inline_.storeBit(slice.loadBit());
        while (slice.remainingRefs() > 0) inline_.storeRef(slice.loadRef());
        body = inline_.build();
    }
    // Passing null for the state init is what drops it; only the destination and the body carry
    // over from the original.
    return buildExternalMessage(*destination, nullptr, body)->hash();
}

CellRef buildJettonTransferBody(const JettonTransfer& transfer)
{
    CellBuilder builder;
    builder.storeUint(JettonTransfer::opcode, 32)
        .storeUint(transfer.queryId, 64)
        .storeCoins(transfer.amount)
        .storeAddress(transfer.destination)
        .storeAddress(transfer.responseDestination)
        .storeMaybeRef(transfer.customPayload)
        .storeCoins(transfer.forwardTonAmount);
    if (transfer.forwardPayload) {
        builder.storeBit(true).storeRef(transfer.forwardPayload);
    } else {
        builder.storeBit(false);
    }
    return builder.build();
}

} // namespace tarnwell::ton
