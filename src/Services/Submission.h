#pragma once

#include "Models/SendOutcomeUnknown.h"
#include "Platform/Http.h"
#include "Platform/HttpArrival.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace tarnwell::submission {

// What a failed submission says of the send.
enum class Verdict {
    refused,        // a verdict: the send is not in, and the failure stands
    mayHaveArrived, // no verdict came back (a lost or unreadable answer, a gateway's status)
    slotUsed,       // its sequence number, nonce or blockhash was used already, perhaps by this very send
};

// What a look-up by the send's own identifier found.
struct Finding {
    enum class Kind { notFound, sent, failed };
    Kind kind = Kind::notFound;
    std::exception_ptr failure; // failed: what went in and failed there, as the person reads it

    static Finding notFound() { return {}; }
    static Finding sent() { return {Kind::sent, nullptr}; }
    template <class Error>
    static Finding failed(Error error)
    {
        return {Kind::failed, std::make_exception_ptr(std::move(error))};
    }
};

// Submits once and settles what the answer leaves open. `submit()` returns the text the
// person is shown; a failure it throws is read by `classify(const std::exception&)` (a
// transport failure by whether the request may have arrived). Unless refused, the send is
// looked up: `lookUp()` returns a Finding, and any failure of it is no answer. Found, the send
// stands as `ownId` (or its failure there); not found after a used slot, the refusal stands;
// otherwise nothing is known, and SendOutcomeUnknown names `subject` and carries `explorerId`,
// the id an explorer finds the send by ("" where there is none). A stop is never settled.
template <class Submit, class Classify, class LookUp>
std::string submitAndSettle(const std::string& ownId, const std::string& subject, const std::string& explorerId,
                            Submit&& submit, Classify&& classify, LookUp&& lookUp)
{
    Verdict verdict = Verdict::refused;
    std::exception_ptr refusal;
    try {
        return submit();
    } catch (const HttpCancelled&) {
        throw;
    } catch (const HttpTransportError& error) {
        if (!mayHaveArrived(error)) throw;
        verdict = Verdict::mayHaveArrived;
    } catch (const std::exception& error) {
        verdict = classify(error);
        if (verdict == Verdict::refused) throw;
        refusal = std::current_exception();
    }
    std::optional<Finding> finding;
    try {
        finding = lookUp();
    } catch (const HttpCancelled&) {
        throw;
    } catch (const std::exception&) {
        // No answer to the look-up either.
    }
    if (finding && finding->kind == Finding::Kind::sent) return ownId;
    if (finding && finding->kind == Finding::Kind::failed) std::rethrow_exception(finding->failure);
    if (finding && verdict == Verdict::slotUsed) std::rethrow_exception(refusal);
    throw SendOutcomeUnknown(subject, explorerId);
}

} // namespace tarnwell::submission
