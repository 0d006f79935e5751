#include "Chains/TON/Messages.h"

#include "Chains/TON/CellBuilder.h"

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
