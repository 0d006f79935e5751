/*
 * Turns a transfer request into a compiled Message with an expected fee, then signs and submits it
 * later through send. Both prepare paths parse the recipient, refuse sends to self, and use
 * RpcClient reads to refuse accounts owned by the wrong program. They then pass their instructions
 * to compile, which fetches the latest blockhash and adds up signature fees and any rent.
 */
#include "Chains/Solana/TransactionPreparer.h"

#include "Chains/Solana/ProgramAddress.h"
#include "Chains/Solana/Programs.h"
#include "Chains/Solana/SolanaError.h"
#include "Chains/Solana/SystemProgram.h"
#include "Chains/Solana/TokenAccount.h"
#include "Chains/Solana/TokenProgram.h"
#include "Chains/Solana/Transaction.h"

namespace tarnwell::sol {
namespace {

[[noreturn]] void toSelf() { throw SolanaError(SolanaError::Kind::sendToSelf, "You cannot send to your own address."); }

[[noreturn]] void feeOutOfRange()
{
    throw SolanaError(SolanaError::Kind::amountOutOfRange, "The fee of this transfer is out of range.");
}

} // namespace

PreparedTransaction TransactionPreparer::prepareNativeTransfer(const Keypair& sender, std::string_view recipient,
                                                               std::uint64_t lamports)
{
    // Throws invalidPublicKey before any network call when the text is not a 32-byte Base58 key.
    PublicKey to = PublicKey::parse(recipient);
    if (to == sender.publicKey()) toSelf();
    // Lamports sent to an account of another program (a token account, a program's
    // state) are usually lost to the sender and the recipient alike.
    if (auto existing = client_.getAccountInfo(to, false); existing && existing->owner != programs::systemProgram)
        throw SolanaError(SolanaError::Kind::recipientNotWallet,
                          "The recipient is not a wallet account: it belongs to program " + existing->owner.toBase58()
                              + ".");
    // A native transfer uses defaultLamportsPerSignature and no rent, so its expected fee is the
    // number of required signatures times that value.
    return compile(sender, {SystemProgram::transfer(sender.publicKey(), to, lamports)}, defaultLamportsPerSignature, 0);
}

PreparedTransaction TransactionPreparer::prepareTokenTransfer(const Keypair& sender,
                                                              const TokenTransferRequest& request)
{
    PublicKey wallet = PublicKey::parse(request.recipient);
    // The destination is derived, not looked up, so the address is the same whether or not the
    // account exists yet.
    PublicKey destination = associatedTokenAddress(wallet, request.mint, request.tokenProgram);
    // There are three ways to send to yourself: the wallet is the sender, the derived account is
    // the source, or the recipient text names the source token account itself.
    if (wallet == sender.publicKey() || destination == request.source || wallet == request.source) toSelf();

    // Tokens sent to the associated account of a token account could never be moved again.
    if (auto owner = client_.getAccountInfo(wallet, false); owner && owner->owner == request.tokenProgram)
        throw SolanaError(SolanaError::Kind::recipientNotWallet,
                          "The recipient is a token account, not a wallet address.");

    std::vector<Instruction> instructions;
    bool creates = false;
    // The account is fetched with its data so the 165-byte layout can be decoded. A missing
    // account goes to the else branch and is created in this same transaction.
    if (auto existing = client_.getAccountInfo(destination)) {
        auto account = TokenAccount::decode(existing->data);
        // An existing account must be owned by the given token program, decode, hold this mint and
        // belong to the recipient wallet. Otherwise the send is refused.
        if (existing->owner != request.tokenProgram || !account || account->mint != request.mint
            || account->owner != wallet)
            throw SolanaError(SolanaError::Kind::invalidTokenAccount, "The recipient's token account "
                                                                          + destination.toBase58()
                                                                          + " is not a token account of this mint.");
    } else {
        // Create comes before Transfer in the list, so the account exists when Transfer runs. The
        // sender pays its rent.
        instructions.push_back(TokenProgram::createAssociatedTokenAccount(sender.publicKey(), destination, wallet,
                                                                          request.mint, request.tokenProgram));
        creates = true;
    }
    instructions.push_back(
        TokenProgram::transfer(request.source, destination, sender.publicKey(), request.amount, request.tokenProgram));
    // Rent counts toward the fee only when the account is created. Example: one signature at 5000
    // lamports with minimumRentExemption 2000000 gives an expectedFee of 2005000.
    PreparedTransaction prepared =
        compile(sender, instructions, request.lamportsPerSignature, creates ? request.minimumRentExemption : 0);
    prepared.createsTokenAccount = creates;
    return prepared;
}

PreparedTransaction TransactionPreparer::compile(const Keypair& sender, const std::vector<Instruction>& instructions,
                                                 std::uint64_t lamportsPerSignature, std::uint64_t rent)
{
    // Each compile asks the node for the latest blockhash, so the message can only be signed and
    // sent while that blockhash is still accepted.
    LatestBlockhash latest = client_.getLatestBlockhash();
    PreparedTransaction prepared;
    prepared.message = Message::compile(sender.publicKey(), instructions, latest.blockhash);
    std::uint64_t signatures = prepared.message.header.numRequiredSignatures;
    // The product is checked before it is formed. A zero price skips the division and gives zero
    // signature fees.
    if (lamportsPerSignature != 0 && signatures > UINT64_MAX / lamportsPerSignature) feeOutOfRange();
    std::uint64_t signatureFees = signatures * lamportsPerSignature;
    // The sum is checked the same way, so the expected fee is either exact or an amountOutOfRange
    // error.
    if (rent > UINT64_MAX - signatureFees) feeOutOfRange();
    prepared.expectedFee = signatureFees + rent;
    return prepared;
}

std::string TransactionPreparer::send(const PreparedTransaction& prepared, const Keypair& sender)
{
    // Signs with the sender alone. A message that needs another signer throws missingSigner, and
    // an oversized one throws transactionTooLarge, both before anything is sent.
    SignedTransaction signed_ = signTransaction(prepared.message, {&sender});
    std::string answer = client_.sendTransaction(signed_.wire);
    // The id is our own signature; the node's echo of it is not trusted to name it.
    (void)answer;
    // The result is the locally computed Base58 of the first signature.
    return signed_.signature();
}

} // namespace tarnwell::sol
