#pragma once
// The sandbox's state: one SQLite file in its data folder. Every statement
// binds its values as parameters; no outside text is ever spliced into SQL.
// One connection, used under the server's lock (see Sandbox).
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sandbox {

using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

class Store {
public:
    // Opens (creating when missing) <dir>/sandbox.db; `reset` deletes the
    // old file first. Throws std::runtime_error when the file cannot be used.
    Store(const std::filesystem::path& dir, bool reset);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    void Exec(std::string_view sql, const std::vector<Value>& args = {});
    std::vector<Row> Query(std::string_view sql, const std::vector<Value>& args = {});
    std::optional<Row> QueryOne(std::string_view sql, const std::vector<Value>& args = {});
    std::int64_t LastInsertId() const;
    int Changes() const;

    // Runs `body` in one transaction: committed when it returns, rolled back
    // when it throws (the exception goes on).
    template <class F>
    auto Transaction(F&& body) {
        Exec("BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                Exec("COMMIT");
            } else {
                auto out = body();
                Exec("COMMIT");
                return out;
            }
        } catch (...) {
            Exec("ROLLBACK");
            throw;
        }
    }

    // A setting of the settings table, `fallback` when it has none.
    std::string Setting(std::string_view key, std::string_view fallback = {});
    void SetSetting(std::string_view key, std::string_view value);

    bool created() const { return created_; }

private:
    sqlite3* db_ = nullptr;
    bool created_ = false;
};

std::string Text(const Value& v);
std::int64_t Int(const Value& v);

}  // namespace sandbox
