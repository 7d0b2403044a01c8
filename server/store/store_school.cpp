// The store's side of signing in through the school and of its roster.
#include <algorithm>
#include <map>

#include "server/store/secrets.h"
#include "server/store/store.h"
#include "server/store/store_write.h"

namespace klas {
namespace {

// 600,000 ms. It serves twice: SavePendingSignIn sweeps older rows by it and TakePendingSignIn
// refuses them by it, since an expired row stays in the table until somebody begins the next
// sign-in.
constexpr int64_t PendingLifeMs = 10 * 60 * 1000;

// NULL reads as 0, which the methods below also use for "no such row". Text that does not start as
// a number makes std::stoll throw.
int64_t Number(const std::optional<std::string>& v) { return v ? std::stoll(*v) : 0; }
// NULL and empty text come out alike; RosterHeld leans on that for a class without a source_id.
std::string Str(const std::optional<std::string>& v) { return v ? *v : std::string(); }

// A name the table does not hold yet: "Ann", else "Ann 2", "Ann 3", ...
std::string FreeName(Conn& c, const std::string& sql, std::vector<Value> params, const std::string& name) {
  // The name is cut to 100 here and to 95 once a number follows: 95, a space and four digits make
  // 100 again.
  std::string candidate = name.empty() ? std::string("Leerling") : name.substr(0, 100);
  // sql has to return a row when the name is taken, and its last placeholder must be the name;
  // params fill those before it. Run it in the transaction that then stores the name, or another
  // writer may take it in between.
  for (int n = 2; !c.Query(sql,
                           [&] {
                             // A fresh copy each round: appending to params itself would leave the
                             // earlier candidates in the list and shift the placeholders.
                             auto p = params;
                             p.emplace_back(candidate);
                             return p;
                           }())
                       .empty();
       ++n) {
    // Built from name, not from the last candidate, so after "Ann 2" comes "Ann 3" and not "Ann 2
    // 3".
    candidate = name.substr(0, 95) + " " + std::to_string(n);
  }
  return candidate;
}

// Returns the plain token, which exists nowhere else once the row holds its hash. column is pasted
// into the SQL as it stands, so it must be a literal of this code ("account_id" or "pupil_id"),
// never input.
std::string StartLogin(Conn& c, const char* role, const char* column, int64_t id) {
  std::string token = NewToken();
  c.Query(std::string("INSERT INTO logins (token_hash, role, ") + column +
              ", csrf, created, used) VALUES (?, ?, ?, ?, ?, ?)",
          {HashSecret(token), role, id, NewToken(), NowMs(), NowMs()});
  return token;
}

}  // namespace

void Store::SavePendingSignIn(const std::string& state, const std::string& browser, const std::string& nonce,
                              const std::string& verifier) {
  // Through the writer: a sign-in's writes share their syncs with the pupils' lines.
  Write([&](Conn& c) {
    // Sign-ins begun and never finished are cleared here; a finished one is deleted by
    // TakePendingSignIn.
    c.Query("DELETE FROM sign_ins WHERE created < ?", {NowMs() - PendingLifeMs});
    // state and browser are only ever compared, so a hash is enough; nonce and verifier are handed
    // back later and have to be kept readable.
    c.Query("INSERT INTO sign_ins (state_hash, browser_hash, nonce, verifier, created) VALUES (?, ?, ?, ?, ?)",
            {HashSecret(state), HashSecret(browser), nonce, verifier, NowMs()});
  });
}

// The browser is not compared here: its hash goes back to the caller with the nonce and the
// verifier.
std::optional<Store::PendingSignIn> Store::TakePendingSignIn(const std::string& state) {
  if (state.empty()) return std::nullopt;
  return Write([&](Conn& c) -> std::optional<PendingSignIn> {
    const auto rows = c.Query("SELECT browser_hash, nonce, verifier, created FROM sign_ins WHERE state_hash = ? {lock}",
                              {HashSecret(state)});
    if (rows.empty()) return std::nullopt;
    // Deleted before the age is looked at, so a state that comes too late is used up as well, and
    // a second call with it finds nothing.
    c.Query("DELETE FROM sign_ins WHERE state_hash = ?", {HashSecret(state)});
    // Exactly ten minutes old still passes; one millisecond more does not.
    if (Number(rows[0][3]) < NowMs() - PendingLifeMs) return std::nullopt;
    return PendingSignIn{Str(rows[0][0]), Str(rows[0][1]), Str(rows[0][2])};
  });
}

NewLogin Store::SchoolTeacherLogin(const std::string& subject, const std::string& name) {
  const std::string token = Write([&](Conn& conn) {
    Conn* c = &conn;
    // The subject alone decides who this is. For a known account the name given is ignored, so a
    // name changed at the school does not rename it here.
    auto rows = c->Query("SELECT id FROM accounts WHERE subject = ? {lock}", {subject});
    int64_t id = 0;
    if (!rows.empty()) {
      id = Number(rows[0][0]);
    } else {
      // Never linked to a password account of the same name: that may be someone else.
      const std::string free =
          FreeName(*c, "SELECT 1 FROM accounts WHERE name = ?", {}, name.empty() ? "Leraar" : name);
      // "!" is no password hash: this account signs in only through the school.
      rows = c->Query(
          "INSERT INTO accounts (role, name, password, created, subject) VALUES ('teacher', ?, '!', ?, ?) RETURNING id",
          {free, NowMs(), subject});
      id = Number(rows[0][0]);
    }
    // Read back rather than assumed: a new row is a teacher, but an existing account with this
    // subject may have another role, and the login must carry that one.
    const auto role = Str(c->Query("SELECT role FROM accounts WHERE id = ?", {id}).at(0)[0]);
    return StartLogin(*c, role.c_str(), "account_id", id);
  });
  // Looked up after Write has returned, when the login row is stored; the result is used
  // unchecked, so Lookup has to find a token just made.
  return NewLogin{token, *Lookup(token)};
}

// The transaction yields a token, or an empty string for a pupil put on the waiting list. For a
// known subject, name and classes are not used: a changed claim does not move the pupil, which is
// left to ApplyRoster and MovePupil.
std::optional<NewLogin> Store::SchoolPupilLogin(const std::string& subject, const std::string& name,
                                                const std::vector<std::string>& classes) {
  const std::string token = Write([&](Conn& conn) -> std::string {
    Conn* c = &conn;
    auto rows = c->Query("SELECT id FROM pupils WHERE subject = ? {lock}", {subject});
    int64_t id = 0;
    if (!rows.empty()) {
      id = Number(rows[0][0]);
    } else {
      int64_t classId = 0;
      for (const auto& k : classes) {
        // A claim may hold the class's name or its source_id, so k is bound to both.
        const auto found = c->Query("SELECT id FROM classes WHERE name = ? OR source_id = ?", {k, k});
        if (!found.empty()) {
          classId = Number(found[0][0]);
          // The order of the claims decides: with "3A" and "2B" claimed and only 2B existing, the
          // pupil lands in 2B.
          break;
        }
      }
      if (classId == 0) {
        // Delete and insert keep one row per subject with the latest name. Its time is renewed
        // too, so trying again moves the pupil to the end of WaitingPupils.
        c->Query("DELETE FROM waiting_pupils WHERE subject = ?", {subject});
        c->Query("INSERT INTO waiting_pupils (subject, name, created) VALUES (?, ?, ?)",
                 {subject, name.substr(0, 100), NowMs()});
        return {};
      }
      // Names need to differ within one class only; two classes may each have an "Ann".
      const std::string free = FreeName(*c, "SELECT 1 FROM pupils WHERE class_id = ? AND name = ?", {classId}, name);
      // The pupil needs no card; a code the teacher renews makes one.
      rows = c->Query(
          "INSERT INTO pupils (public_id, class_id, name, code_hash, created, subject) VALUES (?, ?, ?, ?, ?, ?) "
          "RETURNING id",
          {NewToken(12), classId, free, HashSecret(NewToken()), NowMs(), subject});
      id = Number(rows[0][0]);
    }
    return StartLogin(*c, "pupil", "pupil_id", id);
  });
  if (token.empty()) return std::nullopt;
  return NewLogin{token, *Lookup(token)};
}

std::vector<Store::WaitingPupil> Store::WaitingPupils() {
  auto c = pool_->Get();
  std::vector<WaitingPupil> out;
  for (const auto& r : c->Query("SELECT subject, name, created FROM waiting_pupils ORDER BY created"))
    out.push_back({Str(r[0]), Str(r[1]), Number(r[2])});
  return out;
}

// Makes the pupil but no login: their next SchoolPupilLogin finds the subject among the pupils.
bool Store::PlaceWaitingPupil(const std::string& subject, int64_t classId) {
  auto c = pool_->Get();
  return InTransaction(*c, [&] {
    const auto rows = c->Query("SELECT name FROM waiting_pupils WHERE subject = ? {lock}", {subject});
    // Placing the same pupil twice ends here the second time, without a second row.
    if (rows.empty()) return false;
    const std::string free =
        FreeName(*c, "SELECT 1 FROM pupils WHERE class_id = ? AND name = ?", {classId}, Str(rows[0][0]));
    // The token behind code_hash is dropped at once, so nobody holds a code for this pupil until
    // one is renewed.
    c->Query("INSERT INTO pupils (public_id, class_id, name, code_hash, created, subject) VALUES (?, ?, ?, ?, ?, ?)",
             {NewToken(12), classId, free, HashSecret(NewToken()), NowMs(), subject});
    c->Query("DELETE FROM waiting_pupils WHERE subject = ?", {subject});
    return true;
  });
}

roster::Held Store::RosterHeld() {
  auto c = pool_->Get();
  roster::Held held;
  // From a class's row id to its place in held.classes. A position stays right while the vector
  // grows; a pointer would not.
  std::map<int64_t, size_t> index;
  // Classes made by hand have no source_id and stay out of held.classes.
  for (const auto& r : c->Query("SELECT id, source_id, name FROM classes WHERE source_id IS NOT NULL ORDER BY id")) {
    index[Number(r[0])] = held.classes.size();
    held.classes.push_back({Str(r[1]), Str(r[2]), {}});
  }
  for (const auto& r : c->Query("SELECT subject FROM accounts WHERE subject IS NOT NULL"))
    held.teachers.insert(Str(r[0]));
  for (const auto& r :
       c->Query("SELECT p.subject, p.name, c.source_id, c.id FROM pupils p JOIN classes c ON c.id = p.class_id "
                "WHERE p.subject IS NOT NULL")) {
    const std::string classSource = Str(r[2]);
    // A pupil in a class made by hand is still reported as being somewhere: class id 12 gives
    // "#12". Such a pupil is in pupilClass but in no entry of held.classes.
    held.pupilClass[Str(r[0])] = classSource.empty() ? "#" + Str(r[3]) : classSource;
    const auto it = index.find(Number(r[3]));
    if (it != index.end()) held.classes[it->second].pupils[Str(r[0])] = Str(r[1]);
  }
  return held;
}

// The whole plan is one transaction, applied in the plan's order. That order matters: a class has
// to be added before the pupils who go into it.
std::vector<std::string> Store::ApplyRoster(const roster::Roster& r, const roster::Plan& plan, bool confirmHeld) {
  auto c = pool_->Get();
  return InTransaction(*c, [&] {
    std::vector<std::string> done;
    std::map<std::string, std::string> titles;
    for (const auto& k : r.classes) titles[k.sourcedId] = k.title;
    // Asks the table every time, so it also finds classes that an earlier change of this same plan
    // added.
    const auto classId = [&](const std::string& source) {
      const auto rows = c->Query("SELECT id FROM classes WHERE source_id = ?", {source});
      return rows.empty() ? int64_t{0} : Number(rows[0][0]);
    };
    // Finds or makes: a teacher already made as an owner below is not made again by a later
    // AddTeacher.
    const auto teacherId = [&](const std::string& subject, const std::string& name) {
      auto rows = c->Query("SELECT id FROM accounts WHERE subject = ?", {subject});
      if (!rows.empty()) return Number(rows[0][0]);
      const std::string free = FreeName(*c, "SELECT 1 FROM accounts WHERE name = ?", {}, name);
      rows = c->Query(
          "INSERT INTO accounts (role, name, password, created, subject) VALUES ('teacher', ?, '!', ?, ?) RETURNING id",
          {free, NowMs(), subject});
      return Number(rows[0][0]);
    };
    // The class's first teacher owns it; a class without one goes to the first admin.
    std::map<std::string, int64_t> owner;
    // Only AddClass reads owner; a class that exists keeps the teacher it has.
    for (const auto& k : r.classes) {
      if (!k.teachers.empty()) {
        owner[k.sourcedId] = teacherId(k.teachers.front().sourcedId, k.teachers.front().name);
      } else {
        const auto admin = c->Query("SELECT id FROM accounts WHERE role = 'admin' ORDER BY id");
        owner[k.sourcedId] = admin.empty() ? 0 : Number(admin[0][0]);
      }
    }
    for (const auto& ch : plan.changes) {
      // A move touches two classes, so a hold on either end stops it. fromClassId is empty for a
      // change without a class to leave.
      const bool held = plan.Holds(ch.classId) || (!ch.fromClassId.empty() && plan.Holds(ch.fromClassId));
      if (held && !confirmHeld) continue;
      switch (ch.kind) {
        case roster::Change::AddClass: {
          // 0 means there is no teacher and no admin, or the roster has no such class, as [] then
          // adds a 0. The skip is put in the result, unlike the silent ones below.
          if (owner[ch.classId] == 0) {
            done.push_back("overgeslagen (geen leraar en geen beheerder): " + ch.Describe());
            continue;
          }
          // A title already in use becomes "3A 2"; later changes find the class by source_id, so
          // the altered name does not matter to them.
          const std::string free = FreeName(*c, "SELECT 1 FROM classes WHERE name = ?", {}, ch.classTitle);
          c->Query("INSERT INTO classes (public_id, teacher_id, name, source_id) VALUES (?, ?, ?, ?)",
                   {NewToken(12), owner[ch.classId], free, ch.classId});
          break;
        }
        case roster::Change::RenameClass:
          c->Query("UPDATE classes SET name = ? WHERE source_id = ?",
                   {FreeName(*c, "SELECT 1 FROM classes WHERE name = ?", {}, ch.classTitle), ch.classId});
          break;
        case roster::Change::AddTeacher:
          teacherId(ch.personId, ch.personName);
          break;
        case roster::Change::AddPupil: {
          const int64_t k = classId(ch.classId);
          // Happens when the class was itself skipped for want of an owner, for instance; the
          // pupil is then left out of the result too.
          if (k == 0) continue;
          // personId is stored as the subject, by which SchoolPupilLogin later recognises the
          // pupil.
          c->Query(
              "INSERT INTO pupils (public_id, class_id, name, code_hash, created, subject) VALUES (?, ?, ?, ?, ?, ?)",
              {NewToken(12), k,
               FreeName(*c, "SELECT 1 FROM pupils WHERE class_id = ? AND name = ?", {k}, ch.personName),
               HashSecret(NewToken()), NowMs(), ch.personId});
          break;
        }
        case roster::Change::RenamePupil:
          c->Query("UPDATE pupils SET name = ? WHERE subject = ?", {ch.personName, ch.personId});
          break;
        case roster::Change::MovePupil: {
          const int64_t k = classId(ch.classId);
          if (k == 0) continue;
          const auto p = c->Query("SELECT id FROM pupils WHERE subject = ?", {ch.personId});
          if (p.empty()) continue;
          const int64_t pid = Number(p[0][0]);
          // The name is checked in the new class while the pupil is still in the old one, so they
          // do not clash with themselves: an Ann moving to a class with an Ann becomes "Ann 2".
          c->Query("UPDATE pupils SET class_id = ?, name = ? WHERE id = ?",
                   {k, FreeName(*c, "SELECT 1 FROM pupils WHERE class_id = ? AND name = ?", {k}, ch.personName), pid});
          // Sessions carry a class_id of their own; without this the pupil's earlier work would
          // stay with the old class.
          c->Query("UPDATE sessions SET class_id = ? WHERE pupil_id = ?", {k, pid});
          break;
        }
        case roster::Change::RemovePupil: {
          // Left the class in the roster: signed out; their work stays until
          // a teacher deletes the pupil or the school year is purged.
          const auto p = c->Query("SELECT id FROM pupils WHERE subject = ?", {ch.personId});
          if (!p.empty()) c->Query("DELETE FROM logins WHERE pupil_id = ?", {Number(p[0][0])});
          break;
        }
      }
      // Reached through break only: a continue in the switch goes on with the next change and
      // skips this line.
      done.push_back(ch.Describe());
    }
    return done;
  });
}

}  // namespace klas
