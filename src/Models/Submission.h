#pragma once

#include "Models/SendOutcomeUnknown.h"
#include "Platform/Http.h"
#include "Platform/HttpArrival.h"

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// How a send ends, decided once for every chain. Each chain's client says what an endpoint's
// answer to a send means in the words of `Verdict`; a look-up by the send's own identifier says
// what it found in those of `Finding`; `decide` alone turns them into sent, failed or unknown.
namespace tarnwell::submission {

// What one endpoint or server answered to a send.
enum class Verdict {
    accepted,       // it took the send
    refused,        // a verdict that this send is not in: a bad signature, too low a fee, ...
    notSent,        // the request never reached it: no connection, a failed TLS handshake
    mayHaveArrived, // no verdict came back: a time-out, a dropped connection, a gateway's 502,
                    // 503 or 504 whatever its body says, an answer that is not the API's
    alreadyIn,      // the answer names this very send as held already
    slotUsed,       // its sequence number, nonce or coins were used already, perhaps by this send
    ruledOut,       // a verdict on the bytes themselves that every node gives alike: they can never
                    // go in anywhere, whatever another endpoint did with them
};

// What a request that got no verdict says of the send (Platform/HttpArrival.h): never sent, or
// it may have arrived.
constexpr Verdict verdictOf(Arrival arrival) noexcept
{
    return arrival == Arrival::notSent ? Verdict::notSent : Verdict::mayHaveArrived;
}

struct Answer {
    Verdict verdict = Verdict::accepted;
    std::exception_ptr failure; // what the person reads, should this answer's failure stand
    std::string shown;          // accepted: what the server named the send, where that is shown

    static Answer accepted(std::string shown = {}) { return {Verdict::accepted, nullptr, std::move(shown)}; }
    template <class Error>
    static Answer of(Verdict verdict, Error error)
    {
        return {verdict, std::make_exception_ptr(std::move(error)), {}};
    }
    // A request that failed on its way: whether it may have arrived decides (Platform/HttpArrival.h).
    static Answer ofTransport(const HttpTransportError& error) { return of(verdictOf(arrivalOf(error)), error); }
};

// Sends a submission's request into `response`; where the request failed on its way or a
// gateway answered (502, 503, 504, whatever its body), what that says of the send instead.
template <class Send>
std::optional<Answer> answeredOnTheWay(Send&& send, HttpResponse& response)
{
    try {
        response = send();
    } catch (const HttpTransportError& error) {
        return Answer::ofTransport(error);
    }
    if (const Arrival arrival = arrivalOf(response.status); arrival != Arrival::answered)
        return Answer::of(verdictOf(arrival), UnsettledAnswer(response.status));
    return std::nullopt;
}

// What a look-up by the send's own identifier found.
struct Finding {
    enum class Kind {
        notFound, // the server answered that it does not know the send
        sent,     // in, or held to go in
        failed,   // in, and failed there
        noAnswer, // no answer, or an error that is not "not found"
    };
    Kind kind = Kind::noAnswer;
    std::exception_ptr failure; // failed: what went in and failed there, as the person reads it

    static Finding notFound() { return {Kind::notFound, nullptr}; }
    static Finding sent() { return {Kind::sent, nullptr}; }
    static Finding noAnswer() { return {Kind::noAnswer, nullptr}; }
    template <class Error>
    static Finding failed(Error error)
    {
        return {Kind::failed, std::make_exception_ptr(std::move(error))};
    }
};

// One finding of look-ups on several servers: found on any, it is found; not found only when
// every one answered so.
Finding combined(std::span<const Finding> findings);

struct Decision {
    enum class Kind {
        sent,
        failed,  // `failure` stands
        unknown, // it may still go through
        lookUp,  // only a look-up by its identifier can tell
    };
    Kind kind = Kind::lookUp;
    std::exception_ptr failure;
    // unknown: what left it open, as the person reads it
    SendOutcomeUnknown::Reason why = SendOutcomeUnknown::Reason::noAnswer;
};

// From the answers alone: taken by any endpoint, it is sent; ruled out by one and held by none,
// that verdict stands; refused (or never sent) by every one, the last failure stands; otherwise
// it is looked up.
Decision decide(std::span<const Answer> answers);
// After the look-up: found, it is sent (or failed there). Not found, the refusal of a used slot
// stands, since the look-up shows another send took the slot, unless another answer named this
// very send or may have carried it; otherwise nothing is known. A look-up without an answer
// never makes it a failure. Unknown, it says why: a server said it holds the send (or its slot),
// or no answer came back and the look-up answered not found, or none answered at all.
Decision decide(std::span<const Answer> answers, const Finding& finding);

// What a send is called, for the person and for an explorer.
struct Identity {
    std::string ownId;      // returned when it is sent
    std::string subject;    // "transaction 5f3a…", as the unknown outcome names it
    std::string explorerId; // what an explorer finds it by
};

// Submits and settles. `submit(std::vector<Answer>&)` adds one answer per endpoint or server it
// asked; a transport failure it throws is an answer too, and any other failure after an answer.
// `lookUp()` returns a Finding; whatever it throws is no answer. Where a chain's pools may lag,
// `lookAgain()` waits and returns true to have a used slot looked up once more before its
// refusal stands (a stop throws HttpCancelled). Returns the sent text, rethrows the failure that stands, and
// throws SendOutcomeUnknown when nothing is known. A stop is never settled. The text of a sent
// send is `ownId`, or what the server that took it named it where the chain shows that.
template <class Submit, class LookUp, class LookAgain>
std::string submitAndSettle(const Identity& identity, Submit&& submit, LookUp&& lookUp, LookAgain&& lookAgain)
{
    std::vector<Answer> answers;
    try {
        submit(answers);
    } catch (const HttpCancelled&) {
        throw;
    } catch (const HttpTransportError& error) {
        answers.push_back(Answer::ofTransport(error));
    } catch (const std::exception&) {
        if (answers.empty()) throw; // nothing went out
        answers.push_back({Verdict::refused, std::current_exception(), {}});
    }
    const auto look = [&] {
        try {
            return lookUp();
        } catch (const HttpCancelled&) {
            throw;
        } catch (const std::exception&) {
            return Finding::noAnswer();
        }
    };
    Decision decision = decide(answers);
    if (decision.kind == Decision::Kind::lookUp) {
        Finding finding = look();
        decision = decide(answers, finding);
        if (decision.kind == Decision::Kind::failed && finding.kind == Finding::Kind::notFound && lookAgain())
            decision = decide(answers, look());
    }
    switch (decision.kind) {
    case Decision::Kind::sent:
        for (const Answer& answer : answers)
            if (answer.verdict == Verdict::accepted && !answer.shown.empty()) return answer.shown;
        return identity.ownId;
    case Decision::Kind::failed: std::rethrow_exception(decision.failure);
    default: throw SendOutcomeUnknown(identity.subject, identity.explorerId, decision.why);
    }
}

template <class Submit, class LookUp>
std::string submitAndSettle(const Identity& identity, Submit&& submit, LookUp&& lookUp)
{
    return submitAndSettle(identity, std::forward<Submit>(submit), std::forward<LookUp>(lookUp), [] { return false; });
}

} // namespace tarnwell::submission
