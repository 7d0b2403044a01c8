/*
 * Keeps accounts, classes, pupils, sign-ins, journals, scores and assignments in SQLite or
 * PostgreSQL behind one set of SQL. Reads take a connection from the pool for the length of a
 * call; changes of several steps run in a transaction. Incoming journal lines go through IntakeIn,
 * on SQLite by way of one writer and on PostgreSQL on the caller's or a worker's connection. News
 * of stored lines then reaches the handlers through Publish, directly or by a PostgreSQL
 * notification. The constructor migrates the schema before it starts the writer or the workers.
 */
#include "server/store/store.h"
#include "server/store/store_write.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "platform/host/journal/journal.h"
#include "server/store/class_scores.h"
#include "server/store/secrets.h"
#include "server/store/names.h"

namespace klas {
namespace {

// Each migration takes the store from the version before it to its own.
// Only ever add to the end: stores in schools hold the earlier ones.
const char* const Migrations[] = {
    // 1
    R"(
CREATE TABLE accounts (id {serial}, role TEXT NOT NULL, name TEXT NOT NULL UNIQUE, password TEXT NOT NULL,
  created BIGINT NOT NULL);
CREATE TABLE classes (id {serial}, public_id TEXT NOT NULL UNIQUE, teacher_id BIGINT NOT NULL REFERENCES accounts(id),
  name TEXT NOT NULL UNIQUE, anonymous INTEGER NOT NULL DEFAULT 0, scores {blob});
CREATE TABLE pupils (id {serial}, public_id TEXT NOT NULL UNIQUE, class_id BIGINT NOT NULL REFERENCES classes(id),
  name TEXT NOT NULL, code_hash TEXT NOT NULL UNIQUE, created BIGINT NOT NULL, UNIQUE (class_id, name));
CREATE TABLE logins (token_hash TEXT PRIMARY KEY, role TEXT NOT NULL, account_id BIGINT, pupil_id BIGINT,
  csrf TEXT NOT NULL, created BIGINT NOT NULL);
CREATE INDEX logins_pupil ON logins (pupil_id);
CREATE TABLE sessions (key {serial}, id TEXT NOT NULL UNIQUE, pupil_id BIGINT NOT NULL REFERENCES pupils(id),
  class_id BIGINT NOT NULL REFERENCES classes(id), started BIGINT NOT NULL, updated BIGINT NOT NULL,
  lines INTEGER NOT NULL DEFAULT 0, state TEXT NOT NULL DEFAULT '', source TEXT NOT NULL DEFAULT 'web');
CREATE INDEX sessions_pupil ON sessions (pupil_id);
CREATE INDEX sessions_class ON sessions (class_id, started);
CREATE TABLE journal_chunks (session_key BIGINT NOT NULL, first INTEGER NOT NULL, text TEXT NOT NULL,
  PRIMARY KEY (session_key, first));
CREATE TABLE access_log (id {serial}, at BIGINT NOT NULL, account_id BIGINT NOT NULL, pupil_id BIGINT,
  pupil_name TEXT NOT NULL, what TEXT NOT NULL);
)",
    // 2: a session's size, so one cannot outgrow what a replay reads
    R"(
ALTER TABLE sessions ADD COLUMN bytes BIGINT NOT NULL DEFAULT 0;
)",
    // 3: the score saves placed, so a save resent after a lost answer is not placed again
    R"(
CREATE TABLE score_saves (class_id BIGINT NOT NULL REFERENCES classes(id) ON DELETE CASCADE, save_id TEXT NOT NULL,
  at BIGINT NOT NULL, PRIMARY KEY (class_id, save_id));
CREATE INDEX score_saves_at ON score_saves (at);
)",
    // 4: who did it, kept when an account goes (and for the command line, which has none)
    R"(
ALTER TABLE access_log ADD COLUMN account_name TEXT NOT NULL DEFAULT '';
)",
    // 5: lines a page says the server lost after acknowledging them, and it could not send again
    R"(
ALTER TABLE sessions ADD COLUMN lost TEXT NOT NULL DEFAULT '';
)",
    // 6: when a sign-in was last used, so a device unused for long is signed out
    R"(
ALTER TABLE logins ADD COLUMN used BIGINT NOT NULL DEFAULT 0;
UPDATE logins SET used = created;
)",
    // 7: sign-in through the school: the provider's subject (or the roster's
    // sourcedId) of a teacher or pupil, a class's roster id, pending sign-ins
    // and pupils who signed in before any class held them
    R"(
ALTER TABLE accounts ADD COLUMN subject TEXT;
CREATE UNIQUE INDEX accounts_subject ON accounts (subject);
ALTER TABLE pupils ADD COLUMN subject TEXT;
CREATE UNIQUE INDEX pupils_subject ON pupils (subject);
ALTER TABLE classes ADD COLUMN source_id TEXT;
CREATE UNIQUE INDEX classes_source ON classes (source_id);
CREATE TABLE sign_ins (state_hash TEXT PRIMARY KEY, browser_hash TEXT NOT NULL, nonce TEXT NOT NULL,
  verifier TEXT NOT NULL, created BIGINT NOT NULL);
CREATE TABLE waiting_pupils (subject TEXT PRIMARY KEY, name TEXT NOT NULL, created BIGINT NOT NULL);
)",
    // 8: the teacher's assignments, for the class or for some of its pupils
    R"(
CREATE TABLE assignments (id {serial}, class_id BIGINT NOT NULL REFERENCES classes(id), kind TEXT NOT NULL,
  exercise INTEGER NOT NULL DEFAULT 0, goal INTEGER NOT NULL, starts TEXT NOT NULL, due TEXT NOT NULL,
  created BIGINT NOT NULL);
CREATE INDEX assignments_class ON assignments (class_id);
CREATE TABLE assignment_pupils (assignment_id BIGINT NOT NULL REFERENCES assignments(id),
  pupil_id BIGINT NOT NULL REFERENCES pupils(id), PRIMARY KEY (assignment_id, pupil_id));
CREATE INDEX assignment_pupils_pupil ON assignment_pupils (pupil_id);
)",
    // 9: "Pauze voor iedereen": the teacher holds every pupil's program
    R"(
ALTER TABLE classes ADD COLUMN paused INTEGER NOT NULL DEFAULT 0;
)",
    // 10: the class's own "heeft hulp nodig" rule
    R"(
ALTER TABLE classes ADD COLUMN help_wrong INTEGER NOT NULL DEFAULT 3;
ALTER TABLE classes ADD COLUMN help_quiet_s INTEGER NOT NULL DEFAULT 120;
)",
};
constexpr int MigrationCount = sizeof Migrations / sizeof Migrations[0];
// A migration added without raising SchemaVersion, or the reverse, does not compile. Migrate uses
// SchemaVersion as the bound when it indexes the array.
static_assert(MigrationCount == SchemaVersion);

// NULL counts as 0, which suits ids and times here, as 0 stands for none. A text that does not
// begin with a number makes stoll throw.
int64_t Int(const std::optional<std::string>& v) { return v ? std::stoll(*v) : 0; }
std::string Text(const std::optional<std::string>& v) { return v ? *v : std::string(); }

std::string StateText(const journal::LineState& s) {
  return std::to_string(s.line) + " " + (s.haveStart ? "1" : "0") + " " + (s.ended ? "1" : "0") + " " +
         std::to_string(s.lastMs);
}

// A new session has an empty state and so gets a fresh one. If one of the four cannot be read, the
// numbers read before it are dropped as well.
journal::LineState ParseState(const std::string& text) {
  journal::LineState s;
  std::istringstream in(text);
  int start = 0, ended = 0;
  if (in >> s.line >> start >> ended >> s.lastMs) {
    s.haveStart = start != 0;
    s.ended = ended != 0;
  } else {
    s = journal::LineState{};
  }
  return s;
}

// Ends each line with a newline, the last one too, so chunks can be pasted together into the whole
// journal.
std::string Joined(const std::vector<std::string>& lines, size_t from) {
  std::string text;
  for (size_t i = from; i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

// Reads by position, so it has to change together with WhoColumns. That query gives eleven
// columns, the last being the subject.
Who WhoFromRow(const Row& r) {
  // role, account_id, pupil_id, csrf, account name, pupil name, pupil public id, class id, class name, class public
  Who w;
  w.role = Text(r[0]);
  w.accountId = Int(r[1]);
  w.pupilId = Int(r[2]);
  w.csrf = Text(r[3]);
  // A login row belongs to a pupil or to an account; the joins leave the other one's columns NULL,
  // which become 0 or an empty string.
  w.name = w.role == "pupil" ? Text(r[5]) : Text(r[4]);
  w.pupilPublicId = Text(r[6]);
  w.classId = Int(r[7]);
  w.className = Text(r[8]);
  w.classPublicId = Text(r[9]);
  w.subject = Text(r[10]);
  return w;
}

// Ends in a space so that callers can put their WHERE or ORDER BY straight behind it. ClassFromRow
// reads the columns by position.
constexpr const char* ClassColumns =
    "SELECT c.id, c.public_id, c.name, a.name, c.anonymous, c.teacher_id, "
    "(SELECT COUNT(*) FROM pupils p WHERE p.class_id = c.id) FROM classes c JOIN accounts a ON a.id = c.teacher_id ";

ClassInfo ClassFromRow(const Row& r) {
  ClassInfo c;
  c.id = Int(r[0]);
  c.publicId = Text(r[1]);
  c.name = Text(r[2]);
  c.teacher = Text(r[3]);
  c.anonymous = Int(r[4]) != 0;
  c.teacherId = Int(r[5]);
  c.pupils = static_cast<int>(Int(r[6]));
  return c;
}

// Makes the refusal and leaves the throw to the caller.
Refusal NoStore(const StoreConfig& config, const std::string& where) {
  return Refusal(1, "there is no store in " + where + (config.lookedIn.empty() ? "" : " (" + config.lookedIn + ")") +
                        "; weegklas serve makes one, or give --data DIR or --db URL");
}

}  // namespace

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "a\n\nb" gives "a", "" and "b". A newline at the end does not start a further empty line, so
// text made by Joined comes back as the same lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::string UtcText(int64_t ms, const char* format) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // The result has to fit in 64 bytes with its closing zero: strftime leaves the buffer undefined
  // when it does not.
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

std::string LocalText(int64_t ms, const char* format) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  std::strftime(text, sizeof text, format, &tm);
  std::string out = text;
  // strftime's +0100 as ISO 8601 writes it.
  if (std::string_view(format).ends_with("%z") && out.size() >= 5 &&
      (out[out.size() - 5] == '+' || out[out.size() - 5] == '-'))
    out.insert(out.size() - 2, ":");
  // With a format ending in "%z", "+0100" has become "+01:00": the colon goes two places from the
  // end. Other formats are left as strftime wrote them.
  return out;
}

// The name is put behind the zoneinfo folder, so a leading slash and ".." are refused first: a
// slash would replace the folder in the path, and ".." would climb out of it. "Europe/Amsterdam"
// passes if the system has that file; a folder such as "Europe" does not.
bool KnownTimeZone(const std::string& name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("/_+-").find(c) == std::string_view::npos)
      return false;
  }
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path("/usr/share/zoneinfo") / name, ec);
}

int64_t SchoolYearStartMs(int64_t nowMs) {
  const std::time_t now = static_cast<std::time_t>(nowMs / 1000);
  std::tm t{};
  gmtime_r(&now, &t);
  int year = t.tm_year + 1900;
  // Months count from 0, so August is 7. A moment in March gives the first of August of the year
  // before, one in August that of the same year.
  if (t.tm_mon < 7) --year;  // before August: the year began last August
  std::tm start{};
  start.tm_year = year - 1900;
  start.tm_mon = 7;
  start.tm_mday = 1;
  // timegm reads the fields as UTC, matching gmtime_r above, so the server's time zone plays no
  // part.
  return static_cast<int64_t>(timegm(&start)) * 1000;
}

// The order counts: the file or database is looked for, the pool is made, the schema is migrated,
// and then the writer or the workers start. No intake can thus meet an old schema.
Store::Store(const StoreConfig& config) : config_(config) {
  Pool::Factory factory;
  int size = 1;
  if (!config.dbUrl.empty()) {
    const std::string url = config.dbUrl;
    factory = [url] { return OpenPostgres(url); };
    size = config.connections;
  } else {
    std::error_code ec;
    const std::string path = (std::filesystem::path(config.dataDir) / config.file).string();
    // Tested before the folder is made, so a mistyped path leaves nothing behind when the caller
    // did not ask for a new store.
    if (!config.create && !std::filesystem::is_regular_file(path, ec)) throw NoStore(config, path);
    std::filesystem::create_directories(config.dataDir, ec);
    chmod(config.dataDir.c_str(), 0700);  // pupils' work: the server's own
    checkpointer_ = std::make_unique<Checkpointer>(path);
    // The factory keeps a bare pointer, and each connection it makes reports its commits there.
    // The Checkpointer therefore has to exist before the pool and outlive the pool's and the
    // writer's connections.
    factory = [path, cp = checkpointer_.get()] { return OpenSqlite(path, cp); };
    size = config.connections;
  }
  pool_ = std::make_unique<Pool>(factory, size);
  // Looked up before Migrate, which would make the meta table and so turn any database into a
  // store.
  if (!config.create && !config.dbUrl.empty()) {
    auto c = pool_->Get();
    if (c->Query(
             "SELECT 1 FROM information_schema.tables WHERE table_name = 'meta' AND table_schema = current_schema()")
            .empty())
      throw NoStore(config, "that PostgreSQL database");
  }
  Migrate();
  if (Postgres()) {
    pgWork_ = std::make_unique<WorkQueue>(static_cast<unsigned>(config.connections));
  } else {
    // The writer gets a connection of its own from the factory, so intake does not use up one of
    // the pool's.
    writer_ = std::make_unique<GroupWriter>(factory());
  }
}

Store::~Store() {
  // The listener goes first, because its callback calls Publish on this object.
  listener_.reset();
  // What was taken in is written before the connections go.
  writer_.reset();
  pgWork_.reset();
}

bool Store::Postgres() const { return pool_->Postgres(); }

// Brings the schema up to SchemaVersion, or does nothing when it is there. The steps and the new
// number are written in one transaction, so a step that fails does not leave a store halfway with
// a number that is not its own.
void Store::Migrate() {
  auto c = pool_->Get();
  c->Script("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
  // Up to date: opened without a write, so a full volume can still be read.
  const auto current = c->Query("SELECT value FROM meta WHERE key = 'schema'");
  if (!current.empty() && Text(current[0][0]) == std::to_string(SchemaVersion)) return;
  InTransaction(*c, [&] {
    if (c->Postgres()) c->Script("LOCK TABLE meta IN EXCLUSIVE MODE");  // two processes starting at once
    // Read again inside the transaction: another process may have migrated between the first look
    // and the lock. No row means a new store, version 0, which gets every step.
    const auto rows = c->Query("SELECT value FROM meta WHERE key = 'schema'");
    const int version = rows.empty() ? 0 : std::stoi(Text(rows[0][0]));
    if (version > SchemaVersion) {
      throw DbError(DbFault::TooNew, "the store is of version " + std::to_string(version) +
                                         ", newer than this weegklas knows (" + std::to_string(SchemaVersion) +
                                         "): use a newer weegklas");
    }
    // The array counts from 0, so element v holds migration v + 1: a store of version 7 runs
    // elements 7, 8 and 9, which are migrations 8, 9 and 10.
    for (int v = version; v < SchemaVersion; ++v) c->Script(Migrations[v]);
    if (version != SchemaVersion) {
      c->Query("DELETE FROM meta WHERE key = 'schema'");
      c->Query("INSERT INTO meta (key, value) VALUES ('schema', ?)", {std::to_string(SchemaVersion)});
    }
  });
}

// Returns the new id. The lengths are in bytes, so a letter with an accent counts as two in UTF-8.
// The slow hashing is done before a connection is taken from the pool.
int64_t Store::AddAccount(const std::string& name, const std::string& password, const std::string& role) {
  if (name.empty() || name.size() > 100) throw Refusal(400, "Een naam heeft 1 tot 100 tekens.");
  if (password.size() < 8) throw Refusal(400, "Een wachtwoord heeft minstens 8 tekens.");
  const std::string hash = HashPassword(password);
  if (hash.empty()) throw Refusal(500, "Het wachtwoord kon niet worden vastgelegd.");
  auto c = pool_->Get();
  try {
    const auto rows = c->Query("INSERT INTO accounts (role, name, password, created) VALUES (?, ?, ?, ?) RETURNING id",
                               {role, name, hash, NowMs()});
    return Int(rows[0][0]);
  } catch (const DbError& e) {
    // Whether the name is free is left to the UNIQUE column, so of two requests at once for one
    // name, one is refused.
    if (e.fault == DbFault::Conflict) throw Refusal(409, "Er is al een account met die naam.");
    throw;
  }
}

bool Store::AccountExists(const std::string& name) {
  auto c = pool_->Get();
  return !c->Query("SELECT 1 FROM accounts WHERE name = ?", {name}).empty();
}

std::vector<std::pair<std::string, std::string>> Store::Accounts() {
  auto c = pool_->Get();
  std::vector<std::pair<std::string, std::string>> out;
  for (const Row& r : c->Query("SELECT name, role FROM accounts ORDER BY name"))
    out.emplace_back(Text(r[0]), Text(r[1]));
  return out;
}

// Adds a class for an existing account with the teacher's role and returns it as the other class
// queries do.
ClassInfo Store::AddClass(const std::string& teacher, const std::string& className) {
  if (className.empty() || className.size() > 100) throw Refusal(400, "Een klas heeft een naam van 1 tot 100 tekens.");
  {
    // The block gives the connection back before ClassByName takes one, so a call does not hold
    // two at a time.
    auto c = pool_->Get();
    const auto t = c->Query("SELECT id FROM accounts WHERE name = ? AND role = 'teacher'", {teacher});
    if (t.empty()) throw Refusal(404, "Er is geen leraar met die naam.");
    try {
      c->Query("INSERT INTO classes (public_id, teacher_id, name) VALUES (?, ?, ?)",
               {NewToken(12), Int(t[0][0]), className});
    } catch (const DbError& e) {
      if (e.fault == DbFault::Conflict) throw Refusal(409, "Er is al een klas met die naam.");
      throw;
    }
  }
  return *ClassByName(className);
}

std::optional<ClassInfo> Store::ClassByName(const std::string& name) {
  auto c = pool_->Get();
  const auto rows = c->Query(std::string(ClassColumns) + "WHERE c.name = ?", {name});
  if (rows.empty()) return std::nullopt;
  return ClassFromRow(rows[0]);
}

std::optional<ClassInfo> Store::ClassByPublicId(const std::string& publicId) {
  auto c = pool_->Get();
  const auto rows = c->Query(std::string(ClassColumns) + "WHERE c.public_id = ?", {publicId});
  if (rows.empty()) return std::nullopt;
  return ClassFromRow(rows[0]);
}

std::vector<ClassInfo> Store::ClassesOf(int64_t teacherId) {
  auto c = pool_->Get();
  std::vector<ClassInfo> out;
  for (const Row& r : c->Query(std::string(ClassColumns) + "WHERE c.teacher_id = ? ORDER BY c.name", {teacherId})) {
    out.push_back(ClassFromRow(r));
  }
  return out;
}

// The base class is built before the members, so the message can still read the list that is then
// moved into clashes.
NameClash::NameClash(std::vector<std::string> all)
    : Refusal(409,
              [&] {
                std::string text = "Deze namen zijn niet van elkaar te onderscheiden: ";
                for (size_t i = 0; i < all.size(); ++i) text += (i == 0 ? "" : "; ") + all[i];
                return text +
                       ". Geef elke leerling een naam die hem of haar onderscheidt, bijvoorbeeld met de eerste letter "
                       "van de achternaam.";
              }()),
      clashes(std::move(all)) {}

// Adds all pupils or none. The returned codes are the one chance to show them, as the table keeps
// a hash alone.
std::vector<Store::Added> Store::AddPupils(int64_t classId, const std::vector<std::string>& given) {
  std::vector<std::string> names;
  for (const std::string& n : given) {
    names.push_back(TidyName(n));
    if (names.back().empty() || names.back().size() > 100)
      throw Refusal(400, "Een leerling heeft een naam van 1 tot 100 tekens.");
  }
  auto c = pool_->Get();
  return InTransaction(*c, [&] {
    std::vector<std::string> existing;
    for (const Row& r : c->Query("SELECT name FROM pupils WHERE class_id = ?", {classId}))
      existing.push_back(Text(r[0]));
    // Needed beside the table's UNIQUE on class and name, which sees equal bytes alone: "anouk"
    // and "Anouk" would both get in. The check runs in the transaction that inserts.
    if (auto clashes = NameClashes(existing, names); !clashes.empty()) throw NameClash(std::move(clashes));
    std::vector<Added> added;
    for (const std::string& name : names) {
      Added a{name, NewCode()};
      const auto rows = c->Query(
          "INSERT INTO pupils (public_id, class_id, name, code_hash, created) VALUES (?, ?, ?, ?, ?) RETURNING id",
          {NewToken(12), classId, name, HashSecret(a.code), NowMs()});
      a.id = Int(rows[0][0]);
      added.push_back(a);
    }
    return added;
  });
}

namespace {
// A login has an account or a pupil, so both are left joins: an inner join would drop the row for
// want of the other. The class comes by way of the pupil, so a pupil who moves has the new class
// at the next lookup. Ends in a space for the WHERE that follows.
constexpr const char* WhoColumns =
    "SELECT l.role, l.account_id, l.pupil_id, l.csrf, a.name, p.name, p.public_id, c.id, c.name, c.public_id, "
    "COALESCE(p.subject, a.subject) "
    "FROM logins l LEFT JOIN accounts a ON a.id = l.account_id LEFT JOIN pupils p ON p.id = l.pupil_id "
    "LEFT JOIN classes c ON c.id = p.class_id ";
}

// Expects the code as NormalizeCode gives it; one with its dash hashes to something else and is
// not found. The counts in the result are not filled in.
std::optional<PupilInfo> Store::PupilOfCode(const std::string& code) {
  if (code.empty()) return std::nullopt;
  auto c = pool_->Get();
  const auto p = c->Query("SELECT id, public_id, name FROM pupils WHERE code_hash = ?", {HashSecret(code)});
  if (p.empty()) return std::nullopt;
  PupilInfo info;
  info.id = Int(p[0][0]);
  info.publicId = Text(p[0][1]);
  info.name = Text(p[0][2]);
  return info;
}

// An unknown code gives no login and no reason. The token goes to the caller in plain form and
// into the table as a hash, so a copy of the table does not hold a usable cookie.
std::optional<NewLogin> Store::PupilLogin(const std::string& code) {
  if (code.empty()) return std::nullopt;
  int64_t pupilId = 0;
  {
    auto c = pool_->Get();
    const auto p = c->Query("SELECT id FROM pupils WHERE code_hash = ?", {HashSecret(code)});
    if (p.empty()) return std::nullopt;
    pupilId = Int(p[0][0]);
  }
  NewLogin login;
  login.token = NewToken();
  // Made before the write starts, so the transaction covers the insert and the read back and no
  // more.
  const std::string hash = HashSecret(login.token), csrf = NewToken();
  return Write([&](Conn& c) -> std::optional<NewLogin> {
    c.Query("INSERT INTO logins (token_hash, role, pupil_id, csrf, created, used) VALUES (?, 'pupil', ?, ?, ?, ?)",
            {hash, pupilId, csrf, NowMs(), NowMs()});
    const auto rows = c.Query(std::string(WhoColumns) + "WHERE l.token_hash = ?", {hash});
    if (rows.empty()) return std::nullopt;  // the pupil went meanwhile
    NewLogin made = login;
    made.who = WhoFromRow(rows[0]);
    return made;
  });
}

// An unknown name and a wrong password both give nullopt, so the caller cannot tell them apart by
// the result.
std::optional<NewLogin> Store::AccountLogin(const std::string& name, const std::string& password) {
  std::string hash, role;
  int64_t id = 0;
  bool found = false;
  {
    auto c = pool_->Get();
    const auto a = c->Query("SELECT id, password, role FROM accounts WHERE name = ?", {name});
    if (!a.empty()) {
      found = true;
      id = Int(a[0][0]);
      hash = Text(a[0][1]);
      role = Text(a[0][2]);
    }
  }
  if (!found) {
    // As long as a real check, so the answer's time does not tell which
    // names exist (and, like it, without holding a connection).
    static const std::string dummy = HashPassword(NewToken());
    CheckPassword(dummy, password);
    return std::nullopt;
  }
  // Argon2id takes a while: no connection is held meanwhile.
  if (!CheckPassword(hash, password)) return std::nullopt;
  NewLogin login;
  login.token = NewToken();
  const std::string tokenHash = HashSecret(login.token), csrf = NewToken();
  // Insert and read back go in one write, so the Who returned is that of the row just made.
  login.who = Write([&](Conn& c) {
    c.Query("INSERT INTO logins (token_hash, role, account_id, csrf, created, used) VALUES (?, ?, ?, ?, ?, ?)",
            {tokenHash, role, id, csrf, NowMs(), NowMs()});
    return WhoFromRow(c.Query(std::string(WhoColumns) + "WHERE l.token_hash = ?", {tokenHash}).at(0));
  });
  return login;
}

namespace {
constexpr int64_t DayMs = 24LL * 3600 * 1000;
}  // namespace

// A login unused for longer than UnusedLoginDays is refused here by the query itself, whether or
// not ForgetUnusedLogins has removed it. NewToken's default gives 43 characters, so a token over
// 100 is turned away before it is hashed.
std::optional<Who> Store::Lookup(const std::string& token) {
  if (token.empty() || token.size() > 100) return std::nullopt;
  auto c = pool_->Get();
  const std::string hash = HashSecret(token);
  const int64_t now = NowMs(), oldest = now - UnusedLoginDays * DayMs;
  // used 0: made by a writer that does not set it; its start counts.
  const auto rows =
      c->Query(std::string(WhoColumns) + "WHERE l.token_hash = ? AND (l.used >= ? OR (l.used = 0 AND l.created >= ?))",
               {hash, oldest, oldest});
  if (rows.empty()) return std::nullopt;
  // Marked at most once a day: a write for every request would cost more
  // than it tells. A full volume must not refuse the request for it.
  if (Int(c->Query("SELECT used FROM logins WHERE token_hash = ?", {hash}).at(0)[0]) < now - DayMs) {
    try {
      // With a last use 30 hours ago the row is marked now; with one 5 hours ago it is left. Up to
      // a day of use may thus be missing from the count of unused days.
      c->Query("UPDATE logins SET used = ? WHERE token_hash = ?", {NowMs(), hash});
    } catch (const DbError&) {
    }
  }
  return WhoFromRow(rows[0]);
}

// Uses the opposite of Lookup's condition, with the start counting when used is 0, so what goes
// here is what Lookup already refuses. The two have to change together.
int Store::ForgetUnusedLogins() {
  auto c = pool_->Get();
  const int64_t before = NowMs() - UnusedLoginDays * DayMs;
  constexpr const char* Unused = "FROM logins WHERE (used > 0 AND used < ?) OR (used = 0 AND created < ?)";
  const int n = static_cast<int>(Int(c->Query(std::string("SELECT COUNT(*) ") + Unused, {before, before})[0][0]));
  // Counted first, so that a round with nothing to remove does no write.
  if (n > 0) c->Query(std::string("DELETE ") + Unused, {before, before});
  return n;
}

// Removes the one login of this token; the person's other devices stay signed in. An unknown token
// removes nothing.
void Store::Logout(const std::string& token) {
  const std::string hash = HashSecret(token);
  Write([&](Conn& c) { c.Query("DELETE FROM logins WHERE token_hash = ?", {hash}); });
}

bool Store::AnyAnonymous() {
  auto c = pool_->Get();
  return !c->Query("SELECT 1 FROM classes WHERE anonymous <> 0 LIMIT 1").empty();
}

namespace {

// A request's lines into its session, in the caller's transaction.
IntakeResult IntakeIn(Conn& c, const Who& pupil, const std::string& sessionId, int first,
                      const std::vector<std::string>& lines, LineNews* news) {
  IntakeResult out;
  // The parameter first is the number of lines[0], counted from 1. The answer's acked is the
  // number of lines the session holds, and the sender goes on from there. News is filled in only
  // when lines were stored.
  const int64_t now = NowMs();
  // The first request makes the session and later ones leave the row as it is, so a sender needs
  // no separate call to open one.
  c.Query(
      "INSERT INTO sessions (id, pupil_id, class_id, started, updated) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT (id) DO NOTHING",
      {sessionId, pupil.pupilId, pupil.classId, now, now});
  // On PostgreSQL the placeholder can hold the row against a second request for this session;
  // SQLite drops it, as there the whole store has one writer at a time.
  const auto s = c.Query("SELECT key, pupil_id, lines, state, bytes FROM sessions WHERE id = ? {lock}", {sessionId});
  if (s.empty() || Int(s[0][1]) != pupil.pupilId) throw Refusal(403, "Deze sessie is van een andere leerling.");
  const int64_t key = Int(s[0][0]);
  const int acked = static_cast<int>(Int(s[0][2]));
  out.acked = acked;
  // Lines are missing in between: with 10 stored, a request that begins at 12 gets 409 and acked
  // 10, and the sender has to resend from 11.
  if (first > acked + 1) {
    out.status = 409;
    return out;
  }
  journal::LineState state = ParseState(Text(s[0][3]));
  state.line = acked;
  size_t from = static_cast<size_t>(acked + 1 - first);  // lines before it are stored already
  size_t good = from;
  for (; good < lines.size(); ++good) {
    std::string why;
    const std::string& line = lines[good];
    bool ok = journal::CheckLine(line, &state, &why);
    // The header names the pupil whose cookie sends it, no other.
    if (ok && line.rfind("pupil-id ", 0) == 0 && line != "pupil-id " + journal::EscapeName(pupil.pupilPublicId)) {
      ok = false;
      why = "the pupil-id is not that of this pupil";
    }
    if (!ok) {
      // The good lines before the bad one are still stored below, and acked counts them although
      // the status is 422. The count goes back by one because the checker had counted the bad
      // line.
      out.status = 422;
      out.error = "regel " + std::to_string(state.line) + ": " + why;
      --state.line;
      break;
    }
  }
  if (good > from) {
    std::vector<std::string> kept(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(good));
    const std::string text = Joined(kept, 0);
    const int64_t bytes = Int(s[0][4]) + static_cast<int64_t>(text.size());
    // Over the limit nothing of this request is kept, and acked stays at what was stored before.
    if (bytes > static_cast<int64_t>(journal::MaxJournalBytes)) {
      out.status = 413;
      out.error = std::string("Deze sessie is langer dan een journaal mag zijn (") + journal::JournalLimitText + ").";
      return out;
    }
    // A chunk is filed under the number of its first line, so sorting by that number gives the
    // journal in order. With the session's key it is the primary key, so a line cannot begin two
    // chunks.
    c.Query("INSERT INTO journal_chunks (session_key, first, text) VALUES (?, ?, ?)", {key, acked + 1, text});
    out.acked = acked + static_cast<int>(kept.size());
    // The count, the checker's state and the size move together with the chunk in one transaction;
    // the next request trusts them instead of reading the journal again.
    c.Query("UPDATE sessions SET lines = ?, state = ?, updated = ?, bytes = ? WHERE key = ?",
            {out.acked, StateText(state), now, bytes, key});
    *news = LineNews{pupil.classId, pupil.classPublicId, sessionId, pupil.pupilPublicId, out.acked};
    if (c.Postgres()) {
      // PostgreSQL sends a notification when the transaction commits, so lines rolled back are not
      // announced. ListenAcrossProcesses reads the five fields in this order, split at blanks, so
      // none of them may contain one.
      c.Query("SELECT pg_notify('weegklas', ?)",
              {std::to_string(news->classId) + " " + news->classPublicId + " " + news->sessionId + " " +
               news->pupilPublicId + " " + std::to_string(news->lines)});
    }
  }
  return out;
}

}  // namespace

// Waits for the result, and an error in storing is thrown here. On PostgreSQL the work is done on
// the calling thread.
IntakeResult Store::Intake(const Who& pupil, const std::string& sessionId, int first,
                           const std::vector<std::string>& lines) {
  if (!writer_) {
    auto c = pool_->Get();
    return InTransaction(*c, [&] {
      LineNews news;
      return IntakeIn(*c, pupil, sessionId, first, lines, &news);
    });
  }
  std::promise<IntakeResult> answer;
  // The callback refers to the local promise. That holds because this function does not leave
  // before the promise is filled, and a promise may be filled once, so done has to come exactly
  // once.
  IntakeAsync(pupil, sessionId, first, lines, [&](const IntakeResult& r, const std::exception_ptr& e) {
    if (e) {
      answer.set_exception(e);
    } else {
      answer.set_value(r);
    }
  });
  return answer.get_future().get();
}

// Returns before the lines are stored and calls done with the result, or with the exception that
// stopped it. Done runs on another thread than the caller may expect, so what it captures has to
// stay alive until then.
void Store::IntakeAsync(const Who& pupil, std::string sessionId, int first, std::vector<std::string> lines,
                        IntakeDone done) {
  // Holds a request's arguments and its outcome. The storing step fills in result and news, and
  // the closing step reads them; shared ownership keeps both alive between the two.
  struct Piece {
    Who pupil;
    std::string sessionId;
    int first;
    std::vector<std::string> lines;
    IntakeDone done;
    IntakeResult result;
    LineNews news;
  };
  auto piece =
      std::make_shared<Piece>(Piece{pupil, std::move(sessionId), first, std::move(lines), std::move(done), {}, {}});
  if (writer_) {
    writer_->Submit(
        [piece](Conn& c) {
          piece->result = IntakeIn(c, piece->pupil, piece->sessionId, piece->first, piece->lines, &piece->news);
        },
        [this, piece](const std::exception_ptr& e) {
          // A classId of 0 means that no line was stored, as with a resend or a gap. Handlers are
          // told before the sender gets its answer, and not at all after an error.
          if (!e && piece->news.classId != 0) Publish(piece->news);
          piece->done(piece->result, e);
        });
    return;
  }
  // No Publish on this side: the news comes back as a notification, to this process too once it
  // listens, and calling the handlers here as well would tell them twice.
  pgWork_->Post([this, piece] {
    try {
      auto c = pool_->Get();
      piece->result = InTransaction(
          *c, [&] { return IntakeIn(*c, piece->pupil, piece->sessionId, piece->first, piece->lines, &piece->news); });
    } catch (...) {
      piece->done(piece->result, std::current_exception());
      return;
    }
    // Outside the try, so an exception from done itself does not lead to a second call of done.
    piece->done(piece->result, nullptr);
  });
}

void Store::MarkLost(const Who& pupil, const std::string& sessionId, int from, int to) {
  Write([&](Conn& c) {
    c.Query("UPDATE sessions SET lost = ? WHERE id = ? AND pupil_id = ? AND lines < ?",
            {std::to_string(from) + "-" + std::to_string(to), sessionId, pupil.pupilId, to});
  });
}

// The whole journal is checked before a connection is taken, and one bad line refuses all of it.
// The result is Added for a new session, Present when the same import was done before, and Clash
// when the id is in use for something else.
Store::Imported Store::Import(int64_t classId, int64_t pupilId, const std::string& sessionId, int64_t startedMs,
                              const std::vector<std::string>& lines) {
  journal::LineState state;
  for (const std::string& line : lines) {
    std::string why;
    if (!journal::CheckLine(line, &state, &why)) throw Refusal(422, "regel " + std::to_string(state.line) + ": " + why);
  }
  auto c = pool_->Get();
  return InTransaction(*c, [&] {
    const auto there = c->Query("SELECT key, pupil_id, source FROM sessions WHERE id = ?", {sessionId});
    if (!there.empty()) {
      std::string text;
      for (const Row& r :
           c->Query("SELECT text FROM journal_chunks WHERE session_key = ? ORDER BY first", {Int(there[0][0])})) {
        text += Text(r[0]);
      }
      // A repeated import counts as the same only with the same pupil, the same source and the
      // same text to the byte; a session with this id that came in over the web is a clash.
      const bool same = Int(there[0][1]) == pupilId && Text(there[0][2]) == "import" && text == Joined(lines, 0);
      return same ? Imported::Present : Imported::Clash;
    }
    const auto k = c->Query(
        "INSERT INTO sessions (id, pupil_id, class_id, started, updated, lines, state, source, bytes) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 'import', ?) RETURNING key",
        {sessionId, pupilId, classId, startedMs, NowMs(), static_cast<int64_t>(lines.size()), StateText(state),
         static_cast<int64_t>(Joined(lines, 0).size())});
    c->Query("INSERT INTO journal_chunks (session_key, first, text) VALUES (?, 1, ?)",
             {Int(k[0][0]), Joined(lines, 0)});
    return Imported::Added;
  });
}

// Sessions are counted by their start and bytes by their last change. A session begun earlier but
// still growing therefore adds its whole size to bytes and nothing to the count. Known tells
// whether the session exists, whoever it belongs to.
Store::DayUse Store::PupilDay(int64_t pupilId, int64_t sinceMs, const std::string& sessionId) {
  auto c = pool_->Get();
  DayUse use;
  use.sessions = static_cast<int>(
      Int(c->Query("SELECT COUNT(*) FROM sessions WHERE pupil_id = ? AND started >= ?", {pupilId, sinceMs})[0][0]));
  use.bytes = Int(c->Query("SELECT COALESCE(SUM(bytes), 0) FROM sessions WHERE pupil_id = ? AND updated >= ?",
                           {pupilId, sinceMs})[0][0]);
  use.known = !c->Query("SELECT 1 FROM sessions WHERE id = ?", {sessionId}).empty();
  return use;
}

// A pupilId of 0 lists the whole class; the value is bound twice because each question mark takes
// its own. The length comes from the last time in the checker's stored state, so no journal is
// read for it.
std::vector<SessionInfo> Store::Sessions(int64_t classId, int64_t pupilId) {
  auto c = pool_->Get();
  std::vector<SessionInfo> out;
  for (const Row& r : c->Query("SELECT s.id, p.name, p.public_id, s.started, s.updated, s.lines, s.source, s.state, "
                               "s.lost "
                               "FROM sessions s JOIN pupils p ON p.id = s.pupil_id "
                               "WHERE s.class_id = ? AND (? = 0 OR s.pupil_id = ?) ORDER BY s.started, s.id",
                               {classId, pupilId, pupilId})) {
    SessionInfo s;
    s.id = Text(r[0]);
    s.pupil = Text(r[1]);
    s.pupilPublicId = Text(r[2]);
    s.startedMs = Int(r[3]);
    s.updatedMs = Int(r[4]);
    s.lines = static_cast<int>(Int(r[5]));
    s.source = Text(r[6]);
    s.lengthMs = ParseState(Text(r[7])).lastMs;
    s.lost = Text(r[8]);
    out.push_back(s);
  }
  return out;
}

// The classId may be null when the caller does not need it. For an unknown session it is left as
// it was, so the result has to be looked at first.
std::optional<std::string> Store::Journal(const std::string& sessionId, int64_t* classId) {
  auto c = pool_->Get();
  const auto s = c->Query("SELECT key, class_id FROM sessions WHERE id = ?", {sessionId});
  if (s.empty()) return std::nullopt;
  if (classId) *classId = Int(s[0][1]);
  std::string text;
  for (const Row& r :
       c->Query("SELECT text FROM journal_chunks WHERE session_key = ? ORDER BY first", {Int(s[0][0])})) {
    text += Text(r[0]);
  }
  return text;
}

std::string Store::JournalFrom(const std::string& sessionId, int firstLine) {
  auto c = pool_->Get();
  const auto s = c->Query("SELECT key FROM sessions WHERE id = ?", {sessionId});
  if (s.empty()) return {};
  const int64_t key = Int(s[0][0]);
  // The chunk that holds firstLine begins at it or before.
  const auto from = c->Query("SELECT MAX(first) FROM journal_chunks WHERE session_key = ? AND first <= ?",
                             {key, static_cast<int64_t>(firstLine)});
  const int64_t chunkFirst = from.empty() || !from[0][0] ? 1 : Int(from[0][0]);
  std::string text;
  for (const Row& r : c->Query("SELECT text FROM journal_chunks WHERE session_key = ? AND first >= ? ORDER BY first",
                               {key, chunkFirst})) {
    text += Text(r[0]);
  }
  // Lines of that chunk before firstLine are not asked for.
  size_t pos = 0;
  for (int64_t line = chunkFirst; line < firstLine && pos < text.size(); ++line) {
    const size_t end = text.find('\n', pos);
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  // Past the end of the journal pos equals the size, which gives an empty string and no exception.
  return text.substr(pos);
}

// A class that has saved nothing yet, or that does not exist, gets the default list.
std::string Store::Scores(int64_t classId) {
  auto c = pool_->Get();
  const auto rows = c->Query("SELECT scores FROM classes WHERE id = ?", {classId});
  if (rows.empty() || !rows[0][0] || rows[0][0]->empty()) return DefaultScoreBytes();
  return *rows[0][0];
}

// Merges a client's list into the present one and returns the result, which may hold more than the
// client sent.
std::string Store::SaveScores(int64_t classId, const std::string& base, const std::string& list,
                              const std::string& saveId) {
  return Write([&](Conn& c) {
    // Read again under the lock, so two saves at once both place their scores
    // and the same save twice is seen once.
    const auto rows = c.Query("SELECT scores FROM classes WHERE id = ? {lock}", {classId});
    std::string current = rows.empty() || !rows[0][0] ? DefaultScoreBytes() : *rows[0][0];
    if (!saveId.empty() &&
        !c.Query("SELECT 1 FROM score_saves WHERE class_id = ? AND save_id = ?", {classId, saveId}).empty()) {
      // This save was placed before, so the answer is the list as it stands now. Without a saveId
      // there is nothing to recognise a repeat by, and the list is merged each time.
      return current;
    }
    std::string merged;
    // Thrown before the update, so a list that cannot be read changes nothing.
    if (!MergeScores(current, base, list, &merged)) throw Refusal(400, "Dat is geen scorelijst (WEEGFILE.DAT).");
    c.Query("UPDATE classes SET scores = ? WHERE id = ?", {Value::Bytes(merged), classId});
    if (!saveId.empty()) {
      // Written in the same transaction as the scores: were it apart, a failure in between would
      // leave scores placed but not marked, and a resend would place them again.
      c.Query("INSERT INTO score_saves (class_id, save_id, at) VALUES (?, ?, ?)", {classId, saveId, NowMs()});
    }
    return merged;
  });
}

// The marks in score_saves stay, so a save placed before the reset and sent again afterwards does
// not bring its scores back.
void Store::ResetScores(int64_t classId) {
  auto c = pool_->Get();
  c->Query("UPDATE classes SET scores = ? WHERE id = ?", {Value::Bytes(DefaultScoreBytes()), classId});
}

// The left join keeps pupils without a session, with a count of 0 and a last change of 0.
std::vector<PupilInfo> Store::Pupils(int64_t classId) {
  auto c = pool_->Get();
  std::vector<PupilInfo> out;
  for (const Row& r : c->Query("SELECT p.id, p.public_id, p.name, COUNT(s.key), COALESCE(MAX(s.updated), 0) "
                               "FROM pupils p LEFT JOIN sessions s ON s.pupil_id = p.id WHERE p.class_id = ? "
                               "GROUP BY p.id, p.public_id, p.name ORDER BY p.name",
                               {classId})) {
    out.push_back(PupilInfo{Int(r[0]), Text(r[1]), Text(r[2]), static_cast<int>(Int(r[3])), Int(r[4])});
  }
  // The database's own order is by bytes: É after Z.
  std::stable_sort(out.begin(), out.end(),
                   [](const PupilInfo& a, const PupilInfo& b) { return NameBefore(a.name, b.name); });
  return out;
}

// Searches within the class, so a pupil of another class is not found even with the right id. It
// reads the whole list to do so.
std::optional<PupilInfo> Store::Pupil(int64_t classId, const std::string& publicId) {
  for (const PupilInfo& p : Pupils(classId)) {
    if (p.publicId == publicId) return p;
  }
  return std::nullopt;
}

// The new code is returned here in plain form and kept as a hash, so it cannot be looked up later.
// Changing the code and removing the logins happen in one transaction: neither takes effect
// without the other.
std::string Store::RenewCode(int64_t pupilId) {
  std::string code = NewCode();
  auto c = pool_->Get();
  InTransaction(*c, [&] {
    c->Query("UPDATE pupils SET code_hash = ? WHERE id = ?", {HashSecret(code), pupilId});
    // A code is renewed because it got out: its devices are signed out too.
    c->Query("DELETE FROM logins WHERE pupil_id = ?", {pupilId});
  });
  return code;
}

void Store::DeletePupil(int64_t pupilId) {
  auto c = pool_->Get();
  InTransaction(*c, [&] {
    c->Query("DELETE FROM journal_chunks WHERE session_key IN (SELECT key FROM sessions WHERE pupil_id = ?)",
             {pupilId});
    c->Query("DELETE FROM sessions WHERE pupil_id = ?", {pupilId});
    c->Query("DELETE FROM logins WHERE pupil_id = ?", {pupilId});
    c->Query("UPDATE access_log SET pupil_name = '(verwijderd)' WHERE pupil_id = ?", {pupilId});
    c->Query("DELETE FROM pupils WHERE id = ?", {pupilId});
  });
}

void Store::SetAnonymous(int64_t classId, bool allowed) {
  auto c = pool_->Get();
  c->Query("UPDATE classes SET anonymous = ? WHERE id = ?", {allowed ? 1 : 0, classId});
}

void Store::SetPaused(int64_t classId, bool paused) {
  auto c = pool_->Get();
  c->Query("UPDATE classes SET paused = ? WHERE id = ?", {paused ? 1 : 0, classId});
}

void Store::SetHelpRule(int64_t classId, int wrongInARow, int quietSeconds) {
  auto c = pool_->Get();
  c->Query("UPDATE classes SET help_wrong = ?, help_quiet_s = ? WHERE id = ?", {wrongInARow, quietSeconds, classId});
}

std::pair<int, int> Store::HelpRuleOf(int64_t classId) {
  auto c = pool_->Get();
  const auto r = c->Query("SELECT help_wrong, help_quiet_s FROM classes WHERE id = ?", {classId});
  // The same values as the defaults of migration 10; a change to one needs the other.
  if (r.empty()) return {3, 120};
  return {static_cast<int>(Int(r[0][0])), static_cast<int>(Int(r[0][1]))};
}

bool Store::Paused(int64_t classId) {
  auto c = pool_->Get();
  const auto r = c->Query("SELECT paused FROM classes WHERE id = ?", {classId});
  // A class that is not there counts as not paused.
  return !r.empty() && Int(r[0][0]) != 0;
}

// The pupil's name is copied into the row, so the log can still be read without the pupil. An id
// that no longer exists is logged as deleted and not refused.
void Store::LogAccess(int64_t accountId, int64_t pupilId, const std::string& what) {
  auto c = pool_->Get();
  const auto p = c->Query("SELECT name FROM pupils WHERE id = ?", {pupilId});
  c->Query("INSERT INTO access_log (at, account_id, pupil_id, pupil_name, what) VALUES (?, ?, ?, ?, ?)",
           {NowMs(), accountId, pupilId, p.empty() ? std::string("(verwijderd)") : Text(p[0][0]), what});
}

void Store::LogAccess(int64_t accountId, const std::vector<int64_t>& pupilIds, const std::string& what) {
  if (pupilIds.empty()) return;
  auto c = pool_->Get();
  // One transaction and one time for the whole list: the entries are logged together or not at
  // all, and share their moment.
  InTransaction(*c, [&] {
    const int64_t now = NowMs();
    for (const int64_t pupilId : pupilIds) {
      const auto p = c->Query("SELECT name FROM pupils WHERE id = ?", {pupilId});
      c->Query("INSERT INTO access_log (at, account_id, pupil_id, pupil_name, what) VALUES (?, ?, ?, ?, ?)",
               {now, accountId, pupilId, p.empty() ? std::string("(verwijderd)") : Text(p[0][0]), what});
    }
  });
}

// Newest first. An account that still exists shows its present name; otherwise the name kept in
// the row is used, which RemoveAccount fills in and LogAdmin writes from the start.
std::vector<AccessEntry> Store::AccessLog(int limit) {
  auto c = pool_->Get();
  std::vector<AccessEntry> out;
  for (const Row& r : c->Query("SELECT l.at, COALESCE(a.name, l.account_name), l.pupil_name, l.what FROM access_log l "
                               "LEFT JOIN accounts a ON a.id = l.account_id ORDER BY l.id DESC LIMIT ?",
                               {limit})) {
    out.push_back(AccessEntry{Int(r[0]), Text(r[1]), Text(r[2]), Text(r[3])});
  }
  return out;
}

// A session goes when it both began before beforeMs and was last changed before keepSinceMs, so an
// old one that is still in use stays. With count set it only tells how many would go.
int Store::Purge(int64_t beforeMs, int64_t keepSinceMs, bool count) {
  auto c = pool_->Get();
  return InTransaction(*c, [&] {
    constexpr const char* Gone = "SELECT key FROM sessions WHERE started < ? AND updated < ?";
    const auto n = c->Query(std::string("SELECT COUNT(*) FROM (") + Gone + ") g", {beforeMs, keepSinceMs});
    if (count) return static_cast<int>(Int(n[0][0]));
    // The chunks are found through the sessions, so they go first; after the sessions were deleted
    // the subquery would find none.
    c->Query(std::string("DELETE FROM journal_chunks WHERE session_key IN (") + Gone + ")", {beforeMs, keepSinceMs});
    c->Query("DELETE FROM sessions WHERE started < ? AND updated < ?", {beforeMs, keepSinceMs});
    c->Query("DELETE FROM score_saves WHERE at < ?", {beforeMs});
    return static_cast<int>(Int(n[0][0]));
  });
}

int64_t Store::NewestLineMs() {
  auto c = pool_->Get();
  // Without sessions the maximum is NULL, which gives 0.
  return Int(c->Query("SELECT MAX(updated) FROM sessions")[0][0]);
}

namespace {
// Runs on the caller's connection, so the entry is part of the caller's transaction: an act that
// is rolled back leaves none. A pupilId of 0 is stored as NULL, for acts that concern no single
// pupil.
void LogAdmin(Conn& c, const Store::Actor& by, const std::string& what, int64_t pupilId = 0,
              const std::string& pupilName = "-") {
  c.Query("INSERT INTO access_log (at, account_id, pupil_id, pupil_name, what, account_name) VALUES (?, ?, ?, ?, ?, ?)",
          {NowMs(), by.accountId, pupilId == 0 ? Value() : Value(pupilId), pupilName, what, by.name});
}

// Everything of these pupils (a query of pupil ids), then the pupils.
void DeletePupils(Conn& c, const std::string& which, const std::vector<Value>& params) {
  // The text in which becomes part of the SQL, so it has to be fixed text with the values in
  // params. Chunks go before the sessions that lead to them, and what refers to a pupil goes
  // before the pupil, as the foreign keys require. Log rows stay, with the name taken out.
  c.Query(
      "DELETE FROM journal_chunks WHERE session_key IN (SELECT key FROM sessions WHERE pupil_id IN (" + which + "))",
      params);
  c.Query("DELETE FROM sessions WHERE pupil_id IN (" + which + ")", params);
  c.Query("DELETE FROM assignment_pupils WHERE pupil_id IN (" + which + ")", params);
  c.Query("DELETE FROM logins WHERE pupil_id IN (" + which + ")", params);
  c.Query("UPDATE access_log SET pupil_name = '(verwijderd)' WHERE pupil_id IN (" + which + ")", params);
  c.Query("DELETE FROM pupils WHERE id IN (" + which + ")", params);
}
}  // namespace

std::vector<ClassInfo> Store::AllClasses() {
  auto c = pool_->Get();
  std::vector<ClassInfo> out;
  for (const Row& r : c->Query(std::string(ClassColumns) + "ORDER BY c.name")) out.push_back(ClassFromRow(r));
  return out;
}

// Hashes before the transaction begins, so the slow part holds neither a connection nor a lock.
void Store::SetPassword(const Actor& by, const std::string& name, const std::string& password) {
  if (password.size() < 8) throw Refusal(400, "Een wachtwoord heeft minstens 8 tekens.");
  const std::string hash = HashPassword(password);
  if (hash.empty()) throw Refusal(500, "Het wachtwoord kon niet worden vastgelegd.");
  auto c = pool_->Get();
  InTransaction(*c, [&] {
    const auto a = c->Query("SELECT id FROM accounts WHERE name = ? {lock}", {name});
    if (a.empty()) throw Refusal(404, "Er is geen account met de naam " + name + ".");
    c->Query("UPDATE accounts SET password = ? WHERE id = ?", {hash, Int(a[0][0])});
    // Whoever knew the old password is signed out with it.
    c->Query("DELETE FROM logins WHERE account_id = ?", {Int(a[0][0])});
    // The log names the account and not the password.
    LogAdmin(*c, by, "nieuw wachtwoord voor " + name);
  });
}

// Hands the account's classes to the heir, if it has any, and then removes it. Without classes the
// heir is not looked at. A refusal undoes the whole transaction.
void Store::RemoveAccount(const Actor& by, const std::string& name, const std::string& heir) {
  auto c = pool_->Get();
  InTransaction(*c, [&] {
    const auto a = c->Query("SELECT id FROM accounts WHERE name = ? {lock}", {name});
    if (a.empty()) throw Refusal(404, "Er is geen account met de naam " + name + ".");
    const int64_t id = Int(a[0][0]);
    if (id == by.accountId) throw Refusal(409, "Je eigen account kun je niet verwijderen.");
    const auto classes = c->Query("SELECT name FROM classes WHERE teacher_id = ? ORDER BY name", {id});
    std::string what = "account " + name + " verwijderd";
    if (!classes.empty()) {
      std::string names;
      for (const Row& r : classes) names += (names.empty() ? "" : ", ") + Text(r[0]);
      // Refused with the names of the classes, so that no class is left without a teacher:
      // classes.teacher_id refers to accounts.
      if (heir.empty())
        throw Refusal(
            409, name + " heeft nog klassen (" + names + "): geef ze aan een andere leraar of verwijder ze eerst.");
      const auto h = c->Query("SELECT id FROM accounts WHERE name = ? AND role = 'teacher'", {heir});
      if (h.empty() || Int(h[0][0]) == id) throw Refusal(404, "Er is geen andere leraar met de naam " + heir + ".");
      c->Query("UPDATE classes SET teacher_id = ? WHERE teacher_id = ?", {Int(h[0][0]), id});
      what += "; klassen " + names + " naar " + heir;
    }
    c->Query("DELETE FROM logins WHERE account_id = ?", {id});
    // The log keeps who looked, also after the account is gone.
    c->Query("UPDATE access_log SET account_name = ? WHERE account_id = ?", {name, id});
    c->Query("DELETE FROM accounts WHERE id = ?", {id});
    LogAdmin(*c, by, what);
  });
}

Store::ClassSize Store::SizeOf(int64_t classId) {
  auto c = pool_->Get();
  const auto p = c->Query("SELECT COUNT(*) FROM pupils WHERE class_id = ?", {classId});
  const auto s = c->Query("SELECT COUNT(*) FROM sessions WHERE class_id = ?", {classId});
  return ClassSize{static_cast<int>(Int(p[0][0])), static_cast<int>(Int(s[0][0]))};
}

// Removes a class with all that hangs on it and returns how much that was. The counts are taken
// first, as the rows are gone by the time they are logged.
Store::ClassSize Store::RemoveClass(const Actor& by, int64_t classId) {
  auto c = pool_->Get();
  return InTransaction(*c, [&] {
    const auto k = c->Query("SELECT name FROM classes WHERE id = ? {lock}", {classId});
    if (k.empty()) throw Refusal(404, "Deze klas is er niet.");
    const auto p = c->Query("SELECT COUNT(*) FROM pupils WHERE class_id = ?", {classId});
    const auto s = c->Query("SELECT COUNT(*) FROM sessions WHERE class_id = ?", {classId});
    const ClassSize size{static_cast<int>(Int(p[0][0])), static_cast<int>(Int(s[0][0]))};
    // Takes the pupils of this class with all their sessions. The two statements after it catch
    // sessions that carry this class's id but belong to a pupil outside it.
    DeletePupils(*c, "SELECT id FROM pupils WHERE class_id = ?", {classId});
    c->Query("DELETE FROM journal_chunks WHERE session_key IN (SELECT key FROM sessions WHERE class_id = ?)",
             {classId});
    c->Query("DELETE FROM sessions WHERE class_id = ?", {classId});
    c->Query("DELETE FROM score_saves WHERE class_id = ?", {classId});
    // The table of pupils per assignment refers to assignments, and assignments to the class, so
    // the deletes run from the outermost inward.
    c->Query("DELETE FROM assignment_pupils WHERE assignment_id IN (SELECT id FROM assignments WHERE class_id = ?)",
             {classId});
    c->Query("DELETE FROM assignments WHERE class_id = ?", {classId});
    c->Query("DELETE FROM classes WHERE id = ?", {classId});
    LogAdmin(*c, by,
             "klas " + Text(k[0][0]) + " verwijderd, met " + std::to_string(size.pupils) + " leerlingen en " +
                 std::to_string(size.sessions) + " sessies");
    return size;
  });
}

// The query leaves out the class itself, so giving it the name it already has is allowed. The
// UNIQUE column still guards against another class taking the name at the same moment.
void Store::RenameClass(const Actor& by, int64_t classId, const std::string& newName) {
  if (newName.empty() || newName.size() > 100) throw Refusal(400, "Een klas heeft een naam van 1 tot 100 tekens.");
  auto c = pool_->Get();
  InTransaction(*c, [&] {
    const auto k = c->Query("SELECT name FROM classes WHERE id = ? {lock}", {classId});
    if (k.empty()) throw Refusal(404, "Deze klas is er niet.");
    if (!c->Query("SELECT 1 FROM classes WHERE name = ? AND id <> ?", {newName, classId}).empty())
      throw Refusal(409, "Er is al een klas met die naam.");
    c->Query("UPDATE classes SET name = ? WHERE id = ?", {newName, classId});
    LogAdmin(*c, by, "klas " + Text(k[0][0]) + " heet nu " + newName);
  });
}

// Moves a pupil with all sessions in one transaction. Logins are left alone: the class is looked
// up through the pupil, so a signed-in device is in the new class from its next request.
void Store::MovePupil(const Actor& by, int64_t pupilId, int64_t toClassId) {
  auto c = pool_->Get();
  InTransaction(*c, [&] {
    const auto p = c->Query(
        "SELECT p.name, p.class_id, k.name FROM pupils p JOIN classes k ON k.id = p.class_id WHERE p.id = ? {lock}",
        {pupilId});
    const auto to = c->Query("SELECT name FROM classes WHERE id = ?", {toClassId});
    if (p.empty() || to.empty()) throw Refusal(404, "Deze leerling of klas is er niet.");
    if (Int(p[0][1]) == toClassId) throw Refusal(409, Text(p[0][0]) + " zit al in klas " + Text(to[0][0]) + ".");
    // One pupil, one name there too: "anouk" beside "Anouk" is a clash.
    const std::string key = NameKey(Text(p[0][0]));
    for (const Row& r : c->Query("SELECT name FROM pupils WHERE class_id = ?", {toClassId})) {
      // The table's own UNIQUE would refuse an equal name alone, so the keys are compared one by
      // one.
      if (NameKey(Text(r[0])) == key)
        throw Refusal(409, "In klas " + Text(to[0][0]) + " is al een leerling met de naam " + Text(r[0]) + ".");
    }
    c->Query("UPDATE pupils SET class_id = ? WHERE id = ?", {toClassId, pupilId});
    // The work goes along: the new teacher sees the pupil's whole history.
    c->Query("UPDATE sessions SET class_id = ? WHERE pupil_id = ?", {toClassId, pupilId});
    // The old class's assignments were set for it, not for the new one.
    c->Query("DELETE FROM assignment_pupils WHERE pupil_id = ?", {pupilId});
    LogAdmin(*c, by, "van klas " + Text(p[0][2]) + " naar klas " + Text(to[0][0]), pupilId, Text(p[0][0]));
  });
}

// The assignment is inserted first because its id is needed for the pupils' rows. A pupil id from
// another class matches nothing in the SELECT and is passed over without an error.
int64_t Store::AddAssignment(int64_t classId, const Assignment& a) {
  auto c = pool_->Get();
  return InTransaction(*c, [&] {
    const auto rows = c->Query(
        "INSERT INTO assignments (class_id, kind, exercise, goal, starts, due, created) VALUES (?, ?, ?, ?, ?, ?, ?) "
        "RETURNING id",
        {classId, a.kind, a.exercise, a.goal, a.from, a.due, NowMs()});
    const int64_t id = Int(rows.at(0)[0]);
    for (const int64_t pupil : a.pupils) {
      // Only the class's own pupils.
      c->Query(
          "INSERT INTO assignment_pupils (assignment_id, pupil_id) SELECT ?, id FROM pupils WHERE id = ? AND "
          "class_id = ?",
          {id, pupil, classId});
    }
    return id;
  });
}

// Two queries and a match in memory, in place of one query per assignment. An assignment without
// rows in the second keeps an empty list of pupils.
std::vector<Assignment> Store::Assignments(int64_t classId) {
  auto c = pool_->Get();
  std::vector<Assignment> out;
  for (const Row& r : c->Query("SELECT id, kind, exercise, goal, starts, due, created FROM assignments WHERE "
                               "class_id = ? ORDER BY due, id",
                               {classId})) {
    Assignment a;
    a.id = Int(r[0]);
    a.kind = Text(r[1]);
    a.exercise = static_cast<int>(Int(r[2]));
    a.goal = static_cast<int>(Int(r[3]));
    a.from = Text(r[4]);
    a.due = Text(r[5]);
    a.createdMs = Int(r[6]);
    out.push_back(std::move(a));
  }
  for (const Row& r : c->Query("SELECT ap.assignment_id, ap.pupil_id FROM assignment_pupils ap JOIN assignments a ON "
                               "a.id = ap.assignment_id WHERE a.class_id = ? ORDER BY ap.pupil_id",
                               {classId})) {
    for (Assignment& a : out) {
      if (a.id == Int(r[0])) a.pupils.push_back(Int(r[1]));
    }
  }
  return out;
}

// Both ids have to match, so an assignment of another class is refused as unknown. The pupils'
// rows go first, since they refer to the assignment.
void Store::RemoveAssignment(int64_t classId, int64_t id) {
  auto c = pool_->Get();
  InTransaction(*c, [&] {
    if (c->Query("SELECT 1 FROM assignments WHERE id = ? AND class_id = ? {lock}", {id, classId}).empty())
      throw Refusal(404, "Deze opdracht is er niet.");
    c->Query("DELETE FROM assignment_pupils WHERE assignment_id = ?", {id});
    c->Query("DELETE FROM assignments WHERE id = ?", {id});
  });
}

// The handler is called from whichever thread publishes, so it has to stand being run outside the
// thread that added it.
void Store::OnNews(NewsHandler handler) {
  std::lock_guard lock(newsMutex_);
  handlers_.push_back(std::move(handler));
}

// The list is copied under the lock and called without it: a slow handler does not hold up OnNews,
// and one that calls OnNews itself does not lock itself out.
void Store::Publish(const LineNews& news) {
  std::vector<NewsHandler> handlers;
  {
    std::lock_guard lock(newsMutex_);
    handlers = handlers_;
  }
  for (auto& h : handlers) h(news);
}

// Does nothing on SQLite, where intake publishes directly, or when it is listening already.
void Store::ListenAcrossProcesses() {
  if (!Postgres() || listener_) return;
  listener_ = std::make_unique<Listener>(config_.dbUrl, "weegklas", [this](const std::string& payload) {
    std::istringstream in(payload);
    LineNews n;
    // Reads what IntakeIn sent: "3 c7 s1 p9 42" is class 3 with public id c7, session s1, pupil p9
    // and 42 lines. A payload that does not give all five is ignored.
    if (in >> n.classId >> n.classPublicId >> n.sessionId >> n.pupilPublicId >> n.lines) Publish(n);
  });
}

void Store::Backup(const std::string& file) {
  if (Postgres()) throw Refusal(400, "Met PostgreSQL maakt pg_dump de reservekopie (zie de README).");
  const std::string source = (std::filesystem::path(config_.dataDir) / "weegklas.db").string();
  sqlite3 *from = nullptr, *to = nullptr;
  // Closes both databases, and throws when there is an error text, so a call with a message does
  // not return. The message is put together before the handles it was read from are closed.
  const auto done = [&](const std::string& error) {
    sqlite3_close(from);
    sqlite3_close(to);
    if (!error.empty()) throw Refusal(500, error);
  };
  if (sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    done("de opslag is niet te openen: " + std::string(sqlite3_errmsg(from)));
  }
  if (sqlite3_open(file.c_str(), &to) != SQLITE_OK) done(file + " is niet te maken: " + sqlite3_errmsg(to));
  sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
  if (!b) done(file + ": " + sqlite3_errmsg(to));
  // In steps, so a serving weegklas writes in between; a write restarts
  // the copy, which then still ends consistent.
  int rc;
  // Copies 256 pages at a time: 1000 pages take four steps, the last one giving SQLITE_DONE. A
  // lock held by a writer is not an error here; the step is tried again after 5 ms, and any other
  // code ends the loop.
  while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    sqlite3_sleep(5);
  }
  // Finished before the closes: a database with a backup still open on it cannot be closed.
  sqlite3_backup_finish(b);
  done(rc == SQLITE_DONE ? "" : file + ": " + sqlite3_errstr(rc));
  // The copy holds pupils' work: readable by its owner only.
  chmod(file.c_str(), 0600);
}

}  // namespace klas
