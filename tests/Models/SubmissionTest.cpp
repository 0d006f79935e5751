#include "Models/Submission.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwell::submission {
namespace {

using V = Verdict;
using F = Finding::Kind;

// Each answer's failure names its place, so a case can say whose failure stands.
std::vector<Answer> answersOf(const std::vector<V>& verdicts)
{
    std::vector<Answer> answers;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        if (verdicts[i] == V::accepted)
            answers.push_back(Answer::accepted());
        else
            answers.push_back(Answer::of(verdicts[i], std::runtime_error("answer " + std::to_string(i))));
    }
    return answers;
}

// A verdict by its name, for the cases' traces.
const char* nameOf(V verdict)
{
    switch (verdict) {
    case V::accepted: return "accepted";
    case V::refused: return "refused";
    case V::notSent: return "notSent";
    case V::mayHaveArrived: return "mayHaveArrived";
    case V::alreadyIn: return "alreadyIn";
    case V::slotUsed: return "slotUsed";
    case V::ruledOut: break;
    }
    return "ruledOut";
}

Finding findingOf(F kind)
{
    switch (kind) {
    case F::sent: return Finding::sent();
    case F::notFound: return Finding::notFound();
    case F::noAnswer: return Finding::noAnswer();
    case F::failed: break;
    }
    return Finding::failed(std::runtime_error("failed there"));
}

std::string messageOf(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    }
}

// What a send ends as: "sent", "unknown" (and why, where a server holds it or the network
// does not know it), or the text of the failure that stands.
std::string endOf(const Decision& decision)
{
    switch (decision.kind) {
    case Decision::Kind::sent: return "sent";
    case Decision::Kind::unknown:
        switch (decision.why) {
        case SendOutcomeUnknown::Reason::heldByServer: return "unknown: held";
        case SendOutcomeUnknown::Reason::notKnownYet: return "unknown: not known";
        case SendOutcomeUnknown::Reason::noAnswer: break;
        }
        return "unknown";
    case Decision::Kind::lookUp: return "look up";
    case Decision::Kind::failed: break;
    }
    return messageOf(decision.failure);
}

TEST(SubmissionDecisionTest, EveryVerdictOfEveryEndpointAgainstEveryFindingOfTheLookUp)
{
    struct Case {
        std::vector<V> answers;
        // Without a look-up ("" when one is needed), then after each finding.
        std::string unlooked;
        std::string sent, failedThere, notFound, noAnswer;
    };
    const std::string there = "failed there";
    // Unknown because a server said it holds the send or its slot; because no answer came back
    // and the look-up answered that it does not know it; plain "unknown": no answer at all.
    const std::string held = "unknown: held";
    const std::string notKnown = "unknown: not known";
    const std::vector<Case> cases{
        // One endpoint.
        {{V::accepted}, "sent"},
        {{V::refused}, "answer 0"},
        {{V::notSent}, "answer 0"},
        {{V::ruledOut}, "answer 0"},
        {{V::mayHaveArrived}, "", "sent", there, notKnown, "unknown"},
        {{V::alreadyIn}, "", "sent", there, held, held},
        {{V::slotUsed}, "", "sent", there, "answer 0", held},
        // Several endpoints or servers (or attempts): one that may hold the send keeps every
        // refusal from standing, a used slot's too, since the one that saw it used may not know
        // the send yet.
        {{V::mayHaveArrived, V::refused}, "", "sent", there, notKnown, "unknown"},
        {{V::refused, V::mayHaveArrived}, "", "sent", there, notKnown, "unknown"},
        {{V::mayHaveArrived, V::mayHaveArrived, V::refused}, "", "sent", there, notKnown, "unknown"},
        {{V::notSent, V::mayHaveArrived}, "", "sent", there, notKnown, "unknown"},
        {{V::mayHaveArrived, V::slotUsed}, "", "sent", there, held, held},
        {{V::slotUsed, V::mayHaveArrived}, "", "sent", there, held, held},
        {{V::refused, V::slotUsed}, "", "sent", there, "answer 1", held},
        {{V::slotUsed, V::slotUsed}, "", "sent", there, "answer 0", held},
        {{V::alreadyIn, V::slotUsed}, "", "sent", there, held, held},
        {{V::slotUsed, V::alreadyIn}, "", "sent", there, held, held},
        {{V::mayHaveArrived, V::alreadyIn}, "", "sent", there, held, held},
        {{V::refused, V::alreadyIn}, "", "sent", there, held, held},
        // Bytes ruled out by one are ruled out for every one, also one whose answer was lost:
        // that verdict stands, unlooked, unless another says it holds them.
        {{V::mayHaveArrived, V::ruledOut}, "answer 1"},
        {{V::ruledOut, V::mayHaveArrived}, "answer 0"},
        {{V::notSent, V::mayHaveArrived, V::ruledOut}, "answer 2"},
        {{V::slotUsed, V::ruledOut}, "answer 1"},
        {{V::ruledOut, V::refused}, "answer 0"},
        {{V::alreadyIn, V::ruledOut}, "", "sent", there, held, held},
        // Refused or never sent everywhere: the last word stands, unlooked.
        {{V::refused, V::refused}, "answer 1"},
        {{V::notSent, V::refused}, "answer 1"},
        {{V::refused, V::notSent}, "answer 1"},
        // Taken anywhere, it is sent.
        {{V::mayHaveArrived, V::accepted}, "sent"},
        {{V::refused, V::accepted}, "sent"},
        {{V::slotUsed, V::accepted}, "sent"},
        {{V::ruledOut, V::accepted}, "sent"},
        {{V::accepted, V::ruledOut}, "sent"},
        // No answer at all settles nothing.
        {{}, "", "sent", there, notKnown, "unknown"},
    };
    for (const Case& c : cases) {
        std::string name;
        for (V v : c.answers) name += std::string(nameOf(v)) + " ";
        SCOPED_TRACE("verdicts " + name);
        const std::vector<Answer> answers = answersOf(c.answers);
        const Decision first = decide(answers);
        if (!c.unlooked.empty()) {
            EXPECT_EQ(endOf(first), c.unlooked);
            // A look-up changes nothing of a settled send.
            for (F kind : {F::sent, F::failed, F::notFound, F::noAnswer})
                EXPECT_EQ(endOf(decide(answers, findingOf(kind))), c.unlooked);
            continue;
        }
        EXPECT_EQ(first.kind, Decision::Kind::lookUp);
        EXPECT_EQ(endOf(decide(answers, findingOf(F::sent))), c.sent);
        EXPECT_EQ(endOf(decide(answers, findingOf(F::failed))), c.failedThere);
        EXPECT_EQ(endOf(decide(answers, findingOf(F::notFound))), c.notFound);
        EXPECT_EQ(endOf(decide(answers, findingOf(F::noAnswer))), c.noAnswer);
    }
}

TEST(SubmissionDecisionTest, ALookUpOnSeveralServersIsFoundOnAnyAndNotFoundOnlyWhereEveryOneSaysSo)
{
    struct Case {
        std::vector<F> findings;
        F combined;
    };
    const std::vector<Case> cases{
        {{F::notFound, F::sent}, F::sent},
        {{F::noAnswer, F::sent}, F::sent},
        {{F::failed, F::notFound}, F::failed},
        {{F::notFound, F::notFound}, F::notFound},
        {{F::notFound, F::noAnswer}, F::noAnswer},
        {{F::noAnswer, F::noAnswer}, F::noAnswer},
        {{F::notFound}, F::notFound},
        {{}, F::noAnswer},
    };
    for (const Case& c : cases) {
        std::vector<Finding> findings;
        for (F kind : c.findings) findings.push_back(findingOf(kind));
        EXPECT_EQ(combined(findings).kind, c.combined);
    }
}

// The driver around the decision: what it asks, how often, and what it throws.
class SubmitAndSettleTest : public ::testing::Test {
protected:
    const Identity identity{"own-id", "transaction own-id", "own-id"};
    int lookUps = 0;
    int lookAgains = 0;

    std::string run(std::vector<Answer> answers, std::function<Finding()> lookUp, bool lookAgain = false)
    {
        return submitAndSettle(
            identity, [&](std::vector<Answer>& out) { out = answers; },
            [&] {
                ++lookUps;
                return lookUp();
            },
            [&] {
                ++lookAgains;
                return lookAgain;
            });
    }
};

TEST_F(SubmitAndSettleTest, ASentSendIsItsOwnIdOrWhatTheServerThatTookItNamedIt)
{
    EXPECT_EQ(run({Answer::accepted()}, [] { return Finding::noAnswer(); }), "own-id");
    EXPECT_EQ(run({Answer::accepted("server-hash")}, [] { return Finding::noAnswer(); }), "server-hash");
    EXPECT_EQ(lookUps, 0);
    EXPECT_EQ(run(answersOf({V::mayHaveArrived}), [] { return Finding::sent(); }), "own-id");
    EXPECT_EQ(lookUps, 1);
}

TEST_F(SubmitAndSettleTest, NothingKnownIsAnUnknownOutcomeNamingTheSend)
{
    try {
        run(answersOf({V::mayHaveArrived, V::refused}), [] { return Finding::notFound(); });
        ADD_FAILURE() << "settled";
    } catch (const SendOutcomeUnknown& unknown) {
        EXPECT_EQ(unknown.subject(), "transaction own-id");
        EXPECT_EQ(unknown.identifier(), "own-id");
    }
    // A look-up that throws is no answer, never a failure.
    EXPECT_THROW(run(answersOf({V::slotUsed}), []() -> Finding { throw std::runtime_error("tooBusy"); }),
                 SendOutcomeUnknown);
    EXPECT_EQ(lookAgains, 0);
}

TEST_F(SubmitAndSettleTest, TheUnknownOutcomeSaysWhatLeftItOpen)
{
    const std::string check = " Check transaction own-id on the explorer before sending again.";
    struct Case {
        std::vector<V> answers;
        std::function<Finding()> lookUp;
        std::string message;
    };
    const auto throws = []() -> Finding { throw std::runtime_error("tooBusy"); };
    const std::string lost = "No answer came back for this send, and it may still go through." + check;
    const std::string held = "A server said it already holds this send or one in its place, but the look-up could not "
                             "find it yet, and it may still go through."
                           + check;
    const std::string notKnown =
        "No answer came back for this send and the network does not know it yet, but it may still go through." + check;
    const std::vector<Case> cases{
        {{V::mayHaveArrived}, [] { return Finding::noAnswer(); }, lost},
        {{V::mayHaveArrived}, throws, lost},
        {{V::mayHaveArrived}, [] { return Finding::notFound(); }, notKnown},
        {{V::mayHaveArrived, V::refused}, [] { return Finding::notFound(); }, notKnown},
        {{V::alreadyIn}, [] { return Finding::notFound(); }, held},
        {{V::alreadyIn}, throws, held},
        {{V::mayHaveArrived, V::slotUsed}, [] { return Finding::notFound(); }, held},
        {{V::slotUsed}, throws, held},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            run(answersOf(c.answers), c.lookUp);
            ADD_FAILURE() << "settled";
        } catch (const SendOutcomeUnknown& unknown) {
            EXPECT_EQ(unknown.what(), c.message);
            EXPECT_EQ(unknown.identifier(), "own-id");
        }
    }
}

TEST_F(SubmitAndSettleTest, AUsedSlotIsLookedUpOnceMoreWhereTheChainWaitsForItsPools)
{
    int calls = 0;
    EXPECT_EQ(run(
                  answersOf({V::slotUsed}), [&] { return ++calls == 1 ? Finding::notFound() : Finding::sent(); }, true),
              "own-id");
    EXPECT_EQ(lookUps, 2);
    EXPECT_EQ(lookAgains, 1);
    // Not found twice: the refusal stands.
    try {
        run(
            answersOf({V::slotUsed}), [] { return Finding::notFound(); }, true);
        ADD_FAILURE() << "settled";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "answer 0");
    }
    EXPECT_EQ(lookUps, 4);
    // Without a wait the refusal stands after one look.
    lookUps = 0;
    EXPECT_THROW(run(
                     answersOf({V::slotUsed}), [] { return Finding::notFound(); }, false),
                 std::runtime_error);
    EXPECT_EQ(lookUps, 1);
    // Only a refusal that rests on the look-up is looked at again.
    lookAgains = 0;
    EXPECT_THROW(run(
                     answersOf({V::mayHaveArrived}), [] { return Finding::notFound(); }, true),
                 SendOutcomeUnknown);
    EXPECT_EQ(lookAgains, 0);
}

TEST_F(SubmitAndSettleTest, WhatTheSubmissionThrowsIsAnAnswerOnceAnythingWentOut)
{
    const auto lookUp = [&] {
        ++lookUps;
        return Finding::notFound();
    };
    // Lost on its way back: looked up.
    EXPECT_THROW(
        submitAndSettle(
            identity,
            [](std::vector<Answer>&) { throw HttpTransportError(HttpTransportError::Reason::timedOut, "timed out"); },
            lookUp),
        SendOutcomeUnknown);
    EXPECT_EQ(lookUps, 1);
    // Never reached the server: a plain failure, unlooked.
    EXPECT_THROW(submitAndSettle(
                     identity,
                     [](std::vector<Answer>&) {
                         throw HttpTransportError(HttpTransportError::Reason::cannotConnect, "refused");
                     },
                     lookUp),
                 HttpTransportError);
    // A failure before anything went out passes through as itself.
    EXPECT_THROW(submitAndSettle(
                     identity, [](std::vector<Answer>&) { throw std::invalid_argument("unencodable"); }, lookUp),
                 std::invalid_argument);
    // After an endpoint that may hold it, a later failure does not settle it.
    EXPECT_THROW(submitAndSettle(
                     identity,
                     [](std::vector<Answer>& answers) {
                         answers = answersOf({V::mayHaveArrived});
                         throw std::invalid_argument("second endpoint broke");
                     },
                     lookUp),
                 SendOutcomeUnknown);
    EXPECT_EQ(lookUps, 2);
}

TEST_F(SubmitAndSettleTest, AStopIsNeverSettled)
{
    EXPECT_THROW(submitAndSettle(
                     identity, [](std::vector<Answer>&) { throw HttpCancelled(); }, [] { return Finding::sent(); }),
                 HttpCancelled);
    EXPECT_THROW(run(answersOf({V::mayHaveArrived}), []() -> Finding { throw HttpCancelled(); }), HttpCancelled);
    EXPECT_THROW(submitAndSettle(
                     identity, [](std::vector<Answer>& answers) { answers = answersOf({V::slotUsed}); },
                     [] { return Finding::notFound(); }, []() -> bool { throw HttpCancelled(); }),
                 HttpCancelled);
}

} // namespace
} // namespace tarnwell::submission
