#include <sqlite3.h>

#include <map>

#include "server/store/db.h"

namespace klas {
namespace {

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class SqliteConn : public Conn {
 public:
  explicit SqliteConn(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError(DbFault::Unavailable, "cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_extended_result_codes(db_, 1);
    // WAL: readers never wait for the writer; NORMAL loses nothing when the
    // process is killed (only an OS crash may lose the last commits).
    Script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
  }
  ~SqliteConn() override {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  bool Postgres() const override { return false; }

  std::vector<Row> Query(std::string_view sqlIn, const std::vector<Value>& params) override {
    sqlite3_stmt* stmt = Prepare(std::string(sqlIn));
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{stmt};
    for (size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      const int n = static_cast<int>(i + 1);
      switch (v.kind) {
        case Value::Null:
          sqlite3_bind_null(stmt, n);
          break;
        case Value::Int:
          sqlite3_bind_int64(stmt, n, v.i);
          break;
        case Value::Text:
          sqlite3_bind_text(stmt, n, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
          break;
        case Value::Blob:
          sqlite3_bind_blob(stmt, n, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
          break;
      }
    }
    std::vector<Row> rows;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) Fail(rc);
      Row row;
      const int columns = sqlite3_column_count(stmt);
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row.emplace_back();
          continue;
        }
        const void* data = sqlite3_column_blob(stmt, c);
        const int size = sqlite3_column_bytes(stmt, c);
        row.emplace_back(std::string(static_cast<const char*>(data ? data : ""), static_cast<size_t>(size)));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void Script(std::string_view sql) override {
    const std::string text =
        Replace(Replace(std::string(sql), "{serial}", "INTEGER PRIMARY KEY AUTOINCREMENT"), "{blob}", "BLOB");
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) Fail(rc);
  }
  void Begin() override { Script("BEGIN IMMEDIATE"); }
  void Commit() override { Script("COMMIT"); }
  void Rollback() override {
    if (!sqlite3_get_autocommit(db_)) Script("ROLLBACK");
  }

 private:
  sqlite3_stmt* Prepare(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    const std::string text = Replace(sql, "{lock}", "");
    const int rc =
        sqlite3_prepare_v3(db_, text.c_str(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    statements_.emplace(sql, stmt);
    return stmt;
  }
  [[noreturn]] void Fail(int rc) {
    const int primary = rc & 0xff;
    DbFault fault = DbFault::Other;
    if (primary == SQLITE_FULL || primary == SQLITE_IOERR) fault = DbFault::Full;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_CANTOPEN) fault = DbFault::Unavailable;
    if (primary == SQLITE_CONSTRAINT) fault = DbFault::Conflict;
    throw DbError(fault, std::string("sqlite: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Conn> OpenSqlite(const std::string& path) { return std::make_unique<SqliteConn>(path); }

}  // namespace klas
