#pragma once

#include <string>
#include <vector>

namespace tarnwell::testing {

// tests/interop/solana/bankrun-rpc.mjs run by node: a local Solana node that really
// executes transactions. Started in the constructor, stopped (by closing its input, then
// by its own process id) in the destructor.
class BankrunNode {
public:
    explicit BankrunNode(const std::vector<std::string>& arguments);
    ~BankrunNode();
    BankrunNode(const BankrunNode&) = delete;
    BankrunNode& operator=(const BankrunNode&) = delete;

    // Empty when the node could not be started; `error()` says why.
    const std::string& url() const { return url_; }
    const std::string& error() const { return error_; }

private:
    int pid_ = -1;
    int input_ = -1;
    std::string url_;
    std::string error_;
};

} // namespace tarnwell::testing
