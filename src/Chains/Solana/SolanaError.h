#pragma once

#include <stdexcept>
#include <string>

namespace tarnwell::sol {

// A failure inside the Solana layer: a refused transfer, a node's error answer or an
// answer that cannot be read. what() is the text shown to the user; it never carries
// key material.
class SolanaError : public std::runtime_error {
public:
    enum class Kind {
        invalidPhrase,       // the recovery phrase is not a valid BIP-39 phrase
        invalidPublicKey,    // text that is not a 32-byte Base58 key
        invalidSeeds,        // program-address seeds too long or too many
        noProgramAddress,    // no bump gives an address off the curve
        sendToSelf,          // recipient is the sender
        recipientNotWallet,  // the recipient account belongs to another program
        invalidTokenAccount, // an account that should be a token account is not one
        transactionTooLarge, // over the 1232-byte packet limit
        missingSigner,       // a required signature has no key pair
        amountOutOfRange,    // a sum of lamports beyond 64 bits
        httpStatus,          // the node answered with an HTTP error status
        invalidResponse,     // the node's answer is not the JSON-RPC reply expected
        rpc,                 // the node answered with a JSON-RPC error
    };

    SolanaError(Kind kind, const std::string& message, long long rpcCode = 0)
        : std::runtime_error(message), kind_(kind), rpcCode_(rpcCode)
    {
    }

    Kind kind() const noexcept { return kind_; }
    // The JSON-RPC error code for Kind::rpc, the HTTP status for Kind::httpStatus.
    long long code() const noexcept { return rpcCode_; }

private:
    Kind kind_;
    long long rpcCode_;
};

} // namespace tarnwell::sol
