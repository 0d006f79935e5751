#pragma once

#include "App/OffThread.h"
#include "App/SendOutcome.h"
#include "Models/SendOutcomeUnknown.h"
#include "Models/WalletError.h"
#include "Services/KeyManager.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <utility>

namespace tarnwell {

// Opens the vault with the password, empties the password once the vault is open, and runs
// `work` (the signature and the submission; it returns the send's identifier) with the opened
// wallet, on a worker thread: the wallet's secrets live only inside this call. How it ended is
// the one value it hands back, for `target`: sent, a send that may still go through, or failed
// with the failure's message.
template <class Work>
QFuture<SendOutcome> signOffThread(std::shared_ptr<const KeyManager> keys, KeyManager::Password password, Work work,
                                   SendTarget target)
{
    return QtConcurrent::run(
        [keys = std::move(keys), secret = std::move(password), work = std::move(work), target]() mutable {
            try {
                if (!keys) throw WalletError::noVault();
                const KeyManager::UnlockedWallet wallet = keys->unlock(secret);
                secret = KeyManager::Password();
                return SendOutcome::sent(work(wallet), target);
            } catch (const SendOutcomeUnknown& unknown) {
                return SendOutcome::unknown(unknown, target);
            } catch (...) {
                return SendOutcome::failed(failureText(), target);
            }
        });
}

} // namespace tarnwell
