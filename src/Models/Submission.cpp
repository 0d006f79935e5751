#include "Models/Submission.h"

#include <algorithm>

namespace tarnwell::submission {
namespace {

bool any(std::span<const Answer> answers, Verdict verdict)
{
    return std::any_of(answers.begin(), answers.end(), [&](const Answer& answer) { return answer.verdict == verdict; });
}

std::exception_ptr firstFailure(std::span<const Answer> answers, Verdict verdict)
{
    const auto found =
        std::find_if(answers.begin(), answers.end(), [&](const Answer& answer) { return answer.verdict == verdict; });
    return found == answers.end() ? nullptr : found->failure;
}

} // namespace

Finding combined(std::span<const Finding> findings)
{
    for (const Finding::Kind kind : {Finding::Kind::sent, Finding::Kind::failed})
        for (const Finding& finding : findings)
            if (finding.kind == kind) return finding;
    const bool allNotFound = !findings.empty() && std::all_of(findings.begin(), findings.end(), [](const Finding& f) {
        return f.kind == Finding::Kind::notFound;
    });
    return allNotFound ? Finding::notFound() : Finding::noAnswer();
}

Decision decide(std::span<const Answer> answers)
{
    if (any(answers, Verdict::accepted)) return {Decision::Kind::sent, nullptr};
    // Bytes no node can take were not taken by the one whose answer was lost either; only a
    // server that says it holds them leaves room for doubt.
    if (any(answers, Verdict::ruledOut) && !any(answers, Verdict::alreadyIn))
        return {Decision::Kind::failed, firstFailure(answers, Verdict::ruledOut)};
    const bool settled = !answers.empty() && std::all_of(answers.begin(), answers.end(), [](const Answer& answer) {
        return answer.verdict == Verdict::refused || answer.verdict == Verdict::notSent;
    });
    if (settled) return {Decision::Kind::failed, answers.back().failure};
    return {Decision::Kind::lookUp, nullptr};
}

Decision decide(std::span<const Answer> answers, const Finding& finding)
{
    const Decision first = decide(answers);
    if (first.kind != Decision::Kind::lookUp) return first;
    switch (finding.kind) {
    case Finding::Kind::sent: return {Decision::Kind::sent, nullptr};
    case Finding::Kind::failed: return {Decision::Kind::failed, finding.failure};
    case Finding::Kind::notFound:
        // Not found, a used slot went to another send, unless an endpoint may hold this one
        // and the one that refused it does not know it yet.
        if (any(answers, Verdict::slotUsed) && !any(answers, Verdict::alreadyIn)
            && !any(answers, Verdict::mayHaveArrived))
            return {Decision::Kind::failed, firstFailure(answers, Verdict::slotUsed)};
        break;
    case Finding::Kind::noAnswer: break;
    }
    using Reason = SendOutcomeUnknown::Reason;
    const Reason why = any(answers, Verdict::alreadyIn) || any(answers, Verdict::slotUsed) ? Reason::heldByServer
                     : finding.kind == Finding::Kind::notFound                             ? Reason::notKnownYet
                                                                                           : Reason::noAnswer;
    return {Decision::Kind::unknown, nullptr, why};
}

} // namespace tarnwell::submission
