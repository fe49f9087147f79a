/*
 * Wraps one SQLite connection and turns its rows into Value variants. Statements go through Query,
 * which prepares, binds, steps and copies out the rows; QueryOne, Setting and most Exec calls
 * build on it, while a parameterless script goes to sqlite3_exec. Failures to open, prepare or run
 * surface as std::runtime_error, which is what makes Transaction roll back. Text and Int convert a
 * Value leniently and do not throw on a wrong type.
 */
#include "sandbox/store.h"

#include <stdexcept>
#include <system_error>

namespace sandbox {

namespace {

void Bind(sqlite3_stmt* stmt, const std::vector<Value>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        // SQLite numbers its parameters from 1, the vector from 0.
        const int at = static_cast<int>(i + 1);
        if (std::holds_alternative<std::nullptr_t>(args[i]))
            sqlite3_bind_null(stmt, at);
        else if (const auto* n = std::get_if<std::int64_t>(&args[i]))
            sqlite3_bind_int64(stmt, at, *n);
        else if (const auto* d = std::get_if<double>(&args[i]))
            sqlite3_bind_double(stmt, at, *d);
        else {
            const auto& s = std::get<std::string>(args[i]);
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on
            // how long the argument lives.
            sqlite3_bind_text(stmt, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
    }
}

Value Column(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
        case SQLITE_NULL: return nullptr;
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            // The byte count is asked for after the text, since fetching the text may convert the
            // value and change its length. Using the count keeps embedded NUL bytes.
            return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        }
    }
}

}  // namespace

Store::Store(const std::filesystem::path& dir, bool reset) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto file = dir / "sandbox.db";
    if (reset) {
        // The side files must go with the database: SQLite could otherwise apply an old journal or
        // WAL to the new file.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file.string() + suffix, ec);
    }
    // Has to be checked before opening, because SQLite creates a missing file.
    created_ = !std::filesystem::exists(file);
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // sqlite3_open can hand back a handle even when it fails. It is closed here, after its
        // message is read, because the destructor does not run when a constructor throws.
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open " + file.string() + ": " + why);
    }
    // Waits up to 5000 ms for a lock held by another connection before reporting the database as
    // busy.
    sqlite3_busy_timeout(db_, 5000);
    Exec("PRAGMA journal_mode=WAL");
    // SQLite keeps this setting per connection, so it must be set at each open for REFERENCES
    // clauses to be enforced.
    Exec("PRAGMA foreign_keys=ON");
}

Store::~Store() { sqlite3_close(db_); }

std::vector<Row> Store::Query(std::string_view sql, const std::vector<Value>& args) {
    sqlite3_stmt* stmt = nullptr;
    // Prepares only the first statement in the text; scripts have to go through Exec without
    // arguments.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("SQL: ") + sqlite3_errmsg(db_));
    Bind(stmt, args);
    std::vector<Row> rows;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row;
        const int n = sqlite3_column_count(stmt);
        for (int i = 0; i < n; ++i) row.push_back(Column(stmt, i));
        // Rows are fully copied before returning, so a caller may run further statements while
        // looping over them.
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("SQL: ") + sqlite3_errmsg(db_));
    return rows;
}

void Store::Exec(std::string_view sql, const std::vector<Value>& args) {
    // Any semicolon sends parameterless SQL down this path, even one inside a literal. Outside a
    // transaction, the statements before a failing one keep their effect.
    if (args.empty() && sql.find(';') != std::string_view::npos) {
        // A script of several statements (the schema), no parameters.
        char* error = nullptr;
        if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::string why = error ? error : "unknown";
            sqlite3_free(error);
            throw std::runtime_error("SQL: " + why);
        }
        return;
    }
    Query(sql, args);
}

std::optional<Row> Store::QueryOne(std::string_view sql, const std::vector<Value>& args) {
    auto rows = Query(sql, args);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

std::int64_t Store::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Store::Changes() const { return sqlite3_changes(db_); }

std::string Store::Setting(std::string_view key, std::string_view fallback) {
    auto row = QueryOne("SELECT value FROM settings WHERE key = ?", {std::string(key)});
    // A key stored with an empty value returns that empty text; the fallback is for a missing key
    // only.
    return row ? Text((*row)[0]) : std::string(fallback);
}

void Store::SetSetting(std::string_view key, std::string_view value) {
    Exec("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
         {std::string(key), std::string(value)});
}

std::string Text(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
    // std::to_string writes six decimals, so 1.5 becomes "1.500000". Null falls through to empty
    // text.
    if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
    return {};
}

std::int64_t Int(const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
    if (const auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    if (const auto* s = std::get_if<std::string>(&v)) {
        try {
            // stoll reads leading digits and ignores the rest, so "12abc" gives 12; text without a
            // number, or one out of range, gives 0.
            return std::stoll(*s);
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

}  // namespace sandbox
