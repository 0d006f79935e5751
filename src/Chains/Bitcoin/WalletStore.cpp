/*
 * Keeps a wallet's ChangeSet in SQLite. A key/value table holds the network, descriptors, revealed
 * indices and tip height. A table keyed by txid holds each raw transaction with its prevouts as
 * JSON, its block height and time, and its last-seen time. open and inMemory return a connection
 * whose schema ensureSchema has created or checked. read rebuilds a whole ChangeSet from both
 * tables, and write applies a staged ChangeSet inside one write transaction. Statement wraps one
 * prepared statement and turns SQLite errors into BitcoinError through fail.
 */
#include "Chains/Bitcoin/WalletStore.h"

#include "Chains/Bitcoin/BitcoinError.h"
#include "Chains/Bitcoin/ScanTypes.h"
#include "Utils/Hex.h"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwell::btc {
namespace {

constexpr int schemaVersion = 1;

[[noreturn]] void fail(sqlite3* db, const char* what)
{
    std::string message = std::string("The Bitcoin wallet database could not be ") + what;
    if (db) message += std::string(": ") + sqlite3_errmsg(db);
    throw BitcoinError(message + ".");
}

// Owns one prepared statement and finalizes it on destruction. Copying is deleted so the statement
// is finalized only once.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "read");
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as std::string(key)
        // may end before the statement runs.
        check(sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int i, const Bytes& blob)
    {
        check(sqlite3_bind_blob(stmt_, i, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind(int i, std::int64_t v)
    {
        check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Statement& bindNull(int i)
    {
        check(sqlite3_bind_null(stmt_, i));
        return *this;
    }
    // True while a row is available.
    bool step()
    {
        // Any result other than a row or completion throws, including SQLITE_BUSY once the busy
        // timeout has passed.
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail(db_, "used");
        return false;
    }
    void run()
    {
        // Resetting after one step lets the statement run again. Its bindings survive the reset
        // and are overwritten by the next bind calls.
        step();
        sqlite3_reset(stmt_);
    }
    std::string text(int col) const
    {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
        // The length comes from sqlite3_column_bytes, so embedded zero bytes are kept. A NULL
        // column gives an empty string.
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
    }
    Bytes blob(int col) const
    {
        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
        return p ? Bytes(p, p + sqlite3_column_bytes(stmt_, col)) : Bytes();
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK) fail(db_, "written");
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql)
{
    Statement s(db, sql);
    s.run();
}

// Runs `body` between `begin` and COMMIT; anything it throws rolls the transaction back.
template <typename Body>
void inTransaction(sqlite3* db, const char* begin, Body&& body)
{
    exec(db, begin);
    try {
        body();
        exec(db, "COMMIT");
    } catch (...) {
        // Only a BitcoinError from the rollback is swallowed, so the original exception, not the
        // rollback error, reaches the caller.
        try {
            exec(db, "ROLLBACK");
        } catch (const BitcoinError&) {
            // The failed statement may already have ended the transaction.
        }
        throw;
    }
}

std::string encodePrevouts(const std::vector<std::optional<TxOut>>& prevouts)
{
    // One entry per input, in input order, with null where the spent output is unknown, so
    // positions stay aligned with the inputs. Scripts are stored as hex.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& p : prevouts) {
        if (p)
            array.push_back({{"value", p->value}, {"script", Hex::bare(p->scriptPubKey)}});
        else
            array.push_back(nullptr);
    }
    return array.dump();
}

std::vector<std::optional<TxOut>> decodePrevouts(const std::string& text)
{
    std::vector<std::optional<TxOut>> out;
    auto array = nlohmann::json::parse(text);
    for (const auto& p : array) {
        if (p.is_null()) {
            out.emplace_back();
            continue;
        }
        // A script that is not valid hex decodes to an empty script. Malformed JSON or wrong types
        // throw from nlohmann::json, and read reports them as damage.
        auto script = Hex::data(p.at("script").get<std::string>());
        out.push_back(TxOut{p.at("value").get<std::uint64_t>(), script.value_or(Bytes{})});
    }
    return out;
}

} // namespace

void WalletStore::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

WalletStore::WalletStore(sqlite3* db) : db_(db) { }
WalletStore::WalletStore(WalletStore&&) noexcept = default;
WalletStore& WalletStore::operator=(WalletStore&&) noexcept = default;
WalletStore::~WalletStore() = default;

WalletStore WalletStore::open(const std::filesystem::path& file)
{
    // The public keys tell the whole history of the account: readable by the owner only, from
    // the first byte. SQLite gives its journal the database's mode, so the journal is private too.
    bool createdHere = false;
    // O_EXCL creates the file only when nothing is at the path, already at mode 0600, and
    // O_NOFOLLOW refuses a symbolic link. When fd is negative, this step is skipped and SQLite
    // opens or creates the path itself.
    const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        createdHere = true;
        const bool privateMode = ::fchmod(fd, 0600) == 0; // the umask may have taken the owner's bits
        ::close(fd);
        if (!privateMode) {
            ::unlink(file.c_str());
            throw BitcoinError("The Bitcoin wallet database could not be created: its permissions could not be set.");
        }
    }
    try {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        // The handle is wrapped before the result code is checked, so the Closer releases it even
        // when opening failed. SQLite usually returns a handle on error too, which lets fail quote
        // its message.
        WalletStore store(raw);
        if (rc != SQLITE_OK) fail(raw, "opened");
        store.ensureSchema();
        // A file an earlier version made readable to others.
        std::error_code ignored;
        // The mode is replaced with owner read and write on every open, and a failure here is
        // ignored.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ignored);
        return store;
    } catch (...) {
        // A file made just now that could not become a database (a full disk) is not left behind.
        if (createdHere) {
            std::error_code ignored;
            // Only a file this call created is removed, along with its journal. A database that
            // already existed is never deleted on failure.
            std::filesystem::remove(file.string() + "-journal", ignored);
            std::filesystem::remove(file, ignored);
        }
        throw;
    }
}

WalletStore WalletStore::inMemory()
{
    sqlite3* raw = nullptr;
    // ":memory:" gives a private database that is lost when the connection closes. It gets the
    // same schema as a file.
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    WalletStore store(raw);
    if (rc != SQLITE_OK) fail(raw, "opened");
    store.ensureSchema();
    return store;
}

void WalletStore::close() { db_.reset(); }

void WalletStore::ensureSchema()
{
    sqlite3* db = db_.get();
    // Waits up to 2000 ms for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db, 2000);
    {
        // journal_mode answers with a row; a damaged file fails here.
        Statement s(db, "PRAGMA journal_mode=DELETE");
        s.step();
    }
    // One transaction: a new database costs one commit (four syncs of the disk), not three.
    // Deferred, so a database that already has its schema is only read.
    inTransaction(db, "BEGIN", [db] {
        exec(db, "CREATE TABLE IF NOT EXISTS wallet_meta (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
        exec(db, "CREATE TABLE IF NOT EXISTS wallet_txs (txid TEXT PRIMARY KEY NOT NULL, raw BLOB NOT NULL, "
                 "prevouts TEXT NOT NULL, height INTEGER, block_time INTEGER, last_seen INTEGER NOT NULL)");
        Statement version(db, "SELECT value FROM wallet_meta WHERE key = ?1");
        // The stored version must equal schemaVersion exactly. A database without one gets it
        // written in the same transaction as the tables.
        version.bind(1, std::string("schema_version"));
        if (version.step()) {
            if (version.text(0) != std::to_string(schemaVersion))
                throw BitcoinError("The Bitcoin wallet database has an unknown format.");
        } else {
            Statement insert(db, "INSERT INTO wallet_meta (key, value) VALUES (?1, ?2)");
            insert.bind(1, std::string("schema_version")).bind(2, std::to_string(schemaVersion)).run();
        }
    });
}

std::optional<ChangeSet> WalletStore::read() const
{
    if (!db_) throw BitcoinError("The Bitcoin wallet database is closed.");
    sqlite3* db = db_.get();
    ChangeSet out;
    Statement meta(db, "SELECT key, value FROM wallet_meta");
    // Only a network row marks a stored wallet. Without it, read returns nullopt even when other
    // rows exist, and create then treats the store as empty.
    bool any = false;
    try {
        while (meta.step()) {
            std::string key = meta.text(0), value = meta.text(1);
            // Every revealed script is derived when the wallet loads: an absurd index is damage.
            auto number = [&]() {
                // At most nine decimal digits, so the value stays below 10^9 and always fits in 32
                // bits. Revealed indices above maxAddressIndex are refused; the tip height is not
                // checked against it.
                if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos)
                    throw BitcoinError("The Bitcoin wallet database is damaged.");
                auto n = static_cast<std::uint32_t>(std::stoul(value));
                if (key != "tip_height" && n > maxAddressIndex)
                    throw BitcoinError("The Bitcoin wallet database is damaged.");
                return n;
            };
            if (key == "network")
                out.network = value, any = true;
            else if (key == "external")
                out.externalDescriptor = value;
            else if (key == "internal")
                out.internalDescriptor = value;
            else if (key == "revealed_external")
                out.lastRevealedExternal = number();
            else if (key == "revealed_internal")
                out.lastRevealedInternal = number();
            else if (key == "tip_height")
                out.tipHeight = number();
        }
        Statement txs(db, "SELECT txid, raw, prevouts, height, block_time, last_seen FROM wallet_txs");
        while (txs.step()) {
            WalletTx wtx;
            wtx.tx = Transaction::parse(txs.blob(1));
            wtx.prevouts = decodePrevouts(txs.text(2));
            // A NULL height means unconfirmed. The block time column is read only for confirmed
            // rows.
            if (!txs.isNull(3))
                wtx.confirmed =
                    BlockTime{static_cast<std::uint32_t>(txs.integer(3)), static_cast<std::uint64_t>(txs.integer(4))};
            wtx.lastSeen = static_cast<std::uint64_t>(txs.integer(5));
            // The txid is recomputed from the raw bytes and must equal the stored key, and there
            // must be one prevout per input.
            if (wtx.tx.txid() != txs.text(0) || wtx.prevouts.size() != wtx.tx.inputs.size())
                throw BitcoinError("The Bitcoin wallet database is damaged.");
            out.txs[txs.text(0)] = std::move(wtx);
        }
    } catch (const BitcoinError&) {
        throw;
    } catch (const std::exception&) {
        throw BitcoinError("The Bitcoin wallet database is damaged.");
    }
    if (!any) return std::nullopt;
    return out;
}

void WalletStore::write(const ChangeSet& changes)
{
    if (!db_) throw BitcoinError("The Bitcoin wallet database is closed.");
    sqlite3* db = db_.get();
    // BEGIN IMMEDIATE takes the write lock at the start, so a busy database fails before any row
    // changes. The whole change set commits or rolls back together.
    inTransaction(db, "BEGIN IMMEDIATE", [&] {
        Statement meta(db, "INSERT INTO wallet_meta (key, value) VALUES (?1, ?2) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        auto put = [&](const char* key, const std::string& value) {
            meta.bind(1, std::string(key)).bind(2, value).run();
        };
        // Only fields present in the change set are written; absent ones keep their stored values.
        if (changes.network) put("network", *changes.network);
        if (changes.externalDescriptor) put("external", *changes.externalDescriptor);
        if (changes.internalDescriptor) put("internal", *changes.internalDescriptor);
        if (changes.lastRevealedExternal) put("revealed_external", std::to_string(*changes.lastRevealedExternal));
        if (changes.lastRevealedInternal) put("revealed_internal", std::to_string(*changes.lastRevealedInternal));
        if (changes.tipHeight) put("tip_height", std::to_string(*changes.tipHeight));
        Statement remove(db, "DELETE FROM wallet_txs WHERE txid = ?1");
        // Removals run before upserts, so a txid that is in both sets ends up stored.
        for (const auto& id : changes.removedTxs) remove.bind(1, id).run();
        Statement upsert(db, "INSERT INTO wallet_txs (txid, raw, prevouts, height, block_time, last_seen) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(txid) DO UPDATE SET raw = excluded.raw, "
                             "prevouts = excluded.prevouts, height = excluded.height, "
                             "block_time = excluded.block_time, last_seen = excluded.last_seen");
        for (const auto& [id, wtx] : changes.txs) {
            // serialize() is called with its default, so witness data is kept when present. read
            // parses it back and checks it against the txid.
            upsert.bind(1, id).bind(2, wtx.tx.serialize()).bind(3, encodePrevouts(wtx.prevouts));
            // Height and time are bound together, or both as NULL for an unconfirmed transaction,
            // matching the NULL-height check in read.
            if (wtx.confirmed)
                upsert.bind(4, static_cast<std::int64_t>(wtx.confirmed->height))
                    .bind(5, static_cast<std::int64_t>(wtx.confirmed->time));
            else
                upsert.bindNull(4).bindNull(5);
            upsert.bind(6, static_cast<std::int64_t>(wtx.lastSeen)).run();
        }
    });
}

} // namespace tarnwell::btc
