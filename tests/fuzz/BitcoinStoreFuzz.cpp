// The Bitcoin wallet database's rows as a damaged or foreign file holds them.
// Input: fields separated by NUL bytes. The first is the meta rows, one "key=value" a line;
// then six fields a transaction row: txid, raw, prevouts, height, block_time, last_seen.
// A number field that is all digits is stored as an integer, an empty one as NULL, any
// other as text (the columns' types are only affinities).
#include "Chains/Bitcoin/WalletStore.h"
#include "FuzzSupport.h"

#include <functional>
#include <sqlite3.h>

using namespace tarnwell;

namespace {

std::vector<std::string_view> fields(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string_view> out;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (true) {
        const auto cut = rest.find('\0');
        out.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) return out;
        rest.remove_prefix(cut + 1);
    }
}

void check(int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) std::abort();
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text)
{
    check(sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

void bindNumber(sqlite3_stmt* statement, int index, std::string_view text)
{
    if (text.empty()) {
        check(sqlite3_bind_null(statement, index));
        return;
    }
    if (text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos) {
        check(sqlite3_bind_int64(statement, index, std::stoll(std::string(text))));
        return;
    }
    bindText(statement, index, text);
}

void run(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind = {})
{
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr));
    if (bind) bind(statement);
    const int rc = sqlite3_step(statement);
    sqlite3_finalize(statement);
    // A duplicate key is the fuzzer's doing: the row is simply not there twice.
    if (rc != SQLITE_CONSTRAINT) check(rc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto file = [] {
        const auto path = fuzz::scratchFolder() / "wallet.sqlite";
        btc::WalletStore::open(path).close(); // our schema
        return path;
    }();
    const auto parts = fields(data, size);
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    run(db, "BEGIN");
    run(db, "DELETE FROM wallet_meta WHERE key <> 'schema_version'");
    run(db, "DELETE FROM wallet_txs");
    std::string_view meta = parts[0];
    while (!meta.empty()) {
        const auto end = meta.find('\n');
        const std::string_view line = meta.substr(0, end);
        meta.remove_prefix(end == std::string_view::npos ? meta.size() : end + 1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || line.substr(0, equals) == "schema_version") continue;
        run(db, "INSERT INTO wallet_meta (key, value) VALUES (?1, ?2)", [&](sqlite3_stmt* s) {
            bindText(s, 1, line.substr(0, equals));
            bindText(s, 2, line.substr(equals + 1));
        });
    }
    for (std::size_t row = 1; row + 6 <= parts.size(); row += 6) {
        run(db,
            "INSERT INTO wallet_txs (txid, raw, prevouts, height, block_time, last_seen) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
            [&](sqlite3_stmt* s) {
                bindText(s, 1, parts[row]);
                check(sqlite3_bind_blob(s, 2, parts[row + 1].data(), static_cast<int>(parts[row + 1].size()),
                                        SQLITE_TRANSIENT));
                bindText(s, 3, parts[row + 2]);
                bindNumber(s, 4, parts[row + 3]);
                bindNumber(s, 5, parts[row + 4]);
                bindNumber(s, 6, parts[row + 5]);
            });
    }
    run(db, "COMMIT");
    sqlite3_close(db);
    fuzz::tolerate([&] { static_cast<void>(btc::WalletStore::open(file).read()); });
    return 0;
}
