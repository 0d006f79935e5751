#include "App/State/AppState.h"

#include "Platform/Preferences.h"
#include "Services/HistoryStore.h"

namespace tarnwell {

// --- the send record ---

void AppState::recordSend(const TransactionRecord& record)
{
    // A send of a transaction held already (the same bytes signed again) adds no record.
    if (!HistoryStore::add(history_, record)) return;
    emit historyChanged();
    saveHistory();
}

void AppState::updateRecord(const std::string& hash, TransactionRecord::Status status)
{
    auto found = std::find_if(history_.begin(), history_.end(), [&](const auto& r) { return r.hash == hash; });
    if (found == history_.end()) return;
    found->status = status;
    emit historyChanged();
    saveHistory();
}

void AppState::saveHistory() { setHistorySaveError(services_.historyStore->save(history_)); }

void AppState::setHistorySaveError(std::optional<std::string> error)
{
    // Announced when it changes only: a disk that stays full is said once, not at every send.
    if (historySaveError_ == error) return;
    historySaveError_ = std::move(error);
    emit historySaveErrorChanged();
}

void AppState::notePreferencesSave()
{
    auto error = services_.preferences->saveError();
    // Said once, as the history's.
    if (preferencesSaveError_ == error) return;
    preferencesSaveError_ = std::move(error);
    emit preferencesSaveErrorChanged();
}

} // namespace tarnwell
