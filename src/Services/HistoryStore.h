#pragma once

#include "Models/TransactionRecord.h"

#include <filesystem>
#include <mutex>
#include <vector>

namespace tarnwell {

// The history file: a JSON array of at most 200 records, newest first as the caller keeps them.
class HistoryStore {
public:
    // Default: <data folder>/history.json.
    explicit HistoryStore(std::optional<std::filesystem::path> fileURL = std::nullopt);

    const std::filesystem::path& fileURL() const noexcept { return fileURL_; }
    static constexpr std::size_t maxEntries = 200;

    // The readable records in file order. A record that cannot be read is skipped, and the
    // file is then kept beside the new one at the next save (see keptCopyURL()).
    std::vector<TransactionRecord> load();
    // Writes the first 200 records atomically; failures are swallowed.
    void save(const std::vector<TransactionRecord>& records);
    // Removes the file and any kept copies of it; failures are swallowed.
    void clear();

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
