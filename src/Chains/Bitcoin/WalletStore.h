#pragma once

#include "Chains/Bitcoin/ChangeSet.h"

#include <filesystem>
#include <memory>
#include <optional>

struct sqlite3;

namespace tarnwell::btc {

// The wallet's SQLite database: one file per network, or memory only. Every statement
// is prepared with bound parameters; journal mode DELETE, so no side files stay behind.
class WalletStore {
public:
    // Opens or creates the file. Throws BitcoinError when it cannot be opened or is not
    // a database of ours.
    static WalletStore open(const std::filesystem::path& file);
    static WalletStore inMemory();

    WalletStore(WalletStore&&) noexcept;
    WalletStore& operator=(WalletStore&&) noexcept;
    ~WalletStore();

    // The whole stored wallet, or nothing when the database holds none.
    std::optional<ChangeSet> read() const;
    // Applies a change set in one SQL transaction: all of it or nothing.
    void write(const ChangeSet& changes);
    // Releases the file; any later use throws.
    void close();
    bool isOpen() const { return db_ != nullptr; }

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };
    explicit WalletStore(sqlite3* db);
    void ensureSchema();
    std::unique_ptr<sqlite3, Closer> db_;
};

} // namespace tarnwell::btc
