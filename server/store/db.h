// The two stores behind one small interface: SQLite in a data folder, or
// PostgreSQL. Statements are written once with ? parameters; a connection
// turns them into its own dialect and keeps them prepared.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace klas {

// Why a statement failed, so the HTTP side can answer fittingly without
// ever showing SQL.
enum class DbFault { Other, Unavailable, Full, Conflict, TooNew };

struct DbError : std::runtime_error {
  DbFault fault;
  DbError(DbFault f, const std::string& what) : std::runtime_error(what), fault(f) {}
};

struct Value {
  enum Kind { Null, Int, Text, Blob } kind = Null;
  int64_t i = 0;
  std::string s;
  Value() = default;
  Value(int64_t v) : kind(Int), i(v) {}
  Value(int v) : kind(Int), i(v) {}
  Value(std::string v) : kind(Text), s(std::move(v)) {}
  Value(const char* v) : kind(Text), s(v) {}
  Value(std::string_view v) : kind(Text), s(v) {}
  static Value Bytes(std::string v) {
    Value b;
    b.kind = Blob;
    b.s = std::move(v);
    return b;
  }
};

using Row = std::vector<std::optional<std::string>>;  // text; blobs as their bytes

class Conn {
 public:
  virtual ~Conn() = default;
  virtual bool Postgres() const = 0;
  // {lock} in a statement stands for PostgreSQL's FOR UPDATE (SQLite's
  // BEGIN IMMEDIATE already holds the only writer's lock).
  virtual std::vector<Row> Query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // Several statements, no parameters; {serial} and {blob} are the dialect's
  // key and byte-string types.
  virtual void Script(std::string_view sql) = 0;
  virtual void Begin() = 0;  // a write transaction
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // A connection that failed is mended (or replaced) before its next use.
  virtual bool Broken() const { return false; }
  virtual void Mend() {}
};

// Connections handed out one per operation; SQLite has one, guarded.
class Pool {
 public:
  using Factory = std::function<std::unique_ptr<Conn>()>;
  Pool(Factory factory, int size);

  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Conn> conn) : pool_(pool), conn_(std::move(conn)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Conn& operator*() { return *conn_; }
    Conn* operator->() { return conn_.get(); }

   private:
    Pool* pool_;
    std::unique_ptr<Conn> conn_;
  };
  Lease Get();
  bool Postgres() const { return postgres_; }

 private:
  Factory factory_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Conn>> idle_;
  int left_;  // connections not made yet
  bool postgres_ = false;
};

// Runs f in a write transaction, rolled back when it throws.
template <class F>
auto InTransaction(Conn& c, F&& f) {
  c.Begin();
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      c.Commit();
    } else {
      auto result = f();
      c.Commit();
      return result;
    }
  } catch (...) {
    try {
      c.Rollback();
    } catch (...) {
    }
    throw;
  }
}

// SQLite's WAL folded back into the database on a thread of its own, so
// that no commit waits for that; past a bound it waits for the readers and
// starts the WAL again, so the WAL stays bounded.
class Checkpointer {
 public:
  explicit Checkpointer(std::string path);
  ~Checkpointer();
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;
  void Committed(int walPages);  // a connection's commit left the WAL so long

 private:
  void Run();
  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int pages_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// With a checkpointer, the connection's commits leave checkpoints to it.
std::unique_ptr<Conn> OpenSqlite(const std::string& path, Checkpointer* checkpointer = nullptr);
// How often this process's SQLite stores synced their WAL and their main
// file: what a test reads to see that an acknowledgement was synced first.
struct SyncCounts {
  uint64_t wal = 0, db = 0;
};
SyncCounts SqliteSyncs();
std::unique_ptr<Conn> OpenPostgres(const std::string& url);

// PostgreSQL's notifications on channel, each payload to deliver, on a
// thread of its own that reconnects when the server goes away.
class Listener {
 public:
  Listener(std::string url, std::string channel, std::function<void(const std::string&)> deliver);
  ~Listener();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace klas
