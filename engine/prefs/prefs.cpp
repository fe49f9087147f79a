#include "engine/prefs/prefs.h"

#include <sqlite3.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <system_error>
#include <utility>
#include <variant>

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// The alternative's index + 1 is the Prefs::Type stored in the file.
using Value = std::variant<int, float, std::string>;
using ValueMap = std::map<std::string, Value, std::less<>>;

constexpr const char* kCreateSql =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, "
    "ivalue INTEGER, fvalue REAL, svalue TEXT) WITHOUT ROWID";
constexpr const char* kSelectSql = "SELECT key, type, ivalue, fvalue, svalue FROM prefs";
constexpr const char* kUpsertSql =
    "INSERT INTO prefs(key, type, ivalue, fvalue, svalue) VALUES(?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, ivalue = excluded.ivalue, "
    "fvalue = excluded.fvalue, svalue = excluded.svalue";
constexpr const char* kDeleteSql = "DELETE FROM prefs WHERE key = ?1";
constexpr const char* kDeleteAllSql = "DELETE FROM prefs";

enum class OpenResult {
    Ok,
    NotAStore,  // unreadable as a preferences store: move it aside
    Failed,  // could not be opened for another reason: leave it alone
};

// Whether a refusal is about the file itself (damaged, another format, a
// header that forbids writing), so that a fresh store should replace it. The
// others pass: the file is busy, the disk or memory failed, or the path
// cannot be opened as a file at all.
bool RefusesTheFile(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
        case SQLITE_NOMEM:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_FULL:
        case SQLITE_INTERRUPT: return false;
        default: return true;
    }
}

// Reads one row; false when the row does not hold a value this store writes.
bool ReadRow(sqlite3_stmt* st, ValueMap& values) {
    if (sqlite3_column_type(st, 0) != SQLITE_TEXT) return false;
    const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    std::string key(keyText, static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    if (sqlite3_column_type(st, 1) != SQLITE_INTEGER) return false;
    switch (sqlite3_column_int64(st, 1)) {
        case static_cast<int>(Prefs::Type::Int): {
            if (sqlite3_column_type(st, 2) != SQLITE_INTEGER) return false;
            sqlite3_int64 v = sqlite3_column_int64(st, 2);
            if (v < INT_MIN || v > INT_MAX) return false;
            values[std::move(key)] = static_cast<int>(v);
            return true;
        }
        case static_cast<int>(Prefs::Type::Float): {
            int t = sqlite3_column_type(st, 3);
            double v;
            if (t == SQLITE_NULL)
                v = std::nan("");  // SQLite stores NaN as NULL
            else if (t == SQLITE_FLOAT || t == SQLITE_INTEGER)
                v = sqlite3_column_double(st, 3);
            else
                return false;
            if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return false;
            values[std::move(key)] = static_cast<float>(v);
            return true;
        }
        case static_cast<int>(Prefs::Type::String): {
            if (sqlite3_column_type(st, 4) != SQLITE_TEXT) return false;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 4));
            values[std::move(key)] = std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, 4)));
            return true;
        }
        default: return false;
    }
}

// One open preferences file with its prepared statements.
class Database {
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() {
        sqlite3_finalize(select_);
        sqlite3_finalize(upsert_);
        sqlite3_finalize(delete_);
        sqlite3_finalize(deleteAll_);
        sqlite3_close(db_);
    }

    // Opens the file, creating the table in a new one, and loads every row.
    // Rows this store would never write are skipped and counted.
    OpenResult Open(const fs::path& file, ValueMap& values, int& skippedRows, std::string& error) {
        int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return Fail(rc, error);
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 1000);
        // Closing would otherwise fold the journal into a file about to be
        // refused; allowed again once the file is accepted.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

        // Only reads until the file is known to be ours: a file that is
        // refused must be moved aside exactly as it was.
        std::string check;
        if ((rc = QueryText("PRAGMA quick_check", check)) != SQLITE_OK) return Fail(rc, error);
        if (check != "ok") {
            error = "integrity check: " + check;
            return OpenResult::NotAStore;
        }
        std::string count;
        if ((rc = QueryText("SELECT count(*) FROM sqlite_master WHERE name = 'prefs'", count)) != SQLITE_OK)
            return Fail(rc, error);
        const bool isNew = count == "0";
        if (isNew) {
            if ((rc = QueryText("SELECT count(*) FROM sqlite_master", count)) != SQLITE_OK) return Fail(rc, error);
            if (count != "0") {
                // Somebody else's database: keep it intact rather than add to it.
                error = "no prefs table";
                return OpenResult::NotAStore;
            }
        } else if (OpenResult r = PrepareAll(error); r != OpenResult::Ok) {
            return r;
        }

        // WAL can be refused by the file system; the rollback journal that
        // stays in use is just as atomic. FULL makes each commit durable on
        // its own, not only at checkpoints.
        if ((rc = Exec("PRAGMA journal_mode=WAL")) != SQLITE_OK) return Fail(rc, error);
        if ((rc = Exec("PRAGMA synchronous=FULL")) != SQLITE_OK) return Fail(rc, error);
        if (isNew) {
            if ((rc = Exec(kCreateSql)) != SQLITE_OK) return Fail(rc, error);
            if (OpenResult r = PrepareAll(error); r != OpenResult::Ok) return r;
        }

        skippedRows = 0;
        while ((rc = sqlite3_step(select_)) == SQLITE_ROW)
            if (!ReadRow(select_, values)) ++skippedRows;
        sqlite3_finalize(select_);
        select_ = nullptr;
        if (rc != SQLITE_DONE) return Fail(rc, error);
        // A header (or the file's mode) can allow reading but forbid writing;
        // such a file would refuse every Save of this and every later run.
        if (sqlite3_db_readonly(db_, "main") != 0) {
            error = "the file cannot be written";
            return OpenResult::NotAStore;
        }
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        return OpenResult::Ok;
    }

    // Writes the pending changes in one transaction; nothing on failure.
    bool Commit(const ValueMap& values, const std::set<std::string, std::less<>>& changed, bool cleared,
                std::string& error) {
        int rc = Exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK && cleared) rc = Step(deleteAll_);
        for (auto it = changed.begin(); rc == SQLITE_OK && it != changed.end(); ++it) {
            const std::string& key = *it;
            auto found = values.find(key);
            sqlite3_stmt* st = found == values.end() ? delete_ : upsert_;
            rc = sqlite3_bind_text64(st, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
            if (rc == SQLITE_OK && st == upsert_) rc = BindValue(st, found->second);
            rc = rc == SQLITE_OK ? Step(st) : Discard(st, rc);
        }
        if (rc == SQLITE_OK) rc = Exec("COMMIT");
        if (rc == SQLITE_OK) return true;
        error = sqlite3_errmsg(db_);
        // A failed COMMIT can leave the transaction open (busy) or already
        // rolled back (I/O error); end it either way.
        if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
        return false;
    }

private:
    // Preparing checks the table's columns and the key's uniqueness.
    OpenResult PrepareAll(std::string& error) {
        int rc;
        if ((rc = Prepare(kSelectSql, &select_)) != SQLITE_OK || (rc = Prepare(kUpsertSql, &upsert_)) != SQLITE_OK ||
            (rc = Prepare(kDeleteSql, &delete_)) != SQLITE_OK ||
            (rc = Prepare(kDeleteAllSql, &deleteAll_)) != SQLITE_OK) {
            if ((rc & 0xff) != SQLITE_ERROR) return Fail(rc, error);
            error = std::string("wrong schema: ") + sqlite3_errmsg(db_);
            return OpenResult::NotAStore;
        }
        return OpenResult::Ok;
    }

    OpenResult Fail(int rc, std::string& error) {
        error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        return RefusesTheFile(rc) ? OpenResult::NotAStore : OpenResult::Failed;
    }

    int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    int Prepare(const char* sql, sqlite3_stmt** st) { return sqlite3_prepare_v2(db_, sql, -1, st, nullptr); }

    // Runs a statement to its end, then makes it ready for the next use.
    static int Step(sqlite3_stmt* st) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // Binds the type and value columns of the upsert.
    static int BindValue(sqlite3_stmt* st, const Value& v) {
        int rc = sqlite3_bind_int(st, 2, static_cast<int>(v.index()) + 1);
        if (rc != SQLITE_OK) return rc;
        if (const int* i = std::get_if<int>(&v)) return sqlite3_bind_int(st, 3, *i);
        if (const float* f = std::get_if<float>(&v)) {
            // NaN is left NULL, which is how SQLite would store it anyway.
            return std::isnan(*f) ? SQLITE_OK : sqlite3_bind_double(st, 4, *f);
        }
        const auto& text = std::get<std::string>(v);
        return sqlite3_bind_text64(st, 5, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }

    // Makes a statement whose binding failed ready for the next use.
    static int Discard(sqlite3_stmt* st, int rc) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc;
    }

    // Runs a query and returns the first column of its first row as text.
    int QueryText(const char* sql, std::string& out) {
        sqlite3_stmt* st = nullptr;
        int rc = Prepare(sql, &st);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                out = text ? text : "";
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                out.clear();
                rc = SQLITE_OK;
            }
        }
        sqlite3_finalize(st);
        return rc;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;  // only while loading
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
};

struct PrefsState {
    ValueMap values;
    std::set<std::string, std::less<>> changed;  // keys written or deleted since the last Save
    bool cleared = false;  // DeleteAll since the last Save
    fs::path file;  // empty: memory only
    std::unique_ptr<Database> db;  // null when memory only or the file failed to open
};

PrefsState& State() {
    ENGINE_ASSERT(Runtime::OnMainThread(), "Prefs is main thread only");
    return Runtime::Current().State<PrefsState>();
}

void Reset(PrefsState& s) {
    s.db.reset();
    s.values.clear();
    s.changed.clear();
    s.cleared = false;
    s.file.clear();
}

fs::path WithSuffix(const fs::path& file, const char* suffix) {
    fs::path p = file;
    p += suffix;
    return p;
}

// Renames the file (and any journal beside it, which must not be replayed
// into the fresh file) to "<name>.corrupt".
bool MoveAside(const fs::path& file, fs::path& aside) {
    aside = WithSuffix(file, ".corrupt");
    std::error_code ec;
    for (const char* s : {"-wal", "-journal", "-shm"}) fs::remove(WithSuffix(aside, s), ec);
    fs::rename(file, aside, ec);
    if (ec) return false;
    for (const char* s : {"-wal", "-journal"}) {
        fs::path side = WithSuffix(file, s);
        if (fs::exists(side, ec)) fs::rename(side, WithSuffix(aside, s), ec);
    }
    fs::remove(WithSuffix(file, "-shm"), ec);
    return true;
}

template <class T>
const T* Find(std::string_view key) {
    auto& values = State().values;
    auto it = values.find(key);
    return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

template <class T>
void Set(std::string_view key, T value) {
    auto& s = State();
    auto it = s.values.find(key);
    if (it == s.values.end())
        s.values.emplace(std::string(key), Value(std::move(value)));
    else
        it->second = Value(std::move(value));
    if (s.changed.find(key) == s.changed.end()) s.changed.emplace(key);
}

}  // namespace

void Prefs::OpenFile(const std::filesystem::path& file) {
    auto& s = State();
    if (s.db) Save();
    Reset(s);
    s.file = file;

    std::error_code ec;
    const std::string name = file.string();
    if (!fs::exists(file, ec)) {
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
        Log("prefs: no file at " + name + " yet, starting empty");
    } else if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) == 0) {
        // SQLite would take this as a new database; still, a file this store
        // wrote is never empty.
        LogWarning("prefs: " + name + " is empty, starting empty");
    }

    ValueMap values;
    int skipped = 0;
    std::string error;
    auto db = std::make_unique<Database>();
    OpenResult result = db->Open(file, values, skipped, error);
    if (result == OpenResult::Ok) {
        if (skipped > 0) LogWarning("prefs: skipped " + std::to_string(skipped) + " unreadable entries in " + name);
        s.values = std::move(values);
        s.db = std::move(db);
        return;
    }
    db.reset();  // the file must be closed before it is moved
    if (result == OpenResult::Failed) {
        LogWarning("prefs: cannot open " + name + " (" + error + "), starting empty; changes will not be saved");
        return;
    }
    fs::path aside;
    if (!MoveAside(file, aside)) {
        LogWarning("prefs: " + name + " is not a valid preferences file (" + error +
                   ") and cannot be moved aside, starting empty; changes will not be saved");
        return;
    }
    LogWarning("prefs: " + name + " is not a valid preferences file (" + error + "), moved to " + aside.string() +
               ", starting empty");
    values.clear();
    db = std::make_unique<Database>();
    if (db->Open(file, values, skipped, error) != OpenResult::Ok) {
        LogWarning("prefs: cannot create " + name + " (" + error + "); changes will not be saved");
        return;
    }
    s.db = std::move(db);
}

void Prefs::UseMemory() {
    auto& s = State();
    if (s.db) Save();
    Reset(s);
}

void Prefs::SetInt(std::string_view key, int value) { Set(key, value); }

int Prefs::GetInt(std::string_view key, int defaultValue) {
    const int* v = Find<int>(key);
    return v ? *v : defaultValue;
}

void Prefs::SetFloat(std::string_view key, float value) { Set(key, value); }

float Prefs::GetFloat(std::string_view key, float defaultValue) {
    const float* v = Find<float>(key);
    return v ? *v : defaultValue;
}

void Prefs::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }

std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    const std::string* v = Find<std::string>(key);
    return v ? *v : std::string(defaultValue);
}

bool Prefs::HasKey(std::string_view key) {
    auto& values = State().values;
    return values.find(key) != values.end();
}

std::optional<Prefs::Type> Prefs::TypeOf(std::string_view key) {
    auto& values = State().values;
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return static_cast<Type>(it->second.index() + 1);
}

void Prefs::DeleteKey(std::string_view key) {
    auto& s = State();
    auto it = s.values.find(key);
    if (it == s.values.end()) return;  // not in memory, so not in the file either
    s.values.erase(it);
    if (s.changed.find(key) == s.changed.end()) s.changed.emplace(key);
}

void Prefs::DeleteAll() {
    auto& s = State();
    s.values.clear();
    s.changed.clear();
    s.cleared = true;
}

bool Prefs::Save() {
    auto& s = State();
    if (s.changed.empty() && !s.cleared) return true;
    if (s.file.empty()) {
        s.changed.clear();
        s.cleared = false;
        return true;
    }
    if (!s.db) {
        LogWarning("prefs: not saved, " + s.file.string() + " could not be opened");
        return false;
    }
    std::string error;
    if (!s.db->Commit(s.values, s.changed, s.cleared, error)) {
        LogWarning("prefs: save to " + s.file.string() + " failed (" + error + "); changes kept for the next save");
        return false;
    }
    s.changed.clear();
    s.cleared = false;
    return true;
}

void Prefs::OnPause() { Save(); }

void Prefs::OnQuit() { Save(); }

}  // namespace engine
