/*
 * Turns a transfer order into a signed v4 wallet external message. It parses the addresses, builds
 * the internal message with an optional jetton transfer body, and has the wallet sign it with the
 * order's send mode. It returns the Base64 bag of cells along with the message's hashes, and
 * signTransfer keeps only the Base64 text.
 */
#include "Chains/TON/TransferSigner.h"

#include "Chains/TON/BagOfCells.h"
#include "Chains/TON/Messages.h"
#include "Chains/TON/TONError.h"
#include "Platform/Base64.h"

namespace tarnwell::ton {

namespace {

Address readAddress(const std::string& text)
{
    const auto parsed = parseAddress(text);
    if (!parsed) {
        // Any unreadable address stops the process here, before the key is used.
        throw TONError("Not a TON address.");
    }
    return parsed->address;
}

} // namespace

SignedTransfer signTransferMessage(const WalletKey& key, const TransferOrder& order, std::uint32_t sequenceNumber,
                                   std::uint32_t expireAt)
{
    InternalMessage message;
    message.destination = readAddress(order.destination);
    message.bounce = order.bounceable;
    message.value = order.amount;
    if (order.jettonTransfer) {
        JettonTransfer transfer;
        transfer.queryId = order.jettonTransfer->queryId;
        transfer.amount = order.jettonTransfer->jettonAmount;
        transfer.destination = readAddress(order.jettonTransfer->toOwner);
        transfer.responseDestination = readAddress(order.jettonTransfer->responseAddress);
        transfer.forwardTonAmount = order.jettonTransfer->forwardAmount;
        // Only these fields are filled; the custom and forward payloads stay null.
        message.body = buildJettonTransferBody(transfer);
    }
    const WalletV4 wallet = key.wallet();
    // Exactly one outgoing message is sent, with the order's mode.
    const CellRef external = wallet.signedExternalMessage(
        sequenceNumber, expireAt, {WalletOutMessage{buildInternalMessage(message), order.mode}}, key.privateKey());
    // The signed order rides as the message's last reference.
    return {base64::encode(serializeBagOfCells(external)), external->hash(), normalizedExternalMessageHash(external),
            external->refs().back()->hash()};
}

std::string signTransfer(const WalletKey& key, const TransferOrder& order, std::uint32_t sequenceNumber,
                         std::uint32_t expireAt)
{
    return signTransferMessage(key, order, sequenceNumber, expireAt).boc;
}

} // namespace tarnwell::ton
