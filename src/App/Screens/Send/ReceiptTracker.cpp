#include "App/Screens/Send/ReceiptTracker.h"

#include "App/OffThread.h"

#include "Services/TransactionService.h"

#include <QCoreApplication>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <mutex>
#include <stop_token>

namespace tarnwell {
namespace {

// Trackings wait for minutes: they get their own threads rather than the shared pool that
// the vault openings and network calls of the interface need.
struct TrackerPool {
    QThreadPool pool;
    std::mutex mutex;
    std::stop_source stop;

    TrackerPool() { pool.setMaxThreadCount(32); }
    std::stop_token token()
    {
        const std::lock_guard lock(mutex);
        return stop.get_token();
    }
    // Trackings started from here on run again: a new state in the same process tracks its sends.
    void stopAll()
    {
        {
            const std::lock_guard lock(mutex);
            stop.request_stop();
        }
        pool.waitForDone();
        const std::lock_guard lock(mutex);
        stop = std::stop_source();
    }
};

TrackerPool& trackerPool()
{
    static TrackerPool instance;
    static std::once_flag quitHook;
    std::call_once(quitHook, [] {
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { ReceiptTracker::stopAll(); });
    });
    return instance;
}

// The tracking's result reaches the record on the interface thread. (The awaited future is a
// named local: g++ 12 destroys temporaries of a co_await expression twice.)
QCoro::Task<> follow(std::string hash, std::shared_ptr<EvmRpcClient> rpc, std::shared_ptr<WalletContext> context)
{
    TrackerPool& tracker = trackerPool();
    const std::stop_token stop = tracker.token();
    QFuture<TransactionService::Confirmation> waiting = QtConcurrent::run(&tracker.pool, [hash, rpc, stop] {
        return TransactionService::waitForReceipt(hash, *rpc, ReceiptTracker::pollInterval, ReceiptTracker::timeout,
                                                  stop);
    });
    auto landing = whenDone(std::move(waiting), context.get());
    const std::optional<TransactionService::Confirmation> outcome = co_await std::move(landing);
    if (!outcome) co_return;
    using Status = TransactionRecord::Status;
    if (*outcome == TransactionService::Confirmation::confirmed) context->updateRecord(hash, Status::confirmed);
    if (*outcome == TransactionService::Confirmation::failed) context->updateRecord(hash, Status::failed);
    context->refreshBalances();
}

} // namespace

void ReceiptTracker::track(std::string hash, std::shared_ptr<EvmRpcClient> rpc, std::shared_ptr<WalletContext> context)
{
    follow(std::move(hash), std::move(rpc), std::move(context));
}

void ReceiptTracker::waitForAll() { trackerPool().pool.waitForDone(); }

void ReceiptTracker::stopAll() { trackerPool().stopAll(); }

} // namespace tarnwell
