/*
 * Keeps the transaction history in one JSON file. load decodes each array entry with decodeRecord,
 * drops the ones it cannot read, and merges repeated records of a transaction with
 * onePerTransaction; add applies the same merge rule to the in-memory list. When load dropped
 * anything, it leaves keepOriginalBeforeSave_ set, and the next save first copies the old file
 * aside to a free kept-copy name. Only then does save write the first maxEntries records
 * atomically. Every file operation holds mutex_, and clear removes the file, its kept copies and
 * its temporary leftovers, then resets the flag.
 */
#include "Services/HistoryStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileError.h"
#include "Platform/Paths.h"
#include "Utils/ReferenceDate.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

namespace tarnwell {
namespace {

// All or nothing: the seven string fields, an integer tokenDecimals and a numeric date must all be
// present, and the network, status, UUID id and date must convert, or no record comes back.
std::optional<TransactionRecord> decodeRecord(const nlohmann::json& j)
{
    if (!j.is_object()) return std::nullopt;
    // The pointer refers into `j` and is only good while `j` lives; it is null for a missing key
    // or a value that is not a string.
    auto text = [&](const char* key) -> const std::string* {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const auto* id = text("id");
    const auto* hash = text("hash");
    const auto* symbol = text("tokenSymbol");
    const auto* units = text("amountUnits");
    const auto* recipient = text("recipient");
    const auto* networkText = text("network");
    const auto* statusString = text("status");
    const auto decimals = j.find("tokenDecimals");
    const auto date = j.find("date");
    if (!id || !hash || !symbol || !units || !recipient || !networkText || !statusString) return std::nullopt;
    if (decimals == j.end() || !decimals->is_number_integer()) return std::nullopt;
    if (date == j.end() || !date->is_number()) return std::nullopt;
    const auto network = networkFromRawValue(*networkText);
    const auto status = statusFromText(*statusString);
    if (!network || !status || !isUUID(*id)) return std::nullopt;
    // The date is stored as seconds from the reference date; a value ReferenceDate cannot turn
    // into a date rejects the record.
    const auto when = ReferenceDate::date(date->get<double>());
    if (!when) return std::nullopt;

    TransactionRecord record;
    record.id = *id;
    record.hash = *hash;
    record.tokenSymbol = *symbol;
    record.tokenDecimals = decimals->get<std::int64_t>();
    record.amountUnits = *units;
    record.recipient = *recipient;
    record.network = *network;
    record.status = *status;
    record.date = *when;
    return record;
}

nlohmann::json encodeRecord(const TransactionRecord& r)
{
    // Writes exactly the keys decodeRecord requires, in the same forms, so a saved record loads
    // back.
    return {{"id", r.id},
            {"hash", r.hash},
            {"tokenSymbol", r.tokenSymbol},
            {"tokenDecimals", r.tokenDecimals},
            {"amountUnits", r.amountUnits},
            {"recipient", r.recipient},
            {"network", std::string(rawValue(r.network))},
            {"status", std::string(statusText(r.status))},
            {"date", referenceSeconds(r.date)}};
}

bool sameTransaction(const TransactionRecord& a, const TransactionRecord& b)
{
    // Identity is network plus hash only: two records with different ids but the same hash on the
    // same network are one transaction.
    return a.network == b.network && a.hash == b.hash;
}

// The one rule for a second record of a held transaction: `held` stays, with the outcome
// `again` knows while it has none of its own.
bool mergeInto(TransactionRecord& held, const TransactionRecord& again)
{
    // Only a pending held record changes, and only to a settled outcome: held pending and again
    // confirmed gives confirmed (true); held confirmed and again failed leaves it (false). No
    // other field of `held` is touched.
    if (held.status != TransactionRecord::Status::pending || again.status == TransactionRecord::Status::pending)
        return false;
    held.status = again.status;
    return true;
}

// As add() would have kept them, oldest first: a transaction's first record keeps its place.
std::vector<TransactionRecord> onePerTransaction(std::vector<TransactionRecord> records)
{
    std::vector<TransactionRecord> kept;
    std::map<std::pair<EvmNetwork, std::string>, std::size_t> held;
    // The list is newest first, so walking it backwards meets each transaction's oldest record
    // first; that record is kept and later copies merge into it. The map holds each kept record's
    // index in `kept`.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const auto [found, isNew] = held.try_emplace({it->network, it->hash}, kept.size());
        if (isNew)
            kept.push_back(std::move(*it));
        else
            mergeInto(kept[found->second], *it);
    }
    // Puts the result back into newest-first order.
    std::reverse(kept.begin(), kept.end());
    return kept;
}

} // namespace

bool HistoryStore::add(std::vector<TransactionRecord>& history, TransactionRecord record)
{
    const auto held =
        std::find_if(history.begin(), history.end(), [&](const auto& r) { return sameTransaction(r, record); });
    // A held transaction is never added twice; the result is mergeInto's, false when its status
    // stayed.
    if (held != history.end()) return mergeInto(*held, record);
    // No trimming here: the list may grow past maxEntries, and save writes only the first
    // maxEntries.
    history.insert(history.begin(), std::move(record));
    return true;
}

HistoryStore::HistoryStore(std::optional<std::filesystem::path> fileURL)
    : fileURL_(fileURL ? *fileURL : paths::dataFolder() / "history.json")
{
}

std::filesystem::path HistoryStore::keptCopyURL() const
{
    // The suffix goes after the whole file name, e.g. "history.json.unreadable".
    auto copy = fileURL_;
    copy += ".unreadable";
    return copy;
}

std::filesystem::path HistoryStore::freeKeptCopyURL() const
{
    // An earlier kept copy is never replaced: a second one goes to ".unreadable-2" and so on.
    std::error_code ec;
    auto copy = keptCopyURL();
    // Tries ".unreadable" first, then ".unreadable-2" upwards, stopping at the first name that
    // does not exist or at 999.
    for (int n = 2; std::filesystem::exists(copy, ec) && n < 1000; ++n) {
        copy = fileURL_;
        copy += ".unreadable-" + std::to_string(n);
    }
    return copy;
}

std::vector<TransactionRecord> HistoryStore::load()
{
    std::lock_guard lock(mutex_);
    // Cleared first, so a missing file leaves no copy to keep.
    keepOriginalBeforeSave_ = false;
    std::error_code ec;
    if (!std::filesystem::exists(fileURL_, ec)) return {};
    std::ifstream in(fileURL_, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Parsed without exceptions: text that is not JSON yields a discarded value, which is not an
    // array, so the whole file counts as read only in part.
    const nlohmann::json doc = nlohmann::json::parse(buffer.str(), nullptr, false);
    std::vector<TransactionRecord> records;
    // A stream error while reading also marks the file incomplete.
    bool complete = in.good() || in.eof();
    if (doc.is_array()) {
        for (const auto& item : doc) {
            if (auto record = decodeRecord(item))
                records.push_back(std::move(*record));
            else
                complete = false;
        }
    } else {
        complete = false;
    }
    // Merged duplicates do not count: only a dropped entry, a parse failure or a read error makes
    // the next save keep the old file.
    keepOriginalBeforeSave_ = !complete;
    return onePerTransaction(std::move(records));
}

std::optional<std::string> HistoryStore::save(const std::vector<TransactionRecord>& records)
{
    static constexpr std::string_view failed = "The history could not be saved";
    try {
        std::lock_guard lock(mutex_);
        try {
            paths::createPrivateFolders(fileURL_.parent_path());
        } catch (const std::filesystem::filesystem_error& error) {
            return FileError::describe(std::string(failed) + ": its folder could not be created", error.code());
        }
        std::error_code ec;
        if (keepOriginalBeforeSave_) {
            // Keep what we could not read before it is replaced.
            if (std::filesystem::exists(fileURL_, ec)) {
                // With an error code, a failed copy reports through `ec` instead of throwing.
                std::filesystem::copy_file(fileURL_, freeKeptCopyURL(), ec);
                // Without the copy, the file must stay as it is.
                if (ec)
                    return FileError::describe(
                        std::string(failed) + ": the old file, read only in part, could not be copied aside", ec);
            }
            // Cleared only once the copy exists or the file is gone, so after a failed copy the
            // next save tries again.
            keepOriginalBeforeSave_ = false;
        }
        nlohmann::json array = nlohmann::json::array();
        // Records past maxEntries stay in the caller's list but are not written.
        const std::size_t count = std::min(records.size(), maxEntries);
        for (std::size_t i = 0; i < count; ++i) array.push_back(encodeRecord(records[i]));
        writeFileAtomically(fileURL_, array.dump());
        return std::nullopt;
    } catch (const std::filesystem::filesystem_error& error) {
        // The old file stays; the caller's list is unaffected.
        return FileError::describe(failed, error.code());
    } catch (const std::exception&) {
        // Other exceptions end here, among them nlohmann's dump refusing a string that is not
        // valid UTF-8.
        return std::string(failed) + ".";
    }
}

void HistoryStore::removeLeftoverFiles() noexcept
{
    std::error_code ignored;
    // Errors are dropped so noexcept holds.
    removeTemporaryFiles(fileURL_, ignored);
}

void HistoryStore::clear()
{
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // Removing a file that is not there is not an error with the error-code overload.
    std::filesystem::remove(fileURL_, ec);
    // The kept copies are history too: deleting the wallet takes them along.
    std::filesystem::remove(keptCopyURL(), ec);
    // Numbered copies are taken in order, so the loop stops at the first number whose file was not
    // removed.
    for (int n = 2; n < 1000; ++n) {
        auto copy = fileURL_;
        copy += ".unreadable-" + std::to_string(n);
        if (!std::filesystem::remove(copy, ec)) break;
    }
    removeTemporaryFiles(fileURL_, ec);
    // A save after clear writes without copying anything aside.
    keepOriginalBeforeSave_ = false;
}

} // namespace tarnwell
