/*
 * Runs a first wallet's sealing on a worker thread, and builds a new EVM JSON-RPC client for each
 * request. Every client this context makes shares the one EndpointChains object.
 */
#include "App/State/WalletContext.h"

#include "App/OffThread.h"

#include "Chains/Ethereum/EvmRpcClient.h"
#include "Chains/Ethereum/NetworkRPC.h"

namespace tarnwell {

QFuture<Outcome<std::shared_ptr<const KeyManager::UnlockedWallet>>>
sealFirstWallet(KeyManager keys, SecureString phrase, SecureString password, std::stop_token cancel,
                std::function<void()> beforeSealing)
{
    return offThread([keys = std::move(keys), phrase = std::move(phrase), password = std::move(password),
                      cancel = std::move(cancel), before = std::move(beforeSealing)] {
        if (before) before();
        auto wallet = keys.createWallet(phrase.view(), password.view(), cancel);
        // When createWallet returns no wallet, the result is a null pointer, which the header
        // describes as a cancel that came before the write.
        return wallet ? std::make_shared<const KeyManager::UnlockedWallet>(std::move(*wallet)) : nullptr;
    });
}

// The endpoint chains are made once per context and passed to every client that makeRPC builds.
WalletContext::WalletContext(QObject* parent) : QObject(parent), endpointChains_(std::make_shared<EndpointChains>()) { }
WalletContext::~WalletContext() = default;

std::shared_ptr<EvmRpcClient> WalletContext::makeRPC(EvmNetwork network) const
{
    return networkRPC(network, *preferences(), http(), clock(), endpointChains_);
}

} // namespace tarnwell
