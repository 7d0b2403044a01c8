// Everything weegklas keeps, over SQLite or PostgreSQL with one schema.
// Each operation is one transaction; rights are the caller's (api.cpp).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "server/store/db.h"
#include "server/oidc/roster.h"
#include "server/store/writer.h"

namespace klas {

constexpr int SchemaVersion = 10;

struct StoreConfig {
  std::string dataDir = "klasdata";  // SQLite: weegklas.db in here
  std::string file = "weegklas.db";  // (a copy being checked has another name)
  std::string dbUrl;                 // postgresql://... instead
  int connections = 4;
  // Only serve and an explicit --data make a store; any other command
  // finds one or says where it looked (lookedIn).
  bool create = true;
  std::string lookedIn;
};

// The outcome of an operation that can be refused for a reason to show.
struct Refusal : std::runtime_error {
  int status;
  explicit Refusal(int s, const std::string& message) : std::runtime_error(message), status(s) {}
};

// Names that cannot be told apart: nobody is added, every clash is listed.
struct NameClash : Refusal {
  std::vector<std::string> clashes;
  explicit NameClash(std::vector<std::string> all);
};

struct Who {
  std::string role;  // pupil, teacher, admin
  int64_t accountId = 0, pupilId = 0, classId = 0;
  std::string name, className, pupilPublicId, classPublicId, csrf;
  std::string subject;  // the school's pseudonym or subject, when signed in through it
};

struct NewLogin {
  std::string token;  // the cookie's value (only its hash is kept)
  Who who;
};

struct ClassInfo {
  int64_t id = 0;
  std::string publicId, name, teacher;
  bool anonymous = false;
  int64_t teacherId = 0;
  int pupils = 0;
};

struct PupilInfo {
  int64_t id = 0;
  std::string publicId, name;
  int sessions = 0;
  int64_t lastSeenMs = 0;
};

struct SessionInfo {
  std::string id, pupil, pupilPublicId, source;
  int64_t startedMs = 0, updatedMs = 0;
  int64_t lengthMs = 0;  // the virtual time of its last key
  int lines = 0;
  std::string lost;  // "from-to": lines acknowledged, then lost, that the page could not send again
};

struct IntakeResult {
  int status = 200;  // 200, 409, 422
  int acked = 0;
  std::string error;
};

struct AccessEntry {
  int64_t atMs = 0;
  std::string account, pupil, what;
};

// A line arrived for a session of a class: the live view's news.
struct LineNews {
  int64_t classId = 0;
  std::string classPublicId, sessionId, pupilPublicId;
  int lines = 0;
};

// What a teacher set a class, or some of its pupils (pupils empty: all).
struct Assignment {
  int64_t id = 0;
  std::string kind;  // "times", "score" (an exercise), "quiz", "level" (Zakreken)
  int exercise = 0, goal = 0;
  std::string from, due;  // YYYY-MM-DD, both days included
  std::vector<int64_t> pupils;
  int64_t createdMs = 0;
};

class Store {
 public:
  explicit Store(const StoreConfig& config);  // opens and migrates; throws DbError
  ~Store();
  bool Postgres() const;
  const StoreConfig& Config() const { return config_; }

  // Set-up.
  int64_t AddAccount(const std::string& name, const std::string& password, const std::string& role);
  ClassInfo AddClass(const std::string& teacher, const std::string& className);
  struct Added {
    std::string name, code;
    int64_t id = 0;
  };
  std::vector<Added> AddPupils(int64_t classId, const std::vector<std::string>& names);
  std::optional<ClassInfo> ClassByName(const std::string& name);
  std::optional<ClassInfo> ClassByPublicId(const std::string& publicId);
  std::vector<ClassInfo> ClassesOf(int64_t teacherId);
  std::vector<std::pair<std::string, std::string>> Accounts();  // name, role

  // Sign-in.
  std::optional<NewLogin> PupilLogin(const std::string& normalizedCode);
  // Whose code it is (id and name), without signing in.
  std::optional<PupilInfo> PupilOfCode(const std::string& normalizedCode);
  std::optional<NewLogin> AccountLogin(const std::string& name, const std::string& password);
  // A sign-in unused for this long is over, on the server's side too.
  static constexpr int UnusedLoginDays = 400;
  std::optional<Who> Lookup(const std::string& token);
  // The sign-ins unused for that long go (the daily purge); how many went.
  int ForgetUnusedLogins();
  void Logout(const std::string& token);
  bool AnyAnonymous();
  bool AccountExists(const std::string& name);

  // Journals.
  // A pupil's work since a moment (a day's start): the sessions begun, the
  // bytes of the sessions added to, and whether sessionId is there already.
  struct DayUse {
    int sessions = 0;
    int64_t bytes = 0;
    bool known = false;
  };
  DayUse PupilDay(int64_t pupilId, int64_t sinceMs, const std::string& sessionId);
  IntakeResult Intake(const Who& pupil, const std::string& sessionId, int first, const std::vector<std::string>& lines);
  // The same off the caller's thread: done (on a store thread) once the
  // lines are synced, or with what went wrong.
  using IntakeDone = std::function<void(const IntakeResult&, const std::exception_ptr&)>;
  void IntakeAsync(const Who& pupil, std::string sessionId, int first, std::vector<std::string> lines, IntakeDone done);
  // The page had lines from..to acknowledged, the server lost them and
  // the page has them no more: said to the teacher with the session.
  void MarkLost(const Who& pupil, const std::string& sessionId, int from, int to);
  std::vector<SessionInfo> Sessions(int64_t classId, int64_t pupilId = 0);
  std::optional<std::string> Journal(const std::string& sessionId, int64_t* classId = nullptr);
  // The lines from firstLine on (1: all), read from the chunks that hold them only.
  std::string JournalFrom(const std::string& sessionId, int firstLine);
  // An imported journal: its session id is made from its bytes, so the
  // same file twice adds nothing. A session of that id with other work
  // (a page cannot take such an id, but a store from before could hold
  // one) is a clash, and stays as it is.
  enum class Imported { Added, Present, Clash };
  Imported Import(int64_t classId, int64_t pupilId, const std::string& sessionId, int64_t startedMs,
                  const std::vector<std::string>& lines);

  // The class's Zakreken list (WEEGFILE.DAT bytes).
  std::string Scores(int64_t classId);
  // saveId (may be empty: older pages) makes a resent save place nothing.
  std::string SaveScores(int64_t classId, const std::string& base, const std::string& list,
                         const std::string& saveId = {});
  void ResetScores(int64_t classId);

  // The teacher's work on a class.
  std::vector<PupilInfo> Pupils(int64_t classId);
  std::optional<PupilInfo> Pupil(int64_t classId, const std::string& publicId);
  std::string RenewCode(int64_t pupilId);
  void DeletePupil(int64_t pupilId);
  void SetAnonymous(int64_t classId, bool allowed);
  // Assignments: checked by the caller (assignments.h); a pupil not of the
  // class is left out.
  int64_t AddAssignment(int64_t classId, const Assignment& a);
  std::vector<Assignment> Assignments(int64_t classId);  // by due date
  void RemoveAssignment(int64_t classId, int64_t id);
  // "Pauze voor iedereen": the pupils' pages hold their program meanwhile.
  void SetPaused(int64_t classId, bool paused);
  // "heeft hulp nodig": so many wrong steps in a row, or so many seconds without a key.
  void SetHelpRule(int64_t classId, int wrongInARow, int quietSeconds);
  std::pair<int, int> HelpRuleOf(int64_t classId);
  bool Paused(int64_t classId);
  void LogAccess(int64_t accountId, int64_t pupilId, const std::string& what);
  // A view of a whole class: an entry per pupil, in one transaction.
  void LogAccess(int64_t accountId, const std::vector<int64_t>& pupilIds, const std::string& what);
  std::vector<AccessEntry> AccessLog(int limit);

  // The admin's work. Each is written to the access log by actor: an
  // account, or (accountId 0) the command line, named as actorName.
  struct Actor {
    int64_t accountId = 0;
    std::string name;
  };
  std::vector<ClassInfo> AllClasses();
  // A new password; the account's devices are signed out.
  void SetPassword(const Actor& by, const std::string& name, const std::string& password);
  // A teacher's classes go to heir (a teacher); without one, a teacher who
  // still has classes is not removed.
  void RemoveAccount(const Actor& by, const std::string& name, const std::string& heir = {});
  struct ClassSize {
    int pupils = 0, sessions = 0;
  };
  ClassSize SizeOf(int64_t classId);
  // The class with its pupils, their sessions and its score list.
  ClassSize RemoveClass(const Actor& by, int64_t classId);
  void RenameClass(const Actor& by, int64_t classId, const std::string& newName);
  // The pupil and their sessions into another class; the code stays.
  void MovePupil(const Actor& by, int64_t pupilId, int64_t toClassId);

  // Retention: sessions begun before the moment go, with their lines, and
  // the ids of score saves made before it; but none added to since
  // keepSinceMs. count: only how many would go.
  int Purge(int64_t beforeMs, int64_t keepSinceMs = INT64_MAX, bool count = false);
  // When the newest line came in (0: none yet).
  int64_t NewestLineMs();

  // News of lines, also those another process stored (PostgreSQL).
  using NewsHandler = std::function<void(const LineNews&)>;
  void OnNews(NewsHandler handler);
  void ListenAcrossProcesses();

  // Sign-in through the school (store_school.cpp). A pending sign-in is
  // taken once, within ten minutes, by the browser that began it.
  struct PendingSignIn {
    std::string browserHash, nonce, verifier;
  };
  void SavePendingSignIn(const std::string& state, const std::string& browser, const std::string& nonce,
                         const std::string& verifier);
  std::optional<PendingSignIn> TakePendingSignIn(const std::string& state);
  // The teacher the provider's subject names, made at the first sign-in.
  NewLogin SchoolTeacherLogin(const std::string& subject, const std::string& name);
  // The pupil the subject names; a pupil seen for the first time lands in
  // the first existing class their claims name. nullopt: they wait for a
  // teacher to place them.
  std::optional<NewLogin> SchoolPupilLogin(const std::string& subject, const std::string& name,
                                           const std::vector<std::string>& classes);
  struct WaitingPupil {
    std::string subject, name;
    int64_t sinceMs = 0;
  };
  std::vector<WaitingPupil> WaitingPupils();
  // Places a waiting pupil in a class; false when no such pupil waits.
  bool PlaceWaitingPupil(const std::string& subject, int64_t classId);

  // The roster (store_school.cpp): what is held in its terms, and a plan applied.
  roster::Held RosterHeld();
  // Returns the lines done; classes held by the plan are skipped unless confirmed.
  std::vector<std::string> ApplyRoster(const roster::Roster& r, const roster::Plan& plan, bool confirmHeld);

  // SQLite's online backup, and bringing such a copy back: checked beside
  // the store first, then put in its place; the old store is kept under
  // the name returned.
  void Backup(const std::string& file);
  static std::string Restore(const StoreConfig& config, const std::string& file);

 private:
  void Migrate();
  void Publish(const LineNews& news);
  // f(conn) in a write transaction: SQLite's on the one writer, with
  // others' writes in one sync; PostgreSQL's on a connection of the pool.
  template <class F>
  auto Write(F&& f) -> decltype(f(std::declval<Conn&>()));

  StoreConfig config_;
  // SQLite: the checkpointer outlives every connection that reports to it;
  // the pool's connections read (and make the rare other writes).
  std::unique_ptr<Checkpointer> checkpointer_;
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<GroupWriter> writer_;
  std::unique_ptr<WorkQueue> pgWork_;
  std::mutex newsMutex_;
  std::vector<NewsHandler> handlers_;
  std::unique_ptr<Listener> listener_;
};

// The one server of a SQLite store, held while it serves and while a copy
// is brought back: two servers on one folder each missed the other's news.
class ServerLock {
 public:
  // Throws a Refusal saying who holds it.
  explicit ServerLock(const StoreConfig& config);
  ~ServerLock();
  ServerLock(const ServerLock&) = delete;
  ServerLock& operator=(const ServerLock&) = delete;

 private:
  int fd_ = -1;
};

int64_t NowMs();
// A moment (ms) in UTC, as strftime's format says.
std::string UtcText(int64_t ms, const char* format);
// In the server's time zone (TZ, or the time-zone setting): what a teacher
// reads. %z gives the offset as "+01:00".
std::string LocalText(int64_t ms, const char* format);
// A time zone's name checked against the system's zone files; false: unknown.
bool KnownTimeZone(const std::string& name);
// A journal's text as its lines, without their line breaks.
std::vector<std::string> SplitLines(const std::string& text);
// The first of August on or before the moment (UTC): when the school year
// before it may go.
int64_t SchoolYearStartMs(int64_t nowMs);

}  // namespace klas
