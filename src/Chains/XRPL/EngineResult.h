#pragma once

#include <optional>
#include <string_view>

namespace tarnwell::xrpl {

// The words a rippled server gives with a transaction result code ("engine_result_message"),
// for the codes a payment or a trust line can end with; none for another code.
std::optional<std::string_view> engineResultMessage(std::string_view code);

// Whether a refusal says the transaction's sequence number is used already: by this very
// transaction, perhaps, through a server that did not answer.
bool sequenceWasUsed(std::string_view code);
// Whether a refusal says this very transaction is in the ledger already.
bool alreadyApplied(std::string_view code);
// Whether the code is a preliminary one (ter...): not applied yet, but the server may hold the
// transaction and apply it in a later ledger, so it is no verdict.
bool mayApplyLater(std::string_view code);
// Whether the code says the transaction is malformed (tem...): it can succeed in no ledger, on
// any server, whatever another server did with it.
bool isMalformed(std::string_view code);

} // namespace tarnwell::xrpl
