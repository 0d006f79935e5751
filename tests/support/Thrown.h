#pragma once

// What a call throws, for the tests of error paths.

#include "Models/WalletError.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>

namespace tarnwell::testing {

// The message of what `f` throws; "(no error)" when it throws nothing.
template <class F>
std::string messageOf(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

// The WalletError that `f` throws; a failed test when it throws none.
template <class F>
WalletError walletErrorOf(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const WalletError& e) {
        return e;
    }
    ADD_FAILURE() << "no WalletError thrown";
    return WalletError::internalError("none");
}

// Which part of a WalletError a test compares: the message a person reads, or the text it carries.
enum class ErrorPart { message, text };

// Runs `call`, expecting a WalletError of `kind` whose message (or text) is `expected`, when given.
template <class F>
void expectWalletError(F&& call, WalletError::Kind kind, const std::string& expected = {},
                       ErrorPart part = ErrorPart::message)
{
    try {
        std::forward<F>(call)();
        ADD_FAILURE() << "no error thrown";
    } catch (const WalletError& error) {
        EXPECT_EQ(error.kind(), kind) << error.what();
        if (!expected.empty()) {
            EXPECT_EQ(part == ErrorPart::message ? std::string(error.what()) : error.text(), expected);
        }
    }
}

} // namespace tarnwell::testing
