#pragma once

#include "Chains/Solana/Keypair.h"
#include "Chains/Solana/Message.h"
#include "Chains/Solana/RpcClient.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell::sol {

inline constexpr std::uint64_t defaultLamportsPerSignature = 5000;

// A compiled, unsigned transfer with a recent blockhash, paid by the sender.
struct PreparedTransaction {
    Message message;
    // Signatures times the fee per signature, plus the rent of an account it creates.
    std::uint64_t expectedFee = 0;
    bool createsTokenAccount = false;
};

struct TokenTransferRequest {
    PublicKey source; // the sender's token account
    PublicKey mint;
    PublicKey tokenProgram;
    std::string_view recipient; // the recipient's wallet address, Base58
    std::uint64_t amount = 0;   // base units
    std::uint64_t lamportsPerSignature = defaultLamportsPerSignature;
    std::uint64_t minimumRentExemption = 0; // of a new token account
};

// Builds, checks, signs and submits transfers over one client.
class TransactionPreparer {
public:
    explicit TransactionPreparer(RpcClient& client) : client_(client) { }

    // One System Program transfer. Refuses a transfer to the sender itself and one to an
    // existing account that the System Program does not own.
    PreparedTransaction prepareNativeTransfer(const Keypair& sender, std::string_view recipient,
                                              std::uint64_t lamports);

    // The plain token Transfer to the recipient's associated token account, preceded by
    // its creation when it does not exist. Refuses a transfer to the sender's own token
    // account, a recipient that is itself a token account, and an existing associated
    // account that is not a token account of the mint.
    PreparedTransaction prepareTokenTransfer(const Keypair& sender, const TokenTransferRequest& request);

    // Signs with the sender and submits; returns the transaction's signature in Base58.
    std::string send(const PreparedTransaction& prepared, const Keypair& sender);

private:
    PreparedTransaction compile(const Keypair& sender, const std::vector<Instruction>& instructions,
                                std::uint64_t lamportsPerSignature, std::uint64_t rent);

    RpcClient& client_;
};

} // namespace tarnwell::sol
