// Bringing a SQLite copy back, and the lock that keeps one server per store.
// The copy is made and checked beside the store; only a copy that passes
// takes the store's place, and the store it replaces is kept.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "server/store/store.h"

namespace klas {
namespace {

namespace fs = std::filesystem;

// Closes its handle on every way out, exceptions included. Closing null does nothing, and a handle
// from a failed open has to be closed as well.
struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close(db); }
};

// The first column of every row, or false when the statement fails.
bool Column(sqlite3* db, const std::string& sql, std::vector<std::string>* out, const std::string& param = {}) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
  // An empty param means that there is nothing to bind, so an empty string cannot be passed as a
  // value.
  if (!param.empty()) sqlite3_bind_text(st, 1, param.c_str(), -1, SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(st, 0);
    out->emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(st);
  // Rows read before an error stay in out, so the result has to be tested before they are used.
  return rc == SQLITE_DONE;
}

// Each table's columns.
std::map<std::string, std::set<std::string>> Shape(sqlite3* db) {
  std::map<std::string, std::set<std::string>> shape;
  std::vector<std::string> tables;
  Column(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", &tables);
  for (const auto& t : tables) {
    std::vector<std::string> columns;
    Column(db, "SELECT name FROM pragma_table_info(?)", &columns, t);
    shape[t] = {columns.begin(), columns.end()};
  }
  return shape;
}

// The handle is stored even when opening fails, so the message can be read here and the caller's
// Db closes it. SQLite does not read the file yet: one that is no database comes to light at the
// first read.
void Open(const fs::path& file, int flags, Db* d) {
  if (sqlite3_open_v2(file.c_str(), &d->db, flags, nullptr) != SQLITE_OK) {
    throw Refusal(400, file.filename().string() + " is niet te openen als SQLite: " + sqlite3_errmsg(d->db));
  }
  sqlite3_busy_timeout(d->db, 10000);
}

// A log or journal left beside a file would be taken for its own by the next database of that
// name. Errors are ignored, as most of these files are normally absent.
void RemoveWithJournals(const fs::path& file) {
  std::error_code ec;
  for (const char* end : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + end, ec);
}

// The shape a store of this weegklas has, from an empty one made for it.
std::map<std::string, std::set<std::string>> WantedShape(const StoreConfig& config) {
  StoreConfig empty = config;
  empty.create = true;
  empty.file = "weegklas.db.herstel-leeg";
  const fs::path path = fs::path(config.dataDir) / empty.file;
  // Clears what an interrupted run may have left, so the shape comes from a new store.
  RemoveWithJournals(path);
  { Store fresh(empty); }
  Db d;
  Open(path, SQLITE_OPEN_READONLY, &d);
  auto shape = Shape(d.db);
  // Closed by hand because the file is removed next; the null keeps the destructor from closing it
  // again.
  sqlite3_close(d.db);
  d.db = nullptr;
  RemoveWithJournals(path);
  return shape;
}

// Goes from coarse to fine: is the file sound, is it a store, is its version known, can it be
// migrated, does it have every table and column, do its references hold. The version is tested
// before a Store opens the copy, and the first block closes its own connection by then.
void Check(const StoreConfig& config, const std::string& copy, const fs::path& temp) {
  {
    Db d;
    Open(temp, SQLITE_OPEN_READWRITE, &d);
    std::vector<std::string> integrity, version;
    if (!Column(d.db, "PRAGMA integrity_check", &integrity) || integrity.empty() || integrity[0] != "ok") {
      throw Refusal(400, copy + " is beschadigd" + (integrity.empty() ? std::string() : ": " + integrity[0]) + ".");
    }
    if (!Column(d.db, "SELECT value FROM meta WHERE key = 'schema'", &version) || version.size() != 1) {
      throw Refusal(400, copy + " is geen reservekopie van weegklas.");
    }
    int v = 0;
    // What is not wholly a number ends as 0 and is refused below: "7x" uses one of its two
    // characters, and "x" throws and leaves v at 0.
    try {
      size_t used = 0;
      v = std::stoi(version[0], &used);
      if (used != version[0].size()) v = 0;
    } catch (const std::exception&) {
    }
    if (v > SchemaVersion) {
      throw Refusal(400, copy + " is van een nieuwere weegklas (versie " + version[0] + "); gebruik die.");
    }
    if (v < 1) throw Refusal(400, copy + " heeft geen geldige versie (" + version[0] + ").");
  }
  try {
    StoreConfig c = config;
    c.create = true;
    c.file = temp.filename().string();
    Store migrated(c);  // an older copy is brought up to date here, not in place
  } catch (const DbError& e) {
    throw Refusal(400, copy + " is niet bij te werken: " + e.what());
  }
  const auto wanted = WantedShape(config);
  Db d;
  Open(temp, SQLITE_OPEN_READWRITE, &d);
  const auto shape = Shape(d.db);
  // Looks for what is missing; extra tables or columns in the copy are accepted.
  for (const auto& [table, columns] : wanted) {
    const auto it = shape.find(table);
    if (it == shape.end()) throw Refusal(400, copy + " mist de tabel " + table + ".");
    for (const auto& c : columns) {
      if (!it->second.count(c)) throw Refusal(400, copy + " mist " + table + "." + c + ".");
    }
  }
  std::vector<std::string> dangling;
  if (!Column(d.db, "PRAGMA foreign_key_check", &dangling) || !dangling.empty()) {
    throw Refusal(400, copy + " verwijst naar rijen die er niet zijn (" +
                           (dangling.empty() ? std::string("?") : dangling[0]) + ").");
  }
}

}  // namespace

// The lock belongs to the open descriptor and the system drops it when the process ends, however
// it ends. A lock file left behind therefore does not stop the next start; its text serves the
// message below.
ServerLock::ServerLock(const StoreConfig& config) {
  if (!config.dbUrl.empty()) return;  // PostgreSQL serves several processes
  std::error_code ec;
  fs::create_directories(config.dataDir, ec);
  const fs::path path = fs::path(config.dataDir) / "weegklas.lock";
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw Refusal(1, "cannot open " + path.string() + ": " + std::strerror(errno));
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    char pid[32] = {};
    const ssize_t n = pread(fd_, pid, sizeof pid - 1, 0);
    // A constructor that throws gets no destructor call, so the descriptor is closed here.
    close(fd_);
    fd_ = -1;
    std::string who = n > 0 ? std::string(pid, static_cast<size_t>(n)) : "?";
    while (!who.empty() && (who.back() == '\n' || who.back() == ' ')) who.pop_back();
    throw Refusal(1, "a weegklas serve (process " + who + ") already uses the store in " + config.dataDir +
                         ": one SQLite store takes one server (several servers share a PostgreSQL store, --db)");
  }
  const std::string mine = std::to_string(getpid()) + "\n";
  // Emptied first, or a shorter number would keep the tail of a longer one: 99 over 12345 would
  // leave digits behind. A failure does no harm to the lock itself.
  if (ftruncate(fd_, 0) == 0) {
    const ssize_t ignored = pwrite(fd_, mine.data(), mine.size(), 0);
    (void)ignored;
  }
}

// Closing gives up the lock. The file stays: were it deleted, one process could hold the old file
// and another a new one of the same name.
ServerLock::~ServerLock() {
  if (fd_ >= 0) close(fd_);
}

// Copies the file beside the store, lets Check migrate and test that copy, moves the present store
// aside and renames the copy into place. Until the moving begins a failure leaves the store's file
// where it was. Returns the name under which the old store was kept, or an empty string when there
// was none.
std::string Store::Restore(const StoreConfig& config, const std::string& file) {
  if (!config.dbUrl.empty())
    throw Refusal(400, "Met PostgreSQL brengt pg_restore of psql de kopie terug (zie de README).");
  std::unique_ptr<ServerLock> lock;
  try {
    // Held until the function returns, so no server can start on the store between the steps.
    lock = std::make_unique<ServerLock>(config);
  } catch (const Refusal& r) {
    throw Refusal(1, std::string(r.what()) + "; stop it before restoring");
  }
  const fs::path dir = config.dataDir, target = dir / config.file, temp = dir / (config.file + ".herstel-nieuw");
  // Declared after the lock and so destroyed before it: the temporary files go while the lock is
  // still held. After a successful rename the copy no longer has this name and stays.
  struct Tidy {
    fs::path temp;
    ~Tidy() { RemoveWithJournals(temp); }
  } tidy{temp};
  RemoveWithJournals(temp);
  {
    Db from, to;
    Open(file, SQLITE_OPEN_READONLY, &from);
    Open(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &to);
    chmod(temp.c_str(), 0600);
    sqlite3_backup* b = sqlite3_backup_init(to.db, "main", from.db, "main");
    // The value -1 copies all pages in one step. The backup reads through SQLite, so the source is
    // seen as a database and not as loose bytes.
    const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
    if (b) sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
      throw Refusal(400, file + " is niet te lezen: " + std::string(sqlite3_errmsg(b ? from.db : to.db)));
    }
  }
  Check(config, file, temp);

  // The store it replaces: its log written into it, then kept as it was.
  std::string kept;
  std::error_code ec;
  if (fs::exists(target, ec)) {
    {
      Db old;
      if (sqlite3_open_v2(target.c_str(), &old.db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_exec(old.db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
      }
    }
    // The name carries the UTC day; a second restore on that day finds it taken and adds the time.
    kept = config.file + ".voor-herstel-" + UtcText(NowMs(), "%Y-%m-%d");
    if (fs::exists(dir / kept, ec)) kept += UtcText(NowMs(), "-%H%M%S");
    for (const char* end : {"", "-wal", "-shm"}) {
      const fs::path from = target.string() + end;
      if (!fs::exists(from, ec)) continue;
      // SQLite finds a log by the database's full name plus "-wal", so the ending goes behind the
      // whole new name.
      fs::rename(from, dir / (kept + end), ec);
      if (ec) throw Refusal(1, "cannot move " + from.string() + " aside: " + ec.message());
    }
  }
  // Both names are in one directory, so the rename swaps the file in as a whole and no
  // half-written store is ever seen under the store's name.
  fs::rename(temp, target, ec);
  if (ec) {
    if (!kept.empty()) fs::rename(dir / kept, target, ec);
    throw Refusal(1, "cannot put the copy in place: " + ec.message());
  }
  const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    // The renames are entries in the directory; syncing it puts them on disk.
    fsync(d);
    close(d);
  }
  return kept;
}

}  // namespace klas
