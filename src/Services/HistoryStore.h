#pragma once

#include "Chains/Ethereum/TransactionRecord.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

// The history file: a JSON array of at most 200 records, newest first as the caller keeps them.
class HistoryStore {
public:
    // Default: <data folder>/history.json.
    explicit HistoryStore(std::optional<std::filesystem::path> fileURL = std::nullopt);

    const std::filesystem::path& fileURL() const noexcept { return fileURL_; }
    static constexpr std::size_t maxEntries = 200;

    // The readable records in file order, one per transaction (see add()): the copies of one
    // that an earlier build wrote go into its first record. A record that cannot be read is
    // skipped, and the file is then kept beside the new one at the next save (see keptCopyURL()).
    std::vector<TransactionRecord> load();
    // Puts a send at the front of `history`, newest first, unless a record of its transaction
    // (its network and hash) is held: a new send that signed the same bytes again is that
    // transaction, so the held record stays, and takes the outcome `record` knows while it has
    // none. True when `history` changed.
    static bool add(std::vector<TransactionRecord>& history, TransactionRecord record);
    // Writes the first 200 records atomically. Never throws: a failure leaves the old file in
    // place and is answered with its description in the wallet's words (nothing on success),
    // so the caller can keep its list, say so, and try again with its next change.
    std::optional<std::string> save(const std::vector<TransactionRecord>& records);
    // Removes the file, any kept copies of it and what saves cut short left beside it;
    // failures are swallowed.
    void clear();
    // At start: removes what saves cut short by a crash left beside the file. Never throws.
    void removeLeftoverFiles() noexcept;

    // Where a file that was read only in part is kept before it is first replaced; later
    // ones go beside it as ".unreadable-2", ".unreadable-3" and so on.
    std::filesystem::path keptCopyURL() const;

private:
    std::filesystem::path freeKeptCopyURL() const;

    std::filesystem::path fileURL_;
    std::mutex mutex_;
    bool keepOriginalBeforeSave_ = false;
};

} // namespace tarnwell
