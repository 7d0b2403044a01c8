/*
 * Reads a school's CSV set from a folder or zip into a Roster, then compares that with what is
 * held and lists the changes. Files fetches the raw bytes, Rows turns them into maps keyed by the
 * header's column names, and Read joins enrollments to active classes and enabled users by
 * sourcedId. MakePlan does no I/O: it walks the roster for additions, renames and moves, then the
 * held classes for departures. A missing required file or a record with the wrong number of fields
 * throws, so no partial Roster comes back.
 */
#include "server/oidc/roster.h"

#include <csv.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace klas::roster {
namespace fs = std::filesystem;

namespace {

constexpr size_t MaxFileBytes = 64u << 20;

using Row = std::map<std::string, std::string>;

// libcsv's callbacks gather fields into records.
struct Parse {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
};
void OnField(void* data, size_t size, void* target) {
  static_cast<Parse*>(target)->record.emplace_back(static_cast<const char*>(data), size);
}
void OnRecord(int, void* target) {
  auto* p = static_cast<Parse*>(target);
  p->records.push_back(std::move(p->record));
  // A moved-from vector has no promised contents, so it is emptied before the next row's fields
  // arrive.
  p->record.clear();
}

std::vector<Row> Rows(const std::string& name, std::string text) {
  // A byte order mark would otherwise become part of the first column's name, and looking that
  // column up would find nothing.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  csv_parser parser;
  if (csv_init(&parser, CSV_STRICT | CSV_APPEND_NULL) != 0) throw std::runtime_error("libcsv did not start");
  Parse p;
  // csv_fini hands over a last record that has no newline after it; it runs only when the whole
  // text was parsed.
  const bool ok = csv_parse(&parser, text.data(), text.size(), OnField, OnRecord, &p) == text.size() &&
                  csv_fini(&parser, OnField, OnRecord, &p) == 0;
  const std::string error = csv_strerror(csv_error(&parser));
  csv_free(&parser);
  if (!ok) throw std::runtime_error(name + ": not CSV (" + error + ")");
  std::vector<Row> rows;
  if (p.records.empty()) return rows;
  const auto header = p.records.front();
  for (size_t i = 1; i < p.records.size(); ++i) {
    const auto& r = p.records[i];
    // A record of one empty field counts as a blank line, not as a row that is too short.
    if (r.size() == 1 && r[0].empty()) continue;
    if (r.size() != header.size())
      throw std::runtime_error(name + ": line " + std::to_string(i + 1) + " has " + std::to_string(r.size()) +
                               " fields, the header " + std::to_string(header.size()));
    Row row;
    // When two columns have the same name, the value of the later one stays.
    for (size_t c = 0; c < header.size(); ++c) row[header[c]] = r[c];
    rows.push_back(std::move(row));
  }
  return rows;
}

// The files of a folder (never following a link out of it) or of a zip.
class Files {
 public:
  explicit Files(const std::string& source) : source_(source) {
    if (fs::is_directory(source)) return;
    int err = 0;
    zip_ = zip_open(source.c_str(), ZIP_RDONLY, &err);
    if (!zip_) throw std::runtime_error(source + ": neither a folder nor a zip");
  }
  ~Files() {
    if (zip_) zip_close(zip_);
  }
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // A missing file throws when required and otherwise gives empty text, which Rows turns into no
  // rows.
  std::string Read(const std::string& name, bool required) const {
    if (!zip_) {
      const fs::path p = fs::path(source_) / name;
      // Asked before is_regular_file, which follows a link and would answer for its target.
      if (fs::is_symlink(p)) throw std::runtime_error(p.string() + " is a link: not followed");
      if (!fs::is_regular_file(p)) {
        if (required) throw std::runtime_error(source_ + " has no " + name);
        return {};
      }
      if (fs::file_size(p) > MaxFileBytes) throw std::runtime_error(name + " is larger than 64 MB");
      std::ifstream in(p, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      return s.str();
    }
    zip_stat_t st;
    // Case and folders inside the zip are ignored, so "export/Users.csv" is found for "users.csv".
    if (zip_stat(zip_, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_NODIR, &st) != 0) {
      if (required) throw std::runtime_error(source_ + " has no " + name);
      return {};
    }
    if (st.size > MaxFileBytes) throw std::runtime_error(name + " is larger than 64 MB");
    zip_file_t* f = zip_fopen_index(zip_, st.index, 0);
    if (!f) throw std::runtime_error(name + " cannot be read from the zip");
    std::string text(st.size, '\0');
    const auto n = zip_fread(f, text.data(), text.size());
    zip_fclose(f);
    // zip_fread gives -1 on failure; that is tested first, because the cast would make it a huge
    // unsigned number.
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) throw std::runtime_error(name + " is damaged in the zip");
    return text;
  }

 private:
  std::string source_;
  zip_t* zip_ = nullptr;
};

// A row without a status column counts as active, and so does an empty status.
bool Active(const Row& r) {
  const auto it = r.find("status");
  return it == r.end() || (it->second != "tobedeleted" && it->second != "inactive");
}

std::string Field(const Row& r, const char* name) {
  const auto it = r.find(name);
  return it == r.end() ? std::string() : it->second;
}

// The preferred form is tried first for each part of the name: preferredGivenName "Bo", givenName
// "Boris" and familyName "Smit" give "Bo Smit". Without either part the username is used.
std::string NameOf(const Row& user) {
  std::string given = Field(user, "preferredGivenName");
  if (given.empty()) given = Field(user, "givenName");
  std::string family = Field(user, "preferredFamilyName");
  if (family.empty()) family = Field(user, "familyName");
  std::string name = given.empty() ? family : family.empty() ? given : given + " " + family;
  return name.empty() ? Field(user, "username") : name;
}

}  // namespace

Roster Read(const std::string& source) {
  const Files files(source);
  // orgs.csv is part of a complete set; weegklas serves one school, so it is only checked to be CSV.
  (void)Rows("orgs.csv", files.Read("orgs.csv", false));
  const auto classes = Rows("classes.csv", files.Read("classes.csv", true));
  const auto users = Rows("users.csv", files.Read("users.csv", true));
  const auto enrollments = Rows("enrollments.csv", files.Read("enrollments.csv", true));

  std::map<std::string, std::string> names;
  for (const auto& u : users)
    if (Active(u) && Field(u, "enabledUser") != "false") names[Field(u, "sourcedId")] = NameOf(u);

  Roster roster;
  // Positions and not pointers, since push_back may move the classes while the vector grows.
  std::map<std::string, size_t> index;
  for (const auto& c : classes) {
    if (!Active(c) || Field(c, "sourcedId").empty()) continue;
    index[Field(c, "sourcedId")] = roster.classes.size();
    roster.classes.push_back({Field(c, "sourcedId"), Field(c, "title"), {}, {}});
  }
  for (const auto& e : enrollments) {
    if (!Active(e)) continue;
    const auto c = index.find(Field(e, "classSourcedId"));
    const auto u = names.find(Field(e, "userSourcedId"));
    if (c == index.end() || u == names.end()) continue;
    const std::string role = Field(e, "role");
    auto& cls = roster.classes[c->second];
    if (role == "teacher") cls.teachers.push_back({u->first, u->second});
    if (role == "student") cls.pupils.push_back({u->first, u->second});
  }
  return roster;
}

std::string Change::Describe() const {
  switch (kind) {
    case AddClass:
      return "nieuwe klas " + classTitle;
    case RenameClass:
      return "klas " + classId + " heet voortaan " + classTitle;
    case AddTeacher:
      return "leraar " + personName + " bij klas " + classTitle;
    case AddPupil:
      return "nieuwe leerling " + personName + " in klas " + classTitle;
    case RenamePupil:
      return "leerling " + personId + " heet voortaan " + personName;
    case MovePupil:
      return "leerling " + personName + " gaat naar klas " + classTitle;
    case RemovePupil:
      return "leerling " + personName + " staat niet meer in klas " + classTitle + " (afgemeld; het werk blijft)";
  }
  return {};
}

bool Plan::Holds(const std::string& classId) const {
  return std::find(heldClasses.begin(), heldClasses.end(), classId) != heldClasses.end();
}

Plan MakePlan(const Roster& roster, const Held& held) {
  Plan plan;
  std::map<std::string, const Held::HeldClass*> heldById;
  for (const auto& h : held.classes) heldById[h.sourcedId] = &h;
  std::map<std::string, std::string> rosterClassOf;  // pupil -> class, as the roster has it
  // emplace keeps the first class it sees for a pupil; the loop below relies on that for a pupil
  // listed in two classes.
  for (const auto& c : roster.classes)
    for (const auto& p : c.pupils) rosterClassOf.emplace(p.sourcedId, c.sourcedId);

  std::set<std::string> teachersAdded;
  for (const auto& c : roster.classes) {
    const auto h = heldById.find(c.sourcedId);
    if (h == heldById.end()) {
      plan.changes.push_back({Change::AddClass, c.sourcedId, c.title, {}, {}, {}});
    } else if (h->second->title != c.title) {
      plan.changes.push_back({Change::RenameClass, c.sourcedId, c.title, {}, {}, {}});
    }
    for (const auto& t : c.teachers) {
      // A teacher of several classes gets one AddTeacher, with the first of those classes; insert
      // reports false for the later ones.
      if (held.teachers.count(t.sourcedId) || !teachersAdded.insert(t.sourcedId).second) continue;
      plan.changes.push_back({Change::AddTeacher, c.sourcedId, c.title, t.sourcedId, t.name, {}});
    }
    for (const auto& p : c.pupils) {
      if (rosterClassOf[p.sourcedId] != c.sourcedId) continue;  // a pupil in two classes stays in the first
      const auto was = held.pupilClass.find(p.sourcedId);
      if (was == held.pupilClass.end()) {
        plan.changes.push_back({Change::AddPupil, c.sourcedId, c.title, p.sourcedId, p.name, {}});
      } else if (was->second != c.sourcedId) {
        // Carries the new name too, so a pupil who moved and was renamed gets no separate
        // RenamePupil.
        plan.changes.push_back({Change::MovePupil, c.sourcedId, c.title, p.sourcedId, p.name, was->second});
      } else if (h != heldById.end() && h->second->pupils.count(p.sourcedId) &&
                 h->second->pupils.at(p.sourcedId) != p.name) {
        plan.changes.push_back({Change::RenamePupil, c.sourcedId, c.title, p.sourcedId, p.name, {}});
      }
    }
  }
  // Pupils the roster no longer has in their class, and the hold on big changes.
  for (const auto& h : held.classes) {
    // Movers and pupils gone from the roster both count as leaving, but only the latter get a
    // RemovePupil.
    size_t leaving = 0;
    for (const auto& [id, name] : h.pupils) {
      const auto now = rosterClassOf.find(id);
      if (now != rosterClassOf.end() && now->second == h.sourcedId) continue;
      ++leaving;
      if (now == rosterClassOf.end()) plan.changes.push_back({Change::RemovePupil, h.sourcedId, h.title, id, name, {}});
    }
    // More than half, without dividing: 3 of 5 leaving gives 6 > 5 and holds the class, 2 of 4
    // gives 4 > 4 and does not. The changes stay in the plan; Holds tells the caller which classes
    // wait.
    if (!h.pupils.empty() && leaving * 2 > h.pupils.size()) plan.heldClasses.push_back(h.sourcedId);
  }
  return plan;
}

}  // namespace klas::roster
