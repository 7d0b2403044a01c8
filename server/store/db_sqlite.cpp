/*
 * Runs a store on one SQLite file: a connection that turns SQL with placeholders into statements
 * and rows of text, and a background thread that copies the write-ahead log into the database.
 * Both open the file through a thin VFS that forwards to the default one and adds up successful
 * syncs. A commit reports the length of the log to the Checkpointer, which wakes its thread once
 * the log is long enough, so the committing caller copies no pages itself. A failed query or
 * script ends in a DbError that tells the kind of fault. The Checkpointer must outlive the
 * connections that report to it.
 */
#include <sqlite3.h>
#include <sys/statvfs.h>

#include <atomic>
#include <filesystem>
#include <cstring>
#include <map>
#include <mutex>

#include "server/store/db.h"

namespace klas {
namespace {

// The default file system under a thin layer that counts the syncs of
// each kind of file, so a test can see that a commit reached the disk.
std::atomic<uint64_t> walSyncs{0}, dbSyncs{0};

// SQLite allocates szOsFile bytes for a file and hands them to xOpen as a sqlite3_file, so base
// has to stay the first member: the casts in the methods below rest on that. The real file is a
// separate allocation, made in CountedOpen and freed in CountedClose.
struct CountedFile {
  sqlite3_file base;  // its pMethods: our own methods
  sqlite3_file* real;
  std::atomic<uint64_t>* syncs;  // null: not counted (temp files)
};

// Set once in CountedVfsName, before the VFS is registered, so it is filled in by the time SQLite
// can call CountedOpen.
sqlite3_vfs* realVfs = nullptr;
sqlite3_io_methods countedMethods;

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f)->real; }

// Counts after the real sync has succeeded; a failed one leaves the counter alone and its code
// goes back to SQLite.
int CountedSync(sqlite3_file* f, int flags) {
  auto* c = reinterpret_cast<CountedFile*>(f);
  const int rc = c->real->pMethods->xSync(c->real, flags);
  if (rc == SQLITE_OK && c->syncs) c->syncs->fetch_add(1);
  return rc;
}

// The pointer is read before the close and freed after it, since the real file's own close still
// needs that memory. Its code is passed on even though the memory is gone either way.
int CountedClose(sqlite3_file* f) {
  sqlite3_file* real = Real(f);
  const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
  sqlite3_free(real);
  return rc;
}

int CountedOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags, int* outFlags) {
  auto* c = reinterpret_cast<CountedFile*>(f);
  // SQLite calls xClose after a failed open if pMethods is set. Null until the very end means
  // CountedClose is not called for a file whose real half was freed here.
  c->base.pMethods = nullptr;
  c->real = static_cast<sqlite3_file*>(sqlite3_malloc(realVfs->szOsFile));
  if (!c->real) return SQLITE_NOMEM;
  // Zeroed so that pMethods reads as null if the real xOpen fails before setting it; the test in
  // the failure branch depends on this.
  std::memset(c->real, 0, static_cast<size_t>(realVfs->szOsFile));
  const int rc = realVfs->xOpen(realVfs, name, c->real, flags, outFlags);
  if (rc != SQLITE_OK) {
    // A VFS may fail and still set pMethods, and then the file has to be closed by whoever opened
    // it. That is this function, as SQLite sees only the outer file.
    if (c->real->pMethods) c->real->pMethods->xClose(c->real);
    sqlite3_free(c->real);
    return rc;
  }
  // The open flags tell the kind of file: the log counts in walSyncs, the main database in
  // dbSyncs, and other files, such as journals, in neither.
  c->syncs = (flags & SQLITE_OPEN_WAL) ? &walSyncs : (flags & SQLITE_OPEN_MAIN_DB) ? &dbSyncs : nullptr;
  // Every method but sync and close goes straight to the real file; the
  // io methods' version decides which of them SQLite calls at all.
  c->base.pMethods = &countedMethods;
  (void)vfs;
  return SQLITE_OK;
}

// Registers the VFS on the first call and returns its name, so a caller can pass the result
// straight to sqlite3_open_v2. The VFS and its method table are static because SQLite keeps
// pointers to them.
const char* CountedVfsName() {
  static std::once_flag once;
  static sqlite3_vfs vfs;
  std::call_once(once, [] {
    realVfs = sqlite3_vfs_find(nullptr);
    // A copy of the default VFS: deleting, path handling, randomness and the rest keep the
    // platform's functions, and the fields set below are the ones that differ.
    vfs = *realVfs;
    vfs.zName = "weeg-counted";
    // SQLite reserves this many bytes per file. The real VFS's own size is used in CountedOpen for
    // the inner allocation.
    vfs.szOsFile = static_cast<int>(sizeof(CountedFile));
    vfs.xOpen = CountedOpen;
    vfs.pNext = nullptr;
    // The unix file's methods are version 3 (shared memory for WAL, mmap).
    sqlite3_io_methods& m = countedMethods;
    m.iVersion = 3;
    m.xClose = CountedClose;
    m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
      return Real(f)->pMethods->xRead(Real(f), b, n, o);
    };
    m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      return Real(f)->pMethods->xWrite(Real(f), b, n, o);
    };
    m.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return Real(f)->pMethods->xTruncate(Real(f), n); };
    m.xSync = CountedSync;
    m.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return Real(f)->pMethods->xFileSize(Real(f), n); };
    m.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
    m.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
    m.xCheckReservedLock = [](sqlite3_file* f, int* r) { return Real(f)->pMethods->xCheckReservedLock(Real(f), r); };
    m.xFileControl = [](sqlite3_file* f, int op, void* a) { return Real(f)->pMethods->xFileControl(Real(f), op, a); };
    m.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    m.xDeviceCharacteristics = [](sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); };
    m.xShmMap = [](sqlite3_file* f, int r, int s, int e, void volatile** p) {
      return Real(f)->pMethods->xShmMap(Real(f), r, s, e, p);
    };
    m.xShmLock = [](sqlite3_file* f, int o, int n, int fl) { return Real(f)->pMethods->xShmLock(Real(f), o, n, fl); };
    m.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
    m.xShmUnmap = [](sqlite3_file* f, int d) { return Real(f)->pMethods->xShmUnmap(Real(f), d); };
    // A null page with SQLITE_OK means there is no mapped memory to offer, and SQLite then reads
    // through xRead. The test is needed because this table claims version 3 whatever the real file
    // supports.
    m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
      if (Real(f)->pMethods->iVersion < 3) {
        *p = nullptr;
        return SQLITE_OK;
      }
      return Real(f)->pMethods->xFetch(Real(f), o, n, p);
    };
    m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
      return Real(f)->pMethods->iVersion < 3 ? SQLITE_OK : Real(f)->pMethods->xUnfetch(Real(f), o, p);
    };
    // Registered without becoming the default, so connections opened with a null VFS name go round
    // the counters.
    sqlite3_vfs_register(&vfs, 0);
  });
  return "weeg-counted";
}

// The search goes on after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would be found at every position and the loop
// would not end.
std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Room a write leaves free on the store's volume. Filled to the last
// megabytes, the WAL could not be checkpointed and the store took no
// write even after space came back.
constexpr uint64_t HeadroomBytes = 32u << 20;

// One SQLite connection with its prepared statements. It is opened without SQLite's mutex, so two
// threads may not use it at the same time; the Checkpointer's thread has a connection of its own.
class SqliteConn : public Conn {
 public:
  SqliteConn(const std::string& path, Checkpointer* checkpointer)
      : folder_(std::filesystem::path(path).parent_path().string()) {
    // A bare file name has no parent path, and statvfs needs a folder to look at.
    if (folder_.empty()) folder_ = ".";
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        CountedVfsName()) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails, and the message lives in it.
      // It is therefore copied before the close.
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      db_ = nullptr;
      throw DbError(DbFault::Unavailable, "cannot open " + path + ": " + why);
    }
    // A lock held by another connection is waited for up to 10 seconds before a call gives
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_extended_result_codes(db_, 1);
    // WAL: readers never wait for the writer. FULL: every commit syncs the
    // WAL before it returns, so what is acknowledged survives a power loss.
    Script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    // A WAL that has been started again is cut back to this size.
    Script("PRAGMA journal_size_limit=67108864");
    // Setting a hook replaces SQLite's automatic checkpoint, which is itself such a hook. With a
    // Checkpointer the copying is thus left to its thread; with null the automatic one stays,
    // within the commit.
    if (checkpointer) {
      sqlite3_wal_hook(
          db_,
          [](void* to, sqlite3*, const char*, int pages) {
            static_cast<Checkpointer*>(to)->Committed(pages);
            return SQLITE_OK;
          },
          checkpointer);
    }
  }
  ~SqliteConn() override {
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is still open, and the
    // connection would stay.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  bool Postgres() const override { return false; }

  // Values come back as text whatever their type, so 42 arrives as "42", and NULL as an empty
  // optional. The whole result is read into memory before the statement is reset.
  std::vector<Row> Query(std::string_view sqlIn, const std::vector<Value>& params) override {
    sqlite3_stmt* stmt = Prepare(std::string(sqlIn));
    // Resets on a throw as well. A cached statement left halfway would keep its read snapshot open
    // and hold back checkpoints, and its bindings would keep their copies in memory. Fail has read
    // the error message by then, as the exception is built before unwinding starts.
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{stmt};
    for (size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      // SQLite counts parameters from 1, the vector from 0.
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
        // The type is asked first, because reading the value may convert it and the type is
        // undefined after that.
        if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
          row.emplace_back();
          continue;
        }
        // The blob call turns a number into its text form, and the byte count is asked after it so
        // that it measures the converted value. An empty blob gives a null pointer, hence the
        // fallback to "".
        const void* data = sqlite3_column_blob(stmt, c);
        const int size = sqlite3_column_bytes(stmt, c);
        row.emplace_back(std::string(static_cast<const char*>(data ? data : ""), static_cast<size_t>(size)));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Runs one or more statements without parameters or cache. The placeholders let the same schema
  // text serve both databases: "id {serial}" becomes "id INTEGER PRIMARY KEY AUTOINCREMENT", where
  // AUTOINCREMENT keeps the id of a deleted row from being given out again.
  void Script(std::string_view sql) override {
    const std::string text =
        Replace(Replace(std::string(sql), "{serial}", "INTEGER PRIMARY KEY AUTOINCREMENT"), "{blob}", "BLOB");
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) Fail(rc);
  }
  // Refuses a transaction while the volume is nearly full. With blocks of 4096 bytes, 8000 free
  // ones are 32,768,000 bytes, under the 33,554,432 wanted, so Full is thrown; 8192 are exactly
  // enough. If statvfs fails the size is unknown and the write goes ahead.
  void Begin() override {
    struct statvfs fs {};
    const bool known = statvfs(folder_.c_str(), &fs) == 0;
    if (known && static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < HeadroomBytes) {
      full_ = true;
      throw DbError(DbFault::Full, "less than 32 MB free beside the store: no write until there is");
    }
    if (full_) {
      // Space is back: the log the last writes left is written into the
      // store and cut short before new writes grow it.
      full_ = false;
      // The result is ignored: if the log cannot be cut now, the write is still tried.
      sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    // Takes the write lock at the start, where the busy timeout applies. A transaction that began
    // by reading and then wanted to write could be refused at once, after part of its work.
    Script("BEGIN IMMEDIATE");
  }
  void Commit() override { Script("COMMIT"); }
  void Rollback() override {
    // SQLite may have rolled back by itself, for instance on a full disk. Autocommit is then on
    // again and a second ROLLBACK would be an error.
    if (!sqlite3_get_autocommit(db_)) Script("ROLLBACK");
  }

 private:
  // Statements are kept under the SQL as the caller wrote it and stay until the connection closes,
  // so values belong in parameters: a text that differs per call would grow the map each time.
  // "{lock}" is dropped, since BEGIN IMMEDIATE already keeps other writers out.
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
  // The low byte of an extended code is its primary code: a broken UNIQUE gives 2067, and 2067 &
  // 255 is 19, SQLITE_CONSTRAINT, so Conflict. An I/O error is reported as Full too, but
  // SQLITE_FULL alone sets full_, which makes the next Begin with enough room checkpoint first.
  [[noreturn]] void Fail(int rc) {
    const int primary = rc & 0xff;
    DbFault fault = DbFault::Other;
    if (primary == SQLITE_FULL || primary == SQLITE_IOERR) fault = DbFault::Full;
    if (primary == SQLITE_FULL) full_ = true;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_CANTOPEN) fault = DbFault::Unavailable;
    if (primary == SQLITE_CONSTRAINT) fault = DbFault::Conflict;
    throw DbError(fault, std::string("sqlite: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
  std::string folder_;
  bool full_ = false;
};

}  // namespace

std::unique_ptr<Conn> OpenSqlite(const std::string& path, Checkpointer* checkpointer) {
  return std::make_unique<SqliteConn>(path, checkpointer);
}

namespace {
constexpr int CheckpointPages = 2000;  // about 8 MB of WAL: then a checkpoint
constexpr int RestartPages = 32000;    // about 128 MB: then the WAL starts again, readers or not
}  // namespace

// Run starts in the new thread at once, so the members it uses must be declared before thread_ to
// be constructed by then.
Checkpointer::Checkpointer(std::string path) : path_(std::move(path)), thread_([this] { Run(); }) {}

// The flag is set under the mutex, or the wake-up could fall between the thread's test and its
// sleep and be lost. The join waits for a checkpoint in progress; one that was asked for but not
// begun is dropped.
Checkpointer::~Checkpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

// Runs inside the commit hook on the committing thread, so it does no more than note a number. The
// number is the whole length of the log, so a newer one replaces the older: 2000 and then 2100
// during a checkpoint lead to one more round, with 2100.
void Checkpointer::Committed(int walPages) {
  if (walPages < CheckpointPages) return;
  {
    std::lock_guard lock(mutex_);
    pages_ = walPages;
  }
  wake_.notify_one();
}

void Checkpointer::Run() {
  sqlite3* db = nullptr;
  for (;;) {
    int pages;
    {
      std::unique_lock lock(mutex_);
      // The test on pages_ catches a commit that came while a checkpoint was running and nobody
      // was waiting on wake_.
      wake_.wait(lock, [&] { return stopping_ || pages_ > 0; });
      if (stopping_) break;
      pages = pages_;
      pages_ = 0;
    }
    if (!db) {
      // Opened at the first request and without the create flag: the thread may start before the
      // store's file exists, and it is not the one to make it.
      if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, CountedVfsName()) !=
          SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        continue;  // the next commit asks again
      }
      sqlite3_busy_timeout(db, 10000);
      // This setting belongs to a connection, not to the file, so the Checkpointer's own needs it
      // too.
      sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    // Passive: copies what no reader still needs, while the writer goes on.
    const int mode = pages >= RestartPages ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE;
    // A log of 5000 pages is copied passively; one of 40,000 waits for readers, up to the busy
    // timeout, so that the next write can begin the log anew. The result is ignored, as a later
    // commit past the limit asks again.
    sqlite3_wal_checkpoint_v2(db, nullptr, mode, nullptr, nullptr);
  }
  sqlite3_close(db);
}

// Totals for the whole process, over all stores opened through the counted VFS. The two are loaded
// one after the other, so a sync in between can show in the second alone.
SyncCounts SqliteSyncs() { return SyncCounts{walSyncs.load(), dbSyncs.load()}; }

}  // namespace klas
