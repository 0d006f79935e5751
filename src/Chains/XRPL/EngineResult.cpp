/*
 * Maps rippled transaction result codes to the words a server gives with them, and sorts codes
 * into kinds. It matches either an exact name or a three-letter prefix. engineResultMessage scans
 * a fixed table. Each predicate is independent, and the submit path in RpcClient.cpp tests them in
 * a fixed order to pick a verdict.
 */
#include "Chains/XRPL/EngineResult.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarnwell::xrpl {
namespace {

// What a server says with each code, so a result read from a ledger reads like a refusal.
constexpr std::pair<std::string_view, std::string_view> messages[] = {
    {"tesSUCCESS", "The transaction was applied. Only final in a validated ledger."},
    {"tecCLAIM", "Fee claimed. Sequence used. No action."},
    {"tecDIR_FULL", "Can not add entry to full directory."},
    {"tecDST_TAG_NEEDED", "A destination tag is required."},
    {"tecEXPIRED", "Expiration time is passed."},
    {"tecFAILED_PROCESSING", "Failed to correctly process transaction."},
    {"tecFROZEN", "Asset is frozen."},
    {"tecINSUFFICIENT_RESERVE", "Insufficient reserve to complete requested operation."},
    {"tecINSUFF_FEE", "Insufficient balance to pay fee."},
    {"tecINSUF_RESERVE_LINE", "Insufficient reserve to add trust line."},
    {"tecINTERNAL", "An internal error has occurred during processing."},
    {"tecNEED_MASTER_KEY", "The operation requires the use of the Master Key."},
    {"tecNO_AUTH", "Not authorized to hold asset."},
    {"tecNO_DST", "Destination does not exist. Send XRP to create it."},
    {"tecNO_DST_INSUF_XRP", "Destination does not exist. Too little XRP sent to create it."},
    {"tecNO_ISSUER", "Issuer account does not exist."},
    {"tecNO_LINE", "No such line."},
    {"tecNO_LINE_INSUF_RESERVE", "No such line. Too little reserve to create it."},
    {"tecNO_LINE_REDUNDANT", "Can't set non-existent line to default."},
    {"tecNO_PERMISSION", "No permission to perform requested operation."},
    {"tecNO_TARGET", "Target account does not exist."},
    {"tecOVERSIZE", "Object exceeded serialization limits."},
    {"tecPATH_DRY", "Path could not send partial amount."},
    {"tecPATH_PARTIAL", "Path could not send full amount."},
    {"tecUNFUNDED", "Not enough XRP to satisfy the reserve requirement."},
    {"tecUNFUNDED_PAYMENT", "Insufficient XRP balance to send."},
    {"tefALREADY", "The exact transaction was already in this ledger."},
    {"tefMAX_LEDGER", "Ledger sequence too high."},
    {"tefPAST_SEQ", "This sequence number has already passed."},
};

} // namespace

std::optional<std::string_view> engineResultMessage(std::string_view code)
{
    // A linear scan over the 29 entries, matching exact and case-sensitive names; each name
    // appears once.
    const auto found = std::find_if(std::begin(messages), std::end(messages),
                                    [code](const auto& entry) { return entry.first == code; });
    // An unknown code has no words here; RpcClient falls back to the server's own message or the
    // code.
    if (found == std::end(messages)) return std::nullopt;
    return found->second;
}

// Exact match only: other tef codes, such as tefMAX_LEDGER, do not count as a used sequence.
bool sequenceWasUsed(std::string_view code) { return code == "tefPAST_SEQ"; }

// Only tefALREADY; tesSUCCESS is not reported as already applied by this test.
bool alreadyApplied(std::string_view code) { return code == "tefALREADY"; }

// A case-sensitive prefix test, so terQUEUED and any other "ter" code count, while "TER..." does
// not.
bool mayApplyLater(std::string_view code) { return code.starts_with("ter"); }

// Also a case-sensitive prefix test; no code in the message table starts with "tem", so malformed
// codes get no table words.
bool isMalformed(std::string_view code) { return code.starts_with("tem"); }

} // namespace tarnwell::xrpl
