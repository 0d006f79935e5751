/*
 * Turns a Payment or TrustSet into its unsigned field object. common sets what both carry: type,
 * flags, sequence, last ledger, fee and account. Each overload then adds its own amount fields,
 * and a Payment also adds its destination. The order in which fields are set does not matter,
 * since StObject sorts them when it serializes.
 */
#include "Chains/XRPL/Transaction.h"

namespace tarnwell::xrpl {
namespace {
StObject common(TransactionType type, const AccountID& account, std::uint64_t feeDrops, std::uint32_t sequence,
                std::uint32_t lastLedgerSequence, std::uint32_t flags)
{
    StObject tx;
    tx.setUInt16(field::transactionType, static_cast<std::uint16_t>(type));
    tx.setUInt32(field::flags, flags);
    tx.setUInt32(field::sequence, sequence);
    tx.setUInt32(field::lastLedgerSequence, lastLedgerSequence);
    // The fee is always encoded as XRP drops, whatever the transaction moves.
    tx.setAmount(field::fee, encodeXrpAmount(feeDrops));
    tx.setAccount(field::account, account);
    return tx;
}
} // namespace

StObject toStObject(const Payment& payment)
{
    StObject tx = common(TransactionType::payment, payment.account, payment.feeDrops, payment.sequence,
                         payment.lastLedgerSequence, payment.flags);
    tx.setAccount(field::destination, payment.destination);
    // The uint64_t alternative means XRP drops; otherwise the variant holds an IssuedAmount.
    if (const auto* drops = std::get_if<std::uint64_t>(&payment.amount))
        tx.setAmount(field::amount, encodeXrpAmount(*drops));
    else
        tx.setAmount(field::amount, encodeIssuedAmount(std::get<IssuedAmount>(payment.amount)));
    return tx;
}

StObject toStObject(const TrustSet& trustSet)
{
    StObject tx = common(TransactionType::trustSet, trustSet.account, trustSet.feeDrops, trustSet.sequence,
                         trustSet.lastLedgerSequence, trustSet.flags);
    // The limit is always an issued amount, never drops.
    tx.setAmount(field::limitAmount, encodeIssuedAmount(trustSet.limit));
    return tx;
}

} // namespace tarnwell::xrpl
